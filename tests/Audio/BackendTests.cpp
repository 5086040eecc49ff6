// DirectSound backend under a real output (PulseAudio's null sink through Wine): the
// clock follows the output's play cursor at the sample rate without going back or
// leaping, and Stop right after Start is prompt and clean.
//
// Under load Wine's output pipeline underruns now and then: its cursor stands while the
// sink plays silence, so the clock runs behind the wall clock by the output's stalls.
// The clock is therefore judged against a second buffer the test plays on the same
// output, whose cursor moves in the same mixing passes as the backend's ring.
#include "Audio/BackendDirectSound.h"
#include "Audio/Renderer.h"

#include "ClipFixtures.h"
#include "LogCapture.h"

#include <windows.h>
#include <dsound.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using Brivet::Audio::BackendDirectSound;
using Brivet::Audio::Renderer;
using Brivet::Base::String;
using Brivet::Utility::Log;

namespace
{
constexpr uint32_t Rate = 44100;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

std::vector<std::string> Texts(int32_t level)
{
    std::vector<std::string> texts;
    for (const LogCapture::Line& line : LogCapture::Get().Lines(level))
        texts.push_back(line.text);
    return texts;
}

// A looping buffer of silence on the default output, played beside the backend's ring:
// the output mixes both in the same passes, so this cursor is the output's own clock.
class OutputClock
{
public:
    OutputClock() = default;
    OutputClock(const OutputClock&) = delete;
    OutputClock& operator=(const OutputClock&) = delete;

    ~OutputClock()
    {
        if (buffer)
        {
            buffer->Stop();
            buffer->Release();
        }
        if (device)
            device->Release();
    }

    // Opens the output and starts playing; false when it cannot.
    bool Start(HWND window)
    {
        if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr)) ||
            FAILED(device->SetCooperativeLevel(window, DSSCL_PRIORITY)))
            return false;
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = Rate;
        format.nAvgBytesPerSec = Rate * FrameBytes;
        format.nBlockAlign = FrameBytes;
        format.wBitsPerSample = 16;
        DSBUFFERDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
        desc.dwBufferBytes = Length * FrameBytes;
        desc.lpwfxFormat = &format;
        return SUCCEEDED(device->CreateSoundBuffer(&desc, &buffer, nullptr)) &&
               SUCCEEDED(buffer->Play(0, 0, DSBPLAY_LOOPING));
    }

    // Frames the cursor has passed since Start. Read at least once per Length frames.
    uint32_t Frames()
    {
        DWORD cursor = 0;
        buffer->GetCurrentPosition(&cursor, nullptr);
        const uint32_t frame = cursor / FrameBytes;
        if (frame < lastFrame)
            ++wraps;
        lastFrame = frame;
        return wraps * Length + frame;
    }

private:
    static constexpr uint32_t FrameBytes = 4;
    static constexpr uint32_t Length = 10 * Rate;

    IDirectSound8* device = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    uint32_t lastFrame = 0;
    uint32_t wraps = 0;
};

// The backend's clock and the output's, read together between two readings of the time.
struct Sample
{
    double before, after; // seconds
    uint32_t position;    // the backend's clock
    uint32_t output;      // OutputClock::Frames
};

// Samples both clocks about every millisecond until the output has played `frames` more;
// a fatal failure when it has not within a minute (the output hangs). `each` is given the
// frames the output played so far before every sample.
void Follow(BackendDirectSound& backend, OutputClock& output, uint32_t frames, std::vector<Sample>& samples,
            const std::function<void(uint32_t)>& each = nullptr)
{
    const uint32_t first = output.Frames();
    const double begin = Now();
    for (uint32_t played = 0; played < frames; played = output.Frames() - first)
    {
        ASSERT_LT(Now() - begin, 60.0) << "the output played " << played << " frames in a minute";
        if (each)
            each(played);
        Sample sample;
        sample.before = Now();
        sample.position = backend.GetPosition();
        sample.output = output.Frames();
        sample.after = Now();
        samples.push_back(sample);
        Sleep(1);
    }
    printf("the output played %.2f s in %.2f s\n", double(frames) / Rate, Now() - begin);
}

testing::AssertionResult NeverGoesBack(const std::vector<Sample>& samples)
{
    for (size_t i = 1; i < samples.size(); ++i)
    {
        if (samples[i].position < samples[i - 1].position)
            return testing::AssertionFailure() << "the clock went back from " << samples[i - 1].position << " to "
                                               << samples[i].position << " at sample " << i;
    }
    return testing::AssertionSuccess();
}

// The clock moves with the output's cursor frame for frame: a wrong rate, a stand-still
// while the output plays, a leap or a lost stretch each shift it off the cursor. The two
// cursors move in the same mixing pass, but one of them may be read between the pass's
// update of each: a sample is right when the clock, less the offset most samples share,
// lies between the output's readings just before and just after it that differ from its
// own (samples with no such neighbour at the ends are not judged).
testing::AssertionResult FollowsTheOutput(const std::vector<Sample>& samples)
{
    std::map<int64_t, size_t> offsets;
    for (const Sample& sample : samples)
        ++offsets[int64_t(sample.position) - sample.output];
    int64_t offset = 0;
    size_t most = 0;
    for (const auto& [value, count] : offsets)
    {
        if (count > most)
            offset = value, most = count;
    }

    const size_t count = samples.size();
    std::vector<int64_t> below(count, -1), above(count, -1);
    for (size_t i = 1; i < count; ++i)
        below[i] = samples[i - 1].output < samples[i].output ? samples[i - 1].output : below[i - 1];
    for (size_t i = count - 1; i-- > 0;)
        above[i] = samples[i + 1].output > samples[i].output ? samples[i + 1].output : above[i + 1];

    size_t judged = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (below[i] < 0 || above[i] < 0)
            continue;
        ++judged;
        const int64_t clock = int64_t(samples[i].position) - offset;
        if (clock < below[i] || clock > above[i])
            return testing::AssertionFailure()
                   << "at " << samples[i].before - samples[0].before << " s the clock stood at output frame " << clock
                   << ", outside the output's readings " << below[i] << " to " << above[i] << " around it (" << most
                   << " of " << count << " samples at offset " << offset << ")";
    }
    if (judged < count / 2)
        return testing::AssertionFailure() << "only " << judged << " of " << count << " samples could be judged";
    return testing::AssertionSuccess();
}

// The clock never runs ahead of real time by more than `lead`, what the output may mix
// ahead of what it plays (Wine's cursor runs up to 100 ms ahead once its output caught up
// after an underrun). Each sample is read between two times, so a pair of samples bounds
// the clock from above however long the test thread was held up.
testing::AssertionResult NeverAheadOfRealTime(const std::vector<Sample>& samples, uint32_t lead)
{
    double lowest = 0.0; // least position - Rate × before so far
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double late = double(samples[i].position) - Rate * samples[i].after;
        if (i > 0 && late - lowest > lead)
            return testing::AssertionFailure()
                   << "the clock ran " << (late - lowest) / Rate << " s ahead of real time at sample " << i;
        lowest = i == 0 ? double(samples[i].position) - Rate * samples[i].before
                        : std::min(lowest, double(samples[i].position) - Rate * samples[i].before);
    }
    return testing::AssertionSuccess();
}

class BackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Get().Clear();
        window = CreateWindowExA(0, "STATIC", "audio test", WS_OVERLAPPED, 0, 0, 64, 64, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        renderer.sampleRate = Rate;
        ASSERT_TRUE(AddFixture(archive, "tone.ogg"));
        ASSERT_TRUE(renderer.LoadClip(&archive, String("tone.ogg"), 0.0f));
        renderer.Seek(0);
    }

    void TearDown() override
    {
        renderer.Unload();
        DestroyWindow(window);
    }

    // Right after Start: the mix holds the whole ring, and whatever the thread has refilled
    // since, which the clock has passed.
    void ExpectRingPrefilled(BackendDirectSound& backend)
    {
        const uint32_t mixed = renderer.framesMixed;
        const uint32_t position = backend.GetPosition();
        EXPECT_GE(mixed, 2 * Rate);
        EXPECT_LE(mixed, 2 * Rate + position);
    }

    // After Stop: the mix runs the ring's length ahead of the clock, less what the cursor
    // passed after the thread's last refill, which counts for at most half the ring.
    void ExpectMixAheadOfClock(BackendDirectSound& backend)
    {
        const uint32_t position = backend.GetPosition();
        EXPECT_LE(renderer.framesMixed - position, 2 * Rate);
        EXPECT_GE(renderer.framesMixed - position, 2 * Rate - Rate);
    }

    HWND window = nullptr;
    MemoryArchive archive;
    Renderer renderer;
};
} // namespace

TEST_F(BackendTest, PlayPositionFollowsRealTimeWithoutJumps)
{
    // Float output, and the 16-bit output that follows a refused float format.
    for (bool floatOutput : {true, false})
    {
        SCOPED_TRACE(floatOutput ? "float" : "16-bit");
        LogCapture::Get().Clear();
        renderer.framesMixed = 0;
        renderer.Seek(0);

        BackendDirectSound backend(&renderer);
        backend.floatOutput = floatOutput;
        ASSERT_TRUE(backend.Init(Rate, window, nullptr));
        EXPECT_EQ(backend.GetSampleRate(), Rate);
        const std::vector<std::string> warnings =
            floatOutput ? std::vector<std::string>{} : std::vector<std::string>{"[audio] SetWaveFormat (float) failed"};
        EXPECT_EQ(Texts(Log::LevelWarning), warnings);

        OutputClock output;
        ASSERT_TRUE(output.Start(window));
        EXPECT_EQ(backend.GetPosition(), 0u); // before playback
        ASSERT_TRUE(backend.Start());
        EXPECT_TRUE(backend.IsRunning());
        ExpectRingPrefilled(backend);

        // Three seconds of output: the ring wraps once at least.
        std::vector<Sample> samples;
        ASSERT_NO_FATAL_FAILURE(Follow(backend, output, 3 * Rate, samples));
        EXPECT_TRUE(NeverGoesBack(samples));
        EXPECT_TRUE(FollowsTheOutput(samples));
        EXPECT_TRUE(NeverAheadOfRealTime(samples, Rate / 4));

        ASSERT_TRUE(backend.Stop());
        EXPECT_FALSE(backend.IsRunning());
        ExpectMixAheadOfClock(backend);
        EXPECT_TRUE(backend.Shutdown());
        EXPECT_TRUE(Texts(Log::LevelError).empty());
    }
}

TEST_F(BackendTest, StopRightAfterStartIsPromptAndClean)
{
    // A loaded machine holds a thread up now and then, never for seconds and never every
    // time: the fastest of many tries shows what a stop waits for by design, the slowest
    // that none hangs.
    struct Durations
    {
        double fastest = 1e9, slowest = 0.0;
        void Add(double seconds)
        {
            fastest = std::min(fastest, seconds);
            slowest = std::max(slowest, seconds);
        }
    };

    // Never started: Stop waits for nothing, not even the shortest sleep.
    BackendDirectSound backend(&renderer);
    Durations idle;
    for (int i = 0; i < 20; ++i)
    {
        const double before = Now();
        EXPECT_TRUE(backend.Stop());
        idle.Add(Now() - before);
    }
    EXPECT_LT(idle.fastest, 0.001);
    EXPECT_FALSE(backend.IsRunning());

    // Started: Stop returns once the thread has left its loop, which it does within one
    // pass (3 ms and a refill). Timed from before Start: the thread may begin that pass
    // before Start returns.
    ASSERT_TRUE(backend.Init(Rate, window, nullptr));
    Durations started;
    for (int i = 0; i < 200; ++i)
    {
        const double before = Now();
        ASSERT_TRUE(backend.Start());
        ASSERT_TRUE(backend.Stop());
        started.Add(Now() - before);
        ASSERT_FALSE(backend.IsRunning());
        if (i % 20 == 0)
        {
            // No thread comes to life late: the ring stays stopped, the clock stands.
            Sleep(30);
            const uint32_t position = backend.GetPosition();
            Sleep(30);
            EXPECT_FALSE(backend.IsRunning());
            EXPECT_EQ(backend.GetPosition(), position);
        }
    }
    printf("Start and Stop took %.4f to %.4f s\n", started.fastest, started.slowest);
    EXPECT_LT(started.fastest, 0.05);
    EXPECT_LT(started.slowest, 10.0);
    EXPECT_TRUE(backend.Shutdown());

    // The same with a backend of its own each time, as at the end of a short run.
    Durations fresh;
    for (int i = 0; i < 10; ++i)
    {
        BackendDirectSound other(&renderer);
        ASSERT_TRUE(other.Init(Rate, window, nullptr));
        const double before = Now();
        ASSERT_TRUE(other.Start());
        ASSERT_TRUE(other.Stop());
        fresh.Add(Now() - before);
        EXPECT_FALSE(other.IsRunning());
        EXPECT_TRUE(other.Shutdown());
    }
    printf("Start and Stop of a fresh backend took %.4f to %.4f s\n", fresh.fastest, fresh.slowest);
    EXPECT_LT(fresh.fastest, 0.05);
    EXPECT_LT(fresh.slowest, 10.0);
    EXPECT_TRUE(Texts(Log::LevelError).empty());
}

TEST_F(BackendTest, ARingThatCannotBeLockedIsSkippedAndTheClockRunsOn)
{
    struct Case
    {
        const char* name;
        bool prefillFails;          // the start's prefill cannot lock the ring
        double failFrom, failUntil; // seconds of output played in which every refill fails
    };
    // The refills fail for well over half the ring (a second): a count that waited for
    // them would stand while the cursor runs on, then fall back; a mix that left them out
    // would fall behind the clock by more than half the ring.
    for (const Case& c : {Case{"prefill", true, 0.0, 0.0}, Case{"refills", false, 0.3, 1.8}})
    {
        SCOPED_TRACE(c.name);
        LogCapture::Get().Clear();
        renderer.framesMixed = 0;
        renderer.Seek(0);

        BackendDirectSound backend(&renderer);
        ASSERT_TRUE(backend.Init(Rate, window, nullptr));
        OutputClock output;
        ASSERT_TRUE(output.Start(window));
        backend.failLocks = c.prefillFails;
        ASSERT_TRUE(backend.Start());
        backend.failLocks = false;
        // The music moved on with what the ring was to hold.
        ExpectRingPrefilled(backend);

        std::vector<Sample> samples;
        ASSERT_NO_FATAL_FAILURE(Follow(backend, output, 3 * Rate, samples, [&](uint32_t played) {
            backend.failLocks = played >= c.failFrom * Rate && played < c.failUntil * Rate;
        }));
        backend.failLocks = false;
        EXPECT_TRUE(NeverGoesBack(samples));
        EXPECT_TRUE(FollowsTheOutput(samples));

        ASSERT_TRUE(backend.Stop());
        // Still the ring's length ahead of what was played: the music stays with the clock.
        ExpectMixAheadOfClock(backend);
        EXPECT_TRUE(backend.Shutdown());
        EXPECT_EQ(Texts(Log::LevelError), (std::vector<std::string>{"[audio] Lock failed: 88780096"}));
    }
}
