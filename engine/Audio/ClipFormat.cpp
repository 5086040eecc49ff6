// MP3 streams told apart from other files by their tags and first frame headers.
#include "Audio/ClipFormat.h"

#include <cstdio>
#include <cstring>

namespace Brivet::Audio
{
namespace
{
constexpr uint32_t HeaderBytes = 4;
constexpr uint32_t Id3HeaderBytes = 10;
// dr_mp3 finds no free-format frame longer than this.
constexpr uint32_t MaxFreeFormatBytes = 2304;

// The fields of an MPEG audio frame header that a stream keeps from frame to frame, and
// those that set the frame's length.
struct FrameHeader
{
    uint32_t version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    uint32_t layer = 0; // 1, 2 or 3
    uint32_t rateIndex = 0;
    uint32_t bitrateIndex = 0; // 0: free format
    bool padded = false;
    bool mono = false;
};

// A header dr_mp3 decodes: MPEG-1 and MPEG-2 of any layer, MPEG-2.5 of Layer III.
bool ReadHeader(const uint8_t* p, FrameHeader& header)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    header.version = (p[1] >> 3) & 3;
    const uint32_t layerBits = (p[1] >> 1) & 3;
    header.bitrateIndex = p[2] >> 4;
    header.rateIndex = (p[2] >> 2) & 3;
    if (header.version == 1 || layerBits == 0 || header.bitrateIndex == 15 || header.rateIndex == 3)
        return false;
    if (header.version == 0 && layerBits != 1)
        return false;
    header.layer = 4 - layerBits;
    header.padded = (p[2] & 2) != 0;
    header.mono = (p[3] >> 6) == 3;
    return true;
}

// The channel mode may change between stereo, joint stereo and dual channel (a VBRI
// header frame in stereo before joint-stereo audio), the protection bit too.
bool Agrees(const FrameHeader& a, const FrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex && a.mono == b.mono &&
           (a.bitrateIndex == 0) == (b.bitrateIndex == 0);
}

uint32_t PaddingBytes(const FrameHeader& header)
{
    return header.padded ? (header.layer == 1 ? 4 : 1) : 0;
}

// The frame's bytes as dr_mp3 counts them; a free-format frame has freeBytes before
// its padding.
uint32_t FrameBytes(const FrameHeader& header, uint32_t freeBytes)
{
    static const uint16_t kbps[2][3][15] = {
        {// MPEG-2 and 2.5: Layers I, II, III
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
        {// MPEG-1
         {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    };
    static const uint32_t mpeg1Rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = header.version == 3;
    const uint32_t rate = mpeg1Rates[header.rateIndex] >> (mpeg1 ? 0 : 1) >> (header.version == 0 ? 1 : 0);
    const uint32_t samples = header.layer == 1 ? 384 : (header.layer == 3 && !mpeg1 ? 576 : 1152);
    uint32_t bytes = samples * kbps[mpeg1][header.layer - 1][header.bitrateIndex] * 125 / rate;
    if (header.layer == 1)
        bytes &= ~3u; // whole 4-byte slots
    return (bytes ? bytes : freeBytes) + PaddingBytes(header);
}

bool StartsWith(const uint8_t* data, uint32_t size, const char* text)
{
    const size_t length = strlen(text);
    return size >= length && memcmp(data, text, length) == 0;
}

// Whether the frames from data on agree with the first for Mp3FramesChecked frames, or
// up to the end of the data after at least one whole frame.
bool FramesAgree(const uint8_t* data, uint32_t size, const FrameHeader& first, uint32_t freeBytes)
{
    uint32_t position = 0;
    for (uint32_t whole = 0; whole < Mp3FramesChecked; ++whole)
    {
        const uint32_t left = size - position;
        FrameHeader header;
        if (left < HeaderBytes)
            return whole > 0;
        if (!ReadHeader(data + position, header) || !Agrees(first, header))
            return false;
        const uint32_t bytes = FrameBytes(header, freeBytes);
        if (bytes > left)
            return whole > 0; // the last frame is cut
        position += bytes;
    }
    return true;
}

// Whether data, whose first header is first, is a stream of frames. A free-format
// stream's frame length is the distance to the next agreeing header.
bool IsFrameStream(const uint8_t* data, uint32_t size, const FrameHeader& first)
{
    if (first.bitrateIndex != 0)
        return FramesAgree(data, size, first, 0);
    const uint32_t padding = PaddingBytes(first);
    for (uint32_t next = HeaderBytes + padding + 1; next <= MaxFreeFormatBytes + padding && next + HeaderBytes <= size; ++next)
    {
        FrameHeader header;
        if (ReadHeader(data + next, header) && Agrees(first, header) && FramesAgree(data, size, first, next - padding))
            return true;
    }
    return false;
}

// Writes the kind of file data is into kind when it is one of those authors bring
// instead of music or beside it; false when it is none of them.
bool KnownKind(const uint8_t* data, uint32_t size, char (&kind)[32])
{
    if (size >= 12 && (StartsWith(data, size, "RIFF") || StartsWith(data, size, "FORM")))
    {
        // The container and its form type: "RIFF/WAVE", "FORM/AIFF".
        const uint8_t* form = data + 8;
        bool printable = true;
        for (int i = 0; i < 4; ++i)
            printable = printable && form[i] >= 0x20 && form[i] < 0x7F;
        snprintf(kind, sizeof(kind), printable ? "%.4s/%.4s" : "%.4s", reinterpret_cast<const char*>(data),
                 reinterpret_cast<const char*>(form));
        return true;
    }
    const char* name = nullptr;
    if (StartsWith(data, size, "fLaC"))
        name = "fLaC";
    else if (StartsWith(data, size, "\x89PNG\r\n\x1a\n"))
        name = "PNG image";
    else if (StartsWith(data, size, "\xFF\xD8\xFF"))
        name = "JPEG image";
    else if (size >= 8 && memcmp(data + 4, "ftyp", 4) == 0)
        name = "MP4/M4A";
    else if (size >= 2 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0)
        name = "AAC (ADTS)";
    if (name)
        snprintf(kind, sizeof(kind), "%s", name);
    return name != nullptr;
}
} // namespace

bool IsMp3Stream(const uint8_t* data, uint32_t size, ClipLooks& looks)
{
    // ID3v2 tags, each of 10 bytes, the size its synchsafe field gives and a v2.4
    // footer; writers may leave zero bytes after the last.
    uint32_t position = 0;
    bool tagged = false;
    while (size - position >= Id3HeaderBytes && StartsWith(data + position, size - position, "ID3"))
    {
        const uint8_t* tag = data + position;
        if (tag[3] == 0xFF || tag[4] == 0xFF || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80))
            break;
        const uint64_t body = (uint64_t(tag[6]) << 21) | (uint64_t(tag[7]) << 14) | (uint64_t(tag[8]) << 7) | tag[9];
        const uint64_t bytes = Id3HeaderBytes + body + ((tag[3] >= 4 && (tag[5] & 0x10)) ? Id3HeaderBytes : 0);
        if (bytes > size - position)
        {
            snprintf(looks.text, sizeof(looks.text), "ID3 tag without frames");
            return false;
        }
        position += static_cast<uint32_t>(bytes);
        tagged = true;
    }
    if (tagged)
    {
        while (position < size && data[position] == 0)
            ++position;
    }

    const uint8_t* stream = data + position;
    const uint32_t left = size - position;
    FrameHeader header;
    const char* prefix = tagged ? "ID3 tag, then " : "";
    char kind[32];
    if (left >= HeaderBytes && ReadHeader(stream, header))
    {
        if (IsFrameStream(stream, left, header))
            return true;
        snprintf(kind, sizeof(kind), "broken or cut MP3 frames");
    }
    else if (!KnownKind(stream, left, kind))
    {
        prefix = "";
        const char* what = "not audio";
        if (tagged || StartsWith(data, size, "ID3"))
            what = "ID3 tag without frames";
        else if (size == 0)
            what = "empty file";
        snprintf(kind, sizeof(kind), "%s", what);
    }
    snprintf(looks.text, sizeof(looks.text), "%s%s", prefix, kind);
    return false;
}
} // namespace Brivet::Audio
