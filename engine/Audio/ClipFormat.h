// Telling an MP3 clip from other files by its first bytes, and naming what a refused
// clip looks like.
#pragma once

#include <cstdint>

namespace Brivet::Audio
{
// What a file that is not an MP3 stream looks like, for the line that refuses it:
// "RIFF/WAVE", "fLaC", "PNG image", "ID3 tag without frames", "not audio", ...
struct ClipLooks
{
    char text[64] = {};
};

// Frames whose headers must agree before a stream counts as MP3 (fewer when the file
// ends before them).
constexpr uint32_t Mp3FramesChecked = 4;

// Whether data is an MPEG audio stream from its start: ID3v2 tags (each with its
// footer) and the zero bytes writers leave after them, then frames that agree in MPEG
// version, layer, sample rate and mono or not, for Mp3FramesChecked frames in a row or
// up to the end of a shorter file (its last frame may be cut).
// Otherwise looks says what the data looks like.
bool IsMp3Stream(const uint8_t* data, uint32_t size, ClipLooks& looks);
} // namespace Brivet::Audio
