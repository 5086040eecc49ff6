#!/bin/sh
# Makes the audio test clips in OUTDIR with Debian's sox, oggenc (vorbis-tools), lame,
# shineenc, twolame and flac and ImageMagick's convert, and copies sample files of
# taglib's Debian source from SAMPLES (tools/deps.sh fetches it). Sine amplitudes are
# fractions of full scale; sox runs repeatably (-R), so every run makes the same files.
#   make-fixtures.sh OUTDIR SAMPLES
set -eu
out=$1
samples=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

wav() { # name rate channels seconds sox-synth-arguments...
  name=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  sox -R -n -r "$rate" -c "$channels" -b 16 "$tmp/$name.wav" synth "$seconds" "$@"
}

# Renderer tests: two tones with different left and right channels, and a short one.
wav a 44100 2 1.0 sine 440 sine 550 vol 0.5
wav b 44100 2 0.5 sine 660 sine 770 vol 0.5
wav c 44100 2 0.25 sine 880 vol 0.5
oggenc -Q --serial 1 -q 2 -o "$out/a.ogg" "$tmp/a.wav"
lame --quiet -b 128 "$tmp/b.wav" "$out/b.mp3"
oggenc -Q --serial 2 -q 2 -o "$out/c.ogg" "$tmp/c.wav"

# Mono clips, and one of six channels (5.1).
wav mono 44100 1 0.75 sine 330:990 vol 0.5
oggenc -Q --serial 4 -q 2 -o "$out/mono.ogg" "$tmp/mono.wav"
lame --quiet -b 64 "$tmp/mono.wav" "$out/mono.mp3"
sox -R -n -r 44100 -c 6 -b 16 -e signed "$tmp/surround.raw" synth 0.25 sine 440 vol 0.5
oggenc -Q -r -B 16 -C 6 -R 44100 --serial 5 -q 2 -o "$out/surround.ogg" "$tmp/surround.raw"

# Playback test: 1000.25 Hz at half of full scale in both channels, 6 s. The two
# seconds of the output ring hold 2000.5 periods, so a stale ring shows as a phase jump.
wav tone 44100 2 6.0 sine 1000.25 vol 0.5
oggenc -Q --serial 3 -q 6 -o "$out/tone.ogg" "$tmp/tone.wav"
lame --quiet -b 192 "$tmp/tone.wav" "$out/tone.mp3"
wav tone-mono 44100 1 6.0 sine 1000.25 vol 0.5
oggenc -Q --serial 6 -q 6 -o "$out/tone-mono.ogg" "$tmp/tone-mono.wav"
lame --quiet -b 96 "$tmp/tone-mono.wav" "$out/tone-mono.mp3"

# MP3 (MPEG audio) as writers make it: lame's Info and Xing header frames, tags,
# free format, checksums and the low rates of MPEG-2 and 2.5; shine (no header frame;
# its last frame is cut); twolame's Layer II.
wav music 44100 2 1.0 sine 440 sine 660 vol 0.5
wav music22 22050 2 1.0 sine 440 vol 0.5
wav music24 24000 2 1.0 sine 440 vol 0.5
convert -seed 1 -size 200x200 xc: +noise Random -define png:exclude-chunks=date,time "$tmp/cover.png"
lame --quiet -t -b 128 "$tmp/music.wav" "$out/lame-no-header.mp3"
lame --quiet -V 2 "$tmp/music.wav" "$out/lame-vbr.mp3"
lame --quiet --abr 96 "$tmp/music.wav" "$out/lame-abr.mp3"
lame --quiet --freeformat -b 200 "$tmp/music.wav" "$out/lame-free-format.mp3"
lame --quiet -p -b 128 "$tmp/music.wav" "$out/lame-checksums.mp3"
lame --quiet --id3v1-only --tt Title --ta Artist "$tmp/music.wav" "$out/lame-id3v1.mp3"
lame --quiet --id3v2-only --tt Title --ta Artist "$tmp/music.wav" "$out/lame-id3v2.mp3"
lame --quiet --id3v2-only --pad-id3v2-size 4000 --tt Title "$tmp/music.wav" "$out/lame-id3v2-padded.mp3"
lame --quiet --id3v2-only --ti "$tmp/cover.png" "$tmp/music.wav" "$out/lame-cover.mp3"
lame --quiet --resample 22.05 -b 64 "$tmp/music.wav" "$out/lame-mpeg2.mp3"
lame --quiet --resample 11.025 -m m -b 16 "$tmp/music.wav" "$out/lame-mpeg25-mono.mp3"
shineenc -q "$tmp/music.wav" "$out/shine.mp3"
shineenc -q -j "$tmp/music.wav" "$out/shine-joint.mp3"
shineenc -q -m "$tmp/music.wav" "$out/shine-mono.mp3"
shineenc -q "$tmp/music22.wav" "$out/shine-mpeg2.mp3"
twolame --quiet "$tmp/music.wav" "$out/twolame.mp2"
twolame --quiet -m m "$tmp/music.wav" "$out/twolame-mono.mp2"
twolame --quiet -b 96 "$tmp/music24.wav" "$out/twolame-mpeg2.mp2"

# Files that are not MP3: WAV (16-bit, float, and a 16-bit fade-out whose near-silent
# samples make frame headers that dr_mp3 takes for a stream), FLAC, AIFF, pictures.
cp "$tmp/music.wav" "$out/music.wav"
sox -R -n -r 44100 -c 2 -b 32 -e floating-point "$out/music-float.wav" synth 0.5 sine 440 vol 0.5
sox -R -n -r 44100 -c 2 -b 16 "$out/fade-out.wav" synth 0.5 sine 440 vol 0.5 fade l 0 0.5 0.5
flac -s -f -o "$out/music.flac" "$tmp/music.wav"
sox "$tmp/music.wav" "$out/music.aiff"
cp "$tmp/cover.png" "$out/cover.png"
convert -size 32x32 xc:'#ffcc55' -quality 90 "$out/cover.jpg"

# Sample files of taglib's tests, from other writers (BladeEnc; a Fraunhofer VBRI header
# frame in stereo before joint-stereo frames with checksums) and with the tags and cuts
# real files have (two ID3v2 tags in a row, ID3v2.2, an APE tag, cut mid-frame), and some
# that are not MP3 from their start (garbage before frames, a tag longer than the file).
for name in bladeenc.mp3 rare_frames.mp3 xing.mp3 mpeg2.mp3 duplicate_id3v2.mp3 \
  toc_many_children.mp3 lame_vbr.mp3 id3v22-tda.mp3 ape-id3v2.mp3 garbage.mp3 \
  invalid-frames1.mp3 w000.mp3 float64.wav alaw.aifc sinewave.flac; do
  if [ ! -f "$samples/$name" ]; then
    echo "make-fixtures.sh: $samples/$name is missing: run tools/deps.sh" >&2
    exit 1
  fi
  cp "$samples/$name" "$out/taglib-$name"
done
touch "$out/.made"
