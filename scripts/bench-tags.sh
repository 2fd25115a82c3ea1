#!/usr/bin/env bash
# Times vorlix-cli's tag reading and text fix against their peers, side by
# side in one run, warm cache, the median of the rounds; each ratio is the
# peer's time over ours (above 1: ours is faster). The library: N files
# (1 000 unless given), each an ID3v2.3 tag of Latin-1-declared code page
# 932 texts, a 100 KB picture and 1 KiB of padding, then 1 MB of audio.
#   tag --fix-encoding --dry-run -r   vs mid3iconv -p -e cp932   (target 10x)
#   tag --json -r                     vs exiftool -j -r          (target 3x)
#   tag --fix-encoding -r (the real fix, in place), and eyeD3 rewriting the
#   same tags in UTF-16, each on a fresh copy of the library
#   bytes read per file by --dry-run and by the real fix (strace): at most
#   the tag's bytes and 64 KiB
# VORLIX_BENCH_BASELINE=<another vorlix-cli> times that one too, in the same
# rounds, and gives its figures beside (an older build: before and after).
# Not part of the tests.
#   scripts/bench-tags.sh [files, default 1000] [rounds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh
files=${1:-1000}
rounds=${2:-3}
build=${VORLIX_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target vorlix-cli >/dev/null
cli=$PWD/$build/vorlix-cli
data=$PWD/$build/bench-tags
lib=$data/lib-$files
mkdir -p "$data"

if [ ! -s "$lib/$(printf 'song-%05d.mp3' $((files - 1)))" ]; then
    echo "making $files files ..."
    rm -rf "$lib" && mkdir -p "$lib"
    /usr/bin/python3 - "$lib" "$files" <<'EOF'
import os, random, struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
def syncsafe(n): return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
def frame(fid, body): return fid + struct.pack('>I', len(body)) + b'\0\0' + body
titles = ['川の流れのように', '夜空ノムコウ', '世界に一つだけの花', '涙そうそう', '千本桜', '春よ、来い']
artists = ['美空ひばり', 'スマップ', '中島みゆき', '宇多田ヒカル', '椎名林檎']
rng = random.Random(7)
picture = bytes(rng.getrandbits(8) for _ in range(100 * 1024))
# MPEG-1 Layer III frames of 418 bytes: a header, then a payload without FF.
audio_frame = b'\xff\xfb\x90\x64' + bytes((i * 7 + 1) % 255 for i in range(414))
audio = (audio_frame * (1000000 // len(audio_frame) + 1))[:1000000]
for i in range(count):
    frames = (frame(b'TIT2', b'\0' + titles[i % len(titles)].encode('cp932')) +
              frame(b'TPE1', b'\0' + artists[i % len(artists)].encode('cp932')) +
              frame(b'TALB', b'\0' + ('アルバム %d' % i).encode('cp932')) +
              frame(b'APIC', b'\0image/jpeg\0\x03\0' + picture))
    body = frames + bytes(1024)
    with open(os.path.join(folder, 'song-%05d.mp3' % i), 'wb') as f:
        f.write(b'ID3\x03\0\0' + syncsafe(len(body)) + body + audio)
EOF
fi
tagBytes=$(( $(head -c 10 "$lib/song-00000.mp3" | od -An -tu1 | awk '{print (($7*128+$8)*128+$9)*128+$10}') + 10 ))

# seconds COMMAND...: the wall time of one run. The shell's own clock: a
# clock program run before and after would add the start of two processes
# to both sides (milliseconds on a loaded machine, as much as our run).
seconds() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    echo "$end - $start" | bc
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

declare -A times
task() {   # task NAME COMMAND...
    local name=$1
    shift
    times[$name]+="$(seconds "$@") "
}
# A fresh copy of the library for the writers (not timed).
fresh() { rm -rf "$data/copy" && cp -r "$lib" "$data/copy"; }

baseline=${VORLIX_BENCH_BASELINE:-}
cat "$lib"/*.mp3 >/dev/null   # warm
for ((r = 1; r <= rounds; r++)); do
    # The writers of the round before leave gigabytes to be written back:
    # the readers, ours and the peers alike, are timed after that is done.
    sync
    task ours-dry "$cli" tag --fix-encoding --dry-run -r "$lib"
    task mid3iconv /usr/bin/mid3iconv -p -q -e cp932 "$lib"/*.mp3
    task ours-json "$cli" --json tag -r "$lib"
    task exiftool exiftool -j -r "$lib"
    fresh
    task ours-fix "$cli" tag --fix-encoding -r "$data/copy"
    fresh
    task eyed3 eyeD3 -Q --encoding utf16 --to-v2.3 --title "" "$data/copy"
    if [ -n "$baseline" ]; then
        task base-dry "$baseline" tag --fix-encoding --dry-run -r "$lib"
        task base-json "$baseline" --json tag -r "$lib"
        fresh
        task base-fix "$baseline" tag --fix-encoding -r "$data/copy"
    fi
done

m() { echo "${times[$1]}" | tr ' ' '\n' | grep . | median; }
ratio() { echo "scale=1; $(m "$2") / $(m "$1")" | bc; }
echo "files: $files, rounds: $rounds (median seconds)"
printf '%-44s %8s s   mid3iconv -p -e cp932 %8s s   %sx (target 10x)\n' "tag --fix-encoding --dry-run -r" "$(m ours-dry)" "$(m mid3iconv)" "$(ratio ours-dry mid3iconv)"
printf '%-44s %8s s   exiftool -j -r        %8s s   %sx (target 3x)\n' "tag --json -r" "$(m ours-json)" "$(m exiftool)" "$(ratio ours-json exiftool)"
printf '%-44s %8s s   eyeD3 (UTF-16 rewrite) %7s s\n' "tag --fix-encoding -r (in place)" "$(m ours-fix)" "$(m eyed3)"
if [ -n "$baseline" ]; then
    echo "the baseline build, in the same rounds:"
    printf '%-44s %8s s   %sx mid3iconv\n' "  tag --fix-encoding --dry-run -r" "$(m base-dry)" "$(ratio base-dry mid3iconv)"
    printf '%-44s %8s s   %sx exiftool\n' "  tag --json -r" "$(m base-json)" "$(ratio base-json exiftool)"
    printf '%-44s %8s s\n' "  tag --fix-encoding -r (in place)" "$(m base-fix)"
fi

# Bytes read per file: every read of the program, by strace, on one thread
# (strace splits the calls of threads that overlap into two lines).
readBytes() {   # readBytes COMMAND...
    strace -f -qq -e trace=read,pread64 -o "$data/trace" "$@" >/dev/null 2>&1 || true
    awk -F'= ' '/^[0-9]+ +(read|pread64)\(/ && $NF+0 > 0 {sum += $NF} END {print sum + 0}' "$data/trace"
}
dry=$(readBytes "$cli" tag --fix-encoding --dry-run -j 1 -r "$lib")
fresh
fix=$(readBytes "$cli" tag --fix-encoding -j 1 -r "$data/copy")
limit=$((tagBytes + 65536))
echo "tag size $tagBytes bytes; bytes read per file (at most $limit):"
echo "  --dry-run        $((dry / files))"
echo "  the fix in place $((fix / files))"
if [ -n "$baseline" ]; then
    dry=$(readBytes "$baseline" tag --fix-encoding --dry-run -j 1 -r "$lib")
    fresh
    fix=$(readBytes "$baseline" tag --fix-encoding -j 1 -r "$data/copy")
    echo "  the baseline build: --dry-run $((dry / files)), the fix in place $((fix / files))"
fi
rm -rf "$data/copy"
