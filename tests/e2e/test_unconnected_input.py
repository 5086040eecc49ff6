"""A texture input with nothing connected end to end: each frame a layer draws a bright
picture, a second layer samples it through its first texture unit, and a last layer shows
its connected input (that copy) on the left half of the screen and, on the right half, a
texture input it lists but nothing is connected to, sampled through its own first unit.
The right half is black: the input reads nothing, not the bright picture an earlier draw
left at that unit."""

import e2e
from pixels import pixels
from staging import stage

BRIGHT = (230, 128, 26)  # (0.9, 0.5, 0.1)
SECONDS = 6


def layer_shader(metadata, body):
    """A Layer2D shader: the metadata lines, the full-screen quad's vertex stage, then body."""
    return "\r\n".join([
        "/*",
        "<metadata>",
        *metadata,
        '<sampler name="smp" u="clamp" v="clamp" filter="POINT"/>',
        '<passes><pass name="main" vs="vs_main" ps="ps_main"/></passes>',
        "</metadata>",
        "*/",
        "struct VS_INPUT { float3 Pos : POSITION; float2 Tex : TEXCOORD; };",
        "struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };",
        "VS_OUTPUT vs_main(VS_INPUT In) { VS_OUTPUT Out; Out.Pos = float4(In.Pos, 1); Out.Tex = In.Tex; return Out; }",
        *body,
    ])


BRIGHT_SHADER = layer_shader(
    ["<input>fLevel</input>"],
    ["cbuffer constants { float fRenderTime; float2 v2Resolution; float fLevel; };",
     "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return float4(0.9, 0.5, 0.1, 1) * fLevel; }"])

COPY_SHADER = layer_shader(
    ["<input>texInput</input>"],
    ["Texture2D texInput; SamplerState smp;",
     "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return texInput.Sample(smp, In.Tex); }"])

# texLogo is sampled first, so it takes the layer's first texture unit. What it reads shows
# on the right, its alpha added to each channel, so that any texel of it is seen.
LOGO_SHADER = layer_shader(
    ["<input>texLogo</input>", "<input>texBase</input>"],
    ["Texture2D texLogo; Texture2D texBase; SamplerState smp;",
     "float4 ps_main(VS_OUTPUT In) : SV_TARGET {",
     "  float4 logo = texLogo.Sample(smp, In.Tex);",
     "  float4 base = texBase.Sample(smp, In.Tex);",
     "  float right = saturate((In.Tex.x - 0.5) * 1000.0);",
     "  return lerp(base, float4(logo.rgb + logo.a, 1), right); }"])


def graph():
    # fLevel is animated over the whole run, so every node draws in every frame.
    level = (f'<parameter name="fLevel"><value type="spline"><clip start="0" length="{SECONDS}">'
             '<key time="0" interpolation="hold" value="1"/></clip></value></parameter>')
    return ('<graph name="unconnected">'
            '<node id="1" type="resource" name="bright shader"><file type="effect" path="bright.fx"/></node>'
            '<node id="2" type="resource" name="copy shader"><file type="effect" path="copy.fx"/></node>'
            '<node id="3" type="resource" name="logo shader"><file type="effect" path="logo.fx"/></node>'
            f'<node id="10" type="effect" name="bright"><effect type="Layer2D">{level}</effect></node>'
            '<node id="11" type="effect" name="copy"><effect type="Layer2D"/></node>'
            '<node id="12" type="effect" name="logo"><effect type="Layer2D"/></node>'
            '<node id="20" type="output" name="screen"><output aspectRatio="16:9"/></node>'
            '<connection source="1" target="10" slot="Shader"/>'
            '<connection source="2" target="11" slot="Shader"/>'
            '<connection source="3" target="12" slot="Shader"/>'
            '<connection source="10" target="11" slot="texInput"/>'
            '<connection source="11" target="12" slot="texBase"/>'
            '<connection source="12" target="20"/></graph>')


def near(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class UnconnectedInput(e2e.BrivetTestCase):
    def test_a_texture_input_with_nothing_connected_shows_black(self):
        files = {"bright.fx": BRIGHT_SHADER, "copy.fx": COPY_SHADER, "logo.fx": LOGO_SHADER}
        stage(self, "unconnected.vqz", files, "<compositing>" + graph() + "</compositing>", SECONDS)

        result = self.run_brivet(timeout=90, answer_dialog="Return",
                                 screenshot_at=[1.0 + 0.5 * i for i in range(24)])
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(result.boxes, [], result)

        # The middle row: a quarter of the way in (the connected input) and three quarters
        # (the input without a connection), in each shot of the demo's picture.
        shown = []
        for png in result.screenshots:
            try:
                width, height, _ = pixels(png, [(0, 0)])
                _, _, (left, right) = pixels(png, [(width // 4, height // 2), (3 * width // 4, height // 2)])
            except Exception:  # a shot of a display that went away
                continue
            if near(left, BRIGHT):
                shown.append(right)
        self.assertTrue(shown, "the connected input never showed the bright picture")
        for right in shown:
            self.assertTrue(near(right, (0, 0, 0)),
                            f"the input without a connection showed {right}, not black: {shown}")


if __name__ == "__main__":
    e2e.main()
