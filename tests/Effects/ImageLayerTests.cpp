// Image files of the archive reach a Layer2D shader: a PNG decoded as sRGB and as linear,
// an uncompressed DDS, a BC1 DDS and a cube DDS bound as texture inputs, each drawn into
// a column of the output and read back from the back buffer; what an sRGB target holds and
// shows; a texture of the other shape bound to a texture input.
#include "EffectsFixture.h"

#include "Assets/Effect/IEffect.h"
#include "Compositing/INode.h"
#include "repository/Resources/Texture.h"

#include "DdsBuilder.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace EffectsTest;

namespace
{
// An 8-bit sRGB value decoded to linear light, as an 8-bit UNORM target stores it.
uint32_t Linear(uint32_t srgb)
{
    const double c = srgb / 255.0;
    const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return (uint32_t)std::lround(linear * 255.0);
}

// A DDS of one colour: 4 × 4 R8G8B8A8, or six such faces.
std::string SolidDds(const std::vector<uint32_t>& faces)
{
    std::string pixels;
    for (uint32_t colour : faces)
        for (int i = 0; i < 16; ++i)
            pixels.append(reinterpret_cast<const char*>(&colour), 4);
    DdsSpec spec;
    if (faces.size() == 6)
        spec.Cube();
    return BuildDds(spec, pixels);
}

// An 8-bit sRGB value as encoded from the linear value that an 8-bit UNORM target stores.
uint32_t Encoded(uint32_t linear)
{
    const double c = linear / 255.0;
    const double srgb = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return (uint32_t)std::lround(srgb * 255.0);
}

void AppendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((char)((value >> shift) & 0xFF));
}

void AppendPngChunk(std::string& png, const char* type, const std::string& data)
{
    AppendBigEndian(png, (uint32_t)data.size());
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    AppendBigEndian(png, (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(typed.data()), (uInt)typed.size()));
}

// A 4 x 4 PNG of one colour, 8 bits a channel, RGB without alpha (what image editors save
// for an opaque picture).
std::string SolidPng(uint8_t r, uint8_t g, uint8_t b)
{
    constexpr uint32_t Side = 4;
    std::string header;
    AppendBigEndian(header, Side);
    AppendBigEndian(header, Side);
    header += std::string("\x08\x02\x00\x00\x00", 5); // depth 8, colour type RGB, no interlace
    std::string rows;
    for (uint32_t y = 0; y < Side; ++y)
    {
        rows.push_back(0); // filter: none
        for (uint32_t x = 0; x < Side; ++x)
            rows += {(char)r, (char)g, (char)b};
    }
    uLongf packedSize = compressBound((uLong)rows.size());
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                 (uLong)rows.size()) != Z_OK)
        return std::string();
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendPngChunk(png, "IHDR", header);
    AppendPngChunk(png, "IDAT", packed);
    AppendPngChunk(png, "IEND", std::string());
    return png;
}

std::string FileNode(int id, const char* path, bool srgb = true)
{
    return "<node id=\"" + std::to_string(id) + "\" type=\"resource\" name=\"file" + std::to_string(id) +
           "\"><file type=\"texture\" path=\"" + path + "\"/>" + (srgb ? "" : "<loadSettings srgb=\"false\"/>") +
           "</node>";
}

// The back buffer after one pass of the graph over a marker colour.
std::vector<uint32_t> FirstFrame(Brivet::Compositing::Graph& graph)
{
    ClearBackBuffer(Rgba(1, 2, 3));
    Render(graph, 0.0f);
    return ReadBackBuffer();
}

std::string Connection(int source, int target, const char* slot)
{
    return "<connection source=\"" + std::to_string(source) + "\" target=\"" + std::to_string(target) +
           "\" slot=\"" + slot + "\"/>";
}
} // namespace

TEST(ImageLayer, ImageFilesOfTheArchiveReachTheShaderDecodedAsTheirSettingsSay)
{
    ASSERT_NE(SharedDemo(), nullptr) << "no Direct3D device";
    LogCapture::Get().Clear();
    const char* images = getenv("BRIVET_IMAGE_FIXTURES");
    ASSERT_NE(images, nullptr);
    // rgb.png's pixel (1, 1) is (128, 64, 32).
    ASSERT_TRUE(Archive().AddFile("img/srgb.png", std::string(images) + "/rgb.png"));
    ASSERT_TRUE(Archive().AddFile("img/linear.png", std::string(images) + "/rgb.png"));
    Archive().entries["img/plain.dds"] = SolidDds({Rgba(200, 120, 40)});
    // One BC1 block of one 5:6:5 colour (31, 32, 8): every index picks colour 0.
    Archive().entries["img/bc1.dds"] = BuildDds(DdsSpec::FourCC("DXT1"), std::string("\x08\xFC\x08\xFC\0\0\0\0", 8));
    Archive().entries["img/cube.dds"] = SolidDds({Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255),
                                                  Rgba(255, 255, 0), Rgba(0, 255, 255), Rgba(255, 0, 255)});
    // Five columns; the cube's column shows -Z in its upper half (texture
    // coordinates rise upwards) and +X below. Every texture is sampled
    // and the column picks one (Wine's compiler runs a computed return inside an if wrong).
    Archive().entries["img/tiles.fx"] = LayerShader(
        "<input>texPng</input><input>texPngLinear</input><input>texDds</input><input>texBc1</input>"
        "<input>texCube</input><sampler name=\"smp\" u=\"clamp\" v=\"clamp\" filter=\"POINT\"/>"
        "<passes><pass name=\"main\" vs=\"vs_main\" ps=\"ps_main\"/></passes>",
        "Texture2D texPng; Texture2D texPngLinear; Texture2D texDds; Texture2D texBc1; TextureCube texCube;\n"
        "SamplerState smp;\n"
        "float4 ps_main(VS_OUTPUT In) : SV_TARGET {\n"
        "  float4 png = texPng.Sample(smp, float2(0.375, 0.75));\n"
        "  float4 pngLinear = texPngLinear.Sample(smp, float2(0.375, 0.75));\n"
        "  float4 dds = texDds.Sample(smp, float2(0.5, 0.5));\n"
        "  float4 bc1 = texBc1.Sample(smp, float2(0.5, 0.5));\n"
        "  float4 right = texCube.Sample(smp, float3(1, 0, 0));\n"
        "  float4 back = texCube.Sample(smp, float3(0, 0, -1));\n"
        "  float4 c = png;\n"
        "  if (In.Tex.x > 0.2) c = pngLinear;\n"
        "  if (In.Tex.x > 0.4) c = dds;\n"
        "  if (In.Tex.x > 0.6) c = bc1;\n"
        "  if (In.Tex.x > 0.8) c = right;\n"
        "  if (In.Tex.x > 0.8 && In.Tex.y > 0.5) c = back;\n"
        "  return float4(c.rgb, 1); }");

    const std::string graphXml =
        "<graph name=\"images\">" + FileNode(1, "img/srgb.png") + FileNode(2, "img/linear.png", false) +
        FileNode(3, "img/plain.dds") + FileNode(4, "img/bc1.dds", false) + FileNode(5, "img/cube.dds", false) +
        "<node id=\"9\" type=\"resource\" name=\"shader\"><file type=\"effect\" path=\"img/tiles.fx\"/></node>"
        "<node id=\"101\" type=\"effect\" name=\"tiles\"><effect type=\"Layer2D\"/></node>"
        "<node id=\"999\" type=\"output\"><output aspectRatio=\"1:1\"/></node>" +
        Connection(9, 101, "Shader") + Connection(1, 101, "texPng") + Connection(2, 101, "texPngLinear") +
        Connection(3, 101, "texDds") + Connection(4, 101, "texBc1") + Connection(5, 101, "texCube") +
        "<connection source=\"101\" target=\"999\"/></graph>";
    auto graph = LoadGraph(graphXml);
    ASSERT_NE(graph, nullptr);
    const std::vector<uint32_t> pixels = FirstFrame(*graph);
    ASSERT_EQ(pixels.size(), size_t(Width) * Height);

    struct Probe
    {
        const char* what;
        uint32_t x;
        uint32_t y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {"PNG, sRGB (the default)", 6, 32, Rgba(Linear(128), Linear(64), Linear(32))},
        {"PNG, srgb=\"false\"", 19, 32, Rgba(128, 64, 32)},
        {"uncompressed DDS, sRGB", 32, 32, Rgba(Linear(200), Linear(120), Linear(40))},
        {"BC1 DDS, linear", 45, 32, Rgba(255, 130, 66)},
        {"cube DDS, +X face", 58, 48, Rgba(255, 0, 0)},
        {"cube DDS, -Z face", 58, 16, Rgba(255, 0, 255)},
    };
    for (const Probe& p : probes)
    {
        const uint32_t pixel = pixels[p.y * Width + p.x];
        EXPECT_TRUE(SameColour(pixel, p.colour)) << p.what << ": " << ColourText(pixel) << ", expected "
                                                 << ColourText(p.colour);
    }
    EXPECT_TRUE(LogCapture::Get().Lines(Brivet::Utility::Log::LevelError).empty());
}

TEST(ImageLayer, AnSrgbImageReachesTheShaderInLinearLightWhateverTheTarget)
{
    ASSERT_NE(SharedDemo(), nullptr) << "no Direct3D device";
    LogCapture::Get().Clear();
    // #ffcc55 under two names: one path is one resource, whose first load decides its
    // decoding, so the second name's node asking again for sRGB still gets the linear one.
    const std::string png = SolidPng(0xFF, 0xCC, 0x55);
    ASSERT_FALSE(png.empty());
    Archive().entries["colour/srgb.png"] = png;
    Archive().entries["colour/linear.png"] = png;
    Archive().entries["colour/halves.fx"] = LayerShader(
        "<input>texSrgb</input><input>texLinear</input><input>texAgain</input>"
        "<passes><pass name=\"main\" vs=\"vs_main\" ps=\"ps_main\"/></passes>",
        "Texture2D texSrgb; Texture2D texLinear; Texture2D texAgain;\n"
        "float4 ps_main(VS_OUTPUT In) : SV_TARGET {\n"
        "  float4 c = texSrgb.Load(int3(1, 1, 0));\n"
        "  if (In.Tex.x > 0.34) c = texLinear.Load(int3(1, 1, 0));\n"
        "  if (In.Tex.x > 0.67) c = texAgain.Load(int3(1, 1, 0));\n"
        "  return float4(c.rgb, 1); }");
    const uint32_t authored = Rgba(0xFF, 0xCC, 0x55);
    const uint32_t linear = Rgba(255, 154, 23);
    ASSERT_EQ(linear, Rgba(Linear(0xFF), Linear(0xCC), Linear(0x55)));

    // The layer straight into the output, or into an sRGB target that the output shows.
    struct Case
    {
        const char* what;
        const char* target; // the nodes the layer draws into
        uint32_t stored[3]; // what that target holds, by column; 0: not read
    };
    const Case cases[] = {
        {"into the output", "", {0, 0, 0}},
        {"into an R8G8B8A8_UNORM_SRGB target",
         "<node id=\"50\" type=\"dynamic\"><dynamic type=\"texture\">"
         "<rendertarget format=\"R8G8B8A8_UNORM_SRGB\"/></dynamic></node>",
         {authored, Rgba(0xFF, Encoded(0xCC), Encoded(0x55)), Rgba(0xFF, Encoded(0xCC), Encoded(0x55))}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool intoTarget = c.target[0] != 0;
        const std::string graphXml =
            "<graph name=\"colour\">" + FileNode(1, "colour/srgb.png") + FileNode(2, "colour/linear.png", false) +
            "<node id=\"3\" type=\"resource\"><file type=\"texture\" path=\"colour/linear.png\"/></node>"
            "<node id=\"9\" type=\"resource\"><file type=\"effect\" path=\"colour/halves.fx\"/></node>"
            "<node id=\"101\" type=\"effect\" name=\"halves\"><effect type=\"Layer2D\"/></node>" +
            c.target + "<node id=\"999\" type=\"output\"><output aspectRatio=\"1:1\"/></node>" +
            Connection(9, 101, "Shader") + Connection(1, 101, "texSrgb") + Connection(2, 101, "texLinear") +
            Connection(3, 101, "texAgain") +
            (intoTarget ? "<connection source=\"101\" target=\"50\"/><connection source=\"50\" target=\"999\"/>"
                        : "<connection source=\"101\" target=\"999\"/>") +
            "</graph>";
        auto graph = LoadGraph(graphXml);
        ASSERT_NE(graph, nullptr);

        // The screen shows linear light for the sRGB image either way, and the stored
        // values for the linear one.
        const std::vector<uint32_t> screen = FirstFrame(*graph);
        ASSERT_EQ(screen.size(), size_t(Width) * Height);
        const uint32_t columns[3] = {10, 32, 54};
        const uint32_t shown[3] = {linear, authored, authored};
        for (int i = 0; i < 3; ++i)
        {
            const uint32_t pixel = screen[32 * Width + columns[i]];
            EXPECT_TRUE(SameColour(pixel, shown[i])) << "column " << i << ": " << ColourText(pixel) << ", expected "
                                                     << ColourText(shown[i]);
        }

        // An sRGB target holds the authored bytes for the sRGB image, and the stored values
        // encoded once more for the linear one.
        if (intoTarget)
        {
            auto* target = static_cast<Texture*>(graph->FindNode(50)->GetOutput());
            ASSERT_NE(target, nullptr);
            const std::vector<uint32_t> stored = ReadTexture(target->GetTexture());
            ASSERT_EQ(stored.size(), size_t(Width) * Height);
            for (int i = 0; i < 3; ++i)
            {
                const uint32_t texel = stored[32 * Width + columns[i]];
                EXPECT_TRUE(SameColour(texel, c.stored[i])) << "column " << i << ": " << ColourText(texel)
                                                            << ", expected " << ColourText(c.stored[i]);
            }
        }
    }
    EXPECT_TRUE(LogCapture::Get().Lines(Brivet::Utility::Log::LevelWarning).empty());
}

TEST(ImageLayer, ATextureOfTheOtherShapeIsBoundWithoutAMessage)
{
    // A 2D image for a TextureCube and a cube for a Texture2D: both are "texture" inputs,
    // so they are bound as they are; what the shader then reads is Direct3D's to say.
    ASSERT_NE(SharedDemo(), nullptr) << "no Direct3D device";
    LogCapture::Get().Clear();
    Archive().entries["shape/flat.dds"] = SolidDds({Rgba(200, 100, 50)});
    Archive().entries["shape/cube.dds"] = SolidDds({Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255),
                                                    Rgba(255, 255, 0), Rgba(0, 255, 255), Rgba(255, 0, 255)});
    Archive().entries["shape/mixed.fx"] = LayerShader(
        "<input>texCube</input><input>texFlat</input><sampler name=\"smp\" u=\"clamp\" v=\"clamp\" filter=\"POINT\"/>"
        "<passes><pass name=\"main\" vs=\"vs_main\" ps=\"ps_main\"/></passes>",
        "TextureCube texCube; Texture2D texFlat; SamplerState smp;\n"
        "float4 ps_main(VS_OUTPUT In) : SV_TARGET {\n"
        "  float4 c = texCube.Sample(smp, float3(1, 0, 0));\n"
        "  if (In.Tex.x > 0.5) c = texFlat.Sample(smp, float2(0.5, 0.5));\n"
        "  return float4(c.rgb, 1); }");
    auto graph = LoadGraph("<graph name=\"shapes\">" + FileNode(1, "shape/flat.dds", false) +
                           FileNode(2, "shape/cube.dds", false) +
                           "<node id=\"9\" type=\"resource\"><file type=\"effect\" path=\"shape/mixed.fx\"/></node>"
                           "<node id=\"101\" type=\"effect\" name=\"mixed\"><effect type=\"Layer2D\"/></node>"
                           "<node id=\"999\" type=\"output\"><output aspectRatio=\"1:1\"/></node>" +
                           Connection(9, 101, "Shader") + Connection(1, 101, "texCube") +
                           Connection(2, 101, "texFlat") + "<connection source=\"101\" target=\"999\"/></graph>");
    ASSERT_NE(graph, nullptr);
    Brivet::Assets::Effect::IEffect* layer = EffectOf(*graph, 101);
    ASSERT_NE(layer, nullptr);
    const std::pair<const char*, uint32_t> bindings[] = {{"texCube", 1}, {"texFlat", 2}};
    for (const auto& [input, node] : bindings)
    {
        Brivet::Assets::Effect::IEffect::Input* record = nullptr;
        ASSERT_TRUE(layer->inputs.Find(Brivet::Base::StaticString<64>(input), &record)) << input;
        EXPECT_EQ(record->bound, graph->FindNode(node)->GetOutput()) << input;
    }
    EXPECT_EQ(FirstFrame(*graph).size(), size_t(Width) * Height);
    EXPECT_TRUE(LogCapture::Get().Lines(Brivet::Utility::Log::LevelWarning).empty());
}
