"""Music as authors bring it, played by the real program under Wine: mono Ogg Vorbis and
mono MP3 tones are heard on both output channels at their pitch, and files that are
neither Ogg Vorbis nor MP3 (WAV, FLAC, a picture) named as the clip end the load with
the error box and -1 instead of playing as noise."""

import math
import os
import shutil
import struct
import subprocess

import e2e
from descriptions import description
from music import loud_span, read_wav, underruns
from shaders import WINE_LOADING_SHADER

OUTPUT_ONLY = ('<compositing><graph name="music"><node id="99" type="output" name="screen">'
               '<output aspectRatio="16:9"/></node></graph></compositing>')

TONE_HZ = 440.0
TONE_SECONDS = 4.0


def sox(path, seconds, channels, *effects):
    """A 16-bit WAV, whatever path's extension says, of sox's synth."""
    subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", str(channels), "-b", "16", "-t", "wav", path,
                    "synth", str(seconds)] + list(effects), check=True)


def mono_tone(path):
    """A 440 Hz tone at half of full scale, 44100 Hz, one channel, in the format path names."""
    wav = path + ".wav"
    sox(wav, TONE_SECONDS, 1, "sine", str(TONE_HZ), "vol", "0.5")
    if path.endswith(".ogg"):
        subprocess.run(["oggenc", "-Q", "-q", "4", "-o", path, wav], check=True)
    else:
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", "128", wav, path], check=True)
    os.remove(wav)


def channel_pieces(path, start, end):
    """The stretches of the recording between start and end (seconds) that hold no underrun,
    at least 0.2 s long, as (left, right) lists of samples scaled to full scale 1."""
    rate, channels, frames = read_wav(path)
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)
    bounds, at = [], start
    for gap, length in underruns(path, start, end):
        bounds.append((at, gap - 0.02))
        at = gap + length + 0.02
    bounds.append((at, end))
    pieces = []
    for a, b in bounds:
        if b - a < 0.2:
            continue
        chunk = samples[int(a * rate) * channels:int(b * rate) * channels]
        pieces.append(([s / 32768.0 for s in chunk[0::channels]], [s / 32768.0 for s in chunk[1::channels]]))
    return rate, pieces


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values))


def frequency(values, rate):
    """Rising zero crossings per second between the first and the last."""
    crossings = [i - 1 + -a / (b - a) for i, (a, b) in enumerate(zip(values, values[1:]), 1) if a < 0 <= b]
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


class Music(e2e.BrivetTestCase):
    def stage(self, clip, make):
        source = os.path.join(self.scratch, "music")
        shutil.rmtree(source, ignore_errors=True)
        os.makedirs(source)
        make(os.path.join(source, clip))
        with open(os.path.join(source, "bar.fx"), "w") as f:
            f.write(WINE_LOADING_SHADER)
        with open(os.path.join(source, "brivet.xml"), "w") as f:
            f.write(description(loading_shader="bar.fx", clips=[clip], extra=OUTPUT_ONLY))
        e2e.pack(source, os.path.join(self.workdir, "demo.vqz"))

    def test_mono_clips_are_heard_on_both_channels_at_their_pitch(self):
        # Before: a mono Vorbis clip left the right channel silent, and a mono MP3 clip
        # filled half of each stretch with its samples at twice the speed.
        for clip in ("tone.ogg", "tone.mp3"):
            with self.subTest(clip):
                self.stage(clip, mono_tone)
                result = self.run_brivet(timeout=90, answer_dialog="Return", record_audio=True)
                self.assertEqual(result.exit_code, 0, result)
                self.assertIsNotNone(result.audio_wav, result)
                start, end, _ = loud_span(result.audio_wav)
                self.assertIsNotNone(start, "the recording is silent")
                # The steady middle, away from the start and stop of the output.
                rate, pieces = channel_pieces(result.audio_wav, start + 0.3, end - 0.3)
                heard = sum(len(left) for left, _ in pieces) / rate
                self.assertGreater(heard, 2.0, f"{heard:.2f} s of the tone between underruns")
                for left, right in pieces:
                    levels = (rms(left), rms(right))
                    # A sine at half of full scale: 0.354.
                    for level in levels:
                        self.assertGreater(level, 0.25, levels)
                        self.assertLess(level, 0.45, levels)
                    difference = rms([a - b for a, b in zip(left, right)])
                    self.assertLess(difference, 0.01, f"the channels differ by {difference:.3f}")
                    for channel in (left, right):
                        self.assertAlmostEqual(frequency(channel, rate), TONE_HZ, delta=2.0)

    def test_clips_that_are_neither_ogg_vorbis_nor_mp3_end_the_load(self):
        def fade_out_wav(path):
            # Its near-silent samples form frame headers that an MP3 decoder searching the
            # whole file accepts: this played as full-scale noise with exit code 0.
            sox(path, 2.0, 2, "sine", "440", "vol", "0.5", "fade", "l", "0", "2", "2")

        def flac(path):
            wav = path + ".wav"
            sox(wav, 2.0, 2, "sine", "440", "vol", "0.5")
            subprocess.run(["flac", "--silent", "-o", path, wav], check=True)
            os.remove(wav)

        def png(path):
            subprocess.run(["convert", "-size", "64x64", "xc:#ffcc55", "png:" + path], check=True)

        cases = (("a WAV of a fade-out", fade_out_wav, "RIFF/WAVE"), ("a FLAC file", flac, "fLaC"),
                 ("a PNG picture", png, "PNG image"))
        for case, make, looks in cases:
            with self.subTest(case):
                self.stage("music.ogg", make)
                result = self.run_brivet(timeout=90, answer_dialog="Return", record_audio=True)
                self.assertEqual(result.exit_code, -1, result)
                self.assertEqual(len(result.boxes), 1, result)
                box = result.boxes[0].replace("\r\n", "\n").split("\n")
                for line in (f"[audio][renderer] Clip 'music.ogg' is neither Ogg Vorbis nor MP3: {looks}",
                             "[demo] Unable to load audio clip 'music.ogg'", "[demo] Failed to load Audio",
                             "Demo load failed"):
                    self.assertIn(line, box, result)
                self.assertEqual(loud_span(result.audio_wav)[0], None, "the run played sound")


if __name__ == "__main__":
    e2e.main()
