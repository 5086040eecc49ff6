// Particle3D on a real device: six vertices per particle made by the vertex stage, the
// camera and layers of a G-buffer, its depth hiding the particles behind it, the shader's
// listed constants, and nothing drawn without particles, shader or output.
#include "EffectsFixture.h"
#include "Render3DFixture.h"

#include "Graphics/DepthStencil.h"
#include "Graphics/Program.h"
#include "Graphics/RenderTarget.h"
#include "Parameters/Parameter.h"
#include "RenderContext.h"
#include "Utility/XML/Document.h"
#include "Utility/XML/Node.h"
#include "repository/Effects/Particle3D.h"
#include "repository/Resources/Effect.h"
#include "repository/Resources/GBuffer.h"
#include "repository/Resources/GBufferFactory.h"
#include "repository/Resources/Texture.h"

#include "LogCapture.h"
#include "MathAssertions.h"

#include <gtest/gtest.h>

#include <d3d11.h>

#include <memory>
#include <string>
#include <vector>

using namespace EffectsTest;
using Brivet::Base::StaticString;

namespace
{
// Particle p of a 3 x 3 grid (0.6 apart, 0.3 wide) stands at z -1, the top row at z +1.
// Red is the G-buffer's "texAlbedo" under the pixel, green the listed "v4Colour".
std::string ParticleShader(const std::string& passes)
{
    // Each particle is two triangles of corners c 0, 1, 2 and 3, 4, 5. For example, particle 4 at
    // corner 4 is column 1, row 1, cx = cy = 1, so world (0.15, 0.15, -1). Rows 0 and 1 sit at z
    // -1 and row 2 at z +1. The term multiplied by 0 leaves the position unchanged, while the
    // shader still refers to matViewPrevious and v4CameraPosition. The pixel stage loads texAlbedo
    // at the pixel's own screen position, so its red is the layer value under that pixel.
    return "/*\n<metadata><input>v4Colour</input>" + passes +
           "</metadata>\n*/\n"
           "cbuffer constants { float4x4 matView; float4x4 matProjection; float4x4 matViewPrevious;\n"
           "  float4 v4CameraPosition; float4 v4Colour; };\n"
           "Texture2D texAlbedo;\n"
           "struct VS_OUTPUT { float4 Pos : SV_POSITION; };\n"
           "VS_OUTPUT vs_main(uint id : SV_VertexID) { VS_OUTPUT Out;\n"
           "  uint p = id / 6; uint c = id % 6;\n"
           "  float cx = (c == 1 || c == 3 || c == 4) ? 1.0 : 0.0;\n"
           "  float cy = (c == 2 || c == 4 || c == 5) ? 1.0 : 0.0;\n"
           "  float column = (float)(p % 3); float row = (float)(p / 3);\n"
           "  float4 world = float4((column - 1.0) * 0.6 + (cx - 0.5) * 0.3, (row - 1.0) * 0.6 + (cy - 0.5) * 0.3,\n"
           "                        row > 1.5 ? 1.0 : -1.0, 1);\n"
           "  Out.Pos = mul(matProjection, mul(matView, world));\n"
           "  Out.Pos += 0 * mul(matViewPrevious, v4CameraPosition);\n"
           "  return Out; }\n"
           "float4 ps_main(VS_OUTPUT In) : SV_TARGET {\n"
           "  return float4(texAlbedo.Load(int3(In.Pos.xy, 0)).r, v4Colour.g, 0, 1); }\n";
}

// Cull mode none lets either winding of the two triangles draw. Depth is read but not written, so
// each particle is tested against the G-buffer's depth and leaves it unchanged for the next
// particle.
const std::string DepthTestedPass = "<passes><pass name=\"p0\" vs=\"vs_main\" ps=\"ps_main\">"
                                    "<rasterizer cullMode=\"none\"/><depth read=\"true\" write=\"false\"/></pass></passes>";

// The unique_ptr's deleter, so a Rig's G-buffer goes back through the factory that created it
// instead of being deleted directly.
struct DestroyGBuffer
{
    void operator()(GBuffer* gbuffer) const { GBufferFactory::instance.Destroy(gbuffer); }
};

// The camera at (0, 0, -5) looking along +z through the unit square, depth 0.1 to 10.
RenderChunk::CameraBlock OrthographicCamera()
{
    RenderChunk::CameraBlock camera = CameraAt(0.0f, 0.0f, -5.0f);
    // Maps view x and y from -1..1 straight onto clip space, and view depth 0.1..10 onto 0..1.
    D3DXMatrixOrthoOffCenterLH(&camera.projection, -1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    // previousView is a translation unlike view, so the test can tell matViewPrevious apart from
    // matView byte for byte.
    D3DXMatrixTranslation(&camera.previousView, 3.0f, 2.0f, 1.0f);
    return camera;
}

// The depth of world z as that camera sees it.
float DepthOf(float z)
{
    // View z is world z plus 5. So z 0 gives 4.9 / 9.9 ≈ 0.495, the cleared G-buffer depth. Row
    // 2's z +1 gives 5.9 / 9.9 ≈ 0.596, behind it, and rows 0 and 1 at z -1 give 3.9 / 9.9 ≈
    // 0.394, in front.
    return (z + 5.0f - 0.1f) / (10.0f - 0.1f);
}

// graph is declared before gbuffer, so the G-buffer is destroyed first when a Rig goes out of
// scope. particles is taken from the graph by EffectOf and stays null when loading fails.
struct Rig
{
    std::unique_ptr<Brivet::Compositing::Graph> graph;
    Particle3D* particles = nullptr;
    std::unique_ptr<GBuffer, DestroyGBuffer> gbuffer;

    Texture* Output() const { return static_cast<Texture*>(particles->GetOutput()); }
    Effect* Shader() const { return FileOf(graph.get(), 0); }

    // Renders the particles alone into their output at time t; the output's pixels.
    std::vector<uint32_t> Draw(float t = 0.0f, int64_t* vertices = nullptr) const
    {
        // The output is acquired before rendering and released only after its pixels are read
        // back, so the read sees this draw.
        Output()->AcquireTarget();
        Output()->Invalidate();
        // drawn is negative when the device reports no vertex count; callers check for that before
        // comparing.
        const int64_t drawn = VerticesDrawn([&] { particles->Render(Brivet::RenderContext::ForTime(t)); });
        if (vertices)
            *vertices = drawn;
        std::vector<uint32_t> pixels = ReadTexture(Output()->GetTexture());
        Output()->ReleaseTarget();
        return pixels;
    }
};

// The shader file (node 1) and Particle3D (node 10) into a square output, given (unless
// withGBuffer is false) an acquired G-buffer of the graph with "texAlbedo" at 0.5, its depth
// at world z 0 and the camera above.
Rig LoadRig(const char* file, const std::string& parameters = "", bool withGBuffer = true)
{
    Rig rig;
    rig.graph = LoadGraph("<graph name=\"particles\">"
                          "<node id=\"1\" type=\"resource\"><file type=\"effect\" path=\"" +
                          std::string(file) +
                          "\"/></node>"
                          "<node id=\"10\" type=\"effect\" name=\"particles\"><effect type=\"Particle3D\">" +
                          parameters +
                          "</effect></node>"
                          "<node id=\"999\" type=\"output\"><output aspectRatio=\"1:1\"/></node>"
                          "<connection source=\"1\" target=\"10\" slot=\"Shader\"/>"
                          "<connection source=\"10\" target=\"999\"/></graph>");
    // A null graph leaves particles null, so the single check below covers both a failed load and
    // a missing node 10.
    if (rig.graph)
        rig.particles = static_cast<Particle3D*>(EffectOf(*rig.graph, 10));
    if (!rig.particles)
    {
        ADD_FAILURE() << "no particles";
        // Resetting the graph leaves a Rig whose null particles makes the callers' ASSERT_NE stop
        // the test.
        rig.graph.reset();
        return rig;
    }
    // Without a G-buffer the GBuffer input is never set, so the program keeps whatever camera
    // constants it already holds.
    if (!withGBuffer)
        return rig;
    Brivet::Utility::XML::Document document;
    EXPECT_TRUE(document.Load("<resource><gbuffer><layer name=\"texAlbedo\" format=\"R8G8B8A8_UNORM\"/>"
                              "</gbuffer></resource>"));
    const Brivet::Utility::XML::Node element(document.GetHandle()->document_element(), &document);
    // The one-layer description makes layers[0] the "texAlbedo" layer that the tests clear and
    // read.
    rig.gbuffer.reset(static_cast<GBuffer*>(GBufferFactory::instance.CreateDynamic(rig.graph.get(), &element)));
    // A null G-buffer is returned as is; the callers' ASSERT_NE on gbuffer stops the test.
    if (!rig.gbuffer)
        return rig;
    GBuffer& g = *rig.gbuffer;
    // The target is acquired before its layer and depth views are cleared, and every test that
    // gets a G-buffer releases it at its end.
    g.AcquireTarget();
    g.camera = OrthographicCamera();
    ID3D11DeviceContext* context = SharedDemo()->system.GetContext();
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Clearing to 0.5 makes each visible particle's red come out near 128 of 255.
    context->ClearRenderTargetView(g.layers[0].target->GetRenderTargetView(), half);
    // Depth is cleared to DepthOf(0) ≈ 0.495, between the particle rows at z -1 and z +1.
    context->ClearDepthStencilView(g.depthTarget->GetDepthStencilView(), D3D11_CLEAR_DEPTH, DepthOf(0.0f), 0);
    rig.particles->SetInput(StaticString<64>("GBuffer"), rig.gbuffer.get());
    // Each SetInput in these tests is followed by OnInputsChanged before the next draw.
    rig.particles->OnInputsChanged();
    return rig;
}

// The ring of docs/authoring.md ("The effect types", Particle3D), as the guide gives it.
const char* const GuideRing = R"(/*
<metadata>
  <input>fSize</input>
  <passes>
    <pass name="sparks" vs="vs_main" ps="ps_main">
      <rasterizer cullMode="none"/>
      <depth read="true" write="false"/>
    </pass>
  </passes>
</metadata>
*/
cbuffer constants { float4x4 matView; float4x4 matProjection; float fSize; };

float4 vs_main(uint id : SV_VertexID) : SV_POSITION
{
    uint p = id / 6; // the particle
    uint c = id % 6; // its corner: triangles 0, 1, 2 and 3, 4, 5 of a square
    float2 corner = float2((c == 1 || c == 3 || c == 4) ? 0.5 : -0.5, (c == 2 || c == 4 || c == 5) ? 0.5 : -0.5);
    float4 centre = mul(matView, float4(cos(p * 0.1) * 0.5, sin(p * 0.1) * 0.5, -1, 1));
    return mul(matProjection, centre + float4(corner * fSize, 0, 0));
}

float4 ps_main(float4 pos : SV_POSITION) : SV_TARGET { return float4(1, 0.6, 0.2, 1); }
)";

// The pixel at the centre of particle (column, row).
uint32_t At(const std::vector<uint32_t>& pixels, int column, int row)
{
    const float x = (float(column) - 1.0f) * 0.6f, y = (float(row) - 1.0f) * 0.6f;
    // The y axis is flipped because pixel rows run downward. Column 0, row 0 is world (-0.6,
    // -0.6), giving px = 0.2 × Width and py = 0.8 × Height, in the lower left.
    const uint32_t px = uint32_t((x + 1.0f) * 0.5f * Width), py = uint32_t((1.0f - y) * 0.5f * Height);
    return pixels[py * Width + px];
}

class Particle3DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test before its body when there is no device.
        ASSERT_NE(SharedDemo(), nullptr) << "no Direct3D device";
        LogCapture::Get().Clear();
    }
};

TEST_F(Particle3DTest, GridOverTheGBufferDepthShowsOnlyWhatStandsBeforeIt)
{
    // The shader text is placed in the archive under the path the graph's resource node loads.
    Archive().entries["particles/grid.fx"] = ParticleShader(DepthTestedPass);
    Rig rig = LoadRig("particles/grid.fx",
                      "<parameter name=\"Particle Count\"><value type=\"constant\"><constant value=\"9\"/></value>"
                      "</parameter><parameter name=\"v4Colour\"><value type=\"constant\">"
                      "<constant value=\"0; 1; 0; 1\"/></value></parameter>");
    ASSERT_NE(rig.gbuffer, nullptr);
    int64_t vertices = 0;
    const std::vector<uint32_t> pixels = rig.Draw(0.0f, &vertices);
    ASSERT_EQ(pixels.size(), size_t(Width) * Height);
    // The count is checked only when the device reports one.
    if (vertices >= 0)
    {
        // One pass of 9 particles at 6 vertices each.
        EXPECT_EQ(vertices, 9 * 6);
    }
    // Rows 0 and 1 stand before the G-buffer's depth: the layer's 0.5 and the listed green;
    // row 2 stands behind it and is hidden. Between the particles nothing is drawn.
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const uint32_t pixel = At(pixels, column, row);
            SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row << ": " << ColourText(pixel));
            if (row < 2)
                EXPECT_TRUE(SameColour(pixel, RgbaOf(0.5f, 1.0f, 0.0f)));
            else
                EXPECT_EQ(pixel, 0u);
        }
    }
    // The centre particle ends at x 0.15 and the next begins at 0.45. Ten pixels right of the
    // centre falls in that gap at the fixture's output size.
    EXPECT_EQ(pixels[Height / 2 * Width + Width / 2 + 10], 0u) << "between two particles";

    // The camera constants are the G-buffer's.
    Brivet::Graphics::Program* program = rig.Shader()->GetProgram(0);
    const RenderChunk::CameraBlock& camera = rig.gbuffer->camera;
    // The comparison is byte for byte against the G-buffer's camera. matViewPrevious is expected
    // to carry the translation set in OrthographicCamera, not a copy of matView.
    EXPECT_EQ(VertexConstant(program, "matView"), Bytes(&camera.view, sizeof(D3DXMATRIX)));
    EXPECT_EQ(VertexConstant(program, "matViewPrevious"), Bytes(&camera.previousView, sizeof(D3DXMATRIX)));
    EXPECT_EQ(VertexConstant(program, "matProjection"), Bytes(&camera.projection, sizeof(D3DXMATRIX)));
    EXPECT_EQ(VertexConstant(program, "v4CameraPosition"), Bytes(&camera.position, sizeof(D3DXVECTOR4)));
    // Releases the target LoadRig acquired.
    rig.gbuffer->ReleaseTarget();
}

TEST_F(Particle3DTest, SixVerticesPerParticleAndPass)
{
    Archive().entries["particles/two.fx"] =
        ParticleShader("<passes><pass name=\"a\" vs=\"vs_main\" ps=\"ps_main\"/>"
                       "<pass name=\"b\" vs=\"vs_main\" ps=\"ps_main\"/></passes>");
    // No parameters are given, so the count keeps its default.
    Rig rig = LoadRig("particles/two.fx");
    ASSERT_NE(rig.gbuffer, nullptr);
    Particle3D& p = *rig.particles;

    // Declarations: the inputs, then the count (1000 by default), then the shader's constants.
    std::vector<std::string> inputs;
    // inputs is walked in its stored order, so the comparison also checks the order.
    for (uint32_t i = 0; i < p.inputs.GetCount(); ++i)
        inputs.push_back(p.inputs.GetEntry(i).key.GetText());
    EXPECT_EQ(inputs, (std::vector<std::string>{"GBuffer", "Shader"}));
    EXPECT_STREQ(p.parameters.GetEntry(0).key.GetText(), "Particle Count");
    EXPECT_STREQ(p.parameters.GetEntry(1).key.GetText(), "v4Colour");
    EXPECT_EQ(p.particleCount->GetValue(0.0f), 1000u);
    EXPECT_STREQ(p.outputTypeName.GetText(), "texture");

    int64_t vertices = 0;
    rig.Draw(0.0f, &vertices);
    if (vertices < 0)
        GTEST_SKIP() << "the device counts no vertices";
    // Two passes of 1000 particles at 6 vertices each: 12000.
    EXPECT_EQ(vertices, 2 * 6000);
    p.particleCount->SetValue(0.0f, 0u, 0.0f);
    rig.Draw(0.0f, &vertices);
    EXPECT_EQ(vertices, 0);
    // Five particles in each of two passes: 2 × 30 = 60.
    p.particleCount->SetValue(0.0f, 5u, 0.0f);
    rig.Draw(0.0f, &vertices);
    EXPECT_EQ(vertices, 2 * 30);

    // "-1" in a description reads as 4294967295 particles: each pass draws MaxParticles,
    // and the cut is warned once.
    p.particleCount->SetValue(0.0f, 0xFFFFFFFFu, 0.0f);
    // The count is cut per pass, so both passes draw MaxParticles.
    rig.Draw(0.0f, &vertices);
    EXPECT_EQ(vertices, 2 * 6 * int64_t(Particle3D::MaxParticles));
    // A second draw with the same count adds no log line.
    rig.Draw(0.0f, &vertices);
    EXPECT_EQ(LogLinesContaining("[Particle3D]").size(), 1u);

    // Without a shader nothing is drawn.
    p.SetInput(StaticString<64>("Shader"), nullptr);
    p.OnInputsChanged();
    // With the Shader input cleared, the draw issues no vertices.
    rig.Draw(0.0f, &vertices);
    EXPECT_EQ(vertices, 0);
    // The G-buffer is released here because the last checks draw nothing.
    rig.gbuffer->ReleaseTarget();

    // A count whose vertices a draw cannot number stops at the last whole particle.
    EXPECT_EQ(Particle3D::VertexCount(0xFFFFFFFFu), 0xFFFFFFFFu / 6 * 6);
    EXPECT_EQ(Particle3D::VertexCount(1000u), 6000u);
}

TEST_F(Particle3DTest, TheDrawingVariationReadsItsOwnTextures)
{
    // One particle over the whole output. Variation 0 reads only texB; "BOTH" reads texA
    // first, so texB has another register there. texA is red, texB green.
    Archive().entries["particles/pick.fx"] =
        "/*\n<metadata><input>texA</input><input>texB</input><variation>BOTH</variation>"
        "<passes><pass name=\"p0\" vs=\"vs_main\" ps=\"ps_main\"><rasterizer cullMode=\"none\"/>"
        "<depth read=\"false\" write=\"false\"/></pass></passes></metadata>\n*/\n"
        "#ifdef BOTH\nTexture2D texA;\n#endif\nTexture2D texB;\n"
        "float4 vs_main(uint id : SV_VertexID) : SV_POSITION {\n"
        "  uint c = id % 6; float x = (c == 1 || c == 3 || c == 4) ? 1 : -1; float y = (c >= 2 && c != 3) ? 1 : -1;\n"
        "  return float4(x, y, 0.5, 1); }\n"
        "float4 ps_main(float4 pos : SV_POSITION) : SV_TARGET { float4 c = float4(texB.Load(int3(0, 0, 0)).rgb, 1);\n"
        "#ifdef BOTH\n  c.r = texA.Load(int3(0, 0, 0)).r;\n#endif\n"
        "  return c; }\n";
    Rig rig = LoadRig("particles/pick.fx", ConstantParameter("Particle Count", "1"));
    ASSERT_NE(rig.particles, nullptr);
    // One program for variation 0 and one for BOTH.
    ASSERT_EQ(rig.Shader()->GetProgramCount(), 2u);
    auto red = SolidTexture(rig.graph.get(), Rgba(255, 0, 0));
    auto green = SolidTexture(rig.graph.get(), Rgba(0, 255, 0));
    ASSERT_TRUE(red && green);
    rig.particles->SetInput(StaticString<64>("texA"), red.get());
    rig.particles->SetInput(StaticString<64>("texB"), green.get());
    rig.particles->OnInputsChanged();

    const std::vector<uint32_t> pixels = rig.Draw();
    ASSERT_EQ(pixels.size(), size_t(Width) * Height);
    // A red or black centre would mean texB was read from a register other than the drawing
    // program's own.
    EXPECT_TRUE(SameColour(pixels[Height / 2 * Width + Width / 2], Rgba(0, 255, 0)))
        << ColourText(pixels[Height / 2 * Width + Width / 2]);
    rig.gbuffer->ReleaseTarget();
}

TEST_F(Particle3DTest, TheGuidesRingIsPlacedByTheGBufferCameraAndNotDrawnWithoutIt)
{
    // One particle: angle 0, at world (0.5, 0, -1), in front of the G-buffer's depth; the
    // camera's unit square puts it at (48, 32), 0.25 units (8 pixels) wide.
    const std::string parameters = ConstantParameter("Particle Count", "1") + ConstantParameter("fSize", "0.25");
    // The colour the ring's pixel stage returns.
    const uint32_t orange = RgbaOf(1.0f, 0.6f, 0.2f);
    {
        // Without a G-buffer the program's camera matrices are zeros: nothing is drawn.
        Archive().entries["particles/ring-alone.fx"] = GuideRing;
        // withGBuffer false leaves the GBuffer input unset, so no camera is supplied.
        Rig alone = LoadRig("particles/ring-alone.fx", parameters, false);
        ASSERT_NE(alone.particles, nullptr);
        ASSERT_EQ(alone.particles->gbuffer, nullptr);
        const std::vector<uint32_t> pixels = alone.Draw();
        ASSERT_EQ(pixels.size(), size_t(Width) * Height);
        // Every pixel is checked, not only where the particle would land.
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], 0u) << "pixel (" << i % Width << ", " << i / Width << ")";
    }

    Archive().entries["particles/ring.fx"] = GuideRing;
    Rig rig = LoadRig("particles/ring.fx", parameters);
    ASSERT_NE(rig.gbuffer, nullptr);
    const std::vector<uint32_t> pixels = rig.Draw();
    ASSERT_EQ(pixels.size(), size_t(Width) * Height);
    // Angle 0 puts the centre at x 0.5, which is 0.75 of the width, and at y 0, the middle row.
    EXPECT_TRUE(SameColour(pixels[32 * Width + 48], orange)) << ColourText(pixels[32 * Width + 48]);
    // The quad reaches ±0.5 × 0.25 = ±0.125 units from its centre (4 pixels), so 8 pixels left
    // lies outside it.
    EXPECT_EQ(pixels[32 * Width + 40], 0u) << "beside the particle";
    // x 0.5 units left of centre is the ring's opposite side; with one particle nothing is drawn
    // there.
    EXPECT_EQ(pixels[32 * Width + 16], 0u) << "across the ring";
    rig.gbuffer->ReleaseTarget();
}

TEST_F(Particle3DTest, WithoutAGBufferParticlesPlacedByTheShaderAloneAreDrawn)
{
    // Two particles, each a half of the output in clip space: red tells the particle
    // (SV_VertexID / 6), green that the draw is not instanced (SV_InstanceID 0).
    Archive().entries["particles/halves.fx"] =
        "/*\n<metadata><passes><pass name=\"p0\" vs=\"vs_main\" ps=\"ps_main\"><rasterizer cullMode=\"none\"/>"
        "</pass></passes></metadata>\n*/\n"
        "struct VS_OUTPUT { float4 Pos : SV_POSITION; float4 Colour : COLOR0; };\n"
        "VS_OUTPUT vs_main(uint id : SV_VertexID, uint instance : SV_InstanceID) { VS_OUTPUT Out;\n"
        "  uint p = id / 6; uint c = id % 6;\n"
        "  float x = (c == 1 || c == 3 || c == 4) ? 1.0 : 0.0; float y = (c == 2 || c == 4 || c == 5) ? 1.0 : -1.0;\n"
        "  Out.Pos = float4(x - 1.0 + (float)p, y, 0.5, 1);\n"
        "  Out.Colour = float4((float)p, instance == 0 ? 1.0 : 0.0, 0, 1);\n"
        "  return Out; }\n"
        "float4 ps_main(VS_OUTPUT In) : SV_TARGET { return In.Colour; }\n";
    // Particle 0 spans clip x -1..0 and particle 1 spans 0..1, so each fills one half of the
    // output.
    Rig rig = LoadRig("particles/halves.fx", ConstantParameter("Particle Count", "2"), false);
    ASSERT_NE(rig.particles, nullptr);
    int64_t vertices = 0;
    const std::vector<uint32_t> pixels = rig.Draw(0.0f, &vertices);
    ASSERT_EQ(pixels.size(), size_t(Width) * Height);
    if (vertices >= 0)
    {
        // Two particles at six vertices each.
        EXPECT_EQ(vertices, 12);
    }
    // Left half, particle 0: red 0, and green 1 for instance 0.
    EXPECT_TRUE(SameColour(pixels[32 * Width + 16], Rgba(0, 255, 0))) << ColourText(pixels[32 * Width + 16]);
    // Right half, particle 1: red 1 plus green 1, yellow.
    EXPECT_TRUE(SameColour(pixels[32 * Width + 48], Rgba(255, 255, 0))) << ColourText(pixels[32 * Width + 48]);
}

TEST_F(Particle3DTest, WithoutAGBufferNoLayerIsBoundAndTheCameraStays)
{
    Archive().entries["particles/grid.fx"] = ParticleShader(DepthTestedPass);
    Rig rig = LoadRig("particles/grid.fx");
    ASSERT_NE(rig.gbuffer, nullptr);
    // The first draw, with the G-buffer connected, puts its camera into the program's constants.
    rig.Draw();
    Brivet::Graphics::Program* program = rig.Shader()->GetProgram(0);
    const std::vector<uint8_t> view = VertexConstant(program, "matView");

    rig.particles->SetInput(StaticString<64>("GBuffer"), nullptr);
    rig.particles->OnInputsChanged();
    ASSERT_EQ(rig.particles->gbuffer, nullptr);
    ID3D11DeviceContext* context = SharedDemo()->system.GetContext();
    ID3D11ShaderResourceView* views[8] = {};
    // All eight pixel-stage slots are emptied first, so anything found bound afterwards came from
    // the draw.
    context->PSSetShaderResources(0, 8, views);
    const std::vector<uint32_t> pixels = rig.Draw();
    EXPECT_FALSE(pixels.empty());
    // PSGetShaderResources adds a reference to each view it returns, hence the Release below.
    context->PSGetShaderResources(0, 8, views);
    for (ID3D11ShaderResourceView* bound : views)
    {
        EXPECT_EQ(bound, nullptr);
        if (bound)
            bound->Release();
    }
    EXPECT_EQ(VertexConstant(program, "matView"), view) << "the camera of the last draw stays";

    // A layer without a target unbinds its name.
    rig.particles->SetInput(StaticString<64>("GBuffer"), rig.gbuffer.get());
    rig.particles->OnInputsChanged();
    Brivet::Graphics::RenderTarget* target = rig.gbuffer->layers[0].target;
    // The layer's target is taken away, and its view is bound at slot 0 (texAlbedo's register, as
    // the only texture declared) before the draw.
    rig.gbuffer->layers[0].target = nullptr;
    ID3D11ShaderResourceView* stale = target->GetShaderResourceView();
    context->PSSetShaderResources(0, 1, &stale);
    rig.Draw();
    ID3D11ShaderResourceView* after = nullptr;
    context->PSGetShaderResources(0, 1, &after);
    // The draw must empty slot 0 rather than leave the view that was bound before it.
    EXPECT_EQ(after, nullptr);
    if (after)
        after->Release();
    // The target is put back before ReleaseTarget, so the release and the factory's Destroy see
    // the original layer.
    rig.gbuffer->layers[0].target = target;
    rig.gbuffer->ReleaseTarget();
}
} // namespace
