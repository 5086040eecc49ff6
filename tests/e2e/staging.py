"""Staging demos for the tests: a description and files packed into a test's archive with
the Wine loading bar and music (stage), and a demo folder of tests/e2e packed with the
Tides loading screen and music and played with screenshots timed by the music (DemoRun)."""

import os
import shutil

import e2e
from descriptions import description
from music import loud_span, make_ogg, music_time, underruns
from screenshots import Screenshot, Shooter
from shaders import TIDES_LOADING_SHADER, WINE_LOADING_SHADER


def stage(test, archive, files, graph_xml, music_seconds=None):
    """Packs the loading bar, files ({entry: text}), music of that length (none: no clip)
    and a description holding graph_xml into the test's working folder."""
    source = os.path.join(test.scratch, "source")
    os.makedirs(source, exist_ok=True)
    clips = []
    if music_seconds:
        make_ogg(os.path.join(source, "music.ogg"), music_seconds)
        clips = ["music.ogg"]
    for name, content in dict(files, **{"bar.fx": WINE_LOADING_SHADER}).items():
        with open(os.path.join(source, name), "w") as f:
            f.write(content)
    with open(os.path.join(source, "brivet.xml"), "w") as f:
        f.write(description(loading_shader="bar.fx", clips=clips, extra=graph_xml))
    e2e.pack(source, os.path.join(test.workdir, archive))


class DemoRun:
    """Staging and playing a demo folder of tests/e2e (the class attribute demo: its
    path) with screenshots; mixed into an e2e.BrivetTestCase."""

    demo = None

    def stage(self, seconds, edit=None):
        """Packs the demo with music of the given length; edit(text) may change the description."""
        name = os.path.basename(self.demo)
        source = os.path.join(self.scratch, name)
        shutil.rmtree(source, ignore_errors=True)  # staged again with another edit
        shutil.copytree(self.demo, source)
        shutil.copy(TIDES_LOADING_SHADER, os.path.join(source, "shaders", "loading.fx"))
        make_ogg(os.path.join(source, "music.ogg"), seconds)
        if edit:
            path = os.path.join(source, "brivet.xml")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            edited = edit(text)
            self.assertNotEqual(edited, text, "the edit changed nothing")
            with open(path, "w", encoding="utf-8") as f:
                f.write(edited)
        e2e.pack(source, os.path.join(self.workdir, name + ".vqz"))

    def play(self, seconds):
        """Runs the staged demo with screenshots every half second; returns the shots as
        (demo seconds, capture seconds, path), timed by the music heard before them."""
        shooter = Shooter(self.out_dir, seconds + 30.0)
        shooter.start()
        try:
            result = self.run_brivet(timeout=seconds + 60.0, answer_dialog="Return", record_audio=True)
        finally:
            shooter.stop.set()
            shooter.join()
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(result.boxes, [], result)
        self.assertIsNotNone(result.audio_wav, result)
        start, end, _ = loud_span(result.audio_wav)
        self.assertIsNotNone(start, "the recording is silent")
        gaps = underruns(result.audio_wav, start, end)
        self.assertGreater(music_time(gaps, start, end), seconds - 1.0, (start, end, len(gaps)))
        return [(music_time(gaps, start, when), length, path) for when, length, path in shooter.shots]

    def nearest(self, shots, t, tolerance):
        when, length, path = min(shots, key=lambda shot: abs(shot[0] - t) + shot[1])
        self.assertLess(abs(when - t), tolerance, f"no screenshot near {t} s of the demo: {shots}")
        self.assertLess(length, 1.0, f"the screenshot near {t} s took {length:.2f} s")
        return when, Screenshot(path)
