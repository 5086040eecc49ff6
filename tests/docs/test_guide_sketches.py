"""Shader sketches of docs/authoring.md that a device test runs as the guide gives them: the
Particle3D ring is tests/Effects/Particle3DTests.cpp's GuideRing, drawn there through a
G-buffer's camera and without one. A sketch edited in one place and not the other fails
here, so the guide never shows a shader no test has run."""

import os
import re
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def guide_block_after(marker):
    """The first hlsl block of the guide after the line that starts with marker."""
    guide = read(os.path.join("docs", "authoring.md"))
    start = guide.index("\n" + marker)
    match = re.compile(r"^```hlsl\n(.*?)^```$", re.M | re.S).search(guide, start)
    if not match:
        raise AssertionError(f"no hlsl block after {marker!r} in docs/authoring.md")
    return match.group(1)


def raw_string_of(path, name):
    """The text of the raw string literal `name = R"(...)"` in a test source."""
    source = read(path)
    match = re.search(re.escape(name) + r'\s*=\s*R"\((.*?)\)";', source, re.S)
    if not match:
        raise AssertionError(f"no raw string {name} in {path}")
    return match.group(1)


class GuideSketches(unittest.TestCase):
    def test_the_particle_ring_is_the_one_the_device_test_draws(self):
        guide = guide_block_after("- Particle3D:")
        tested = raw_string_of(os.path.join("tests", "Effects", "Particle3DTests.cpp"), "GuideRing")
        self.assertEqual(guide, tested)


if __name__ == "__main__":
    unittest.main()
