#!/usr/bin/env bash
# Makes the real MP3 files that tests_corpus works on, into the folder given as
# the only argument: four seconds of stereo pink noise, encoded by lame as
#   cbr128.mp3     CBR 128 kb/s, MPEG-1 Layer III, 44.1 kHz
#   vbr.mp3        VBR quality 2
#   mpeg2-crc.mp3  MPEG-2 Layer III at 22.05 kHz with a CRC after every header
#   cover.mp3      CBR 128 kb/s behind an ID3v2 tag that carries a JPEG cover
#                  (the JPEG has a comment marker, FF FE, which passes the frame
#                  sync rule, so a naive search stops inside the picture)
#   id3v1.mp3      CBR 128 kb/s ending in an ID3v1.1 tag (the tests add a
#                  Lyrics3 tag in front of it)
# Exits with 77 when a tool is missing, so that callers can skip.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi
for tool in sox lame convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make-corpus: $tool is not installed" >&2
        exit 77
    fi
done

mkdir -p "$1"
cd "$1"

# -R: the same noise on every run, so that every run sees the same files.
sox -R -n -r 44100 -c 2 -b 16 source.wav synth 4 pinknoise vol 0.5
lame --quiet -b 128 source.wav cbr128.mp3
lame --quiet -V 2 source.wav vbr.mp3
lame --quiet --resample 22.05 -p source.wav mpeg2-crc.mp3
convert -size 240x240 -seed 7 plasma:fractal -set comment "vorlix corpus cover" -quality 95 cover.jpg
lame --quiet -b 128 --id3v2-only --ti cover.jpg --tt "Cover" --ta "Corpus" source.wav cover.mp3
lame --quiet -b 128 --id3v1-only --tt "Corpus title" --ta "Corpus artist" --tl "Corpus album" \
    --ty 2026 --tc "Corpus comment" --tn 3 --tg 12 source.wav id3v1.mp3
rm -f source.wav
