"""The music a staged demo plays (make_ogg) and checks of what the null sink recorded
of a run: the loud span, the output's underruns, the demo's time by the music heard, and
the whole music heard once."""

import os
import re
import struct
import subprocess
import wave


def make_ogg(path, seconds):
    """A 440 Hz tone at half of full scale, Ogg Vorbis, 44100 Hz stereo."""
    wav = path + ".wav"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(seconds),
                    "sine", "440", "vol", "0.5"], check=True)
    subprocess.run(["oggenc", "-Q", "-q", "3", "-o", path, wav], check=True)
    os.remove(wav)


def read_wav(path):
    """(rate, channels, raw 16-bit frames) of a WAV recording."""
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2, "16-bit recording expected"
        return w.getframerate(), w.getnchannels(), w.readframes(w.getnframes())


def loud_span(path, window=0.05, threshold=0.003):
    """(first, last) second of the recording whose 50 ms windows are above the threshold
    (root mean square, fraction of full scale), and the level over that span."""
    rate, channels, frames = read_wav(path)
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)
    step = int(rate * window) * channels
    levels = []
    for i in range(0, len(samples) - step + 1, step):
        chunk = samples[i:i + step]
        levels.append((sum(s * s for s in chunk) / len(chunk)) ** 0.5 / 32768.0)
    loud = [i for i, level in enumerate(levels) if level > threshold]
    if not loud:
        return None, None, 0.0
    span = levels[loud[0]:loud[-1] + 1]
    rms = (sum(level * level for level in span) / len(span)) ** 0.5
    return loud[0] * window, (loud[-1] + 1) * window, rms


def underruns(path, start, end):
    """[(second, length)] of the output's underruns between start and end: runs of two
    or more frames of exact digital silence in every channel, which music this loud never
    holds. Under load Wine's and PulseAudio's output inserts them; the music, and the
    demo's clock (its play position) with it, resumes where it stopped."""
    rate, channels, frames = read_wav(path)
    size = 2 * channels
    gaps = []
    silence = re.compile(rb"\x00{%d,}" % (2 * size))
    for run in silence.finditer(frames, int(start * rate) * size, int(end * rate) * size):
        first, last = -(-run.start() // size), run.end() // size  # the whole frames of the run
        if last - first >= 2:
            gaps.append((first / rate, (last - first) / rate))
    return gaps


def music_time(gaps, start, t):
    """Seconds of music heard by run second t when it began at start: the demo's time."""
    return t - start - sum(min(length, t - at) for at, length in gaps if at < t)


def check_music_heard(test, result, seconds):
    """Asserts that the run's recording holds the whole music of that length, once and
    not silent: the loud span less the underruns. Returns (start, gaps) by which the
    run's seconds give the demo's time (music_time)."""
    test.assertIsNotNone(result.audio_wav, result)
    start, end, level = loud_span(result.audio_wav)
    test.assertIsNotNone(start, "the recording is silent")
    test.assertGreater(level, 0.03, "the recording is nearly silent")
    gaps = underruns(result.audio_wav, start, end)
    heard = music_time(gaps, start, end)
    played = (start, end, f"{heard:.2f} s heard, {len(gaps)} underruns")
    test.assertGreater(heard, seconds - 1.5, played)
    test.assertLess(heard, seconds + 1.0, played)
    return start, gaps
