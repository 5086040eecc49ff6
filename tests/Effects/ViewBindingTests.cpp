// Views around an effect's draws on a real device: once an effect has rendered in its graph
// no view it bound is left bound (none for a later node to draw into, nor to read at a slot
// it does not bind), and a texture input with nothing connected reads zeros, not the
// picture an earlier node left at its texture unit.
#include "EffectsFixture.h"

#include "Assets/Effect/IEffect.h"
#include "repository/Resources/Buffer.h"

#include "LogCapture.h"
#include "windows/DeviceFixture.h"
#include "windows/HlslCompiler.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace EffectsTest;
using Brivet::Assets::Effect::IEffect;

namespace
{
const std::string SinglePass = "<passes><pass name=\"main\" vs=\"vs_main\" ps=\"ps_main\"/></passes>";
const std::string PointSampler = "<sampler name=\"smp\" u=\"clamp\" v=\"clamp\" w=\"clamp\" filter=\"POINT\"/>";

// What a shader needs of the compiler under Wine (the system's compiler takes all).
enum class Needs
{
    Any,
    Fuller, // not Wine's own
    Hlsl2,  // vkd3d-shader 2.x
};

// The compiler of this run when it cannot compile what needs asks for; null when it can.
const char* Unavailable(Needs needs)
{
    if (needs == Needs::Fuller && WindowsTest::UsesWinesOwnHlslCompiler())
        return "Wine's own compiler";
    const char* before2 = WindowsTest::HlslCompilerBefore2();
    if (needs == Needs::Hlsl2 && before2)
        return std::strcmp(before2, "wine") == 0 ? "Wine's own compiler" : "vkd3d-shader 1.14";
    return nullptr;
}

// Every view bound in the context: shader resources of the four stages, unordered-access
// views of the compute stage and of the output merger.
std::vector<std::string> ViewsBound()
{
    ID3D11DeviceContext* context = SharedDemo()->system.GetContext();
    std::vector<std::string> found;
    ID3D11ShaderResourceView* views[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
    auto take = [&](const char* where, IUnknown** list, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!list[i])
                continue;
            found.push_back(std::string(where) + " slot " + std::to_string(i));
            list[i]->Release();
            list[i] = nullptr;
        }
    };
    const uint32_t resources = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
    context->VSGetShaderResources(0, resources, views);
    take("vertex shader resource", reinterpret_cast<IUnknown**>(views), resources);
    context->GSGetShaderResources(0, resources, views);
    take("geometry shader resource", reinterpret_cast<IUnknown**>(views), resources);
    context->PSGetShaderResources(0, resources, views);
    take("pixel shader resource", reinterpret_cast<IUnknown**>(views), resources);
    context->CSGetShaderResources(0, resources, views);
    take("compute shader resource", reinterpret_cast<IUnknown**>(views), resources);

    // The registers a shader model 5 stage has (Wine's Direct3D 11 keeps no more).
    const uint32_t access = D3D11_PS_CS_UAV_REGISTER_COUNT;
    ID3D11UnorderedAccessView* accessViews[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
    context->CSGetUnorderedAccessViews(0, access, accessViews);
    take("compute unordered access", reinterpret_cast<IUnknown**>(accessViews), access);
    context->OMGetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, access, accessViews);
    take("pixel unordered access", reinterpret_cast<IUnknown**>(accessViews), access);
    return found;
}

std::string Resource(uint32_t id, const char* type, const std::string& path)
{
    return "<node id=\"" + std::to_string(id) + "\" type=\"resource\"><file type=\"" + type + "\" path=\"" + path +
           "\"/></node>";
}

std::string Layer(uint32_t id, const char* name, const std::string& parameters = "")
{
    return "<node id=\"" + std::to_string(id) + "\" type=\"effect\" name=\"" + name +
           "\"><effect type=\"Layer2D\">" + parameters + "</effect></node>";
}

std::string Connect(uint32_t source, uint32_t target, const char* slot = nullptr)
{
    return "<connection source=\"" + std::to_string(source) + "\" target=\"" + std::to_string(target) + "\"" +
           (slot ? std::string(" slot=\"") + slot + "\"" : std::string()) + "/>";
}

std::string Graph(const std::string& body)
{
    return "<graph name=\"views\">" + body + "<node id=\"999\" type=\"output\"><output aspectRatio=\"1:1\"/></node>" +
           "</graph>";
}

// A layer that fills its target with (0.9, 0.5, 0.1) times "fLevel".
const std::string BrightLayer = LayerShader(
    "<input>fLevel</input>" + SinglePass,
    "cbuffer constants { float fRenderTime; float2 v2Resolution; float fLevel; };\n"
    "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return float4(0.9, 0.5, 0.1, 1) * fLevel; }");
constexpr uint32_t Bright = Rgba(230, 128, 26);

// A layer that shows its input "texInput", declared with placement (e.g. " : register(t3)").
std::string CopyLayer(const std::string& placement = "")
{
    return LayerShader("<input>texInput</input>" + PointSampler + SinglePass,
                       "Texture2D texInput" + placement + "; SamplerState smp;\n"
                       "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return texInput.Sample(smp, In.Tex); }");
}

class ViewBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(SharedDemo(), nullptr) << "no Direct3D device";
        LogCapture::Get().Clear();
    }
};

TEST_F(ViewBindingTest, NoViewAnEffectBoundStaysBoundAfterItRendered)
{
    Archive().entries["views/bright.fx"] = BrightLayer;
    // Each stage reads the bright picture: the pixel stage samples it, the vertex and
    // geometry stages load it (their texel is 0.9 in red, which keeps the quad in place).
    // (The pixel stage's texture is at a register of its own: the output node binds and
    // unbinds register 0 for its own draw.)
    Archive().entries["views/pixel.fx"] = CopyLayer(" : register(t3)");
    Archive().entries["views/vertex.fx"] = LayerShader(
        "<input>texInput</input><passes><pass name=\"main\" vs=\"vs_read\" ps=\"ps_main\"/></passes>",
        "Texture2D texInput;\n"
        "VS_OUTPUT vs_read(VS_INPUT In) { VS_OUTPUT Out; Out.Pos = float4(In.Pos, 1);\n"
        "  Out.Tex = float2(texInput.Load(int3(0, 0, 0)).r, 0); return Out; }\n"
        "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return float4(In.Tex.x, 0, 0, 1); }");
    Archive().entries["views/geometry.fx"] = LayerShader(
        "<input>texInput</input>"
        "<passes><pass name=\"main\" vs=\"vs_main\" gs=\"gs_read\" ps=\"ps_main\"/></passes>",
        "Texture2D texInput;\n"
        "[maxvertexcount(3)]\n"
        "void gs_read(triangle VS_OUTPUT input[3], inout TriangleStream<VS_OUTPUT> stream) {\n"
        "  for (uint i = 0; i < 3; ++i) { VS_OUTPUT v = input[i]; v.Tex = texInput.Load(int3(0, 0, 0)).rg;\n"
        "    stream.Append(v); }\n"
        "  stream.RestartStrip(); }\n"
        "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return float4(In.Tex, 0, 1); }");
    // A compute pass reads the bright picture and writes a buffer; a layer reads that
    // buffer and writes into another through the output merger's unordered-access slot.
    Archive().entries["views/fill.csh"] =
        "/*\n<metadata><input>texSeed</input></metadata>\n*/\n"
        "cbuffer constants { float3 v3ThreadSizes; };\n"
        "Texture2D texSeed; RWBuffer<float> gOutput;\n"
        "[numthreads(4, 1, 1)]\n"
        "void main(uint3 id : SV_DispatchThreadID) { gOutput[id.x] = texSeed.Load(int3(0, 0, 0)).g; }\n";
    Archive().entries["views/show.fx"] = LayerShader(
        "<input>bufValues</input><input>rwTrace</input>" + SinglePass,
        "Buffer<float> bufValues; RWBuffer<float> rwTrace : register(u1);\n"
        "float4 ps_main(VS_OUTPUT In) : SV_TARGET { rwTrace[0] = bufValues[1] * 2.0;\n"
        "  return float4(0, bufValues[1], 0, 1); }");
    const std::string compute = "<node id=\"102\" type=\"effect\" name=\"fill\"><effect type=\"ComputedBuffer\">" +
                                ConstantParameter("Thread X", "4") +
                                "</effect><resource><buffer size=\"4\"/></resource></node>"
                                "<node id=\"103\" type=\"effect\" name=\"trace\"><effect type=\"ComputedBuffer\">" +
                                ConstantParameter("Thread X", "0") +
                                "</effect><resource><buffer size=\"1\"/></resource></node>";

    struct Case
    {
        const char* name;
        Needs needs;
        std::string graph;
        uint32_t centre; // the picture's middle pixel
    };
    const std::string bright = Resource(1, "effect", "views/bright.fx") +
                               Layer(101, "bright", ConstantParameter("fLevel", "1")) + Connect(1, 101, "Shader");
    const Case cases[] = {
        {"pixel stage", Needs::Any,
         Graph(bright + Resource(2, "effect", "views/pixel.fx") + Layer(102, "read") + Connect(2, 102, "Shader") +
               Connect(101, 102, "texInput") + Connect(102, 999)),
         Bright},
        {"vertex stage", Needs::Any,
         Graph(bright + Resource(2, "effect", "views/vertex.fx") + Layer(102, "read") + Connect(2, 102, "Shader") +
               Connect(101, 102, "texInput") + Connect(102, 999)),
         Rgba(230, 0, 0)},
        {"geometry stage", Needs::Hlsl2,
         Graph(bright + Resource(2, "effect", "views/geometry.fx") + Layer(102, "read") + Connect(2, 102, "Shader") +
               Connect(101, 102, "texInput") + Connect(102, 999)),
         Rgba(230, 128, 0)},
        {"compute stage and pixel stage writes", Needs::Fuller,
         Graph(bright + Resource(2, "computeShader", "views/fill.csh") + compute + Connect(2, 102, "Compute Shader") +
               Connect(101, 102, "texSeed") + Resource(3, "effect", "views/show.fx") + Layer(104, "show") +
               Connect(3, 104, "Shader") + Connect(102, 104, "bufValues") + Connect(103, 104, "rwTrace") +
               Connect(104, 999)),
         Rgba(0, 128, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (const char* compiler = Unavailable(c.needs))
        {
            std::printf("[ SKIPPED  ] %s: its shaders do not compile with %s\n", c.name, compiler);
            continue;
        }
        auto graph = LoadGraph(c.graph);
        ASSERT_NE(graph, nullptr);
        ClearBackBuffer(Rgba(10, 20, 200));
        Render(*graph, 0.0f);

        // The effects drew with their views (the picture shows what they read)...
        const std::vector<uint32_t> pixels = ReadBackBuffer();
        ASSERT_EQ(pixels.size(), size_t(Width) * Height);
        const uint32_t centre = pixels[Height / 2 * Width + Width / 2];
        EXPECT_TRUE(SameColour(centre, c.centre)) << ColourText(centre) << ", expected " << ColourText(c.centre);
        // ...and left none of them bound.
        EXPECT_EQ(ViewsBound(), std::vector<std::string>());
        if (IEffect* trace = EffectOf(*graph, 103))
        {
            Buffer* written = static_cast<Buffer*>(trace->GetOutput());
            ASSERT_NE(written, nullptr);
            // Twice the green the compute pass read: 128 / 255 in the bright picture.
            const std::vector<float> values = WindowsTest::ReadFloats(SharedDemo()->system, written->GetBuffer());
            ASSERT_EQ(values.size(), 1u);
            EXPECT_NEAR(values[0], 2.0f * 128.0f / 255.0f, 1e-4f) << "the pixel stage wrote its buffer";
        }
        EXPECT_TRUE(LogLinesContaining("[graphics]").empty());
    }
}

TEST_F(ViewBindingTest, TextureInputsWithNothingConnectedReadZeros)
{
    // Each frame the bright picture is drawn, a layer samples it at its first texture unit,
    // and a last layer shows its connected input on the left and, on the right, an input
    // of the kind in the table that nothing is connected to (through its own first unit).
    Archive().entries["zeros/bright.fx"] = BrightLayer;
    Archive().entries["zeros/copy.fx"] = CopyLayer();

    struct Case
    {
        const char* kind;
        Needs needs;
        const char* declaration;
        const char* read; // of texLogo, a float4
    };
    const Case cases[] = {
        {"Texture2D", Needs::Any, "Texture2D texLogo", "texLogo.Sample(smp, In.Tex)"},
        {"Texture2D, loaded", Needs::Any, "Texture2D texLogo", "texLogo.Load(int3(0, 0, 0))"},
        {"Texture2D<uint4>", Needs::Fuller, "Texture2D<uint4> texLogo", "float4(texLogo.Load(int3(0, 0, 0)))"},
        {"Texture2D<int4>", Needs::Fuller, "Texture2D<int4> texLogo", "float4(texLogo.Load(int3(0, 0, 0)))"},
        {"Texture2DArray", Needs::Fuller, "Texture2DArray texLogo", "texLogo.Sample(smp, float3(In.Tex, 0))"},
        {"TextureCube", Needs::Any, "TextureCube texLogo", "texLogo.Sample(smp, float3(1, In.Tex))"},
        {"TextureCubeArray", Needs::Fuller, "TextureCubeArray texLogo", "texLogo.Sample(smp, float4(1, In.Tex, 0))"},
        {"Texture3D", Needs::Fuller, "Texture3D texLogo", "texLogo.Sample(smp, float3(In.Tex, 0.5))"},
        {"Texture1D", Needs::Fuller, "Texture1D texLogo", "texLogo.Sample(smp, In.Tex.x)"},
        {"Texture1DArray", Needs::Fuller, "Texture1DArray texLogo", "texLogo.Sample(smp, float2(In.Tex.x, 0))"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        if (const char* compiler = Unavailable(c.needs))
        {
            std::printf("[ SKIPPED  ] %s: its shader does not compile with %s\n", c.kind, compiler);
            continue;
        }
        Archive().entries["zeros/logo.fx"] = LayerShader(
            "<input>texLogo</input><input>texBase</input>" + PointSampler + SinglePass,
            std::string(c.declaration) + "; Texture2D texBase; SamplerState smp;\n" +
                "float4 ps_main(VS_OUTPUT In) : SV_TARGET {\n"
                "  float4 logo = " + c.read + ";\n"
                "  float4 base = texBase.Sample(smp, In.Tex);\n"
                "  float right = saturate((In.Tex.x - 0.5) * 1000.0);\n"
                "  return lerp(base, float4(logo.rgb + logo.a, 1), right); }");
        auto graph = LoadGraph(Graph(
            Resource(1, "effect", "zeros/bright.fx") + Resource(2, "effect", "zeros/copy.fx") +
            Resource(3, "effect", "zeros/logo.fx") +
            Layer(101, "bright", SteppedParameter("fLevel", {"1", "1", "1"})) + Layer(102, "copy") + Layer(103, "logo") +
            Connect(1, 101, "Shader") + Connect(2, 102, "Shader") + Connect(3, 103, "Shader") +
            Connect(101, 102, "texInput") + Connect(102, 103, "texBase") + Connect(103, 999)));
        ASSERT_NE(graph, nullptr);

        // The second and third frames draw into targets the pool already holds.
        for (float t : {0.5f, 1.5f, 2.5f})
        {
            SCOPED_TRACE(t);
            ClearBackBuffer(Rgba(10, 20, 200));
            Render(*graph, t);
            const std::vector<uint32_t> pixels = ReadBackBuffer();
            ASSERT_EQ(pixels.size(), size_t(Width) * Height);
            for (uint32_t y : {1u, Height / 2, Height - 2})
            {
                const uint32_t left = pixels[y * Width + Width / 4];
                const uint32_t right = pixels[y * Width + 3 * Width / 4];
                EXPECT_TRUE(SameColour(left, Bright)) << "connected input at row " << y << ": " << ColourText(left);
                EXPECT_TRUE(SameColour(right, Rgba(0, 0, 0))) << "input without a connection at row " << y << ": "
                                                              << ColourText(right);
            }
        }
        EXPECT_TRUE(LogLinesContaining("[graphics]").empty());
    }
}
} // namespace
