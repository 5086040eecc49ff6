"""Damaged music and scene files end the load with the error box and -1: a demo whose
only clip is an Ogg Vorbis file with a comment count the file cannot hold, one whose
scene is an Assimp binary dump with a node name longer than any string, and demos whose
scene is a damaged glTF file, a file nested without end or a skin too costly to split."""

import base64
import json
import os
import shutil
import struct

import e2e
from descriptions import graph_description, resource
from music import make_ogg
from shaders import TIDES_LOADING_SHADER


def damaged_ogg(path):
    """A tone whose comment header declares 0x20000001 comments."""
    make_ogg(path, 1.0)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.index(b"\x03vorbis") + 7
    vendor = struct.unpack_from("<I", data, at)[0]
    struct.pack_into("<I", data, at + 4 + vendor, 0x20000001)
    with open(path, "wb") as f:
        f.write(data)


def damaged_assbin():
    """An Assimp binary dump of one node whose name claims 1400 bytes."""
    header = b"ASSIMP.binary-dump.".ljust(44, b"\0") + struct.pack("<4I2H", 1, 0, 0, 0, 0, 0) + bytes(448)
    scene = struct.pack("<2I7I", 0x1239, 0, 0, 0, 0, 0, 0, 0, 0)
    node = struct.pack("<3I", 0x123C, 0, 1400) + b"n" * 1400
    return header + scene + node + struct.pack("<16f", *[1.0 if i % 5 == 0 else 0.0 for i in range(16)]) + bytes(12)


# A glTF 2.0 triangle in an embedded buffer; damaged_gltf() changes one value of it.
GLTF_TRIANGLE = json.dumps({
    "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "mode": 4}]}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "max": [1, 1, 0], "min": [0, 0, 0]}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
    "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,"
                 + base64.b64encode(struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)).decode()}]})


def damaged_gltf(old, new):
    """GLTF_TRIANGLE with the text old replaced by new."""
    assert old in GLTF_TRIANGLE
    return GLTF_TRIANGLE.replace(old, new).encode()


def gltf_node_chain(levels):
    """GLTF_TRIANGLE under a chain of nodes that many levels deep."""
    doc = json.loads(GLTF_TRIANGLE)
    doc["nodes"] = [{"children": [i + 1]} for i in range(levels - 1)] + [{"mesh": 0}]
    return json.dumps(doc).encode()


def gltf_skin(faces, joints):
    """A glTF mesh of triangles whose corners hang on four joints each, joint indices
    running round the skin's joints, so that few faces share the bones of a submesh."""
    corners = 3 * faces
    positions = b"".join(struct.pack("<3f", (i % 1000) * 0.01, (i // 1000) * 0.01, i % 3) for i in range(corners))
    indices = b"".join(struct.pack("<4H", *[(4 * i + k) % joints for k in range(4)]) for i in range(corners))
    weights = struct.pack("<4f", 0.25, 0.25, 0.25, 0.25) * corners
    body = positions + indices + weights
    views, offset = [], 0
    for part in (positions, indices, weights):
        views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(part)})
        offset += len(part)
    joint_nodes = list(range(2, joints + 2))
    return json.dumps({
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"children": joint_nodes}, {"mesh": 0, "skin": 0}] + [{} for _ in joint_nodes],
        "skins": [{"joints": joint_nodes}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 1, "WEIGHTS_0": 2}}]}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": corners, "type": "VEC3",
                       "min": [0, 0, 0], "max": [10, 10, 2]},
                      {"bufferView": 1, "componentType": 5123, "count": corners, "type": "VEC4"},
                      {"bufferView": 2, "componentType": 5126, "count": corners, "type": "VEC4"}],
        "bufferViews": views,
        "buffers": [{"byteLength": len(body), "uri": "data:application/octet-stream;base64,"
                     + base64.b64encode(body).decode()}]}).encode()


def collada_instance_cycle():
    """A Collada triangle under two library nodes that instance each other."""
    return (b"<?xml version='1.0'?><COLLADA xmlns='http://www.collada.org/2005/11/COLLADASchema' "
            b"version='1.4.1'><library_geometries><geometry id='g'><mesh><source id='p'>"
            b"<float_array id='pa' count='9'>0 0 0 1 0 0 0 1 0</float_array><technique_common>"
            b"<accessor source='#pa' count='3' stride='3'><param name='X' type='float'/>"
            b"<param name='Y' type='float'/><param name='Z' type='float'/></accessor></technique_common></source>"
            b"<vertices id='v'><input semantic='POSITION' source='#p'/></vertices><triangles count='1'>"
            b"<input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p></triangles></mesh></geometry>"
            b"</library_geometries><library_nodes><node id='a'><instance_node url='#b'/>"
            b"<instance_geometry url='#g'/></node><node id='b'><instance_node url='#a'/></node></library_nodes>"
            b"<library_visual_scenes><visual_scene id='s'><node id='r'><instance_node url='#a'/></node>"
            b"</visual_scene></library_visual_scenes><scene><instance_visual_scene url='#s'/></scene></COLLADA>")


def gltf_one_glb():
    """The triangle as a binary glTF 1.0 file, whose importer the builds leave out."""
    doc = json.loads(GLTF_TRIANGLE)
    body = json.dumps({"asset": {"version": "1.0"}, "scene": "s", "scenes": {"s": {"nodes": ["n"]}},
                       "nodes": {"n": {"meshes": ["m"]}},
                       "meshes": {"m": {"primitives": [{"attributes": {"POSITION": "a"}, "mode": 4}]}},
                       "accessors": {"a": dict(doc["accessors"][0], bufferView="v")},
                       "bufferViews": {"v": dict(doc["bufferViews"][0], buffer="b")},
                       "buffers": {"b": doc["buffers"][0]}}).encode()
    return b"glTF" + struct.pack("<4I", 1, 20 + len(body), len(body), 0) + body


class DamagedMedia(e2e.BrivetTestCase):
    def stage(self, files, xml):
        source = os.path.join(self.scratch, "media")
        shutil.rmtree(source, ignore_errors=True)
        os.makedirs(os.path.join(source, "shaders"))
        shutil.copy(TIDES_LOADING_SHADER, os.path.join(source, "shaders", "loading.fx"))
        for name, make in files.items():
            path = os.path.join(source, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            make(path)
        with open(os.path.join(source, "brivet.xml"), "w", encoding="utf-8") as f:
            f.write(xml)
        e2e.pack(source, os.path.join(self.workdir, "demo.vqz"))

    def assert_fails_with(self, lines):
        result = self.run_brivet(timeout=90, answer_dialog="Return")
        self.assertEqual(result.exit_code, -1, result)
        self.assertEqual(len(result.boxes), 1, result)
        box = result.boxes[0].replace("\r\n", "\n").split("\n")
        for line in lines:
            self.assertIn(line, box, result)

    def assert_scenes_end_the_load(self, cases):
        """Each case (a name: the scene's path and bytes) is a demo whose one scene fails."""
        for case, (name, data) in cases.items():
            with self.subTest(case):
                def write_scene(path, data=data):
                    with open(path, "wb") as f:
                        f.write(data)

                self.stage({name: write_scene}, graph_description(resource(4, "broken", "scene", name), clip=False))
                self.assert_fails_with([f"[effect] Failed to load 'scene' resource: '{name}'",
                                        "Failed to load node: 'broken'", "Demo load failed"])

    def test_a_damaged_ogg_clip_ends_the_load(self):
        self.stage({"music.ogg": damaged_ogg}, graph_description(""))
        # 20: the decoder's VORBIS_invalid_setup.
        self.assert_fails_with(["stb_vorbis_open_memory returned NULL on 'music.ogg': 20",
                                "[demo] Unable to load audio clip 'music.ogg'", "[demo] Failed to load Audio",
                                "Demo load failed"])

    def test_a_damaged_assbin_scene_ends_the_load(self):
        def write_scene(path):
            with open(path, "wb") as f:
                f.write(damaged_assbin())

        self.stage({"models/broken.assbin": write_scene},
                   graph_description(resource(4, "broken", "scene", "models/broken.assbin"), clip=False))
        self.assert_fails_with(["[effect] Failed to load 'scene' resource: 'models/broken.assbin'",
                                "Failed to load node: 'broken'", "[demo] Failed to load Compositing",
                                "Demo load failed"])

    def test_damaged_gltf_scenes_end_the_load(self):
        cases = {
            "a primitive mode that is no mode": ("models/mode.gltf", damaged_gltf('"mode": 4', '"mode": 8')),
            "a buffer view offset that wraps round": ("models/offset.gltf", damaged_gltf(
                '"byteOffset": 0', '"byteOffset": 18446744073709551600')),
            "a glTF 1.0 binary file": ("models/one.glb", gltf_one_glb()),
        }
        self.assert_scenes_end_the_load(cases)

    def test_scenes_nested_without_end_end_the_load(self):
        # Each overflowed the stack of the import (the program crashed) before the importers
        # held files to 256 levels.
        cases = {
            "a glTF node chain 100000 levels deep": ("models/deep.gltf", gltf_node_chain(100000)),
            "a Collada node that instances its own ancestor": ("models/cycle.dae", collada_instance_cycle()),
        }
        self.assert_scenes_end_the_load(cases)

    def test_a_skin_too_costly_to_split_ends_the_load(self):
        # Split into submeshes of 32 bones, three or four faces at a time, the 40000 faces
        # would be tested 2^28 times (minutes); the split stops at 2^24 tests.
        self.assert_scenes_end_the_load({"a skin of 40000 faces": ("models/skin.gltf", gltf_skin(40000, 65535))})


if __name__ == "__main__":
    e2e.main()
