"""The example demo end to end: "Tides", packed from examples/tides with its music
synthesised, played under Wine from the start-up dialog to its end. The music reaches
the null sink whole, and the picture follows the description: the sun stands where
its spline puts it in every frame of 4.5-11 s, and the picture fades in.

Frames lag the music on a busy machine (shaders compile on first use, a frame takes
longer than the screenshots' interval), so a screenshot is judged by the demo time its
frame was rendered for: the test stages the demo with one more Layer2D before the output
node that copies the picture and stamps the frame's "fRenderTime" into a band of blocks
at its top and its bottom (screenshots.add_clock); Screenshot reads it back and keeps
its checks off the bands."""

import os
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree

import e2e
from music import check_music_heard
from screenshots import Screenshot, add_clock, play, stamped_frames

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EXAMPLE = os.path.join(REPO, "examples", "tides")
MUSIC_SECONDS = 16.0
HORIZON = 0.45  # the sky and sea layers' "fHorizon"


# -- the description's splines (the easing of each key towards the next) ------------
EASE = {
    "hold": lambda f, k: 0.0,
    "linear": lambda f, k: f,
    "speedup": lambda f, k: f ** k,
    "slowdown": lambda f, k: 1.0 - (1.0 - f) ** k,
    "smoothstep": lambda f, k: (3.0 - 2.0 * f) * f * f,
}


def spline(description, node_name, parameter):
    """[(start, length, [(time, interpolation, factor, [values])])] of one parameter."""
    root = ElementTree.parse(description).getroot()
    for node in root.iter("node"):
        if node.get("name") != node_name:
            continue
        for element in node.iter("parameter"):
            if element.get("name") != parameter:
                continue
            clips = []
            for clip in element.find("value").findall("clip"):
                keys = [(float(k.get("time", "0")), (k.get("interpolation") or "linear").lower(),
                         float(k.get("factor", "1")), [float(v) for v in k.get("value").split(";")])
                        for k in clip.findall("key")]
                clips.append((float(clip.get("start", "0")), float(clip.get("length", "1")), keys))
            return clips
    raise KeyError(f"{node_name}/{parameter} not in {description}")


def evaluate(clips, t):
    """The value at t of the first clip that covers it (its keys in time order)."""
    for start, length, keys in clips:
        if not start <= t < start + length:
            continue
        local = t - start
        if local <= keys[0][0]:
            return keys[0][3]
        for (t0, kind, factor, v0), (t1, _, _, v1) in zip(keys, keys[1:]):
            if t0 <= local < t1:
                e = EASE.get(kind, EASE["linear"])((local - t0) / (t1 - t0), factor)
                return [a + (b - a) * e for a, b in zip(v0, v1)]
        return keys[-1][3]
    return None


def sun(shot):
    """(u, v) centre of the brightest part of the sky above the horizon in a Screenshot."""
    samples = []
    for j in shot.rows(2):
        v = 1.0 - j / shot.picture_height
        if v < HORIZON + 0.06:
            continue
        for x in range(0, shot.width, 2):
            samples.append((sum(shot.pixel(x, shot.top + j)), x / shot.width, v))
    peak = max(s[0] for s in samples)
    bright = [(u, v) for level, u, v in samples if level >= peak - 6]
    return sum(u for u, _ in bright) / len(bright), sum(v for _, v in bright) / len(bright)


class Example(e2e.BrivetTestCase):
    def stage(self):
        source = os.path.join(self.scratch, "tides")
        shutil.copytree(os.path.join(EXAMPLE, "data"), source)
        subprocess.run([os.path.join(EXAMPLE, "make-music.sh"), os.path.join(source, "music.ogg")], check=True)
        add_clock(os.path.join(source, "brivet.xml"))
        e2e.pack(source, os.path.join(self.workdir, "tides.vqz"))
        return os.path.join(source, "brivet.xml")

    def test_tides_plays_to_the_end_with_its_music_and_its_animation(self):
        description = self.stage()
        result, shots = play(self, timeout=120.0, record_audio=True)
        self.assertLess(result.elapsed, 90.0, result)

        check_music_heard(self, result, MUSIC_SECONDS)

        # Each screenshot is judged by the time its frame was rendered for.
        frames = stamped_frames(shots)

        def frames_between(t0, t1):
            found = [(when, path) for when, path in frames if t0 <= when <= t1]
            self.assertTrue(found, f"no frame between {t0} and {t1} s of the demo: {[f[0] for f in frames]}")
            return found

        # Clear of the high clouds and of the strongest vignette (4.5-11 s), the sun's
        # brightest part is centred on the disc in every frame, followed for 3 s at least.
        sun_spline = spline(description, "sky", "v2SunPosition")
        sunrise = frames_between(4.5, 11.0)
        self.assertGreaterEqual(sunrise[-1][0] - sunrise[0][0], 3.0, f"the sun followed only at {sunrise}")
        day = []
        for when, path in sunrise:
            shot = Screenshot(path, stamped=True)
            self.assertTrue(shot.bars_black(), f"the picture is not letterboxed full screen at {when:.2f} s")
            expected = evaluate(sun_spline, when)
            u, v = sun(shot)
            self.assertAlmostEqual(u, expected[0], delta=0.04, msg=f"sun across at {when:.2f} s")
            self.assertAlmostEqual(v, expected[1], delta=0.05, msg=f"sun height at {when:.2f} s")
            day.append(shot.mean_brightness())

        # It fades in from the night: every frame of the first second is far darker.
        for when, path in frames_between(0.0, 1.0):
            brightness = Screenshot(path, stamped=True).mean_brightness()
            self.assertLess(brightness, min(day) * 0.35, f"the night is not dark at {when:.2f} s")


if __name__ == "__main__":
    e2e.main()
