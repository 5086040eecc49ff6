// Small scene files built in memory for the import tests and the scene fuzzer's
// seeds: Collada triangles, an IQM model of one triangle, and Assimp binary dumps and
// binary FBX files written field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A Collada file of one mesh: positions (a float array and its accessor of the params and
// stride given) and the primitive element given, instanced by the one node of the scene.
std::string Collada(const std::string& primitive,
                    const std::string& accessorParams = "<param name='X' type='float'/>"
                                                        "<param name='Y' type='float'/>"
                                                        "<param name='Z' type='float'/>",
                    int stride = 3);

// Collada() of one triangle with the library nodes and visual scene nodes given.
std::string ColladaScene(const std::string& libraryNodes, const std::string& sceneNodes);

// An IQM (version 2) file: header, one mesh of one triangle with float positions, and
// its text ("\0mat\0") at the end. The header fields sit at the offsets below.
struct IqmFile
{
    enum : size_t
    {
        FileSize = 20,
        NumText = 28,
        OfsText = 32,
        NumMeshes = 36,
        OfsMeshes = 40,
        NumVertexArrays = 44,
        NumVertexes = 48,
        OfsVertexArrays = 52,
        NumTriangles = 56,
        OfsTriangles = 60,
    };
    std::string bytes;
    size_t mesh = 0;     // offset of the mesh record
    size_t array = 0;    // offset of the position array record
    size_t triangle = 0; // offset of the triangle

    IqmFile();
    uint32_t Get(size_t at) const;
    void Set(size_t at, uint32_t value);
};

// An Assimp binary dump, uncompressed, written field by field: the file header, then
// chunks whose fields the caller appends (chunk sizes are not read by the importer).
class AssbinWriter
{
public:
    AssbinWriter(); // the header
    AssbinWriter& U32(uint32_t value);
    AssbinWriter& U16(uint16_t value);
    AssbinWriter& F32(float value);
    AssbinWriter& Bytes(const std::string& bytes);
    AssbinWriter& String(const std::string& text) { return U32(uint32_t(text.size())).Bytes(text); }
    AssbinWriter& Chunk(uint32_t magic) { return U32(magic).U32(0); }
    AssbinWriter& Identity();
    // A node chunk without children, meshes or metadata.
    AssbinWriter& LeafNode(const std::string& name);
    const std::string& File() const { return bytes; }

    static constexpr uint32_t Scene = 0x1239, Node = 0x123c, Mesh = 0x1237, Bone = 0x123a, Material = 0x123d,
                              MaterialProperty = 0x123e;

private:
    std::string bytes;
};

// A binary FBX file (version 7400) written record by record: Begin opens a record (nested
// in the open one), the typed calls append its properties, End closes it.
class FbxBinaryWriter
{
public:
    FbxBinaryWriter(); // the header
    FbxBinaryWriter& Begin(const std::string& name);
    FbxBinaryWriter& End();
    FbxBinaryWriter& I32(int32_t value);
    FbxBinaryWriter& I64(int64_t value);
    FbxBinaryWriter& String(const std::string& text);
    // An array of doubles whose header states the count given; compressed, the values are
    // a zlib stream of one stored block.
    FbxBinaryWriter& Doubles(const std::vector<double>& values, uint32_t statedCount, bool compressed);
    FbxBinaryWriter& Ints(const std::vector<int32_t>& values);
    // The file, closed by the null record (every record must be ended).
    std::string File() const;

private:
    struct Open
    {
        size_t start;
        bool nested;
    };
    FbxBinaryWriter& Property(char type, const std::string& data);
    std::string bytes;
    std::vector<Open> open;
};
