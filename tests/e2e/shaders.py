"""Shaders that several tests' demos load: the loading screens (Tides' file, and a bar
that Wine's own HLSL compiler takes) and the scene shaders of the 3D tests (the
renderer's default shader and an instancing shader)."""

import os

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The loading screen in the HLSL that Wine's own compiler accepts.
TIDES_LOADING_SHADER = os.path.join(REPO, "examples", "tides", "data", "shaders", "loading.fx")

# A loading bar in the HLSL subset Wine's own compiler handles (so that the cases
# using it pass with BRIVET_HLSL=wine too): the built-in bar's picture without any()
# and ?:, and without a return inside an if (which Wine's compiler gets wrong).
WINE_LOADING_SHADER = "\r\n".join([
    "cbuffer c { float fProgress; float2 v2Resolution; };",
    "struct VS_INPUT { float3 Pos : POSITION0; };",
    "struct VS_OUTPUT { float4 Pos : SV_POSITION; };",
    "VS_OUTPUT vs_main( VS_INPUT In ) { VS_OUTPUT Out; Out.Pos = float4( In.Pos, 1 ); return Out; }",
    "float4 ps_main( float4 Pos : SV_POSITION ) : SV_TARGET {",
    "  float2 uv = Pos.xy / v2Resolution;",
    "  uv = (uv - 0.5) * float2(3, 19);",
    "  float4 c = float4(0.3, 0.3, 0.3, 0.3);",
    "  if (uv.x * 0.5 + 0.5 < fProgress) c = float4(1, 1, 1, 1);",
    "  if (abs(uv.x) > 1) c = float4(0, 0, 0, 0);",
    "  if (abs(uv.y) > 1) c = float4(0, 0, 0, 0);",
    "  return c;",
    "}",
])

# The metadata block of a scene shader: its inputs, a point sampler "smp", one pass
# drawn from both sides.
HEADER = """/*
<metadata>
{inputs}
<sampler name="smp" u="clamp" v="clamp" filter="POINT"/>
<passes><pass name="main" vs="vs_main" ps="ps_main"><rasterizer cullMode="none"/></pass></passes>
</metadata>
*/
"""

# Instances: the per-instance float4 (i / n, i, random, random) after the mesh's two
# texture coordinates places copy i at x = 1.5 i + 0.5, y = -1.3.
INSTANCE_SHADER = HEADER.format(inputs="<input>v4Colour</input>") + """
cbuffer constants { float4x4 matWorld; float4x4 matView; float4x4 matProjection; float4 v4Colour; };
struct VS_INPUT { float3 Pos : POSITION; float4 Instance : TEXCOORD2; };
struct VS_OUTPUT { float4 Pos : SV_POSITION; };
VS_OUTPUT vs_main(VS_INPUT In) {
  VS_OUTPUT Out;
  float3 placed = In.Pos + float3(In.Instance.y * 1.5 + 0.5, -1.3, 0);
  Out.Pos = mul(matProjection, mul(matView, mul(matWorld, float4(placed, 1))));
  return Out;
}
float4 ps_main(VS_OUTPUT In) : SV_TARGET { return float4(v4Colour.rgb, 1); }
"""

# The renderers' default shader: magenta, for entries that bring no effect of their own.
DEFAULT_SHADER = HEADER.format(inputs="") + """
cbuffer constants { float4x4 matWorld; float4x4 matView; float4x4 matProjection; };
struct VS_INPUT { float3 Pos : POSITION; };
struct VS_OUTPUT { float4 Pos : SV_POSITION; };
VS_OUTPUT vs_main(VS_INPUT In) {
  VS_OUTPUT Out;
  Out.Pos = mul(matProjection, mul(matView, mul(matWorld, float4(In.Pos, 1))));
  return Out;
}
float4 ps_main(VS_OUTPUT In) : SV_TARGET { return float4(1, 0, 1, 1); }
"""
