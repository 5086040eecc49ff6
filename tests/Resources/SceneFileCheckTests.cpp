// What reaches Assimp and what its importers refuse: only names with a scene extension
// are imported (any other would let the file's content pick the importer), damaged
// IQM, Assimp binary, Collada, glTF and FBX files give no scene instead of reads and
// writes past their tables, wild frees or index lists read out of range, and files
// nested too deep, node graphs that are not trees and counts beyond the file's bytes
// are refused or capped instead of overflowing the stack or memory.
#include "repository/Resources/SceneData.h"
#include "repository/Resources/SceneFileCheck.h"

#include "MemoryArchive.h"
#include "SceneFileBuilder.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
const aiScene* Import(Assimp::Importer& importer, const std::string& path, const std::string& file)
{
    static MemoryArchive archive;
    archive.entries.clear();
    archive.entries[path] = file;
    return SceneData::Import(importer, &archive, path.c_str());
}

const char* const CubeObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n";

// The triangle of Collada() skinned to the joints named (one bind matrix, for the first):
// the vertex weights' count, vcount and pairs as given.
std::string SkinnedCollada(int count, const std::string& vcount, const std::string& pairs,
                           const std::string& joints = "J", int jointCount = 1)
{
    std::string file =
        Collada("<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p></triangles>");
    const std::string controller =
        "<library_controllers><controller id='c'><skin source='#g'>"
        "<source id='j'><Name_array id='ja' count='" +
        std::to_string(jointCount) + "'>" + joints + "</Name_array><technique_common><accessor source='#ja' count='" +
        std::to_string(jointCount) +
        "' stride='1'><param name='JOINT' type='name'/></accessor>"
        "</technique_common></source>"
        "<source id='m'><float_array id='ma' count='16'>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array>"
        "<technique_common><accessor source='#ma' count='1' stride='16'><param name='TRANSFORM' type='float4x4'/>"
        "</accessor></technique_common></source>"
        "<source id='w'><float_array id='wa' count='1'>1</float_array><technique_common>"
        "<accessor source='#wa' count='1' stride='1'><param name='WEIGHT' type='float'/></accessor>"
        "</technique_common></source>"
        "<joints><input semantic='JOINT' source='#j'/><input semantic='INV_BIND_MATRIX' source='#m'/></joints>"
        "<vertex_weights count='" +
        std::to_string(count) +
        "'><input semantic='JOINT' source='#j' offset='0'/><input semantic='WEIGHT' source='#w' offset='1'/>"
        "<vcount>" +
        vcount + "</vcount><v>" + pairs + "</v></vertex_weights></skin></controller></library_controllers>";
    file.insert(file.find("<library_visual_scenes>"), controller);
    const std::string node = "<node id='n'><instance_geometry url='#g'/></node>";
    file.replace(file.find(node), node.size(),
                 "<node id='J' sid='J' type='JOINT'/><node id='n'><instance_controller url='#c'>"
                 "<skeleton>#J</skeleton></instance_controller></node>");
    return file;
}

// A scene of one triangle mesh and one named material; the bone and property parts can
// be damaged by the caller.
struct AssbinScene
{
    std::string rootName = "Root";
    uint32_t levels = 1; // of the node tree: a chain down to the node of the mesh
    uint32_t bones = 0;
    bool damagedBone = false;
    uint32_t properties = 1;
    bool damagedProperty = false;

    std::string File() const
    {
        AssbinWriter w;
        w.Chunk(AssbinWriter::Scene).U32(0).U32(1).U32(1).U32(0).U32(0).U32(0).U32(0);
        for (uint32_t level = 1; level < levels; ++level)
            w.Chunk(AssbinWriter::Node).String("Level").Identity().U32(1).U32(0).U32(0);
        w.Chunk(AssbinWriter::Node).String(rootName).Identity().U32(0).U32(1).U32(0).U32(0);
        w.Chunk(AssbinWriter::Mesh).U32(4).U32(3).U32(1).U32(bones).U32(0).U32(1);
        for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
            w.F32(v);
        w.U16(3).U16(0).U16(1).U16(2);
        for (uint32_t b = 0; b < bones; ++b)
        {
            w.U32(damagedBone && b == 0 ? 0xDEAD : AssbinWriter::Bone).U32(0).String("Root").U32(1).Identity();
            w.U32(0).F32(1.0f);
        }
        w.Chunk(AssbinWriter::Material).U32(properties);
        for (uint32_t p = 0; p < properties; ++p)
        {
            if (damagedProperty && p == 0)
            {
                w.U32(AssbinWriter::MaterialProperty).U32(0).String("?mat.name").U32(0).U32(0).U32(100).U32(3);
                return w.File(); // the data the property declares is missing
            }
            w.U32(AssbinWriter::MaterialProperty).U32(0).String("?mat.name").U32(0).U32(0).U32(8).U32(3);
            w.U32(3).Bytes(std::string("mat\0", 4));
        }
        return w.File();
    }
};
} // namespace

TEST(SceneFileCheck, OnlyScenesExtensionsAreImported)
{
    struct Case
    {
        const char* path;
        bool scene;
    };
    const Case cases[] = {
        {"a.dae", true},        {"models/A.DAE", true}, {"walk.assbin", true}, {"walk.assbin.fbx", true},
        {"box.glb", true},      {"box.gltf", true},     {"cube.obj", true},    {"model.iqm", true},
        {"cube.txt", false},    {"cube", false},        {"cube.", false},      {"dir.obj/cube", false},
        {"cube.objx", false},   {"cube.ob", false},     {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneFileCheck::HasSceneExtension(c.path), c.scene) << c.path;
    EXPECT_FALSE(SceneFileCheck::HasSceneExtension(nullptr));

    // Under another name the same file is not handed to Assimp, which would pick the
    // importer by the content.
    Assimp::Importer importer;
    EXPECT_NE(Import(importer, "cube.obj", CubeObj), nullptr) << importer.GetErrorString();
    EXPECT_EQ(Import(importer, "cube.txt", CubeObj), nullptr);
    EXPECT_EQ(Import(importer, "model.bin", IqmFile().bytes), nullptr);
    EXPECT_NE(Import(importer, "model.iqm", IqmFile().bytes), nullptr) << importer.GetErrorString();
}

TEST(SceneFileCheck, IqmTablesOutsideTheFileAreRefused)
{
    struct Case
    {
        const char* what;
        size_t field; // an offset into the file
        uint32_t value;
    };
    const IqmFile valid;
    const uint32_t size = uint32_t(valid.bytes.size());
    const Case cases[] = {
        {"text past the end", IqmFile::OfsText, size + 16},
        {"text longer than the file", IqmFile::NumText, size},
        {"meshes far outside", IqmFile::OfsMeshes, 0x7FFFFFF0},
        {"meshes at an odd offset", IqmFile::OfsMeshes, uint32_t(valid.mesh + 1)},
        {"more meshes than fit", IqmFile::NumMeshes, 0x10000000},
        {"vertex arrays outside", IqmFile::OfsVertexArrays, size},
        {"triangles outside", IqmFile::OfsTriangles, size - 4},
        {"material name outside the text", valid.mesh + 4, 1000},
        {"mesh vertices beyond the header's", valid.mesh + 12, 4},
        {"mesh triangles beyond the table", valid.mesh + 16, 1},
        {"positions past the end", valid.array + 16, size - 8},
        {"positions of many components", valid.array + 12, 0x40000000},
        {"a corner outside the mesh", valid.triangle + 8, 7},
    };
    Assimp::Importer importer;
    for (const Case& c : cases)
    {
        IqmFile file;
        file.Set(c.field, c.value);
        EXPECT_EQ(Import(importer, "model.iqm", file.bytes), nullptr) << c.what;
    }

    // Text without its closing NUL at the end of the file: the name would be read past it.
    IqmFile open;
    std::fill(open.bytes.end() - 4, open.bytes.end(), 'm');
    EXPECT_EQ(Import(importer, "model.iqm", open.bytes), nullptr);
}

TEST(SceneFileCheck, AssbinStringsCountsAndPartialRecordsAreRefused)
{
    Assimp::Importer importer;
    EXPECT_NE(Import(importer, "scene.assbin", AssbinScene().File()), nullptr) << importer.GetErrorString();

    struct Case
    {
        const char* what;
        AssbinScene scene;
    };
    AssbinScene longName; // 1400 bytes for a 1024-byte string
    longName.rootName = std::string(1400, 'n');
    AssbinScene bone; // two bones, the first damaged: the second's pointer was never set
    bone.bones = 2;
    bone.damagedBone = true;
    AssbinScene property; // two properties, the first cut short
    property.properties = 2;
    property.damagedProperty = true;
    const Case cases[] = {{"long name", longName}, {"damaged bone", bone}, {"damaged property", property}};
    for (const Case& c : cases)
        EXPECT_EQ(Import(importer, "scene.assbin", c.scene.File()), nullptr) << c.what;

    // Lengths and counts beyond the bytes left, each written into the valid file.
    const std::string valid = AssbinScene().File();
    const size_t scene = valid.find(std::string("\x39\x12\0\0", 4));
    const size_t root = scene + 8 + 28 + 8; // the root node's name length
    const size_t mesh = valid.find(std::string("\x37\x12\0\0", 4));
    struct Field
    {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Field fields[] = {
        {"name longer than the file", root, 1000},
        {"meshes", scene + 12, 0x10000000},
        {"vertices", mesh + 12, 0x20000000},
        {"faces", mesh + 16, 0x40000000},
        {"bones", mesh + 20, 0x30000000},
        // the material's own list was freed before the check and freed again with the scene
        {"material properties", valid.find(std::string("\x3d\x12\0\0", 4)) + 8, 0x30000000},
    };
    for (const Field& f : fields)
    {
        std::string file = valid;
        for (int i = 0; i < 4; ++i)
            file[f.at + i] = char((f.value >> (8 * i)) & 0xFF);
        EXPECT_EQ(Import(importer, "scene.assbin", file), nullptr) << f.what;
    }
}

TEST(SceneFileCheck, ColladaIndexListsAndAccessorsOutOfRangeAreRefused)
{
    Assimp::Importer importer;
    const std::string triangle = "<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p>"
                                 "</triangles>";
    ASSERT_NE(Import(importer, "scene.dae", Collada(triangle)), nullptr) << importer.GetErrorString();

    struct Case
    {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"a polylist without vcount",
         Collada("<polylist count='2'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p></polylist>")},
        {"no vertex input (an index before the list)",
         Collada("<triangles count='1'><input semantic='NORMAL' source='#p' offset='0'/><p>0 1 2</p></triangles>")},
        {"an accessor's components past its array",
         Collada("<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>6 7 8</p></triangles>",
                 "<param name='X'/><param name='Y'/><param name='Z'/>", 1)},
        {"a count for a billion polygons",
         Collada("<polylist count='1000000000'><input semantic='VERTEX' source='#v' offset='0'/><vcount>3</vcount>"
                 "<p>0 1 2</p></polylist>")},
        // Characters that are not numbers were read as 0 without moving on, up to the count
        // given or, in an index list, until memory ran out.
        {"a character that is not a number in an index list",
         Collada("<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 ~2</p></triangles>")},
        {"a character that is not a number in a vcount",
         Collada("<polylist count='1000000000'><input semantic='VERTEX' source='#v' offset='0'/><vcount>~</vcount>"
                 "<p>0 1 2</p></polylist>")},
        {"a form feed in a name array of four billion",
         Collada("<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p></triangles>"
                 "<source id='names'><Name_array id='na' count='4000000000'>\f</Name_array></source>")},
        {"a float array of four billion",
         Collada("<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p></triangles>"
                 "<source id='f'><float_array id='fa' count='4000000000'>1</float_array></source>")},
        // Skins: a joint past the joint list was written past the bones' table, a vertex
        // past the weight counts read past them.
        {"a vertex weight of joint 5 of 1", SkinnedCollada(3, "1 1 1", "0 0 5 0 0 0")},
        {"weight counts for one vertex of three", SkinnedCollada(1, "1", "0 0")},
        {"weight counts of two billion vertices", SkinnedCollada(2000000000, "1 1 1", "0 0 0 0 0 0")},
        // the bones not yet made when a read failed were deleted unset
        {"a second joint without its bind matrix", SkinnedCollada(3, "1 1 1", "0 0 1 0 0 0", "J K", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Import(importer, "scene.dae", c.file), nullptr) << c.what;

    // A skinned triangle imports with its bone.
    const aiScene* skinned = Import(importer, "scene.dae", SkinnedCollada(3, "1 1 1", "0 0 0 0 0 0"));
    ASSERT_NE(skinned, nullptr) << importer.GetErrorString();
    ASSERT_EQ(skinned->mNumMeshes, 1u);
    EXPECT_EQ(skinned->mMeshes[0]->mNumBones, 1u);

    // An embedded (hex) image of Collada 1.5 was read as four times its text.
    std::string image = Collada(triangle);
    image.replace(image.find("version='1.4.1'"), 15, "version='1.5.0'");
    image.insert(image.find("<library_geometries>"),
                 "<library_images><image id='i'><init_from><hex format='png'>" + std::string(64, 'A') +
                     "</hex></init_from></image></library_images>");
    EXPECT_NE(Import(importer, "scene.dae", image), nullptr) << importer.GetErrorString();

    // A strip of one vertex: its triangle count no longer wraps round (reading indices far
    // past the list); whatever scene comes back refers to its own vertices only.
    const aiScene* strip = Import(
        importer, "scene.dae",
        Collada("<tristrips count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0</p></tristrips>"));
    for (uint32_t m = 0; strip && m < strip->mNumMeshes; ++m)
    {
        const aiMesh* mesh = strip->mMeshes[m];
        for (uint32_t f = 0; f < mesh->mNumFaces; ++f)
            for (uint32_t i = 0; i < mesh->mFaces[f].mNumIndices; ++i)
                EXPECT_LT(mesh->mFaces[f].mIndices[i], mesh->mNumVertices);
    }
}

TEST(SceneFileCheck, GltfEmbeddedImagesOfBadBase64OrATypeWithoutSlash)
{
    // A character of the base64 text that is not one threw after the image's buffer was
    // made, and the buffer was lost (the leak check at exit shows it); a media type without
    // '/' was read from one past a null pointer.
    const std::string gltf = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0}]}],
        "materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
        "textures":[{"source":0}],"images":[{"uri":"data:image/png;base64,AAAA\u00e9AA"}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],
        "bufferViews":[{"buffer":0,"byteLength":36}],
        "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
    Assimp::Importer importer;
    std::string valid = gltf;
    valid.replace(valid.find("AAAA\\u00e9AA"), 12, "AAAAAAAA");
    EXPECT_NE(Import(importer, "scene.gltf", valid), nullptr) << importer.GetErrorString();
    EXPECT_EQ(Import(importer, "scene.gltf", gltf), nullptr);

    std::string noSlash = valid;
    noSlash.replace(noSlash.find("image/png"), 9, "png");
    const aiScene* scene = Import(importer, "scene.gltf", noSlash);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    EXPECT_EQ(scene->mNumTextures, 1u);
}

TEST(SceneFileCheck, GltfSkinsWithoutJointSetsOrBindMatricesImport)
{
    // A triangle skinned to one joint. A second weight set without a joint set was read
    // through a joint table of one set; a skin without its (optional) bind matrices was
    // read through a null accessor.
    const std::string gltf = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
        "nodes":[{"mesh":0,"skin":0},{"name":"J"}],"skins":[{"joints":[1],"inverseBindMatrices":3}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0,"WEIGHTS_0":1,"JOINTS_0":2}}]}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]},
            {"bufferView":1,"componentType":5126,"count":3,"type":"VEC4"},
            {"bufferView":2,"componentType":5121,"count":3,"type":"VEC4"},
            {"bufferView":3,"componentType":5126,"count":1,"type":"MAT4"}],
        "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":48},
            {"buffer":0,"byteOffset":84,"byteLength":12},{"buffer":0,"byteOffset":96,"byteLength":64}],
        "buffers":[{"byteLength":160,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAAAAAACAPw=="}]})";
    std::string twoWeightSets = gltf;
    twoWeightSets.insert(twoWeightSets.find("\"JOINTS_0\""), "\"WEIGHTS_1\":1,");
    std::string noBindMatrices = gltf;
    noBindMatrices.erase(noBindMatrices.find(",\"inverseBindMatrices\":3"), 24);
    for (const std::string& file : {gltf, twoWeightSets, noBindMatrices})
    {
        Assimp::Importer importer;
        const aiScene* scene = Import(importer, "scene.gltf", file);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMeshes, 1u);
        ASSERT_EQ(scene->mMeshes[0]->mNumBones, 1u);
        EXPECT_EQ(scene->mMeshes[0]->mBones[0]->mNumWeights, 3u);
        EXPECT_TRUE(scene->mMeshes[0]->mBones[0]->mOffsetMatrix.IsIdentity());
    }
}

TEST(SceneFileCheck, AMeshWhoseOnlyUvChannelIsTheSecondBuildsWithoutIt)
{
    // Assimp 6 counts every UV channel that is set, so a count of one no longer means
    // that the first channel exists.
    aiMesh mesh;
    mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh.mNumVertices = 3;
    mesh.mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.mTextureCoords[1] = new aiVector3D[3]{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    mesh.mNumFaces = 1;
    mesh.mFaces = new aiFace[1];
    mesh.mFaces[0].mNumIndices = 3;
    mesh.mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    SceneData data;
    SceneData::MeshData out;
    ASSERT_TRUE(data.BuildMeshData(&mesh, 0, out));
    EXPECT_EQ(out.vertexCount, 3u);
}

namespace
{
// A glTF 2.0 triangle (three positions in an embedded buffer) with a textured material;
// the cases below damage one value of it.
const char* const GltfTriangle = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":0,"mode":4}]}],
    "materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
    "textures":[{"source":0,"sampler":0}],"images":[{"uri":"wood.png"}],
    "samplers":[{"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":33071}],
    "accessors":[{"bufferView":0,"byteOffset":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],
    "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],
    "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";

std::string Replaced(std::string file, const std::string& from, const std::string& to)
{
    const size_t at = file.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? file : file.replace(at, from.size(), to);
}
} // namespace

TEST(SceneFileCheck, GltfIntegersThatAreNoValueOfTheirPropertyAreRefused)
{
    // Each was loaded as an enumeration it is no value of (undefined behaviour, and a mode
    // or component type that the importer's switches do not know).
    Assimp::Importer importer;
    ASSERT_NE(Import(importer, "scene.gltf", GltfTriangle), nullptr) << importer.GetErrorString();
    const struct
    {
        const char *from, *to;
    } cases[] = {
        {"\"mode\":4", "\"mode\":8"},
        {"\"componentType\":5126", "\"componentType\":9054"},
        {"\"magFilter\":9729", "\"magFilter\":1"},
        {"\"minFilter\":9987", "\"minFilter\":9988"},
        {"\"wrapS\":10497", "\"wrapS\":-1"},
        {"\"wrapT\":33071", "\"wrapT\":33072"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(Import(importer, "scene.gltf", Replaced(GltfTriangle, c.from, c.to)), nullptr);
    }
}

TEST(SceneFileCheck, GltfRangesWhoseSumWrapsRoundAreRefused)
{
    // An offset near 2^64 plus a length wrapped round to a small sum that passed the range
    // checks, and the positions were read far outside the buffer.
    const struct
    {
        const char *from, *to;
    } cases[] = {
        {"\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0", "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":18446744073709551600"},
        {"\"bufferView\":0,\"byteOffset\":0", "\"bufferView\":0,\"byteOffset\":18446744073709551600"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.to);
        Assimp::Importer importer;
        EXPECT_EQ(Import(importer, "scene.gltf", Replaced(GltfTriangle, c.from, c.to)), nullptr);
    }
}

TEST(SceneFileCheck, GltfOneFilesFindNoImporter)
{
    // The glTF 1.0 reader is not built (it read its accessors and a binary file's body past
    // their buffers); a file of that version, as text or binary, gives no scene.
    const std::string json =
        R"({"asset":{"version":"1.0"},"scene":"s","scenes":{"s":{"nodes":["n"]}},"nodes":{"n":{"meshes":["m"]}},
        "meshes":{"m":{"primitives":[{"attributes":{"POSITION":"a"},"mode":4}]}},
        "accessors":{"a":{"bufferView":"v","byteOffset":0,"componentType":5126,"count":3,"type":"VEC3"}},
        "bufferViews":{"v":{"buffer":"b","byteOffset":0,"byteLength":36}},
        "buffers":{"b":{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}}})";
    std::string glb = "glTF";
    for (uint32_t word : {1u, static_cast<uint32_t>(20 + json.size()), static_cast<uint32_t>(json.size()), 0u})
        glb.append(reinterpret_cast<const char*>(&word), 4);
    glb += json;
    for (const auto& [path, file] : {std::pair<std::string, std::string>{"scene.gltf", json}, {"scene.glb", glb}})
    {
        SCOPED_TRACE(path);
        Assimp::Importer importer;
        EXPECT_EQ(Import(importer, path, file), nullptr);
    }
}

TEST(SceneFileCheck, GltfStripsLoopsAndFansOfTooFewCornersAreRefused)
{
    // The triangle's corners indexed by bytes 9 1 2 0 (9 is no vertex), as many as given
    // from the offset given. A strip or fan of fewer corners than its first face read past
    // its indices and wrote past a face list sized by a count that wrapped round; a loop
    // whose faces were all dropped (index 9) was closed through a null index list.
    const std::string gltf = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"mode":MODE}]}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]},
            {"bufferView":1,"byteOffset":OFFSET,"componentType":5121,"count":COUNT,"type":"SCALAR"}],
        "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":4}],
        "buffers":[{"byteLength":40,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAACQECAA=="}]})";
    const struct
    {
        const char *mode, *offset, *count;
        bool imports;
    } cases[] = {
        {"2", "0", "3", true},  // a loop 9 1 2: the line 1 2 is left
        {"2", "0", "2", false}, // a loop 9 1: no line is left to close it from
        {"3", "1", "1", false}, // a line strip of one corner
        {"6", "1", "2", false}, // a fan of two
        {"5", "2", "1", false}, // a triangle strip of one
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("mode ") + c.mode + ", " + c.count + " corners");
        const std::string file =
            Replaced(Replaced(Replaced(gltf, "MODE", c.mode), "OFFSET", c.offset), "COUNT", c.count);
        Assimp::Importer importer;
        const aiScene* scene = Import(importer, "scene.gltf", file);
        EXPECT_EQ(scene != nullptr, c.imports) << importer.GetErrorString();
        for (uint32_t m = 0; scene && m < scene->mNumMeshes; ++m)
            for (uint32_t f = 0; f < scene->mMeshes[m]->mNumFaces; ++f)
                for (uint32_t i = 0; i < scene->mMeshes[m]->mFaces[f].mNumIndices; ++i)
                    EXPECT_LT(scene->mMeshes[m]->mFaces[f].mIndices[i], scene->mMeshes[m]->mNumVertices);
    }
}

TEST(SceneFileCheck, PolygonsWithCornersThatAreNotFiniteAreDropped)
{
    // The triangulation turned the pentagon's projected corners into integers, undefined
    // for the infinity 1e39 reads as; the pentagon is dropped and the triangle stays.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0.5 2 0\nv 1e39 1 0\nv 0 0 1\nv 1 0 1\nv 0 1 1\n"
                            "f 1 2 3 4 5\nf 6 7 8\n";
    Assimp::Importer importer;
    const aiScene* scene = Import(importer, "scene.obj", obj);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    uint32_t faces = 0;
    for (uint32_t m = 0; m < scene->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[m];
        faces += mesh->mNumFaces;
        for (uint32_t f = 0; f < mesh->mNumFaces; ++f)
            for (uint32_t i = 0; i < mesh->mFaces[f].mNumIndices; ++i)
                EXPECT_TRUE(std::isfinite(mesh->mVertices[mesh->mFaces[f].mIndices[i]].x));
    }
    EXPECT_EQ(faces, 1u);
}

TEST(SceneFileCheck, FbxEmbeddedContentShorterThanItClaimsIsIgnored)
{
    // An orphaned texture with its video's embedded content. A text token shorter than
    // its two quotes made a length that wrapped round (a read before the token and an
    // allocation of 2^62 bytes or more); the content is ignored and the scene imports.
    const std::string fbx = "; FBX 7.4.0 project file\n"
                            "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                            "Objects:  {\n"
                            "\tModel: 3, \"Model::m\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
                            "\tVideo: 1, \"Video::v\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tContent: CONTENT\n\t}\n"
                            "\tTexture: 2, \"Texture::t\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t}\n"
                            "}\n"
                            "Connections:  {\n\tC: \"OO\",3,0\n\tC: \"OO\",1,2\n}\n";
    for (const char* content : {"\"QUJD\"", "\"QUJD\",x"})
    {
        SCOPED_TRACE(content);
        Assimp::Importer importer;
        const aiScene* scene = Import(importer, "scene.fbx", Replaced(fbx, "CONTENT", content));
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        EXPECT_EQ(scene->mNumTextures, content[6] == ',' ? 0u : 1u);
    }
}

TEST(SceneFileCheck, MorphTargetsWithoutPositionsImport)
{
    // A triangle with a morph target of normals alone: the left-handed conversion mirrored
    // the target's positions through a null array.
    const std::string gltf = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"targets":[{"NORMAL":1}]}]}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]},
            {"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"}],
        "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36}],
        "buffers":[{"byteLength":72,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/"}]})";
    Assimp::Importer importer;
    const aiScene* scene = Import(importer, "scene.gltf", gltf);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    ASSERT_EQ(scene->mMeshes[0]->mNumAnimMeshes, 1u);
    EXPECT_FALSE(scene->mMeshes[0]->mAnimMeshes[0]->HasPositions());
}

TEST(SceneFileCheck, TexturesOfOneUvChannelWithTwoTransformsEachGetTheirCopy)
{
    // A material whose base colour and normal textures read UV channel 0 with different
    // transforms: the UV transform step freed channel 0 when the first texture's copy was
    // made and then copied from the freed block for both.
    const std::string gltf = R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_texture_transform"],"scene":0,
        "scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],
        "materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0,
            "extensions":{"KHR_texture_transform":{"offset":[0.5,0]}}}}NORMAL}],
        "textures":[{"source":0}],"images":[{"uri":"wood.png"}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]},
            {"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"}],
        "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24}],
        "buffers":[{"byteLength":60,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/"}]})";
    const std::string normal =
        R"(,"normalTexture":{"index":0,"extensions":{"KHR_texture_transform":{"scale":[2,2]}}})";
    const auto channel = [](const aiMesh* mesh, unsigned int c) {
        return std::vector<aiVector3D>(mesh->mTextureCoords[c], mesh->mTextureCoords[c] + mesh->mNumVertices);
    };

    Assimp::Importer alone;
    const aiScene* one = Import(alone, "scene.gltf", Replaced(gltf, "NORMAL", ""));
    ASSERT_NE(one, nullptr) << alone.GetErrorString();
    ASSERT_EQ(one->mNumMeshes, 1u);
    const std::vector<aiVector3D> baseColour = channel(one->mMeshes[0], 0);

    Assimp::Importer importer;
    const aiScene* scene = Import(importer, "scene.gltf", Replaced(gltf, "NORMAL", normal));
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    ASSERT_EQ(mesh->GetNumUVChannels(), 2u);
    EXPECT_NE(channel(mesh, 0), channel(mesh, 1));
    EXPECT_TRUE(channel(mesh, 0) == baseColour || channel(mesh, 1) == baseColour);
}

namespace
{
// The limits the importers hold a scene file to.
constexpr uint32_t MaxNesting = 256;

std::string Repeated(const std::string& text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// GltfTriangle with the node list given.
std::string GltfNodes(const std::string& nodes, const std::string& roots = "[0]")
{
    return Replaced(Replaced(GltfTriangle, "\"nodes\":[{\"mesh\":0}]", "\"nodes\":" + nodes), "\"nodes\":[0]",
                    "\"nodes\":" + roots);
}

// A glTF node chain: node i has node i + 1 as its child, the last one the mesh.
std::string GltfChain(size_t levels)
{
    std::string nodes = "[";
    for (size_t i = 1; i < levels; ++i)
        nodes += "{\"children\":[" + std::to_string(i) + "]},";
    return GltfNodes(nodes + "{\"mesh\":0}]");
}

// Library nodes n0 .. n(count - 1), each instancing the next `fanOut` times; the last one
// holds the mesh.
std::string ColladaInstanceChain(size_t count, int fanOut)
{
    std::string nodes;
    for (size_t i = 0; i + 1 < count; ++i)
        nodes += "<node id='n" + std::to_string(i) + "'>" +
                 Repeated("<instance_node url='#n" + std::to_string(i + 1) + "'/>", fanOut) + "</node>";
    return nodes + "<node id='n" + std::to_string(count - 1) + "'><instance_geometry url='#g'/></node>";
}

// An ASCII FBX file of the models and connections given (each model "Model::mID").
std::string FbxAscii(const std::vector<uint64_t>& models, const std::vector<std::pair<uint64_t, uint64_t>>& links,
                     const std::string& more = "")
{
    std::string file = "; FBX 7.4.0 project file\n"
                       "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n" +
                       more + "Objects:  {\n";
    for (uint64_t id : models)
        file += "\tModel: " + std::to_string(id) + ", \"Model::m" + std::to_string(id) +
                "\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
    file += "}\nConnections:  {\n";
    for (const auto& [child, parent] : links)
        file += "\tC: \"OO\"," + std::to_string(child) + "," + std::to_string(parent) + "\n";
    return file + "}\n";
}

// Models 1 .. count, each the child of the one before, the first of the root.
std::string FbxChain(size_t count)
{
    std::vector<uint64_t> models;
    std::vector<std::pair<uint64_t, uint64_t>> links;
    for (uint64_t id = 1; id <= count; ++id)
    {
        models.push_back(id);
        links.push_back({id, id - 1});
    }
    return FbxAscii(models, links);
}

// A binary FBX scene: model 3 holding the triangle of geometry 4, whose positions state
// the count given, compressed or not; beside them a record nested `levels` deep.
std::string FbxBinary(uint32_t statedCount, bool compressed, size_t levels = 0)
{
    FbxBinaryWriter w;
    w.Begin("FBXHeaderExtension").Begin("FBXHeaderVersion").I32(1003).End();
    w.Begin("FBXVersion").I32(7400).End().End();
    for (size_t l = 0; l < levels; ++l)
        w.Begin("Deep");
    for (size_t l = 0; l < levels; ++l)
        w.End();
    w.Begin("Objects");
    w.Begin("Model").I64(3).String(std::string("m\0\1Model", 8)).String("Mesh");
    w.Begin("Version").I32(232).End().End();
    w.Begin("Geometry").I64(4).String(std::string("g\0\1Geometry", 11)).String("Mesh");
    w.Begin("Vertices").Doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}, statedCount, compressed).End();
    w.Begin("PolygonVertexIndex").Ints({0, 1, -3}).End().End();
    w.End();
    w.Begin("Connections");
    w.Begin("C").String("OO").I64(3).I64(0).End();
    w.Begin("C").String("OO").I64(4).I64(3).End().End();
    return w.File();
}

uint32_t Depth(const aiNode* node)
{
    uint32_t deepest = 0;
    for (uint32_t i = 0; i < node->mNumChildren; ++i)
        deepest = std::max(deepest, Depth(node->mChildren[i]));
    return deepest + 1;
}

uint32_t Count(const aiNode* node)
{
    uint32_t count = 1;
    for (uint32_t i = 0; i < node->mNumChildren; ++i)
        count += Count(node->mChildren[i]);
    return count;
}
} // namespace

TEST(SceneFileCheck, FilesNestedDeeperThanTheLimitAreRefused)
{
    // The readers recurse once for each level of a file's nesting and node tree: files
    // thousands of levels deep overflowed the stack. Each kind of nesting is read up to
    // the limit (on Windows too, in its 2 MiB stack) and refused one level beyond it.
    const struct
    {
        const char* what;
        const char* path;
        std::function<std::string(size_t levels)> file;
        size_t far; // overflowed an 8 MiB stack before
    } cases[] = {
        {"glTF JSON", "scene.gltf",
         [](size_t levels) {
             return Replaced(GltfTriangle, "{\"asset\"",
                             "{\"extras\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + ",\"asset\"");
         },
         300000},
        {"glTF nodes", "scene.gltf", GltfChain, 100000},
        {"Collada elements", "scene.dae",
         [](size_t levels) {
             // COLLADA, library_visual_scenes and visual_scene, the nodes, instance_geometry
             return ColladaScene("", Repeated("<node>", levels - 4) + "<instance_geometry url='#g'/>" +
                                         Repeated("</node>", levels - 4));
         },
         100000},
        {"Collada instances", "scene.dae",
         [](size_t levels) {
             // the visual scene's node and node r above the chain
             return ColladaScene(ColladaInstanceChain(levels - 2, 1), "<node id='r'><instance_node url='#n0'/></node>");
         },
         20000},
        {"FBX scopes", "scene.fbx",
         [](size_t levels) {
             return FbxAscii({1}, {{1, 0}}, Repeated("Deep: {\n", levels) + Repeated("}\n", levels));
         },
         100000},
        {"FBX records", "scene.fbx", [](size_t levels) { return FbxBinary(9, false, levels); }, 100000},
        {"FBX models", "scene.fbx", [](size_t levels) { return FbxChain(levels - 1); }, 20000}, // below the root
        {"Assimp binary nodes", "scene.assbin",
         [](size_t levels) {
             AssbinScene scene;
             scene.levels = uint32_t(levels);
             return scene.File();
         },
         20000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            Assimp::Importer importer;
            const aiScene* scene = Import(importer, c.path, c.file(MaxNesting));
            ASSERT_NE(scene, nullptr) << importer.GetErrorString();
            EXPECT_LE(Depth(scene->mRootNode), MaxNesting);
        }
        for (size_t levels : {size_t(MaxNesting + 1), c.far})
        {
            SCOPED_TRACE(levels);
            Assimp::Importer importer;
            EXPECT_EQ(Import(importer, c.path, c.file(levels)), nullptr);
            EXPECT_NE(std::string(importer.GetErrorString()).find("256 levels deep"), std::string::npos)
                << importer.GetErrorString();
        }
    }
}

TEST(SceneFileCheck, NodeGraphsThatAreNotTreesAreRefused)
{
    // A node that is its own ancestor recursed without end; nodes shared by two parents
    // (or instanced twice) at each level were copied twice as often at each, 2^24 times
    // at the bottom of 24 levels. Collada instancing is a graph by design: it is followed
    // up to 65536 nodes.
    std::string shared = "[", nodes, links;
    for (int i = 0; i < 24; ++i)
        shared += "{\"children\":[" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
    shared += "{\"mesh\":0}]";
    const struct
    {
        const char* what;
        const char* path;
        std::string file;
        uint32_t nodes; // 0: refused
    } cases[] = {
        {"glTF child listed twice", "scene.gltf", GltfNodes("[{\"children\":[1,1]},{\"mesh\":0}]"), 0},
        {"glTF node of two parents", "scene.gltf",
         GltfNodes("[{\"children\":[2]},{\"children\":[2]},{\"mesh\":0}]", "[0,1]"), 0},
        {"glTF root that is a child", "scene.gltf", GltfNodes("[{\"children\":[1]},{\"mesh\":0}]", "[0,1]"), 0},
        {"glTF nodes shared at every level", "scene.gltf", GltfNodes(shared), 0},
        {"glTF tree", "scene.gltf", GltfNodes("[{\"children\":[1,2]},{\"mesh\":0},{\"mesh\":0}]"), 3},
        {"Collada instance of an ancestor", "scene.dae",
         ColladaScene("<node id='a'><instance_node url='#b'/></node><node id='b'><instance_node url='#a'/></node>",
                      "<node id='r'><instance_node url='#a'/></node>"),
         0},
        {"Collada instances shared at every level", "scene.dae",
         ColladaScene(ColladaInstanceChain(25, 2), "<node id='r'><instance_node url='#n0'/></node>"), 0},
        {"Collada node instanced three times", "scene.dae",
         ColladaScene("<node id='leaf'><instance_geometry url='#g'/></node>",
                      "<node id='r'>" + Repeated("<instance_node url='#leaf'/>", 3) + "</node>"),
         5}, // the visual scene, r and three copies
        {"FBX model that is its own ancestor", "scene.fbx", FbxAscii({1, 2}, {{1, 0}, {2, 1}, {1, 2}}), 0},
        {"FBX model of two parents", "scene.fbx", FbxAscii({1, 2, 3}, {{1, 0}, {2, 0}, {3, 1}, {3, 2}}), 0},
        {"FBX tree", "scene.fbx", FbxAscii({1, 2, 3}, {{1, 0}, {2, 1}, {3, 1}}), 4}, // with the root
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Assimp::Importer importer;
        const aiScene* scene = Import(importer, c.path, c.file);
        if (c.nodes == 0)
        {
            EXPECT_EQ(scene, nullptr);
            continue;
        }
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        EXPECT_EQ(Count(scene->mRootNode), c.nodes);
    }
}

TEST(SceneFileCheck, CountsAskingForMoreThanTheFileHoldsAreRefusedOrCapped)
{
    // Zeros of a sparse accessor without a buffer view, and a compressed FBX array, were
    // made as large as the file's count said (gigabytes from a few hundred bytes); an
    // ASCII FBX array reserved its stated dimension. 256 MiB is the most any is given.
    const std::string sparse = Replaced(
        GltfTriangle, "{\"bufferView\":0,\"byteOffset\":0,\"componentType\":5126,\"count\":3,",
        "{\"componentType\":5126,\"count\":COUNT,\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":0,"
        "\"componentType\":5121},\"values\":{\"bufferView\":0}},");
    const std::string fbxDimension =
        Replaced(FbxAscii({3}, {{3, 0}, {4, 3}}), "}\nConnections:",
                 "\tGeometry: 4, \"Geometry::g\", \"Mesh\" {\n\t\tVertices: *DIM {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n"
                 "\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n}\nConnections:");
    const struct
    {
        const char* what;
        const char* path;
        std::string file;
        uint32_t vertices; // 0: refused, or the geometry is left out as damaged
    } cases[] = {
        {"glTF sparse accessor of 3 positions", "scene.gltf", Replaced(sparse, "COUNT", "3"), 1}, // zeros, joined
        {"glTF sparse accessor of 30000000 positions", "scene.gltf", Replaced(sparse, "COUNT", "30000000"), 0},
        {"FBX array of 9 values", "scene.fbx", Replaced(fbxDimension, "DIM", "9"), 3},
        {"FBX array of 9 values stating 10^15", "scene.fbx", Replaced(fbxDimension, "DIM", "1000000000000000"), 3},
        {"FBX compressed array of 9 values", "scene.fbx", FbxBinary(9, true), 3},
        {"FBX compressed array stating 2^28 - 1", "scene.fbx", FbxBinary(268435455, true), 0},
        {"FBX binary array of 9 values", "scene.fbx", FbxBinary(9, false), 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Assimp::Importer importer;
        const aiScene* scene = Import(importer, c.path, c.file);
        if (c.vertices == 0)
        {
            EXPECT_TRUE(scene == nullptr || scene->mNumMeshes == 0);
            continue;
        }
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMeshes, 1u);
        EXPECT_EQ(scene->mMeshes[0]->mNumVertices, c.vertices);
    }
}

namespace
{
// A binary glTF file of one skinned mesh: `faces` triangles whose corners hang on four
// joints each, joint indices running round the skin's `joints` joints (so neighbouring
// faces share none), all joints children of one node.
std::string SkinnedGlb(uint32_t faces, uint32_t joints)
{
    const uint32_t corners = 3 * faces;
    std::string positions, jointIndices, weights;
    for (uint32_t i = 0; i < corners; ++i)
    {
        const float xyz[3] = {float(i % 1000) * 0.01f, float(i / 1000) * 0.01f, float(i % 3)};
        positions.append(reinterpret_cast<const char*>(xyz), sizeof(xyz));
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint16_t joint = uint16_t((4 * i + k) % joints);
            const float weight = 0.25f;
            jointIndices.append(reinterpret_cast<const char*>(&joint), 2);
            weights.append(reinterpret_cast<const char*>(&weight), 4);
        }
    }
    const std::string body = positions + jointIndices + weights;
    std::string jointList, jointNodes;
    for (uint32_t j = 0; j < joints; ++j)
    {
        jointList += (j ? "," : "") + std::to_string(j + 2);
        jointNodes += ",{\"name\":\"j" + std::to_string(j) + "\"}";
    }
    const std::string view = "{\"buffer\":0,\"byteOffset\":";
    std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],"nodes":[{"children":[)" + jointList +
        R"(]},{"mesh":0,"skin":0})" + jointNodes + R"(],"skins":[{"joints":[)" + jointList +
        R"(]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2}}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
        std::to_string(corners) + R"(,"type":"VEC3","min":[0,0,0],"max":[10,10,2]},)"
                                  R"({"bufferView":1,"componentType":5123,"count":)" +
        std::to_string(corners) + R"(,"type":"VEC4"},{"bufferView":2,"componentType":5126,"count":)" +
        std::to_string(corners) + R"(,"type":"VEC4"}],"bufferViews":[)" + view + "0,\"byteLength\":" +
        std::to_string(positions.size()) + "}," + view + std::to_string(positions.size()) +
        ",\"byteLength\":" + std::to_string(jointIndices.size()) + "}," + view +
        std::to_string(positions.size() + jointIndices.size()) + ",\"byteLength\":" + std::to_string(weights.size()) +
        R"(}],"buffers":[{"byteLength":)" + std::to_string(body.size()) + "}]}";
    json.resize((json.size() + 3) & ~size_t(3), ' ');
    std::string glb = "glTF";
    auto word = [&glb](uint32_t value) { glb.append(reinterpret_cast<const char*>(&value), 4); };
    word(2);
    word(uint32_t(12 + 8 + json.size() + 8 + body.size()));
    word(uint32_t(json.size()));
    word(0x4E4F534A); // JSON
    glb += json;
    word(uint32_t(body.size()));
    word(0x004E4942); // BIN
    return glb + body;
}
} // namespace

TEST(SceneFileCheck, SkinsSplitByBoneCountKeepEveryFace)
{
    // Meshes of more bones than an entry carries are split into submeshes of at most 32,
    // each taking the faces left that fit: the split keeps a list of the faces left (a pass
    // over all faces for each submesh took time quadratic in the faces) and tests faces
    // at most 2^24 times (the damaged-media end-to-end test has a skin that needs more).
    Assimp::Importer importer;
    const aiScene* scene = Import(importer, "scene.glb", SkinnedGlb(100, 64));
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    EXPECT_GT(scene->mNumMeshes, 1u);
    uint32_t faces = 0;
    for (uint32_t m = 0; m < scene->mNumMeshes; ++m)
    {
        faces += scene->mMeshes[m]->mNumFaces;
        EXPECT_LE(scene->mMeshes[m]->mNumBones, SceneData::MaxBones);
    }
    EXPECT_EQ(faces, 100u);
}

TEST(SceneFileCheck, BonesOfOneNameAreRefused)
{
    // The validation looks names up in a table now instead of comparing every pair.
    AssbinScene scene;
    scene.bones = 2; // both named "Root"
    Assimp::Importer importer;
    EXPECT_EQ(Import(importer, "scene.assbin", scene.File()), nullptr);
    EXPECT_NE(std::string(importer.GetErrorString()).find("same name"), std::string::npos) << importer.GetErrorString();
    scene.bones = 1;
    EXPECT_NE(Import(importer, "scene.assbin", scene.File()), nullptr) << importer.GetErrorString();
}
