"""Compute passes end to end: a ComputedBuffer fills a float buffer from a compute shader
of the archive and a Layer2D shader reads it back as the colours of four stripes; a
ComputedGeometry3D square and a ProceduralGeometry3D square whose "TriangleCount" steps
through 1, 2 and 0 stand where a Renderer3D's projection puts them; a MeshToShaderResource
hands a scene mesh's vertices to a Layer2D shader, which shows them as a colour; a compute
shader that does not compile ends the load with the compiler's line, the node failure
chain and -1; a compute or pixel shader that compiles but that Wine's Direct3D cannot
translate (the demo plays on without its dispatch or draw) fails the run in the harness,
with Wine's lines in the message."""

import os

import e2e
from descriptions import PULSE, constant
from music import loud_span
from pixels import near
from screenshots import Screenshot, play
from staging import stage
from stripes import STRIPES_SHADER, stripe_colour, stripes_graph

FULLER_HLSL = ("needs the fuller HLSL compiler: this run uses Wine's own (BRIVET_HLSL=wine), "
               "which compiles no compute shader with read-write resources and reads no byte-address buffer")

# Twelve floats, three per stripe: stripe s is (s / 3, 1 - s / 3, 0.5). "fPulse" is
# animated over the whole run so that the pass and the layer render every frame.
FILL_SHADER = "\r\n".join([
    "/*",
    "<metadata><input>fPulse</input></metadata>",
    "*/",
    "cbuffer constants { float3 v3ThreadSizes; float fPulse; };",
    "RWBuffer<float> gOutput;",
    "[numthreads(4, 1, 1)]",
    "void main(uint3 id : SV_DispatchThreadID)",
    "{",
    "    uint stripe = id.x / 3;",
    "    uint channel = id.x % 3;",
    "    float value = channel == 0 ? stripe / 3.0 : (channel == 1 ? 1.0 - stripe / 3.0 : 0.5);",
    "    if (fPulse < -1.0) value = 0.0;",
    "    gOutput[id.x] = value;",
    "}",
])


class Compute(e2e.BrivetTestCase):
    def make_demo(self, fill_shader, music_seconds=None):
        stage(self, "compute.vqz", {"fill.csh": fill_shader, "stripes.fx": STRIPES_SHADER}, stripes_graph(),
              music_seconds)

    def test_computed_buffer_is_read_back_as_colours(self):
        if os.environ.get("BRIVET_HLSL") == "wine":
            self.skipTest(FULLER_HLSL)
        self.make_demo(FILL_SHADER, music_seconds=4)
        _, shots = play(self, timeout=90)

        expected = [stripe_colour(s) for s in range(4)]

        def stripes(path):
            shot = Screenshot(path)
            return [tuple(shot.at((s + 0.5) / 4, 0.5)) for s in range(4)]

        def close(actual, wanted):
            return all(abs(a - w) <= 3 for a, w in zip(actual, wanted))

        seen = [stripes(path) for _, _, path in shots]
        shown = [s for s in seen if all(close(a, w) for a, w in zip(s, expected))]
        self.assertTrue(shown, f"no screenshot shows the computed stripes {expected}: {seen}")

    def test_compute_shader_that_does_not_compile_ends_the_load(self):
        self.make_demo(FILL_SHADER.replace("uint stripe", "unknownType stripe"))
        result = self.run_brivet(timeout=90, answer_dialog="Return")
        self.assertEqual(result.exit_code, -1, result)
        self.assertEqual(len(result.boxes), 1, result)
        box = result.boxes[0].replace("\r\n", "\n").split("\n")
        compile_lines = [line for line in box if line.startswith("[graphics] Failed to compile compute shader: ")]
        self.assertEqual(len(compile_lines), 1, box)
        chain = [compile_lines[0], "[effect] Failed to load 'computeShader' resource: 'fill.csh'",
                 "Failed to load node: 'fill shader'", "[demo] Failed to load Compositing", "Demo load failed"]
        for line in chain:
            self.assertIn(line, box, result)
        self.assertEqual([box.index(line) for line in chain], sorted(box.index(line) for line in chain), box)


# Wine's translation of a store of a literal into a typed read-write buffer does not compile,
# in a compute shader as in a pixel shader: the demo plays on, without that dispatch or draw.
LITERAL_FILL_SHADER = FILL_SHADER.replace("gOutput[id.x] = value;", "gOutput[id.x] = 0.5;")
LITERAL_STRIPES_SHADER = STRIPES_SHADER.replace("Buffer<float> bufColours;", "RWBuffer<float> bufColours;").replace(
    "  uint s = (uint)(In.Tex.x * 4.0);", "  uint s = (uint)(In.Tex.x * 4.0);\r\n  if (s > 7) bufColours[0] = 0.5;")


class ShaderFailures(e2e.BrivetTestCase):
    def test_shaders_wine_cannot_translate_fail_the_run_with_wines_lines(self):
        if os.environ.get("BRIVET_HLSL") == "wine":
            self.skipTest(FULLER_HLSL)
        translation_error = "no matching function for call to `imageStore(imageBuffer, int, float)'"
        for case, fill, stripes, use in [
                ("compute shader", LITERAL_FILL_SHADER, STRIPES_SHADER, "glDispatchCompute(no active compute shader)"),
                ("pixel shader", FILL_SHADER, LITERAL_STRIPES_SHADER, "glUseProgram(program ")]:
            with self.subTest(case):
                stage(self, "compute.vqz", {"fill.csh": fill, "stripes.fx": stripes}, stripes_graph(), 3)
                with self.assertRaises(self.failureException) as caught:
                    self.run_brivet(timeout=90, answer_dialog="Return")
                message = str(caught.exception)
                self.assertIn("exit_code=0 ", message)  # Direct3D told the program nothing
                self.assertIn(translation_error, message)
                self.assertIn(use, message)

    def test_wine_lines_of_shader_failures_and_bound_targets_are_told_apart(self):
        for line, fault in [
                ('0120:err:d3d:wined3d_debug_callback 00000000003A1FB0: "0:28(1): error: no matching function for '
                 "call to `imageStore(imageBuffer, int, float)'; candidates are:\".", "shader"),
                ('0120:err:d3d:wined3d_debug_callback 00000000003A1FB0: "0:28(1): error:    void '
                 'imageStore(imageBuffer, int, vec4)".', "shader"),
                ('0120:err:d3d:wined3d_debug_callback 00000000003A1CC0: "GL_INVALID_OPERATION in '
                 'glUseProgram(program 7 not linked)".', "shader"),
                ('0120:err:d3d:wined3d_debug_callback 00000000003A1DB0: "GL_INVALID_OPERATION in '
                 'glGetUniformLocation(program not linked)".', "shader"),
                ('0120:err:d3d:wined3d_debug_callback 00000000003A1CC0: "GL_INVALID_OPERATION in '
                 'glDispatchCompute(no active compute shader)".', "shader"),
                ("05c0:warn:d3d:wined3d_device_context_unbind_srv_for_rtv Application sets bound resource as "
                 "render target.", "bound target"),
                # Harmless lines of the same channels.
                ("05c4:err:d3d:wined3d_context_gl_update_window Failed to get a device context for window "
                 "00000000003A55A8.", None),
                ("0120:warn:d3d:wined3d_context_gl_bind_shader_resources No resource view bound at index 0, 0.", None),
                ("0120:warn:d3d:state_debug_monitor token: 0xbaadcafe.", None),
                ("0120:fixme:d3d:wined3d_guess_card No card selector available for card vendor 0000.", None)]:
            with self.subTest(line):
                self.assertEqual(e2e.d3d_fault(line), fault)


# -- 3D --------------------------------------------------------------------------------
# Camera at (0, 0, -5) looking along +z with a horizontal field of view of 90 degrees on a
# 16:9 picture. The computed square spans x from -3 to -1, the procedural one x from 1 to
# 3, both y from -1 to 1 at z = 0.
SECONDS = 12.0
# The computed square is (t / SECONDS; 0.8; 0.4) at demo time t: each frame shows the time
# it was drawn for, so a frame that lags the music on a busy machine is judged by its own.
COMPUTED_GREEN_BLUE = (204, 102)
PROCEDURAL_COLOUR = (204, 102, 51)  # 0.8; 0.4; 0.2

# Four columns of two triangles, one thread per column, 16 floats per vertex. Every stored
# value is computed (from the thread id or a constant): Wine's translation cannot store a
# literal into a typed buffer.
SQUARES_SHADER = "\r\n".join([
    "/*",
    "<metadata><input>fPulse</input></metadata>",
    "*/",
    "cbuffer constants { float3 v3ThreadSizes; float fPulse; };",
    "RWBuffer<float> gOutput;",
    "void Vertex(uint index, float x, float y)",
    "{",
    "    gOutput[index * 16 + 0] = x;",
    "    gOutput[index * 16 + 1] = y;",
    "    gOutput[index * 16 + 2] = fPulse * 0.001;",
    "}",
    "[numthreads(1, 1, 1)]",
    "void main(uint3 id : SV_DispatchThreadID)",
    "{",
    "    float x0 = -3.0 + 0.5 * id.x;",
    "    float x1 = x0 + 0.5;",
    "    float top = 1.0 + id.y;",
    "    float bottom = -1.0 - id.y;",
    "    uint v = id.x * 6;",
    "    Vertex(v + 0, x0, bottom); Vertex(v + 1, x0, top); Vertex(v + 2, x1, bottom);",
    "    Vertex(v + 3, x1, bottom); Vertex(v + 4, x0, top); Vertex(v + 5, x1, top);",
    "}",
])

MESH_HEAD = [
    "cbuffer constants { float4x4 matWorld; float4x4 matView; float4x4 matProjection; float4 v4Colour; };",
    "struct VS_OUTPUT { float4 Pos : SV_POSITION; };",
    "float4 Place(float3 p) { return mul(matProjection, mul(matView, mul(matWorld, float4(p, 1)))); }",
    "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return v4Colour; }",
]


def mesh_shader(inputs, vertex_stage):
    return "\r\n".join([
        "/*", "<metadata>", inputs,
        '<passes><pass name="main" vs="vs_main" ps="ps_main"><rasterizer cullMode="none"/></pass></passes>',
        "</metadata>", "*/"] + MESH_HEAD + vertex_stage)


MATERIAL_SHADER = mesh_shader("<input>v4Colour</input>", [
    "VS_OUTPUT vs_main(float3 Pos : POSITION) { VS_OUTPUT Out; Out.Pos = Place(Pos); return Out; }"])
DEFAULT_SHADER = mesh_shader("", [
    "VS_OUTPUT vs_main(float3 Pos : POSITION) { VS_OUTPUT Out; Out.Pos = Place(Pos); return Out; }"]
).replace("return v4Colour;", "return float4(1, 0, 1, 1);")
# Triangle 0 is the square's lower-left half, triangle 1 its upper-right half.
PROCEDURAL_SHADER = mesh_shader("<input>v4Colour</input>", [
    "VS_OUTPUT vs_main(uint id : SV_VertexID)",
    "{",
    "    uint t = id / 3;",
    "    uint c = id % 3;",
    "    float x = t == 0 ? (c == 2 ? 1.0 : -1.0) : (c == 1 ? -1.0 : 1.0);",
    "    float y = t == 0 ? (c == 1 ? 1.0 : -1.0) : (c == 0 ? -1.0 : 1.0);",
    "    VS_OUTPUT Out; Out.Pos = Place(float3(x + 2.0, y, 0)); return Out;",
    "}"])


def steps(name, values, length):
    keys = "".join(f'<key time="{i * length}" interpolation="hold" value="{v}"/>' for i, v in enumerate(values))
    return (f'<parameter name="{name}"><value type="spline"><clip start="0" length="{len(values) * length}">'
            f'{keys}</clip></value></parameter>')


def clock_colour():
    """"v4Colour" whose red runs from 0 to 1 over the demo (linearly), green 0.8, blue 0.4."""
    return (f'<parameter name="v4Colour"><value type="spline"><clip start="0" length="{SECONDS}">'
            '<key time="0" interpolation="linear" value="0; 0.8; 0.4; 1"/>'
            f'<key time="{SECONDS}" value="1; 0.8; 0.4; 1"/></clip></value></parameter>')


def geometry_graph():
    return ('<compositing><graph name="geometry">'
            '<node id="1" type="resource" name="squares"><file type="computeShader" path="squares.csh"/></node>'
            '<node id="2" type="resource" name="material"><file type="effect" path="material.fx"/></node>'
            '<node id="3" type="resource" name="procedural"><file type="effect" path="procedural.fx"/></node>'
            '<node id="4" type="resource" name="default"><file type="effect" path="default.fx"/></node>'
            '<node id="101" type="effect" name="computed"><effect type="ComputedGeometry3D">'
            + constant("Triangle Count", 8) + constant("Thread X", 4) + constant("Thread Y", 1)
            + constant("Thread Z", 1) + clock_colour() + PULSE.replace("100", "12")
            + '</effect></node>'
            '<node id="102" type="effect" name="procedural"><effect type="ProceduralGeometry3D">'
            + steps("TriangleCount", [1, 2, 0], SECONDS / 3) + constant("v4Colour", "0.8; 0.4; 0.2; 1")
            + '</effect></node>'
            '<node id="103" type="effect" name="camera"><effect type="Camera3D">'
            + constant("Enabled", "true") + constant("Position", "0; 0; -5") + '</effect></node>'
            '<node id="104" type="effect" name="merge"><effect type="Merge3D"/></node>'
            '<node id="105" type="effect" name="renderer"><effect type="Renderer3D"/></node>'
            '<node id="999" type="output" name="screen"><output aspectRatio="16:9"/></node>'
            '<connection source="1" target="101" slot="Compute Shader"/>'
            '<connection source="2" target="101" slot="Material Shader"/>'
            '<connection source="3" target="102" slot="Shader"/>'
            '<connection source="101" target="104" slot="Input 1"/>'
            '<connection source="102" target="104" slot="Input 2"/>'
            '<connection source="103" target="104" slot="Input 3"/>'
            '<connection source="4" target="105" slot="Default Shader"/>'
            '<connection source="104" target="105" slot="Input 1"/>'
            '<connection source="105" target="999"/></graph></compositing>')


def picture(x, y):
    """(u, v) of a world point at z = 0: u from the left, v from the bottom."""
    return ((x / 5.0 + 1.0) / 2.0, (y / 5.0 * 16.0 / 9.0 + 1.0) / 2.0)


class ComputedGeometry(e2e.BrivetTestCase):
    def test_computed_and_procedural_triangles_stand_where_projected(self):
        if os.environ.get("BRIVET_HLSL") == "wine":
            self.skipTest(FULLER_HLSL)
        files = {"squares.csh": SQUARES_SHADER, "material.fx": MATERIAL_SHADER, "procedural.fx": PROCEDURAL_SHADER,
                 "default.fx": DEFAULT_SHADER}
        stage(self, "geometry.vqz", files, geometry_graph(), SECONDS)

        result, shots = play(self, timeout=SECONDS + 60.0, record_audio=True)
        self.assertIsNotNone(result.audio_wav, result)
        start, _, _ = loud_span(result.audio_wav)
        self.assertIsNotNone(start, "the recording is silent")

        computed = [picture(-2.0, 0.0), picture(-2.9, -0.9), picture(-1.1, 0.9), picture(-2.6, 0.8)]
        lower_left = picture(1.5, -0.5)  # procedural triangle 0
        upper_right = picture(2.5, 0.5)  # procedural triangle 1
        empty = [picture(0.0, 0.0), picture(-2.0, 1.3), picture(2.0, -1.3), picture(-3.3, 0.0)]
        # (from, to demo seconds, procedural triangles shown); a frame within a quarter of a
        # second of a step is not judged (the red holds the time to 0.05 s).
        spans = [(0.0, 4.0, 1), (4.0, 8.0, 2), (8.0, 12.0, 0)]
        judged = {triangles: [] for _, _, triangles in spans}
        for _, _, path in shots:
            shot = Screenshot(path)
            square = [tuple(shot.at(u, v)) for u, v in computed]
            matching = [rgb for rgb in square if near(rgb[1:], COMPUTED_GREEN_BLUE)]
            if not matching:
                continue  # no frame of the demo yet, or any more
            label = os.path.basename(path)
            self.assertEqual(len(matching), len(square), f"computed square in {label}: {square} at {computed}")
            reds = [rgb[0] for rgb in square]
            self.assertLessEqual(max(reds) - min(reds), 2, f"computed square in {label}: {square}")
            when = sum(reds) / len(reds) / 255.0 * SECONDS
            span = [triangles for begin, end, triangles in spans if begin + 0.25 <= when <= end - 0.25]
            if not span:
                continue
            label += f" (demo time {when:.2f} s)"
            for (u, v), shown in [(lower_left, span[0] >= 1), (upper_right, span[0] >= 2)]:
                rgb = tuple(shot.at(u, v))
                wanted = PROCEDURAL_COLOUR if shown else (0, 0, 0)
                self.assertTrue(near(rgb, wanted), f"procedural square in {label}: {rgb} at ({u:.3f}, {v:.3f})")
            for u, v in empty:
                rgb = tuple(shot.at(u, v))
                self.assertTrue(near(rgb, (0, 0, 0)), f"{label}: {rgb} at ({u:.3f}, {v:.3f})")
            judged[span[0]].append(round(when, 2))
        self.assertTrue(all(judged.values()),
                        f"frames judged (demo times) by procedural triangles shown: {judged}, "
                        f"of {len(shots)} screenshots")


# -- mesh data --------------------------------------------------------------------------
# One triangle whose vertices all have x = 0.2, y from 0.6 and z from 0: the layer shows
# x, y and the z of the first vertex as its colour, read from the raw vertex buffer.
MESH_OBJ = "v 0.2 0.6 0\nv 0.2 0.6 0\nv 0.2 0.6 0\nf 1 2 3\n"
MESH_LAYER = "\r\n".join([
    "/*",
    "<metadata>",
    "<input>rawVertices</input><input>fPulse</input>",
    '<passes><pass name="main" vs="vs_main" ps="ps_main"/></passes>',
    "</metadata>",
    "*/",
    "cbuffer constants { float fPulse; };",
    "ByteAddressBuffer rawVertices;",
    "struct VS_INPUT { float3 Pos : POSITION; float2 Tex : TEXCOORD; };",
    "struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };",
    "VS_OUTPUT vs_main(VS_INPUT In) { VS_OUTPUT Out; Out.Pos = float4(In.Pos, 1); Out.Tex = In.Tex; return Out; }",
    "float4 ps_main(VS_OUTPUT In) : SV_TARGET {",
    "  float3 p = asfloat(rawVertices.Load3(0));",
    "  if (fPulse < -1.0) p = float3(0, 0, 0);",
    "  return float4(p.x, p.y, p.z + 0.4, 1);",
    "}",
])


def mesh_graph():
    return ('<compositing><graph name="mesh">'
            '<node id="1" type="resource" name="scene"><file type="scene" path="mesh.obj"/></node>'
            '<node id="2" type="resource" name="layer shader"><file type="effect" path="mesh.fx"/></node>'
            '<node id="101" type="effect" name="vertices"><effect type="MeshToShaderResource"/></node>'
            f'<node id="102" type="effect" name="layer"><effect type="Layer2D">{PULSE}</effect></node>'
            '<node id="999" type="output" name="screen"><output aspectRatio="16:9"/></node>'
            '<connection source="1" target="101" slot="Scene"/>'
            '<connection source="2" target="102" slot="Shader"/>'
            '<connection source="101" target="102" slot="rawVertices"/>'
            '<connection source="102" target="999"/></graph></compositing>')


class MeshData(e2e.BrivetTestCase):
    def test_mesh_vertices_reach_a_layer_shader(self):
        if os.environ.get("BRIVET_HLSL") == "wine":
            self.skipTest(FULLER_HLSL)
        stage(self, "mesh.vqz", {"mesh.obj": MESH_OBJ, "mesh.fx": MESH_LAYER}, mesh_graph(), 4)

        _, shots = play(self, timeout=90)
        expected = (51, 153, 102)  # 0.2, 0.6, 0 + 0.4
        seen = [tuple(Screenshot(path).at(0.5, 0.5)) for _, _, path in shots]
        self.assertTrue([c for c in seen if all(abs(a - w) <= 3 for a, w in zip(c, expected))],
                        f"no screenshot shows the vertex as {expected}: {seen}")


if __name__ == "__main__":
    e2e.main()
