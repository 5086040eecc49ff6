"""tools/play with a demo of an author's own, made outside examples/: a demo folder and
an archive, each named by a path relative to the caller's folder, play from the start-up
dialog to their end (exit code 0, their music heard whole) from the run folder that
BRIVET_PLAY_DIR names, which then holds that one archive; any other PATH gets the usage
text and exit code 2 before anything is built or run."""

import filecmp
import os
import re
import shutil
import subprocess

import e2e
from music import loud_span, make_ogg, music_time, underruns

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PLAY = os.path.join(REPO, "tools", "play")
USAGE = "usage: tools/play [PATH]"
MUSIC_SECONDS = 3.0


class Play(e2e.BrivetTestCase):
    def setUp(self):
        super().setUp()
        # Spaces in both folders: play quotes every path it hands on.
        self.run_dir = os.path.join(self.scratch, "play run")
        self.demo = os.path.join(self.scratch, "my demo")
        shutil.copytree(self.data_path("play_demo"), self.demo)
        make_ogg(os.path.join(self.demo, "music.ogg"), MUSIC_SECONDS)

    def play(self, *args):
        """tools/play run from the scratch folder, so that relative paths start there."""
        env = dict(os.environ, BRIVET_PLAY_DIR=self.run_dir)
        return subprocess.run([PLAY, *args], cwd=self.scratch, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True)

    def archives(self):
        return sorted(name for name in os.listdir(self.run_dir) if name.lower().endswith(".vqz"))

    def assert_played_to_the_end(self, done):
        output = f"stdout:\n{done.stdout}\nstderr:\n{done.stderr}"
        self.assertEqual(done.returncode, 0, output)
        self.assertIn("play: brivet.exe exited with 0\n", done.stdout, output)
        self.assertNotIn("play: message box", done.stdout, output)
        audio = re.search(r"^play: audio (.+)$", done.stdout, re.MULTILINE)
        self.assertIsNotNone(audio, output)
        # The clip's length at least, the underruns' silence left out (the music's play
        # position is the demo's clock). No upper bound: on a loaded machine the output
        # may play a stretch of its ring twice.
        start, end, level = loud_span(audio.group(1))
        self.assertIsNotNone(start, f"the recording is silent\n{output}")
        self.assertGreater(level, 0.03, output)
        heard = music_time(underruns(audio.group(1), start, end), start, end)
        self.assertGreater(heard, MUSIC_SECONDS - 1.0, output)

    def test_a_demo_folder_and_an_archive_play_to_their_end(self):
        # The folder is packed into the run folder under its own name, with every file.
        done = self.play("my demo")
        self.assert_played_to_the_end(done)
        self.assertEqual(self.archives(), ["my demo.vqz"])
        listing = subprocess.run([os.environ["BRIVET_PACKER"], "list", os.path.join(self.run_dir, "my demo.vqz")],
                                 capture_output=True, text=True, check=True)
        names = {line.split()[0] for line in listing.stdout.splitlines() if line.strip()}
        self.assertEqual(names, {"brivet.xml", "music.ogg", "shaders/gradient.fx", "shaders/loading.fx"},
                         listing.stdout)

        # An archive takes the folder's place: the program must find it alone.
        os.makedirs(os.path.join(self.scratch, "archives"))
        archive = e2e.pack(self.demo, os.path.join(self.scratch, "archives", "own.vqz"))
        done = self.play(os.path.join("archives", "own.vqz"))
        self.assert_played_to_the_end(done)
        self.assertEqual(self.archives(), ["own.vqz"])
        self.assertTrue(filecmp.cmp(archive, os.path.join(self.run_dir, "own.vqz"), shallow=False))

    def test_any_other_path_gets_the_usage_and_exit_code_2(self):
        os.makedirs(os.path.join(self.scratch, "empty"))
        os.makedirs(os.path.join(self.scratch, "folder.vqz"))
        cases = [
            ("/nonexistent",),
            ("missing/own.vqz",),
            ("",),
            (".",),                          # brivet.xml lies one folder deeper
            ("empty",),
            ("folder.vqz",),                 # a folder, not an archive
            (os.path.join("my demo", "brivet.xml"),),
            ("my demo", "my demo"),
        ]
        for args in cases:
            with self.subTest(args=args):
                done = self.play(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(USAGE, done.stderr.splitlines())
                self.assertEqual(done.stdout, "")
                self.assertFalse(os.path.exists(self.run_dir))


if __name__ == "__main__":
    e2e.main()
