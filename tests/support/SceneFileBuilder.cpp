/*
 * Builds small scene files in memory for tests: a one-triangle IQM model, the start of an assbin
 * dump, binary FBX records and Collada documents, each held as a std::string of bytes. Multi-byte
 * numbers go through Append32 and its helpers, which write them little-endian. IqmFile lays out
 * its blocks first and then patches header fields by offset with Set. FbxBinaryWriter keeps a
 * stack of open records so that End can write each record's end offset once its contents are
 * known; each Begin needs a matching End before File.
 */
#include "SceneFileBuilder.h"

#include <cstring>

namespace
{
// Low byte first: 0x01020304 appends the bytes 04 03 02 01.
void Append32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void Append64(std::string& out, uint64_t value)
{
    Append32(out, uint32_t(value));
    Append32(out, uint32_t(value >> 32));
}

// Copies the float's bit pattern rather than converting its value, so 1.0f goes out as its IEEE
// single-precision bits.
void AppendFloat(std::string& out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    Append32(out, bits);
}
} // namespace

IqmFile::IqmFile()
{
    bytes.assign("INTERQUAKEMODEL\0", 16);
    Append32(bytes, 2); // version
    // Zero-fills the rest of the fixed header up to the first block; its fields are filled in with
    // Set once every offset is known.
    bytes.resize(124, '\0');
    mesh = bytes.size();
    for (uint32_t value : {0u, 1u, 0u, 3u, 0u, 1u}) // name, material, first/count vertices, triangles
        Append32(bytes, value);
    array = bytes.size();
    // The vertex array record is five words, 20 bytes, so the positions start right after it.
    const uint32_t positions = uint32_t(array + 20);
    for (uint32_t value : {0u, 0u, 7u, 3u, positions}) // position, flags, float, 3 components
        Append32(bytes, value);
    // Three corners: the origin, one on x and one on y.
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        AppendFloat(bytes, value);
    triangle = bytes.size();
    for (uint32_t value : {0u, 1u, 2u})
        Append32(bytes, value);
    const size_t text = bytes.size();
    bytes.append("\0mat\0", 5);
    // Rounds up to a multiple of four: the text starts at 216, its five bytes end at 221, padding
    // brings it to 224, so NumText gets 8 and material 1 points at "mat".
    bytes.resize((bytes.size() + 3) & ~size_t(3), '\0');
    Set(NumText, uint32_t(bytes.size() - text));
    Set(OfsText, uint32_t(text));
    Set(NumMeshes, 1);
    Set(OfsMeshes, uint32_t(mesh));
    Set(NumVertexArrays, 1);
    Set(NumVertexes, 3);
    Set(OfsVertexArrays, uint32_t(array));
    Set(NumTriangles, 1);
    Set(OfsTriangles, uint32_t(triangle));
    Set(FileSize, uint32_t(bytes.size()));
}

uint32_t IqmFile::Get(size_t at) const
{
    uint32_t value = 0;
    // Takes the highest byte first and shifts it up, which undoes Append32's order; at + 4 must
    // lie within bytes.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

void IqmFile::Set(size_t at, uint32_t value)
{
    // Overwrites in place, so the four bytes at `at` must already exist.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

AssbinWriter::AssbinWriter()
{
    bytes = "ASSIMP.binary-dump.";
    bytes.resize(44, '\0');
    U32(1).U32(0).U32(0).U32(0); // version 1.0, revision, compile flags
    U16(0).U16(0);               // not shortened, not compressed
    // Zero bytes for the remaining fixed-size header fields, 448 in all.
    bytes.resize(bytes.size() + 256 + 128 + 64, '\0');
}

AssbinWriter& AssbinWriter::U32(uint32_t value)
{
    Append32(bytes, value);
    return *this;
}

AssbinWriter& AssbinWriter::U16(uint16_t value)
{
    bytes += char(value & 0xFF);
    bytes += char(value >> 8);
    return *this;
}

AssbinWriter& AssbinWriter::F32(float value)
{
    AppendFloat(bytes, value);
    return *this;
}

AssbinWriter& AssbinWriter::Bytes(const std::string& more)
{
    bytes += more;
    return *this;
}

AssbinWriter& AssbinWriter::Identity()
{
    // Ones at 0, 5, 10 and 15, the diagonal of a 4x4 matrix.
    for (int i = 0; i < 16; ++i)
        F32(i % 5 == 0 ? 1.0f : 0.0f);
    return *this;
}

AssbinWriter& AssbinWriter::LeafNode(const std::string& name)
{
    return Chunk(Node).String(name).Identity().U32(0).U32(0).U32(0);
}

FbxBinaryWriter::FbxBinaryWriter()
{
    bytes.assign("Kaydara FBX Binary  \0\x1a\0", 23);
    Append32(bytes, 7400);
}

FbxBinaryWriter& FbxBinaryWriter::Begin(const std::string& name)
{
    // A record with a child must end with a null record; End reads this flag.
    if (!open.empty())
        open.back().nested = true;
    open.push_back({bytes.size(), false});
    bytes.append(12, '\0'); // end offset, property count and length, set by End
    bytes += char(name.size());
    bytes += name;
    return *this;
}

FbxBinaryWriter& FbxBinaryWriter::Property(char type, const std::string& data)
{
    // Properties come before any nested record: count them and their length.
    const size_t start = open.back().start;
    // Works on the innermost open record, so a property goes to the record last begun; length
    // counts the type byte too, so I32 adds 5.
    uint32_t count = 0, length = 0;
    memcpy(&count, &bytes[start + 4], 4);
    memcpy(&length, &bytes[start + 8], 4);
    count += 1;
    length += uint32_t(1 + data.size());
    memcpy(&bytes[start + 4], &count, 4);
    memcpy(&bytes[start + 8], &length, 4);
    bytes += type;
    bytes += data;
    return *this;
}

FbxBinaryWriter& FbxBinaryWriter::I32(int32_t value)
{
    std::string data;
    Append32(data, uint32_t(value));
    return Property('I', data);
}

FbxBinaryWriter& FbxBinaryWriter::I64(int64_t value)
{
    std::string data;
    Append64(data, uint64_t(value));
    return Property('L', data);
}

FbxBinaryWriter& FbxBinaryWriter::String(const std::string& text)
{
    std::string data;
    Append32(data, uint32_t(text.size()));
    return Property('S', data + text);
}

FbxBinaryWriter& FbxBinaryWriter::Doubles(const std::vector<double>& values, uint32_t statedCount, bool compressed)
{
    std::string raw;
    for (double value : values)
    {
        uint64_t bits;
        memcpy(&bits, &value, 8);
        Append64(raw, bits);
    }
    std::string body = raw;
    if (compressed)
    {
        // zlib header, one final stored block (length and its complement), Adler-32.
        body = "\x78\x01\x01";
        // Cut to 16 bits, so raw must stay under 65536 bytes (8191 doubles) for one stored block
        // to hold it.
        const uint16_t length = uint16_t(raw.size());
        body += char(length & 0xFF);
        body += char(length >> 8);
        body += char(~length & 0xFF);
        body += char((~length >> 8) & 0xFF);
        body += raw;
        // Adler-32 of raw: a is 1 plus the byte sum and b the sum of each running a, both mod
        // 65521; it is written most significant byte first.
        uint32_t a = 1, b = 0;
        for (unsigned char c : raw)
        {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        const uint32_t adler = (b << 16) | a;
        for (int shift = 24; shift >= 0; shift -= 8)
            body += char((adler >> shift) & 0xFF);
    }
    std::string data;
    Append32(data, statedCount);
    // Encoding word: 1 for the zlib body, 0 for raw bytes.
    Append32(data, compressed ? 1 : 0);
    Append32(data, uint32_t(body.size()));
    return Property('d', data + body);
}

FbxBinaryWriter& FbxBinaryWriter::Ints(const std::vector<int32_t>& values)
{
    std::string data;
    Append32(data, uint32_t(values.size()));
    Append32(data, 0);
    // Byte length of the values: three ints give 12.
    Append32(data, uint32_t(values.size() * 4));
    for (int32_t value : values)
        Append32(data, uint32_t(value));
    return Property('i', data);
}

FbxBinaryWriter& FbxBinaryWriter::End()
{
    const Open record = open.back();
    open.pop_back();
    // The 13-byte null record closes the list of children, written before the end offset so that
    // it counts inside the record.
    if (record.nested)
        bytes.append(13, '\0'); // the null record that ends the nested list
    const uint32_t end = uint32_t(bytes.size());
    // The end offset is the absolute position in bytes, file header included.
    memcpy(&bytes[record.start], &end, 4);
    return *this;
}

std::string FbxBinaryWriter::File() const
{
    // The final null record closes the top-level list; records still open stay without an end
    // offset.
    return bytes + std::string(13, '\0');
}

std::string Collada(const std::string& primitive, const std::string& accessorParams, int stride)
{
    // The accessor count is 9 / stride in integer division: stride 3 gives 3, stride 2 gives 4.
    return "<?xml version='1.0'?><COLLADA xmlns='http://www.collada.org/2005/11/COLLADASchema' version='1.4.1'>"
           "<library_geometries><geometry id='g'><mesh>"
           "<source id='p'><float_array id='pa' count='9'>0 0 0 1 0 0 0 1 0</float_array>"
           "<technique_common><accessor source='#pa' count='" +
           std::to_string(9 / stride) + "' stride='" + std::to_string(stride) + "'>" + accessorParams +
           "</accessor></technique_common></source>"
           "<vertices id='v'><input semantic='POSITION' source='#p'/></vertices>" +
           primitive +
           "</mesh></geometry></library_geometries>"
           "<library_visual_scenes><visual_scene id='s'><node id='n'><instance_geometry url='#g'/></node>"
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url='#s'/></scene></COLLADA>";
}

std::string ColladaScene(const std::string& libraryNodes, const std::string& sceneNodes)
{
    std::string file =
        Collada("<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p></triangles>");
    const std::string scene = "<node id='n'><instance_geometry url='#g'/></node>";
    // Swaps the default node n for sceneNodes, then puts library_nodes before the visual scenes so
    // instance_node urls can name nodes there.
    file.replace(file.find(scene), scene.size(), sceneNodes);
    file.insert(file.find("<library_visual_scenes>"), "<library_nodes>" + libraryNodes + "</library_nodes>");
    return file;
}
