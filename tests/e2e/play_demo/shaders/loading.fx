// Loading screen: a grey bar that fills with white from the left as loading goes
// on, on black. One return at the end: Wine's own compiler does not honour every
// return inside an "if".
cbuffer c { float fProgress; float2 v2Resolution; };

struct VS_INPUT { float3 Pos : POSITION0; };
struct VS_OUTPUT { float4 Pos : SV_POSITION; };

VS_OUTPUT vs_main(VS_INPUT In)
{
    VS_OUTPUT Out;
    Out.Pos = float4(In.Pos, 1);
    return Out;
}

float4 ps_main(float4 Pos : SV_POSITION) : SV_TARGET
{
    float2 p = (Pos.xy / v2Resolution - 0.5) * float2(3, 19);
    float4 c = float4(0.3, 0.3, 0.3, 1);
    if (p.x * 0.5 + 0.5 < fProgress)
        c = float4(1, 1, 1, 1);
    if (abs(p.x) > 1)
        c = float4(0, 0, 0, 1);
    if (abs(p.y) > 1)
        c = float4(0, 0, 0, 1);
    return c;
}
