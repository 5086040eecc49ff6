"""The authoring guide's own snippets played end to end: the description skeleton, the
node example with the spline example as its "fFade", and the 2D layer's effect file, all
taken from docs/authoring.md as written (plus the Orrery loading shader and a tone as the
music). The demo ends with 0 and no box, and its picture is the layer's: red growing with
u to the right and blue with v upwards, as the guide says the quad's coordinates run. A
snippet that does not play (a format name the engine lacks leaves the picture black)
fails here."""

import os
import re
import shutil
import xml.etree.ElementTree as ElementTree

import e2e
from music import make_ogg
from pixels import pixels

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDE = os.path.join(REPO, "docs", "authoring.md")
LOADING_SHADER = os.path.join(REPO, "examples", "orrery", "data", "shaders", "loading.fx")
MUSIC_SECONDS = 16  # the spline example holds "fFade" at 1 from 4.5 s: screenshots have 11 s to catch it


def snippet(text, heading, language):
    """The first fenced block of language after the heading."""
    start = text.index("\n" + heading + "\n")
    match = re.compile(r"^```" + language + r"\n(.*?)^```$", re.M | re.S).search(text, start)
    if not match:
        raise AssertionError(f"no {language} block after {heading!r} in {GUIDE}")
    return match.group(1)


def guide_demo(folder):
    """Writes the demo of the guide's snippets into folder."""
    with open(GUIDE, encoding="utf-8") as f:
        guide = f.read()
    description = ElementTree.fromstring(snippet(guide, "## The description", "xml"))
    graph = ElementTree.fromstring("<graph>" + snippet(guide, "## Nodes and connections", "xml") + "</graph>")
    spline = ElementTree.fromstring(snippet(guide, "## Parameters and splines", "xml"))
    layer = snippet(guide, "## A 2D layer", "hlsl")

    # The spline example stands in for the node example's parameter of that name.
    replaced = 0
    for effect in graph.iter("effect"):
        for i, parameter in enumerate(list(effect)):
            if parameter.tag == "parameter" and parameter.get("name") == spline.get("name"):
                effect[i] = spline
                replaced += 1
    if replaced != 1:
        raise AssertionError(f"the node example has {replaced} parameters named {spline.get('name')!r}")

    target = description.find("compositing/graph")
    for child in graph:
        target.append(child)

    # The files the snippets name: the effect of the resource node, the loading shader
    # and the music.
    [effect_path] = [f.get("path") for f in graph.iter("file") if f.get("type") == "effect"]
    loading_path = description.find("properties").get("loadingShader")
    music_paths = [clip.get("filename") for clip in description.findall("audio/clip")]
    os.makedirs(os.path.dirname(os.path.join(folder, effect_path)), exist_ok=True)
    with open(os.path.join(folder, effect_path), "w", encoding="utf-8") as f:
        f.write(layer)
    os.makedirs(os.path.dirname(os.path.join(folder, loading_path)), exist_ok=True)
    shutil.copyfile(LOADING_SHADER, os.path.join(folder, loading_path))
    for relative in music_paths:
        make_ogg(os.path.join(folder, relative), MUSIC_SECONDS)
    ElementTree.ElementTree(description).write(os.path.join(folder, "brivet.xml"), encoding="utf-8",
                                               xml_declaration=True)


class GuideSnippets(e2e.BrivetTestCase):
    def test_the_guides_snippets_play_and_draw_the_layer(self):
        if os.environ.get("BRIVET_HLSL") == "wine":
            self.skipTest("needs the fuller HLSL compiler: this run uses Wine's own (BRIVET_HLSL=wine), "
                          "which compiles neither the guide's layer (sin) nor the loading shader (atan2)")
        source = os.path.join(self.scratch, "source")
        os.makedirs(source)
        guide_demo(source)
        e2e.pack(source, os.path.join(self.workdir, "guide.vqz"))

        result = self.run_brivet(timeout=120, answer_dialog="Return",
                                 screenshot_at=[1.0 + 0.25 * i for i in range(400)])
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(result.boxes, [], result)

        # Red is u and blue is v, times "fFade": at the picture's middle both are half once
        # the fade is done; near its corners they follow u to the right and v upwards.
        points = {"middle": (0.5, 0.5), "bottom left": (0.1, 0.1), "top right": (0.9, 0.9),
                  "top left": (0.1, 0.9), "bottom right": (0.9, 0.1)}
        seen = []
        full = []
        for png in result.screenshots:
            try:
                width, height, _ = pixels(png, [(0, 0)])
                picture = width * 9 // 16
                top = (height - picture) // 2
                at = {name: (min(width - 1, int(u * width)), top + min(picture - 1, int((1 - v) * picture)))
                      for name, (u, v) in points.items()}
                _, _, values = pixels(png, list(at.values()))
            except Exception:  # a shot of a display that went away
                continue
            colours = dict(zip(at, values))
            seen.append(colours)
            red, _, blue = colours["middle"]
            # Within 6 of half: "fFade" is above 0.95, so the corners stay within the margin.
            if abs(red - 128) <= 6 and abs(blue - 128) <= 6:
                full.append(colours)
        middles = [colours["middle"] for colours in seen]
        self.assertTrue(full, f"no screenshot shows the guide's layer at full strength; the middle of each: {middles}")

        for colours in full:
            for name, (u, v) in points.items():
                red, _, blue = colours[name]
                self.assertAlmostEqual(red, 255 * u, delta=24, msg=f"red (u) at the {name}: {colours}")
                self.assertAlmostEqual(blue, 255 * v, delta=24, msg=f"blue (v) at the {name}: {colours}")


if __name__ == "__main__":
    e2e.main()
