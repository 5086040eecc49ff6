"""The four stripes of the compute tests: a ComputedBuffer of twelve floats from the
archive's "fill.csh" (the test's own compute shader), drawn as four stripes by a Layer2D
of "stripes.fx" (STRIPES_SHADER), the graph that joins them, and the colour that the
tests' fill gives stripe s."""

from descriptions import PULSE

STRIPES_SHADER = "\r\n".join([
    "/*",
    "<metadata>",
    "<input>bufColours</input>",
    '<passes><pass name="main" vs="vs_main" ps="ps_main"/></passes>',
    "</metadata>",
    "*/",
    "Buffer<float> bufColours;",
    "struct VS_INPUT { float3 Pos : POSITION; float2 Tex : TEXCOORD; };",
    "struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };",
    "VS_OUTPUT vs_main(VS_INPUT In) { VS_OUTPUT Out; Out.Pos = float4(In.Pos, 1); Out.Tex = In.Tex; return Out; }",
    "float4 ps_main(VS_OUTPUT In) : SV_TARGET {",
    "  uint s = (uint)(In.Tex.x * 4.0);",
    "  return float4(bufColours[s * 3], bufColours[s * 3 + 1], bufColours[s * 3 + 2], 1);",
    "}",
])


def stripes_graph(name="compute"):
    """A ComputedBuffer of twelve floats from "fill.csh" read by a Layer2D of "stripes.fx"."""
    return (f'<compositing><graph name="{name}">'
            '<node id="1" type="resource" name="fill shader"><file type="computeShader" path="fill.csh"/></node>'
            '<node id="2" type="resource" name="stripes shader"><file type="effect" path="stripes.fx"/></node>'
            '<node id="101" type="effect" name="fill"><effect type="ComputedBuffer">'
            '<parameter name="Thread X"><value type="constant"><constant value="12"/></value></parameter>'
            '<parameter name="Thread Y"><value type="constant"><constant value="1"/></value></parameter>'
            '<parameter name="Thread Z"><value type="constant"><constant value="1"/></value></parameter>'
            f'{PULSE}</effect><resource><buffer size="12"/></resource></node>'
            '<node id="102" type="effect" name="stripes"><effect type="Layer2D"/></node>'
            '<node id="999" type="output" name="screen"><output aspectRatio="16:9"/></node>'
            '<connection source="1" target="101" slot="Compute Shader"/>'
            '<connection source="2" target="102" slot="Shader"/>'
            '<connection source="101" target="102" slot="bufColours"/>'
            '<connection source="102" target="999"/></graph></compositing>')


def stripe_colour(s):
    return (round(s / 3 * 255), round((1 - s / 3) * 255), 128)
