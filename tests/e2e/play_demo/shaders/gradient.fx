/*
A gradient over the whole picture, deep blue at the bottom to orange at the top,
scaled by fLight. Written in the part of HLSL that Wine's own compiler takes too.
<metadata>
  <input>fLight</input>
  <passes>
    <pass name="main" vs="vs_main" ps="ps_main"/>
  </passes>
</metadata>
*/

cbuffer constants
{
    float fLight;
};

struct VS_INPUT { float3 Pos : POSITION; float2 Tex : TEXCOORD; };
struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };

VS_OUTPUT vs_main(VS_INPUT In)
{
    VS_OUTPUT Out;
    Out.Pos = float4(In.Pos, 1);
    Out.Tex = In.Tex;
    return Out;
}

float4 ps_main(VS_OUTPUT In) : SV_TARGET
{
    float3 c = lerp(float3(0.05, 0.1, 0.45), float3(0.95, 0.55, 0.15), In.Tex.y);
    return float4(c * fLight, 1);
}
