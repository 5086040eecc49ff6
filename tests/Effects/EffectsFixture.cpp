// The shared demo of the effect tests, its archive, graph loading and read-back.
#include "EffectsFixture.h"

#include "Compositing/INode.h"
#include "Compositing/NodeEffect.h"
#include "Graphics/ITexture.h"
#include "RenderContext.h"
#include "Utility/XML/Document.h"
#include "Utility/XML/Node.h"
#include "repository/RegisterRepository.h"

#include "LogCapture.h"
#include "windows/DeviceFixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Brivet;

namespace EffectsTest
{
namespace
{
// How long VerticesDrawn waits for its query's data.
constexpr ULONGLONG QueryDeadlineMilliseconds = 60000;

struct Shared
{
    WindowsTest::TestWindow window{"brivet-effects-tests", "effects tests", Width, Height};
    Demo demo;
    MemoryArchive archive;
    bool ready = false;

    Shared()
    {
        ready = window.StartSystem(demo.system);

        // The demo keeps a pointer to the archive member, so files put into Archive() are what the
        // demo reads; the destructor clears that pointer before the members go away.
        demo.archive = &archive;
        RegisterRepository(&demo);
    }

    // The destructor body runs before any member is destroyed: the archive is detached, the
    // render-target pool emptied and the system shut down while demo and window still exist.
    ~Shared()
    {
        demo.archive = nullptr;
        demo.renderTargetPool.Clear();
        demo.system.Shutdown();
    }
};
} // namespace

Demo* SharedDemo()
{
    // Every call here and in Archive goes to the same Shared object, so all tests share one
    // window, device, demo and archive.
    Shared& shared = WindowsTest::SharedInstance<Shared>::Get();
    // When StartSystem failed, the demo still exists but callers get null.
    return shared.ready ? &shared.demo : nullptr;
}

MemoryArchive& Archive()
{
    // Unlike SharedDemo, this returns the archive even without a device.
    return WindowsTest::SharedInstance<Shared>::Get().archive;
}

std::unique_ptr<Compositing::Graph> LoadGraph(const std::string& xml)
{
    Demo* demo = SharedDemo();
    Utility::XML::Document document;
    if (!demo || !document.Load(xml.c_str()))
    {
        ADD_FAILURE() << "no device, or the graph text does not parse";
        return nullptr;
    }
    // Both load counters start from zero for each graph, so counts from an earlier load don't
    // carry over.
    demo->nodesLoaded = 0;
    demo->nodesTotal = 0;
    auto graph = std::make_unique<Compositing::Graph>(demo);
    // The document's first child is the "graph" element built by the caller.
    if (!graph->Load(Utility::XML::Node(document.GetHandle()->first_child(), &document)))
    {
        // On failure, every captured log line goes into the failure message, one per indented
        // line.
        std::string log;
        for (const LogCapture::Line& line : LogCapture::Get().Lines())
            log += "\n  " + line.text;
        ADD_FAILURE() << "the graph did not load:" << log;
        return nullptr;
    }
    return graph;
}

Assets::Effect::IEffect* EffectOf(Compositing::Graph& graph, uint32_t id)
{
    Compositing::INode* node = graph.FindNode(id);
    // Only nodes of the effect kind may be cast to NodeEffect; any other node, or an unknown id,
    // yields null.
    if (!node || node->GetType() != Compositing::INode::KindEffect)
        return nullptr;
    return static_cast<Compositing::NodeEffect*>(node)->GetEffect();
}

void Render(Compositing::Graph& graph, float t)
{
    graph.Render(RenderContext::ForTime(t));
}

void ClearBackBuffer(uint32_t colour)
{
    Graphics::System& system = SharedDemo()->system;
    // The word is 0xAABBGGRR, so red is the low byte: Rgba(10, 20, 200) clears to about (0.039,
    // 0.078, 0.784, 1).
    const float rgba[4] = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                           ((colour >> 16) & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f};
    system.GetContext()->ClearRenderTargetView(system.GetBackBufferView(), rgba);
    SharedDemo()->BindBackBuffer(nullptr);
}

std::vector<uint32_t> ReadBackBuffer()
{
    return WindowsTest::ReadBackBuffer(SharedDemo()->system);
}

std::vector<uint32_t> ReadTexture(Graphics::ITexture* texture)
{
    ID3D11ShaderResourceView* view = texture ? texture->GetShaderResourceView() : nullptr;
    if (!view)
        return {};
    ID3D11Resource* resource = nullptr;
    // GetResource adds a reference, which is released at the end whether or not pixels were read;
    // resources that aren't 2D textures give an empty vector.
    view->GetResource(&resource);
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&dimension);
    std::vector<uint32_t> pixels;
    if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        pixels = WindowsTest::ReadPixels(SharedDemo()->system, static_cast<ID3D11Texture2D*>(resource));
    resource->Release();
    return pixels;
}

int64_t VerticesDrawn(const std::function<void()>& draw)
{
    Graphics::System& system = SharedDemo()->system;
    D3D11_QUERY_DESC desc = {};
    desc.Query = D3D11_QUERY_PIPELINE_STATISTICS;
    ID3D11Query* query = nullptr;
    if (FAILED(system.GetDevice()->CreateQuery(&desc, &query)))
        return -1;
    ID3D11DeviceContext* context = system.GetContext();
    context->Begin(query);
    draw();
    context->End(query);
    // The data comes once the device has run the draw, which a loaded machine may hold up
    // for long: the wait ends at a wall-clock deadline far past that, not after a count of
    // polls (GetData without flags flushes the queued work).
    D3D11_QUERY_DATA_PIPELINE_STATISTICS statistics = {};
    const ULONGLONG deadline = GetTickCount64() + QueryDeadlineMilliseconds;
    // The first GetData call happens before any sleep, so data that is already there costs no
    // wait.
    HRESULT hr = context->GetData(query, &statistics, sizeof(statistics), 0);
    while (hr == S_FALSE && GetTickCount64() < deadline)
    {
        Sleep(1);
        hr = context->GetData(query, &statistics, sizeof(statistics), 0);
    }
    query->Release();
    // A timeout still returning S_FALSE, or any error, gives -1 rather than a partial count.
    return hr == S_OK ? static_cast<int64_t>(statistics.IAVertices) : -1;
}

uint32_t RgbaOf(float r, float g, float b, float a)
{
    auto unorm = [](float v) {
        // Values are clamped to [0, 1] and then rounded: 0.5 × 255 = 127.5 becomes 128, and -0.2
        // becomes 0.
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        return static_cast<uint32_t>(std::lround(v * 255.0f));
    };
    return Rgba(unorm(r), unorm(g), unorm(b), unorm(a));
}

bool SameColour(uint32_t actual, uint32_t expected, int tolerance)
{
    // Each of the four bytes is compared on its own: with the default tolerance of 2, 128 against
    // 130 passes and 128 against 131 fails.
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = (actual >> shift) & 0xFF;
        const int e = (expected >> shift) & 0xFF;
        if (a - e > tolerance || e - a > tolerance)
            return false;
    }
    return true;
}

std::string ColourText(uint32_t colour)
{
    char text[48];
    // The channels print in r, g, b, a order, lowest byte first.
    snprintf(text, sizeof(text), "(%u, %u, %u, %u)", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
             colour >> 24);
    return text;
}

std::string LayerShader(const std::string& metadata, const std::string& hlsl)
{
    // The metadata sits inside an HLSL block comment, so the compiler skips it while the effect
    // loader can still find it.
    return "/*\n<metadata>\n" + metadata +
           "\n</metadata>\n*/\n"
           "struct VS_INPUT { float3 Pos : POSITION; float2 Tex : TEXCOORD; };\n"
           "struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };\n"
           "VS_OUTPUT vs_main(VS_INPUT In) { VS_OUTPUT Out; Out.Pos = float4(In.Pos, 1); Out.Tex = In.Tex; "
           "return Out; }\n" +
           hlsl + "\n";
}

std::string ConstantParameter(const char* name, const std::string& value)
{
    return std::string("<parameter name=\"") + name + "\"><value type=\"constant\"><constant value=\"" + value +
           "\"/></value></parameter>";
}

std::string SteppedParameter(const char* name, const std::vector<std::string>& values)
{
    std::string keys;
    for (size_t i = 0; i < values.size(); ++i)
        keys += "<key time=\"" + std::to_string(i) + "\" interpolation=\"hold\" value=\"" + values[i] + "\"/>";
    return std::string("<parameter name=\"") + name + "\"><value type=\"spline\"><clip start=\"0\" length=\"" +
           std::to_string(values.size()) + "\">" + keys + "</clip></value></parameter>";
}

std::vector<std::string> LogLinesContaining(const char* text)
{
    std::vector<std::string> found;
    for (const LogCapture::Line& line : LogCapture::Get().Lines())
    {
        // The match is a plain substring test, case-sensitive.
        if (line.text.find(text) != std::string::npos)
            found.push_back(line.text);
    }
    return found;
}
} // namespace EffectsTest
