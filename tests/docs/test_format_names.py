"""The format names of README.md and docs/authoring.md against the engine's name table
(engine/Graphics/Format.cpp): a name the documents write that the table lacks gives a
target of format 0 that draws nothing, without a message. Every name they write is in the
table, each format attribute names a colour format and each depth attribute a depth
format, and the guide lists every name of the table."""

import os
import re
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOCUMENTS = ("README.md", os.path.join("docs", "authoring.md"))
GUIDE = os.path.join("docs", "authoring.md")

# What reads as a format name in running text: channel groups, then "_" words
# (R8G8B8A8_UNORM_SRGB, D24_UNORM_S8_UINT, also names the table lacks: R16G16B16A16_FLOAT).
NAME = re.compile(r"\b(?:[RGBAXD][0-9]{1,2}){1,4}(?:_[A-Z0-9]+)+\b")
# Attributes that take a name of the table, with the kind of format each wants.
ATTRIBUTE = re.compile(r"\b(format|shadowFormat|shadowCubeFormat|depthFormat)\s*=\s*\"([^\"]*)\"")


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def format_table():
    """({name: value} of FormatNames, {depth values}) from Format.cpp."""
    source = read(os.path.join("engine", "Graphics", "Format.cpp"))
    table = source[source.index("FormatNames[] = {"):]
    table = table[:table.index("};")]
    names = {name: int(value) for value, name in re.findall(r"\{\s*(\d+)\s*,\s*\"([A-Z0-9_]+)\"\s*\}", table)}
    depth_function = source[source.index("bool IsDepthFormat("):]
    depth_function = depth_function[:depth_function.index("\n}\n")]
    depth = {int(value) for value in re.findall(r"case\s+(\d+)\s*:", depth_function)}
    return names, depth


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


class FormatNamesOfTheDocuments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.names, cls.depth = format_table()

    def test_the_table_reads(self):
        # A table this check cannot read would let every other case pass.
        self.assertEqual(self.names.get("R8G8B8A8_UNORM"), 28, self.names)
        self.assertEqual(self.names.get("D24_UNORM_S8_UINT"), 45, self.names)
        self.assertIn(45, self.depth)

    def test_every_name_written_is_in_the_table(self):
        for document in DOCUMENTS:
            text = read(document)
            unknown = [(line_of(text, m.start()), m.group(0)) for m in NAME.finditer(text)
                       if m.group(0) not in self.names]
            with self.subTest(document=document):
                self.assertEqual(unknown, [], f"{document}: format names the engine does not know (line, name)")

    def test_each_attribute_names_a_format_of_its_kind(self):
        for document in DOCUMENTS:
            text = read(document)
            wrong = []
            for m in ATTRIBUTE.finditer(text):
                attribute, name = m.group(1), m.group(2)
                wants_depth = attribute == "depthFormat"
                if name not in self.names or (self.names[name] in self.depth) != wants_depth:
                    wrong.append((line_of(text, m.start()), f'{attribute}="{name}"'))
            with self.subTest(document=document):
                self.assertEqual(wrong, [], f"{document}: attributes whose format the engine refuses or "
                                            "cannot use there (line, attribute)")

    def test_the_guide_lists_every_name_of_the_table(self):
        written = set(NAME.findall(read(GUIDE)))
        self.assertEqual(sorted(set(self.names) - written), [], f"{GUIDE} does not list these format names")


if __name__ == "__main__":
    unittest.main()
