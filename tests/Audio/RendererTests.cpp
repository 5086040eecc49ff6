// Clip renderer: loading from the description, decoded lengths, clip starts inside a
// mix, overlaps, seeking, mono clips, MP3 files of several writers and the refusal of
// files that are neither Ogg Vorbis nor MP3.
#include "Audio/Renderer.h"

#include "ClipFixtures.h"
#include "LogCapture.h"
#include "OggBuilder.h"
#include "Utility/Archive/EntryBytes.h"
#include "Utility/Archive/VQZ.h"
#include "Utility/FileSystem/MemoryFile.h"
#include "Utility/XML/Document.h"
#include "Utility/XML/Node.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <dr_mp3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using Brivet::Audio::Renderer;
using Brivet::Base::String;
using Brivet::Utility::Log;
using Brivet::Utility::XML::Document;
using Brivet::Utility::XML::Node;

namespace
{
constexpr uint32_t Rate = 44100;
const char* const Fixtures[] = {"a.ogg", "b.mp3", "c.ogg"};
const char* const MonoFixtures[] = {"mono.ogg", "mono.mp3"};

// Interleaved stereo of the whole file, straight from the decoder libraries, with the
// one sample of each frame of a mono file in both channels.
std::vector<float> Decode(const std::string& bytes)
{
    std::vector<float> samples;
    uint32_t channels = 0;
    if (bytes.size() >= 4 && memcmp(bytes.data(), "OggS", 4) == 0)
    {
        int error = 0;
        stb_vorbis* vorbis = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    static_cast<int>(bytes.size()), &error, nullptr);
        if (!vorbis)
            return {};
        channels = uint32_t(stb_vorbis_get_info(vorbis).channels);
        float block[2 * 1024];
        int n;
        while (channels <= 2 && (n = stb_vorbis_get_samples_float_interleaved(vorbis, int(channels), block, 2 * 1024)) > 0)
            samples.insert(samples.end(), block, block + channels * n);
        stb_vorbis_close(vorbis);
    }
    else
    {
        drmp3_config config = {};
        drmp3_uint64 frames = 0;
        float* pcm = drmp3_open_memory_and_read_pcm_frames_f32(bytes.data(), bytes.size(), &config, &frames, nullptr);
        if (!pcm)
            return {};
        channels = config.channels;
        samples.assign(pcm, pcm + channels * frames);
        drmp3_free(pcm, nullptr);
    }
    if (channels == 2)
        return samples;
    if (channels != 1)
        return {};
    std::vector<float> out;
    for (float sample : samples)
        out.insert(out.end(), {sample, sample});
    return out;
}

struct Placement
{
    const char* name;
    uint32_t startFrame;
};

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Get().Clear();
        renderer.sampleRate = Rate;
        for (const char* name : Fixtures)
            ASSERT_NO_FATAL_FAILURE(AddWithReference(name));
        for (const char* name : MonoFixtures)
            ASSERT_NO_FATAL_FAILURE(AddWithReference(name));
    }

    void AddWithReference(const std::string& name)
    {
        if (!archive.entries.count(name))
        {
            ASSERT_TRUE(AddFixture(archive, name)) << FixturePath(name);
        }
        reference[name] = Decode(archive.entries[name]);
        ASSERT_FALSE(reference[name].empty()) << name;
    }

    uint32_t Frames(const char* name) { return static_cast<uint32_t>(reference[name].size() / 2); }

    void Place(const std::vector<Placement>& placements)
    {
        for (const Placement& placement : placements)
            ASSERT_TRUE(renderer.LoadClip(&archive, String(placement.name), static_cast<float>(placement.startFrame) / Rate));
    }

    // What the clips must produce: silence, and each clip in list order over the earlier
    // ones for as long as it lasts.
    std::vector<float> Expected(const std::vector<Placement>& placements, uint32_t from, uint32_t frames)
    {
        std::vector<float> out(2 * size_t(frames), 0.0f);
        for (const Placement& placement : placements)
        {
            const std::vector<float>& clip = reference[placement.name];
            for (uint32_t k = 0; k < Frames(placement.name); ++k)
            {
                const uint64_t t = uint64_t(placement.startFrame) + k;
                if (t < from || t >= uint64_t(from) + frames)
                    continue;
                out[2 * (t - from)] = clip[2 * k];
                out[2 * (t - from) + 1] = clip[2 * k + 1];
            }
        }
        return out;
    }

    // Mixes frames in calls of at most piece frames into a buffer that starts as NaN,
    // so that a frame Mix leaves unwritten shows.
    std::vector<float> MixInPieces(uint32_t frames, uint32_t piece)
    {
        std::vector<float> out(2 * size_t(frames), std::numeric_limits<float>::quiet_NaN());
        for (uint32_t done = 0; done < frames;)
        {
            const uint32_t n = std::min(piece, frames - done);
            renderer.Mix(out.data() + 2 * size_t(done), n);
            done += n;
        }
        return out;
    }

    MemoryArchive archive;
    Renderer renderer;
    std::map<std::string, std::vector<float>> reference;
};

// Index of the first frame where a and b differ bitwise (NaN never matches), or -1.
int64_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (!(a[i] == b[i]))
            return int64_t(i / 2);
    }
    return -1;
}

Node Parse(Document& document, const char* text)
{
    EXPECT_TRUE(document.Load(text));
    return Node(document.GetHandle()->document_element(), &document);
}

std::vector<std::string> ErrorTexts()
{
    std::vector<std::string> texts;
    for (const LogCapture::Line& line : LogCapture::Get().Lines(Log::LevelError))
        texts.push_back(line.text);
    return texts;
}
} // namespace

TEST_F(RendererTest, LoadReadsEveryClipWithItsTypeStartAndDuration)
{
    Document document;
    const Node audio = Parse(document,
        "<audio>"
        "<clip filename='a.ogg' position='0'/>"
        "<clip filename='b.mp3' position='0.5'/>"
        "<clip filename='c.ogg'/>"
        "<clip filename='a.ogg' position='-2'/>"
        "<clip filename='c.ogg' position='10'/>"
        "<other filename='missing.ogg'/>"
        "</audio>");
    ASSERT_TRUE(renderer.Load(&archive, audio));

    struct Row
    {
        const char* name;
        uint32_t type;
        float position;
        uint32_t startSample;
    };
    const Row rows[] = {
        {"a.ogg", Renderer::Clip::TypeVorbis, 0.0f, 0},
        {"b.mp3", Renderer::Clip::TypeMP3, 0.5f, 22050},
        {"c.ogg", Renderer::Clip::TypeVorbis, 0.0f, 0}, // no "position": 0
        {"a.ogg", Renderer::Clip::TypeVorbis, -2.0f, 0}, // negative: clamped to the first frame
        {"c.ogg", Renderer::Clip::TypeVorbis, 10.0f, 441000},
    };
    ASSERT_EQ(renderer.clips.GetCount(), std::size(rows));
    for (uint32_t i = 0; i < std::size(rows); ++i)
    {
        const Renderer::Clip& clip = renderer.clips[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(clip.name.GetText(), rows[i].name);
        EXPECT_EQ(clip.type, rows[i].type);
        EXPECT_EQ(clip.position, rows[i].position);
        EXPECT_EQ(clip.startSample, rows[i].startSample);
        EXPECT_EQ(clip.file->GetSize(), archive.entries[rows[i].name].size());
        EXPECT_FLOAT_EQ(clip.duration, float(Frames(rows[i].name)) / float(Rate));
    }
    EXPECT_TRUE(LogCapture::Get().Lines().empty());
}

// From a VQZ a clip is decoded from the block the archive keeps for the entry (a large
// clip is not held twice) and plays as from any other archive.
TEST_F(RendererTest, ClipsOfAVqzArchiveAreDecodedFromItsOwnBlock)
{
    Brivet::Utility::Archive::VQZ vqz;
    for (const char* name : {"a.ogg", "b.mp3"})
    {
        const std::string& bytes = archive.entries[name];
        Brivet::Utility::FileSystem::MemoryFile source(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(vqz.Write(name, &source));
        ASSERT_TRUE(renderer.LoadClip(&vqz, String(name), 0.0f));
        uint32_t size = 0;
        EXPECT_EQ(renderer.clips[renderer.clips.GetCount() - 1].file->GetData(), vqz.ReadInPlace(name, &size)) << name;
    }
    const uint32_t frames = std::max(Frames("a.ogg"), Frames("b.mp3"));
    EXPECT_EQ(FirstDifference(MixInPieces(frames, 4096), Expected({{"a.ogg", 0}, {"b.mp3", 0}}, 0, frames)), -1);
    renderer.Unload();
}

// The clip with the granule position of its last page set to granule (checksum mended):
// what stb_vorbis reads as the stream's length.
std::string WithLastGranule(std::string ogg, uint64_t granule)
{
    const size_t page = ogg.rfind("OggS");
    for (int i = 0; i < 8; ++i)
        ogg[page + 6 + i] = char(granule >> (8 * i));
    for (int i = 0; i < 4; ++i)
        ogg[page + 22 + i] = 0;
    const uint32_t crc = OggChecksum(ogg.substr(page));
    for (int i = 0; i < 4; ++i)
        ogg[page + 22 + i] = char(crc >> (8 * i));
    return ogg;
}

// A position of "inf" or "1e30", or a header that claims a day of music, would keep the
// demo from ever ending: each is cut to the clip limit with one warning.
TEST_F(RendererTest, PositionsAndLengthsStayWithinTheClipLimit)
{
    archive.entries["long.ogg"] = WithLastGranule(archive.entries["a.ogg"], uint64_t(1) << 40);
    constexpr float Max = Renderer::MaxClipSeconds;
    struct Row
    {
        const char* clip;
        float position;
        float duration;
        bool warns;
    };
    const Row rows[] = {
        {"<clip filename='a.ogg' position='inf'/>", Max, 1.0f, true},
        {"<clip filename='b.mp3' position='1e30'/>", Max, Frames("b.mp3") / float(Rate), true},
        {"<clip filename='b.mp3' position='1e10'/>", Max, Frames("b.mp3") / float(Rate), true},
        {"<clip filename='a.ogg' position='-inf'/>", -Max, 1.0f, true},
        {"<clip filename='a.ogg' position='nan'/>", 0.0f, 1.0f, true},
        {"<clip filename='a.ogg' position='3600'/>", Max, 1.0f, false},
        {"<clip filename='long.ogg' position='1'/>", 1.0f, Max, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.clip);
        LogCapture::Get().Clear();
        Document document;
        ASSERT_TRUE(renderer.Load(&archive, Parse(document, (std::string("<audio>") + row.clip + "</audio>").c_str())));
        ASSERT_EQ(renderer.clips.GetCount(), 1u);
        const Renderer::Clip& clip = renderer.clips[0];
        EXPECT_EQ(clip.position, row.position);
        EXPECT_EQ(clip.startSample, row.position > 0 ? uint32_t(row.position * Rate) : 0u);
        EXPECT_FLOAT_EQ(clip.duration, row.duration);
        EXPECT_EQ(LogCapture::Get().Lines(Log::LevelWarning).size(), row.warns ? 1u : 0u);
        EXPECT_TRUE(renderer.Unload());
    }
}

TEST_F(RendererTest, DecodedLengths)
{
    // The Vorbis clips keep their exact lengths; lame adds its encoder delay and pads
    // to whole MP3 frames of 1152.
    EXPECT_EQ(Frames("a.ogg"), 44100u);
    EXPECT_EQ(Frames("c.ogg"), 11025u);
    EXPECT_EQ(Frames("b.mp3") % 1152, 0u);
    EXPECT_GE(Frames("b.mp3"), 22050u);
    EXPECT_LE(Frames("b.mp3"), 22050u + 3 * 1152);

    // A clip mixed past its end delivers exactly its frames, then silence.
    for (const char* name : Fixtures)
    {
        SCOPED_TRACE(name);
        renderer.Unload();
        renderer.framesMixed = 0;
        Place({{name, 0}});
        const uint32_t frames = Frames(name) + 5000;
        const std::vector<float> mixed = MixInPieces(frames, 4096);
        EXPECT_EQ(FirstDifference(mixed, Expected({{name, 0}}, 0, frames)), -1);
        // Sound up to the end (the last MP3 frames are lame's padding).
        const auto tail = mixed.begin() + 2 * (Frames(name) - 4000);
        EXPECT_TRUE(std::any_of(tail, tail + 2 * 4000, [](float v) { return v != 0.0f; }));
        EXPECT_EQ(renderer.framesMixed, frames);
    }
}

TEST_F(RendererTest, ClipsStartAtTheirFrameWhateverTheMixCalls)
{
    // a.ogg from 0 to 1 s, silence, b.mp3 from 2 s (a frame inside most calls), c.ogg
    // starting inside b.mp3: c wins while it lasts, then b goes on from where its
    // decoder has been advanced to.
    const std::vector<Placement> placements = {
        {"a.ogg", 0},
        {"b.mp3", 2 * Rate + 17},
        {"c.ogg", 2 * Rate + 17 + 3001},
    };
    Place(placements);
    const uint32_t frames = 3 * Rate;
    const std::vector<float> expected = Expected(placements, 0, frames);

    // Silence before the first and between the clips, and a frame that only the later
    // clip can have written.
    ASSERT_EQ(expected[2 * (Rate + 10)], 0.0f);
    ASSERT_EQ(expected[2 * (2 * Rate + 16)], 0.0f);

    const uint32_t pieces[] = {frames, 10000, 4093, 1};
    for (uint32_t piece : pieces)
    {
        SCOPED_TRACE(piece);
        renderer.framesMixed = 0;
        renderer.Seek(0);
        const std::vector<float> mixed = MixInPieces(frames, piece);
        EXPECT_EQ(FirstDifference(mixed, expected), -1);
        EXPECT_EQ(renderer.framesMixed, frames);
    }
}

TEST_F(RendererTest, LaterClipWinsWhereClipsOverlap)
{
    // Both start at 0.1 s inside one call: the second in list order is heard for all
    // its frames, the first only after the second has ended.
    const std::vector<Placement> placements = {{"a.ogg", 4410}, {"c.ogg", 4410}};
    Place(placements);
    const std::vector<float> mixed = MixInPieces(Rate + 10000, Rate + 10000);
    const std::vector<float> expected = Expected(placements, 0, Rate + 10000);
    EXPECT_EQ(FirstDifference(mixed, expected), -1);
    const std::vector<float>& a = reference["a.ogg"];
    const std::vector<float>& c = reference["c.ogg"];
    EXPECT_EQ(mixed[2 * (4410 + 100)], c[2 * 100]);
    EXPECT_EQ(mixed[2 * (4410 + 11025 + 100)], a[2 * (11025 + 100)]);
}

TEST_F(RendererTest, SeekPositionsEveryClipForTheTimelineFrame)
{
    const std::vector<Placement> placements = {{"a.ogg", 0}, {"b.mp3", Rate}};
    Place(placements);

    // From inside the first clip (the second not yet started, so not advanced), and
    // from inside the second.
    const uint32_t starts[] = {Rate / 2 + 17, Rate + 5000};
    for (uint32_t start : starts)
    {
        SCOPED_TRACE(start);
        renderer.startFrame = start;
        renderer.framesMixed = 0;
        renderer.Seek(start);
        EXPECT_EQ(FirstDifference(MixInPieces(Rate, 4096), Expected(placements, start, Rate)), -1);
    }

    // Seek to 0 puts every decoder back at its first frame.
    renderer.startFrame = 0;
    renderer.framesMixed = 0;
    renderer.Seek(0);
    EXPECT_EQ(FirstDifference(MixInPieces(2 * Rate + 3000, 4096), Expected(placements, 0, 2 * Rate + 3000)), -1);
}

TEST_F(RendererTest, NoClipsMixesSilenceAndAdvances)
{
    Document document;
    EXPECT_TRUE(renderer.Load(&archive, Node()));
    EXPECT_TRUE(renderer.Load(&archive, Parse(document, "<audio/>")));
    EXPECT_EQ(renderer.clips.GetCount(), 0u);
    EXPECT_EQ(FirstDifference(MixInPieces(1000, 300), std::vector<float>(2000, 0.0f)), -1);
    EXPECT_EQ(renderer.framesMixed, 1000u);
    EXPECT_TRUE(renderer.Unload());
}

// count frames of an MP3 file from its frame first on (0 is the first), as the decoder
// splits the file.
std::string Mp3Frames(const std::string& mp3, uint32_t first, uint32_t count)
{
    drmp3dec decoder;
    drmp3dec_init(&decoder);
    std::string frames;
    size_t at = 0;
    for (uint32_t index = 0; index < first + count && at < mp3.size(); ++index)
    {
        drmp3dec_frame_info info = {};
        float pcm[DRMP3_MAX_SAMPLES_PER_FRAME];
        drmp3dec_decode_frame(&decoder, reinterpret_cast<const drmp3_uint8*>(mp3.data()) + at, int(mp3.size() - at), pcm, &info);
        if (info.frame_bytes <= 0)
            break;
        if (index >= first)
            frames += mp3.substr(at, size_t(info.frame_bytes));
        at += size_t(info.frame_bytes);
    }
    return frames;
}

// An ID3v2.4 tag header for a body of size bytes (synchsafe).
std::string Id3Tag(uint32_t size)
{
    std::string tag = "ID3\x04";
    tag += '\0';
    tag += '\0';
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((size >> shift) & 0x7F);
    return tag;
}

TEST_F(RendererTest, FilesThatCannotPlayFailWithTheirLines)
{
    std::string corruptOgg = "OggS";
    corruptOgg += std::string(200, '\x5a');
    int vorbisError = 0;
    stb_vorbis* accepted = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(corruptOgg.data()), int(corruptOgg.size()), &vorbisError, nullptr);
    ASSERT_EQ(accepted, nullptr);

    const char* const files[] = {"music.wav", "music-float.wav", "fade-out.wav", "music.flac", "music.aiff",
                                 "cover.png", "cover.jpg", "surround.ogg", "lame-no-header.mp3", "lame-mpeg2.mp3",
                                 "taglib-float64.wav", "taglib-alaw.aifc", "taglib-sinewave.flac",
                                 "taglib-w000.mp3", "taglib-garbage.mp3", "taglib-invalid-frames1.mp3"};
    for (const char* name : files)
        ASSERT_TRUE(AddFixture(archive, name)) << FixturePath(name);

    // dr_mp3 alone finds frame headers in the fade-out's near-silent samples (0xFFFF,
    // 0x0000, 0x0001) and plays them as full-scale noise; the tone fades out from half of
    // full scale.
    {
        const std::string& wav = archive.entries["fade-out.wav"];
        drmp3_config config = {};
        drmp3_uint64 frames = 0;
        float* noise = drmp3_open_memory_and_read_pcm_frames_f32(wav.data(), wav.size(), &config, &frames, nullptr);
        ASSERT_NE(noise, nullptr);
        EXPECT_GT(frames, 0u);
        float peak = 0.0f;
        for (size_t i = 0; i < config.channels * frames; ++i)
            peak = std::max(peak, std::abs(noise[i]));
        EXPECT_GT(peak, 0.9f);
        drmp3_free(noise, nullptr);
    }

    const std::string& b = archive.entries["b.mp3"];
    const std::string& flac = archive.entries["music.flac"];
    std::mt19937 random(46);
    std::string noise(8192, '\0');
    for (char& byte : noise)
        byte = char(random());
    archive.entries["corrupt.ogg"] = corruptOgg;
    archive.entries["hashes.mp3"] = std::string(3000, '#') + "no frame in here";
    archive.entries["tiny.ogg"] = std::string("Ogg"); // shorter than the type test
    archive.entries["one.bin"] = std::string("O");
    archive.entries["empty.mp3"] = std::string();
    archive.entries["random.mp3"] = noise;
    archive.entries["empty-tag.mp3"] = Id3Tag(0);
    archive.entries["padded-tag.mp3"] = Id3Tag(256) + std::string(256 + 300, '\0');
    archive.entries["tag-then-garbage.mp3"] = Id3Tag(20) + std::string(20, '\0') + noise;
    archive.entries["tag-then-flac.mp3"] = Id3Tag(20) + std::string(20, '\0') + flac;
    archive.entries["tag-longer-than-file.mp3"] = Id3Tag(5000) + std::string(1000, '\0');
    archive.entries["cut-in-first-frame.mp3"] = archive.entries["lame-no-header.mp3"].substr(0, 300);
    archive.entries["three-bytes.mp3"] = b.substr(0, 3);
    // A mono frame before stereo frames, an MPEG-2 frame before MPEG-1 frames.
    archive.entries["mono-then-stereo.mp3"] = Mp3Frames(archive.entries["mono.mp3"], 1, 1) + Mp3Frames(b, 1, 6);
    archive.entries["rate-change.mp3"] = Mp3Frames(archive.entries["lame-mpeg2.mp3"], 1, 1) + Mp3Frames(b, 1, 6);
    archive.entries["locked.ogg"] = archive.entries["a.ogg"];
    archive.MakeUnreadable("locked.ogg");

    struct Row
    {
        const char* name;
        const char* looks; // what the refusal says the file looks like; null: another line
        std::vector<std::string> lines; // the clip loader's own lines when looks is null
    };
    const Row rows[] = {
        {"music.wav", "RIFF/WAVE", {}},
        {"music-float.wav", "RIFF/WAVE", {}},
        {"fade-out.wav", "RIFF/WAVE", {}},
        {"taglib-float64.wav", "RIFF/WAVE", {}},
        {"music.flac", "fLaC", {}},
        {"taglib-sinewave.flac", "fLaC", {}},
        {"music.aiff", "FORM/AIFF", {}},
        {"taglib-alaw.aifc", "FORM/AIFC", {}},
        {"cover.png", "PNG image", {}},
        {"cover.jpg", "JPEG image", {}},
        {"empty-tag.mp3", "ID3 tag without frames", {}},
        {"padded-tag.mp3", "ID3 tag without frames", {}},
        {"tag-then-garbage.mp3", "ID3 tag without frames", {}},
        {"tag-longer-than-file.mp3", "ID3 tag without frames", {}},
        {"taglib-w000.mp3", "ID3 tag without frames", {}},
        {"tag-then-flac.mp3", "ID3 tag, then fLaC", {}},
        // Frames that dr_mp3 would find after other bytes, and broken or cut streams.
        {"taglib-garbage.mp3", "not audio", {}},
        {"taglib-invalid-frames1.mp3", "not audio", {}},
        {"cut-in-first-frame.mp3", "broken or cut MP3 frames", {}},
        {"mono-then-stereo.mp3", "broken or cut MP3 frames", {}},
        {"rate-change.mp3", "broken or cut MP3 frames", {}},
        {"three-bytes.mp3", "not audio", {}},
        {"random.mp3", "not audio", {}},
        {"hashes.mp3", "not audio", {}},
        {"tiny.ogg", "not audio", {}},
        {"one.bin", "not audio", {}},
        {"empty.mp3", "empty file", {}},
        {"surround.ogg", nullptr, {"[audio][renderer] Clip 'surround.ogg' has 6 channels; only mono and stereo clips play"}},
        {"corrupt.ogg", nullptr, {"stb_vorbis_open_memory returned NULL on 'corrupt.ogg': " + std::to_string(vorbisError)}},
        {"missing.ogg", nullptr, {"[audio][renderer] Unable to find clip 'missing.ogg'"}},
        {"locked.ogg", nullptr, {"[audio][renderer] Unable to read clip 'locked.ogg'"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture::Get().Clear();
        const std::string text = std::string("<audio><clip filename='a.ogg'/><clip filename='") + row.name + "'/><clip filename='c.ogg'/></audio>";
        Document document;
        EXPECT_FALSE(renderer.Load(&archive, Parse(document, text.c_str())));

        std::vector<std::string> lines = row.lines;
        if (row.looks)
            lines = {std::string("[audio][renderer] Clip '") + row.name + "' is neither Ogg Vorbis nor MP3: " + row.looks};
        lines.push_back(std::string("[demo] Unable to load audio clip '") + row.name + "'");
        EXPECT_EQ(ErrorTexts(), lines);
        // The clip before the broken one stays, the one after it is not loaded.
        ASSERT_EQ(renderer.clips.GetCount(), 1u);
        EXPECT_STREQ(renderer.clips[0].name.GetText(), "a.ogg");
        EXPECT_TRUE(renderer.Unload());
        EXPECT_EQ(renderer.clips.GetCount(), 0u);
    }
    EXPECT_TRUE(renderer.Unload());
}

// MP3 files as writers make them are taken whole: they open with the frame count and
// channels dr_mp3 gives for the whole file, and play what it decodes from them (a mono
// one on both channels, any rate as it is).
TEST_F(RendererTest, Mp3FilesOfRealWritersPlayAsTheDecoderReadsThem)
{
    const std::string& b = archive.entries["b.mp3"];
    archive.entries["cut-mid-frame.mp3"] = b.substr(0, 417 * 5 + 200);
    archive.entries["cut-after-two-frames.mp3"] = b.substr(0, 417 * 2 + 100);
    archive.entries["tag-padded-after.mp3"] = Id3Tag(40) + std::string(40 + 700, '\0') + b;
    archive.entries["tag-with-footer.mp3"] = [&] {
        std::string tag = Id3Tag(30);
        tag[5] = 0x10; // footer present
        std::string footer = tag;
        footer.replace(0, 3, "3DI");
        return tag + std::string(30, '\0') + footer + b;
    }();
    archive.entries["two-tags.mp3"] = Id3Tag(16) + std::string(16, 'T') + Id3Tag(8) + std::string(8, 'U') + b;

    const char* const files[] = {
        "b.mp3", // lame CBR with its Info header frame
        "lame-no-header.mp3", "lame-vbr.mp3", "lame-abr.mp3", "lame-free-format.mp3", "lame-checksums.mp3",
        "lame-id3v1.mp3", "lame-id3v2.mp3", "lame-id3v2-padded.mp3", "lame-cover.mp3", "lame-mpeg2.mp3",
        "lame-mpeg25-mono.mp3", "mono.mp3",
        "shine.mp3", "shine-joint.mp3", "shine-mono.mp3", "shine-mpeg2.mp3",
        "twolame.mp2", "twolame-mono.mp2", "twolame-mpeg2.mp2",
        "taglib-bladeenc.mp3", "taglib-rare_frames.mp3", "taglib-xing.mp3", "taglib-mpeg2.mp3",
        "taglib-duplicate_id3v2.mp3", "taglib-toc_many_children.mp3", "taglib-lame_vbr.mp3",
        "taglib-id3v22-tda.mp3", "taglib-ape-id3v2.mp3",
        "cut-mid-frame.mp3", "cut-after-two-frames.mp3", "tag-padded-after.mp3",
        "tag-with-footer.mp3", "two-tags.mp3",
    };
    // lame-cover.mp3's tag holds a picture of more than 100 KB.
    ASSERT_TRUE(AddFixture(archive, "lame-cover.mp3"));
    const auto* cover = reinterpret_cast<const uint8_t*>(archive.entries["lame-cover.mp3"].data());
    ASSERT_GT((uint32_t(cover[6]) << 21) | (uint32_t(cover[7]) << 14) | (uint32_t(cover[8]) << 7) | cover[9], 100000u);

    for (const char* name : files)
    {
        SCOPED_TRACE(name);
        LogCapture::Get().Clear();
        ASSERT_NO_FATAL_FAILURE(AddWithReference(name));
        const std::string& bytes = archive.entries[name];
        drmp3 decoder;
        ASSERT_TRUE(drmp3_init_memory(&decoder, bytes.data(), bytes.size(), nullptr));
        const uint64_t frames = drmp3_get_pcm_frame_count(&decoder);
        const uint32_t channels = decoder.channels;
        drmp3_uninit(&decoder);

        renderer.Unload();
        renderer.framesMixed = 0;
        ASSERT_TRUE(renderer.LoadClip(&archive, String(name), 0.0f));
        const Renderer::Clip& clip = renderer.clips[0];
        EXPECT_EQ(clip.type, Renderer::Clip::TypeMP3);
        EXPECT_EQ(clip.channels, channels);
        EXPECT_EQ(clip.duration, float(frames) / float(Rate));
        EXPECT_TRUE(LogCapture::Get().Lines().empty());
        EXPECT_EQ(Frames(name), frames);
        EXPECT_EQ(FirstDifference(MixInPieces(Frames(name) + 1000, 4093), Expected({{name, 0}}, 0, Frames(name) + 1000)), -1);
    }
    renderer.Unload();
}

// A mono clip plays its one channel on both: bitwise the decoder's mono samples, in mix
// calls of any size, and where it overlaps stereo clips within one call the later clip in
// the list still wins for the frames it delivers.
TEST_F(RendererTest, MonoClipsPlayOnBothChannels)
{
    for (const char* name : MonoFixtures)
    {
        const std::vector<float>& mono = reference[name];
        const uint32_t frames = Frames(name) + 3000;
        for (uint32_t piece : {frames, 4093u, 441u, 1u})
        {
            SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
            renderer.Unload();
            renderer.framesMixed = 0;
            Place({{name, 17}});
            EXPECT_EQ(renderer.clips[0].channels, 1u);
            const std::vector<float> mixed = MixInPieces(frames, piece);
            EXPECT_EQ(FirstDifference(mixed, Expected({{name, 17}}, 0, frames)), -1);
            EXPECT_EQ(mixed[2 * (17 + 5000)], mono[2 * 5000]);
            EXPECT_EQ(mixed[2 * (17 + 5000) + 1], mono[2 * 5000]);
            EXPECT_NE(mono[2 * 5000], 0.0f);
        }
        // The clip lasts as long as its frames, at the output rate.
        EXPECT_FLOAT_EQ(renderer.clips[0].duration, float(Frames(name)) / float(Rate));
    }

    // a.ogg (stereo) throughout, mono.mp3 from 0.1 s over it, c.ogg (stereo) inside
    // mono.mp3, mono.ogg after; mono.mp3 ends before a.ogg within a call.
    const std::vector<Placement> placements = {
        {"a.ogg", 0}, {"mono.mp3", 4410}, {"c.ogg", 9000}, {"mono.ogg", 43000}};
    ASSERT_LT(4410 + Frames("mono.mp3"), Frames("a.ogg"));
    renderer.Unload();
    Place(placements);
    const uint32_t frames = 43000 + Frames("mono.ogg") + 500;
    const std::vector<float> expected = Expected(placements, 0, frames);
    for (uint32_t piece : {frames, 10007u, 4093u, 1u})
    {
        SCOPED_TRACE(piece);
        renderer.framesMixed = 0;
        renderer.Seek(0);
        EXPECT_EQ(FirstDifference(MixInPieces(frames, piece), expected), -1);
    }
    // What each frame shows: a.ogg's two channels, mono.mp3 in both, c.ogg over it.
    const std::vector<float>& a = reference["a.ogg"];
    const uint32_t monoEnd = 4410 + Frames("mono.mp3");
    EXPECT_NE(expected[2 * 100], expected[2 * 100 + 1]);
    EXPECT_EQ(expected[2 * 5000], reference["mono.mp3"][2 * (5000 - 4410)]);
    EXPECT_EQ(expected[2 * 5000 + 1], expected[2 * 5000]);
    EXPECT_EQ(expected[2 * 9100], reference["c.ogg"][2 * 100]);
    EXPECT_EQ(expected[2 * (monoEnd + 10)], a[2 * (monoEnd + 10)]);
    EXPECT_EQ(expected[2 * (monoEnd + 10) + 1], a[2 * (monoEnd + 10) + 1]);
    EXPECT_NE(a[2 * (monoEnd + 10)], a[2 * (monoEnd + 10) + 1]);
    renderer.Unload();
}
