// The shader-compiler interface: compile, reflect, and the reflection the
// stages and the shader reflection host read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <d3d11shader.h>
#include <d3dcompiler.h>

#include "Graphics/ShaderCompiler.h"
#include "windows/HlslCompiler.h"

namespace ShaderCompiler = Brivet::Graphics::ShaderCompiler;

namespace
{

// One shader text holds both a vertex entry and a pixel entry, so the first two tests compile it
// twice, once per stage. The cbuffer declares six variables in a fixed order that the packing
// expectations below follow.
const char* const Source =
    "cbuffer constants { float4 vColor; float fTime; float2 v2Scale; float3 v3Light; float4x4 matWorld; bool bOn; };\n"
    "Texture2D texFirst;\n"
    "Texture2D texSecond;\n"
    "SamplerState smpLinear;\n"
    "struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };\n"
    "VS_OUTPUT vs_main(float3 Pos : POSITION, float2 Tex : TEXCOORD0)\n"
    "{ VS_OUTPUT o; o.Pos = mul(float4(Pos, 1), matWorld); o.Tex = Tex * v2Scale; return o; }\n"
    "float4 ps_main(VS_OUTPUT i) : SV_TARGET\n"
    "{ float4 c = texFirst.Sample(smpLinear, i.Tex) + texSecond.Sample(smpLinear, i.Tex);\n"
    "  if (bOn) c = c * fTime; return c * vColor + float4(v3Light, 0); }\n";

// Owns the two blobs that Compile writes. The destructor releases whichever were set, so an ASSERT
// that returns early still frees them.
struct Blob
{
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    ~Blob()
    {
        if (code)
            code->Release();
        if (errors)
            errors->Release();
    }
};

// Holds the reflection interface that Reflect writes and releases it when the test ends, however
// the test returns.
struct Reflection
{
    ID3D11ShaderReflection* object = nullptr;
    ~Reflection()
    {
        if (object)
            object->Release();
    }
};

// Packing traced through the expected table. vColor fills bytes 0 to 16. fTime is at 16, and
// v2Scale at 20 still fits inside the second 16-byte register. v3Light needs 12 bytes and would
// cross 32, so it moves to 32. matWorld starts a fresh register at 48 and takes 64 bytes, up to
// 112. bOn is at 112, and the size rounds up to 128.
TEST(ShaderCompiler, ReflectsConstantBufferZeroOfTheVertexStage)
{
    Blob blob;
    ASSERT_EQ(ShaderCompiler::Compile(Source, strlen(Source), nullptr, "vs_main", "vs_5_0", &blob.code, &blob.errors), S_OK)
        << ShaderCompiler::ErrorText(blob.errors).GetText();
    ASSERT_NE(blob.code, nullptr);
    ASSERT_GT(blob.code->GetBufferSize(), 0u);

    Reflection reflection;
    ASSERT_EQ(ShaderCompiler::Reflect(blob.code->GetBufferPointer(), blob.code->GetBufferSize(), &reflection.object), S_OK);
    ASSERT_NE(reflection.object, nullptr);
    D3D11_SHADER_DESC desc = {};
    ASSERT_EQ(reflection.object->GetDesc(&desc), S_OK);
    // vs_main reads matWorld and v2Scale, so the constants buffer is in use by this stage and must
    // be reported.
    ASSERT_GE(desc.ConstantBuffers, 1u);

    ID3D11ShaderReflectionConstantBuffer* buffer = reflection.object->GetConstantBufferByIndex(0);
    D3D11_SHADER_BUFFER_DESC bufferDesc = {};
    ASSERT_EQ(buffer->GetDesc(&bufferDesc), S_OK);
    EXPECT_STREQ(bufferDesc.Name, "constants");
    // All six declared variables are expected, including fTime, v3Light, vColor and bOn, which
    // only ps_main reads.
    EXPECT_EQ(bufferDesc.Variables, 6u);
    EXPECT_EQ(bufferDesc.Size, 128u);

    // Packing follows the compiler's default rules (16-byte registers, column-major matrices).
    struct Expected
    {
        const char* name;
        uint32_t offset;
        D3D_SHADER_VARIABLE_TYPE type;
        D3D_SHADER_VARIABLE_CLASS cls;
        uint32_t rows, columns;
    };
    const Expected expected[] = {
        {"vColor", 0, D3D_SVT_FLOAT, D3D_SVC_VECTOR, 1, 4},
        {"fTime", 16, D3D_SVT_FLOAT, D3D_SVC_SCALAR, 1, 1},
        {"v2Scale", 20, D3D_SVT_FLOAT, D3D_SVC_VECTOR, 1, 2},
        {"v3Light", 32, D3D_SVT_FLOAT, D3D_SVC_VECTOR, 1, 3},
        {"matWorld", 48, D3D_SVT_FLOAT, D3D_SVC_MATRIX_COLUMNS, 4, 4},
        {"bOn", 112, D3D_SVT_BOOL, D3D_SVC_SCALAR, 1, 1},
    };
    // Each entry is checked twice. Lookup by index proves the declaration order, and lookup by
    // name proves the offset and the type shape.
    for (uint32_t i = 0; i < 6; ++i)
    {
        const Expected& e = expected[i];
        ID3D11ShaderReflectionVariable* byIndex = buffer->GetVariableByIndex(i);
        D3D11_SHADER_VARIABLE_DESC variable = {};
        ASSERT_EQ(byIndex->GetDesc(&variable), S_OK) << i;
        EXPECT_STREQ(variable.Name, e.name);

        ID3D11ShaderReflectionVariable* byName = buffer->GetVariableByName(e.name);
        variable = {};
        ASSERT_EQ(byName->GetDesc(&variable), S_OK) << e.name;
        EXPECT_EQ(variable.StartOffset, e.offset) << e.name;
        D3D11_SHADER_TYPE_DESC type = {};
        ASSERT_EQ(byName->GetType()->GetDesc(&type), S_OK) << e.name;
        EXPECT_EQ(type.Type, e.type) << e.name;
        EXPECT_EQ(type.Class, e.cls) << e.name;
        EXPECT_EQ(type.Rows, e.rows) << e.name;
        EXPECT_EQ(type.Columns, e.columns) << e.name;
    }

    // The call goes straight through the returned pointer. The test relies on an unknown name
    // giving an object whose GetDesc fails, rather than a null pointer.
    D3D11_SHADER_VARIABLE_DESC missing = {};
    EXPECT_TRUE(FAILED(buffer->GetVariableByName("vMissing")->GetDesc(&missing)));
}

// Textures, samplers and constant buffers are numbered in separate register ranges. So texFirst
// and texSecond take 0 and 1 in declaration order, while the sampler and the cbuffer each start
// again at 0.
TEST(ShaderCompiler, ReflectsTheBoundResourcesOfThePixelStage)
{
    Blob blob;
    ASSERT_EQ(ShaderCompiler::Compile(Source, strlen(Source), nullptr, "ps_main", "ps_5_0", &blob.code, &blob.errors), S_OK)
        << ShaderCompiler::ErrorText(blob.errors).GetText();
    Reflection reflection;
    ASSERT_EQ(ShaderCompiler::Reflect(blob.code->GetBufferPointer(), blob.code->GetBufferSize(), &reflection.object), S_OK);
    D3D11_SHADER_DESC desc = {};
    ASSERT_EQ(reflection.object->GetDesc(&desc), S_OK);

    struct Expected
    {
        const char* name;
        D3D_SHADER_INPUT_TYPE type;
        uint32_t bindPoint;
        // Set when enumeration meets this name. The second loop then catches any expected resource
        // the enumeration never listed.
        bool seen;
    };
    Expected expected[] = {
        {"texFirst", D3D_SIT_TEXTURE, 0, false},
        {"texSecond", D3D_SIT_TEXTURE, 1, false},
        {"smpLinear", D3D_SIT_SAMPLER, 0, false},
        {"constants", D3D_SIT_CBUFFER, 0, false},
    };
    EXPECT_EQ(desc.BoundResources, 4u);
    // Each binding is matched against the table by name. A name not in the table is ignored here,
    // and the count check above guards against extras.
    for (uint32_t i = 0; i < desc.BoundResources; ++i)
    {
        D3D11_SHADER_INPUT_BIND_DESC bind = {};
        ASSERT_EQ(reflection.object->GetResourceBindingDesc(i, &bind), S_OK);
        for (Expected& e : expected)
        {
            if (strcmp(bind.Name, e.name) != 0)
                continue;
            e.seen = true;
            EXPECT_EQ(bind.Type, e.type) << e.name;
            EXPECT_EQ(bind.BindPoint, e.bindPoint) << e.name;
            if (e.type == D3D_SIT_TEXTURE)
            {
                EXPECT_EQ(bind.Dimension, D3D_SRV_DIMENSION_TEXTURE2D) << e.name;
            }
        }
    }
    // Lookup by name must agree with the bind point found by enumeration.
    for (const Expected& e : expected)
    {
        EXPECT_TRUE(e.seen) << e.name;
        D3D11_SHADER_INPUT_BIND_DESC bind = {};
        ASSERT_EQ(reflection.object->GetResourceBindingDescByName(e.name, &bind), S_OK) << e.name;
        EXPECT_EQ(bind.BindPoint, e.bindPoint) << e.name;
    }
    D3D11_SHADER_INPUT_BIND_DESC bind = {};
    EXPECT_TRUE(FAILED(reflection.object->GetResourceBindingDescByName("texMissing", &bind)));
}

// A typed buffer and a 2D texture are both reported as D3D_SIT_UAV_RWTYPED, so the input type
// alone does not tell them apart.
TEST(ShaderCompiler, ReflectsTheKindOfEachReadWriteResource)
{
    BRIVET_SKIP_WITHOUT_FULLER_HLSL();
    const char* source =
        "RWBuffer<float> rwTyped;\n"
        "RWByteAddressBuffer rwRaw;\n"
        "ByteAddressBuffer raw;\n"
        "RWTexture2D<float4> rwImage;\n"
        "RWStructuredBuffer<float4> rwStructured;\n"
        "[numthreads(4, 2, 1)]\n"
        "void cs_main(uint3 id : SV_DispatchThreadID)\n"
        "{\n"
        "    rwTyped[id.x] = asfloat(raw.Load(id.x * 4));\n"
        "    rwRaw.Store(id.x * 4, raw.Load(id.x * 4 + 64));\n"
        "    rwImage[id.xy] = rwStructured[id.x];\n"
        "}\n";
    Blob blob;
    ASSERT_EQ(ShaderCompiler::Compile(source, strlen(source), nullptr, "cs_main", "cs_5_0", &blob.code, &blob.errors), S_OK)
        << ShaderCompiler::ErrorText(blob.errors).GetText();
    Reflection reflection;
    ASSERT_EQ(ShaderCompiler::Reflect(blob.code->GetBufferPointer(), blob.code->GetBufferSize(), &reflection.object), S_OK);

    const struct
    {
        const char* name;
        D3D_SHADER_INPUT_TYPE type;
    } expected[] = {
        {"rwTyped", D3D_SIT_UAV_RWTYPED},
        {"rwRaw", D3D_SIT_UAV_RWBYTEADDRESS},
        {"raw", D3D_SIT_BYTEADDRESS},
        {"rwImage", D3D_SIT_UAV_RWTYPED},
        {"rwStructured", D3D_SIT_UAV_RWSTRUCTURED},
    };
    for (const auto& e : expected)
    {
        D3D11_SHADER_INPUT_BIND_DESC bind = {};
        ASSERT_EQ(reflection.object->GetResourceBindingDescByName(e.name, &bind), S_OK) << e.name;
        EXPECT_EQ(bind.Type, e.type) << e.name;
    }

    UINT x = 0, y = 0, z = 0;
    // GetThreadGroupSize returns the product of the three sizes, 4 * 2 * 1 = 8, and writes each
    // size separately.
    EXPECT_EQ(reflection.object->GetThreadGroupSize(&x, &y, &z), 8u);
    EXPECT_EQ(x, 4u);
    EXPECT_EQ(y, 2u);
    EXPECT_EQ(z, 1u);
}

// For structured bindings the stride is read from NumSamples. A float2 gives 8 bytes. Particle
// gives 16 + 4 = 20 bytes, with no rounding up to a 16-byte register.
TEST(ShaderCompiler, ReflectsStructuredBuffersWithTheirStride)
{
    BRIVET_SKIP_WITHOUT_HLSL_2("StructuredBuffer and stores to RWStructuredBuffer");
    const char* source =
        "struct Particle { float4 position; float life; };\n"
        "StructuredBuffer<float2> sbSource;\n"
        "RWStructuredBuffer<Particle> rwParticles;\n"
        "[numthreads(16, 1, 1)]\n"
        "void cs_main(uint3 id : SV_DispatchThreadID)\n"
        "{\n"
        "    Particle p;\n"
        "    p.position = float4(sbSource[id.x], 0, 1);\n"
        "    p.life = (float)countbits(id.x);\n"
        "    rwParticles[id.x] = p;\n"
        "}\n";
    Blob blob;
    ASSERT_EQ(ShaderCompiler::Compile(source, strlen(source), nullptr, "cs_main", "cs_5_0", &blob.code, &blob.errors), S_OK)
        << ShaderCompiler::ErrorText(blob.errors).GetText();
    Reflection reflection;
    ASSERT_EQ(ShaderCompiler::Reflect(blob.code->GetBufferPointer(), blob.code->GetBufferSize(), &reflection.object), S_OK);
    const struct
    {
        const char* name;
        D3D_SHADER_INPUT_TYPE type;
        UINT stride; // NumSamples of a structured binding
    } expected[] = {
        {"sbSource", D3D_SIT_STRUCTURED, 8},
        {"rwParticles", D3D_SIT_UAV_RWSTRUCTURED, 20},
    };
    for (const auto& e : expected)
    {
        D3D11_SHADER_INPUT_BIND_DESC bind = {};
        ASSERT_EQ(reflection.object->GetResourceBindingDescByName(e.name, &bind), S_OK) << e.name;
        EXPECT_EQ(bind.Type, e.type) << e.name;
        EXPECT_EQ(bind.NumSamples, e.stride) << e.name;
        // Both names sit at 0 because one is a shader resource and the other an unordered access
        // view, which are numbered separately.
        EXPECT_EQ(bind.BindPoint, 0u) << e.name;
    }
    UINT x = 0, y = 0, z = 0;
    // 16 * 1 * 1 threads per group.
    EXPECT_EQ(reflection.object->GetThreadGroupSize(&x, &y, &z), 16u);
}

// A failed compile must return a failing HRESULT and an error blob. That blob's text must name the
// unknown identifier and must not be the placeholder used when no message exists.
TEST(ShaderCompiler, FailuresComeWithReadableText)
{
    Blob blob;
    const char* broken = "float4 ps_main() : SV_TARGET { return undefinedThing; }";
    HRESULT hr = ShaderCompiler::Compile(broken, strlen(broken), nullptr, "ps_main", "ps_5_0", &blob.code, &blob.errors);
    EXPECT_TRUE(FAILED(hr));
    ASSERT_NE(blob.errors, nullptr);
    std::string text = ShaderCompiler::ErrorText(blob.errors).GetText();
    EXPECT_NE(text.find("undefinedThing"), std::string::npos) << text;
    EXPECT_EQ(text.find("(the compiler"), std::string::npos) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);

    // No message at all still gives a line to log.
    EXPECT_STREQ(ShaderCompiler::ErrorText(nullptr).GetText(), "(the compiler gave no message)");

    Reflection reflection;
    // Eight small words that are not a compiled shader. Reflect must report failure on them, not
    // hand back an interface.
    const uint32_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(FAILED(ShaderCompiler::Reflect(garbage, sizeof(garbage), &reflection.object)));
}

// The line and column of the first message line that names `subject`: "name:line:column:"
// (vkd3d-shader, under Wine) or "name(line,column" (the system's compiler).
bool MessageLocation(const std::string& text, const char* subject, int* line, int* column)
{
    // Only the first occurrence of subject counts, so each case's source names it once.
    size_t at = text.find(subject);
    if (at == std::string::npos)
        return false;
    // Back up to the start of the line holding subject, or to 0 when it is on the first line.
    size_t start = text.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    // Only the text before subject is scanned, so numbers that follow the name can never be taken
    // for its location.
    const std::string message = text.substr(start, at - start);
    // Tries each ':' or '(' in turn, and the first that is followed by digits, the matching
    // separator and more digits wins. Example: "x.hlsl:12:21: error" gives 12 and 21.
    // "C:\x.hlsl(12,21-35)" skips the drive colon, since a backslash follows it, and gives 12 and
    // 21 from the parenthesis.
    for (size_t i = 0; i < message.size(); ++i)
    {
        if (message[i] != ':' && message[i] != '(')
            continue;
        // A colon form uses ':' between line and column, and the parenthesis form uses ','.
        char separator = message[i] == ':' ? ':' : ',';
        char* end = nullptr;
        long l = std::strtol(message.c_str() + i + 1, &end, 10);
        // Rejects a position with no digits after it, such as "error X3004: ", or with the wrong
        // separator, and moves on to the next candidate.
        if (end == message.c_str() + i + 1 || *end != separator)
            continue;
        const char* columnStart = end + 1;
        long c = std::strtol(columnStart, &end, 10);
        // Only the column's leading digits are read, so a range such as "21-35" yields 21.
        if (end == columnStart)
            continue;
        *line = (int)l;
        *column = (int)c;
        return true;
    }
    return false;
}

// Where `subject` stands in `source`, 1-based; the column counts bytes.
void PlaceOf(const std::string& source, const char* subject, int* line, int* column)
{
    // Subject must occur in source, and every case here contains it.
    const size_t at = source.find(subject);
    const size_t lineStart = source.rfind('\n', at);
    *line = 1;
    for (size_t i = 0; i < at; ++i)
        *line += source[i] == '\n';
    *column = (int)(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
}

// end follows every line, including the last, so the result ends with end, and an empty list gives
// an empty string.
std::string Joined(const std::vector<std::string>& lines, const char* end = "\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// vkd3d-shader's preprocessor leaves out the newlines of comments, continued lines, #if groups
// not taken and macro calls spread over lines, and the lines of a #pragma and of the bodies of
// intrinsics such as smoothstep shifted its parser's count; each case puts an undeclared name
// past one of them.
TEST(ShaderCompiler, MessagesNameTheLineOfTheFile)
{
    if (WindowsTest::UsesWinesOwnHlslCompiler())
        GTEST_SKIP() << "Wine's own compiler (BRIVET_HLSL=wine) counts lines in its preprocessor's output; "
                        "the compilers tools/deps.sh builds give the file's lines";
    const std::string head = "float4 ps_main() : SV_TARGET\n{\n";
    const std::string error = "    float4 colour = undeclaredThing;\n";
    const std::string tail = "    return colour;\n}\n";
    const std::string metadata = Joined({"/*", "<metadata>", "  <input>fScale</input>", "  <passes>",
                                         "    <pass name=\"draw\" vs=\"vs_main\" ps=\"ps_main\"/>", "  </passes>",
                                         "</metadata>", "*/"});
    struct Case
    {
        const char* name;
        std::string source;
        const char* macro; // defined for the compile when not null
        int lineShift;     // reported line minus the physical one (#line)
    };
    const std::vector<Case> cases = {
        {"a block comment over lines", metadata + head + error + tail, nullptr, 0},
        {"one-line block comments", Joined(std::vector<std::string>(8, "/* a note */")) + head + error + tail, nullptr, 0},
        {"line comments", Joined(std::vector<std::string>(8, "// a note")) + head + error + tail, nullptr, 0},
        {"a block comment after the error", head + error + tail + metadata, nullptr, 0},
        {"code after a block comment ends",
         head + "    float a = 1.0; /* one\n       two */ float4 colour = undeclaredThing;\n" + tail, nullptr, 0},
        {"a block comment inside a directive",
         "#define SCALE 2.0 /* one\n two\n three */ * 0.5\n" + head + "    float a = SCALE;\n" + error + tail, nullptr, 0},
        {"a continued directive",
         "#define ADD(x) ((x) + \\\n    1.0 + \\\n    2.0)\n" + head + "    float a = ADD(1.0);\n" + error + tail, nullptr, 0},
        {"an #ifdef group not taken",
         "#ifdef SHADOWS\nfloat fFirst;\nfloat fSecond;\n#else\nfloat fThird;\n#endif\n" + head + error + tail, nullptr, 0},
        {"an #ifdef group taken",
         "#ifdef SHADOWS\nfloat fFirst;\nfloat fSecond;\n#else\nfloat fThird;\n#endif\n" + head + error + tail, "SHADOWS", 0},
        {"a #pragma", "#pragma pack_matrix(row_major)\n" + head + error + tail, nullptr, 0},
        {"calls of smoothstep and atan2 on earlier lines",
         head + "    float a = smoothstep(0.0, 1.0, 0.5);\n    float b = atan2(a, 2.0);\n" + error + tail, nullptr, 0},
        {"a call of smoothstep on the same line",
         head + "    float4 colour = smoothstep(0.0, 1.0, 0.5) * undeclaredThing;\n" + tail, nullptr, 0},
        {"a macro call over lines",
         "#define PAIR(a, b) ((a) + (b))\n" + head + "    float a = PAIR(1.0,\n        2.0);\n" + error + tail, nullptr, 0},
        {"CR LF line ends", Joined({"/*", "<metadata>", "</metadata>", "*/", "float4 ps_main() : SV_TARGET", "{",
                                    "    float4 colour = undeclaredThing;", "    return colour;", "}"}, "\r\n"),
         nullptr, 0},
        {"a block comment that does not end", head + error + tail + "/* never closed\n\n", nullptr, 0},
        {"a #line directive", metadata + "#line 200\n" + head + error + tail, nullptr, 200 - 10},
    };
    // Columns as vkd3d counts them (bytes from 1); the system's compiler is held to the line.
    const bool checkColumns = std::getenv("BRIVET_HLSL_COMPILER") != nullptr;
    for (const Case& c : cases)
    {
        // The list ends in a null pair as D3D_SHADER_MACRO lists require. When c.macro is null,
        // nullptr is passed instead, so the null first entry is never read.
        D3D_SHADER_MACRO macros[] = {{c.macro, "1"}, {nullptr, nullptr}};
        Blob blob;
        HRESULT hr = ShaderCompiler::Compile(c.source.c_str(), c.source.size(), c.macro ? macros : nullptr, "ps_main",
                                             "ps_5_0", &blob.code, &blob.errors);
        // Every case must fail, because undeclaredThing is never declared.
        ASSERT_TRUE(FAILED(hr)) << c.name;
        const std::string text = ShaderCompiler::ErrorText(blob.errors).GetText();
        int line = 0, column = 0, expectedLine = 0, expectedColumn = 0;
        // The expected place is computed from each source itself, so a case needs no hand-counted
        // line or column.
        PlaceOf(c.source, "undeclaredThing", &expectedLine, &expectedColumn);
        ASSERT_TRUE(MessageLocation(text, "undeclaredThing", &line, &column)) << c.name << ": " << text;
        // For the taken #ifdef group, defining SHADOWS brings in different lines, yet the reported
        // line must still match the file.
        EXPECT_EQ(line, expectedLine + c.lineShift) << c.name << ": " << text;
        if (checkColumns)
        {
            EXPECT_EQ(column, expectedColumn) << c.name << ": " << text;
        }
    }
}

} // namespace
