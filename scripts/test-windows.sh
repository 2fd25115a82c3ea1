#!/usr/bin/env bash
# End-to-end tests of the Windows program: builds vorlix.exe and the driver
# with MinGW-w64, runs them under Wine on a virtual display in a fresh prefix
# with the Japanese code page, and prints "N passed, N failed".
# Arguments, if any, name the driver's cases to run.
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-setup.sh

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh || exit 1
vorlix_build_windows vorlix vorlix_e2e_driver vorlix_cp932_check || { echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0
# outcome <ok text> <fail text> <command...>: one counted line per check.
outcome() {
    local ok=$1 fail=$2
    shift 2
    if "$@"; then
        echo "ok   $ok"
        passed=$((passed + 1))
    else
        echo "FAIL $fail"
        failed=$((failed + 1))
    fi
}

# The program must need nothing beyond the system's own DLLs.
dlls=$(x86_64-w64-mingw32-objdump -p "$VORLIX_WINDOWS_BUILD/vorlix.exe" | sed -n 's/.*DLL Name: //p')
foreign=$(echo "$dlls" | grep -viE '^(kernel32|user32|gdi32|comdlg32|shell32|advapi32|msvcrt|ole32|comctl32)\.dll$' || true)
outcome "vorlix.exe needs only system DLLs: $(echo $dlls)" \
    "vorlix.exe needs $(echo $foreign)" \
    [ -z "$foreign" ]

vorlix_scratch_run
work=$VORLIX_WORK

vorlix_wine_env "$work/prefix"
if ! vorlix_start_xvfb || ! vorlix_wine_prefix wine-frames; then
    echo "$passed passed, $((failed + 1)) failed"
    exit 1
fi

mkdir -p "$work/cases"
program=$(winepath -w "$VORLIX_WINDOWS_BUILD")
cases=$(winepath -w "$work/cases")
# Runs the driver (after the command given before "--", if any) on the cases
# named after it (none: every case that runs unnamed), its closing line added
# to the counts. The driver prints UTF-8.
run_driver() {   # run_driver LOG [COMMAND... --] [CASE...]
    local log=$1 before=()
    shift
    if [[ " $* " == *" -- "* ]]; then
        while [ "$1" != -- ]; do before+=("$1"); shift; done
        shift
    fi
    timeout 900 "${before[@]}" wine "$VORLIX_WINDOWS_BUILD/vorlix_e2e_driver.exe" "$program" "$cases" "$@" \
        2>>"$work/wine.log" | tr -d '\r' | tee "$log" \
        | grep -vE '^[0-9]+ passed, [0-9]+ failed$'
    vorlix_add_driver_counts "$log" "$work/wine.log"
}
# Cases that need faults from outside run only below.
fromOutside=(split_passes_over_a_fifo_and_a_device_at_once split_names_an_unreadable_file_in_one_box)
plain=()
for name in "$@"; do [[ " ${fromOutside[*]} " == *" $name "* ]] || plain+=("$name"); done
if [ $# -eq 0 ] || ((${#plain[@]})); then
    run_driver "$work/driver.log" "${plain[@]}"
fi

# The cases whose faults come from the Linux side, when no case was named or
# they were: a FIFO and a device in the list, and a file whose every read
# fails (strace on the Wine processes makes each read and pread64 of it fail
# with EIO, so ReadFile fails on it).
wants() { [ $# -eq 1 ] || [[ " ${*:2} " == *" $1 "* ]]; }
named=${fromOutside[0]}
if wants "$named" "$@"; then
    mkdir -p "$work/cases/$named" && mkfifo "$work/cases/$named/fifo.mp3"
    mknod "$work/cases/$named/zero.mp3" c 1 5 2>/dev/null ||
        echo "note no right to make a device here: zero.mp3 is only a missing name"
    run_driver "$work/driver-nonfiles.log" "$named"
fi
named=${fromOutside[1]}
if wants "$named" "$@"; then
    unreadable=$work/cases/$named/bad.mp3
    mkdir -p "$work/cases/$named" && : >"$unreadable"
    run_driver "$work/driver-unreadable.log" strace -f -qq -o /dev/null --seccomp-bpf -P "$unreadable" \
        -e trace=read,pread64 -e inject=read,pread64:error=EIO -- "$named"
fi

# The code page 932 table that both builds convert tag texts with, against
# the system's own conversion for every code and every character.
wine "$VORLIX_WINDOWS_BUILD/vorlix_cp932_check.exe" 2>>"$work/wine.log" | tr -d '\r' | tee "$work/cp932.log" \
    | grep -vE '^[0-9]+ passed, [0-9]+ failed$'
vorlix_add_driver_counts "$work/cp932.log" "$work/wine.log"

# vorlix-cli.exe prints what the Linux program prints and writes the same
# pieces, byte for byte (VORLIX_HOST_BUILD: the Linux build, default build/host);
# tag texts in code page 932 alike, from one table in both builds.
vorlix_cli_check() {
    local dir=$work/cli host=$PWD/${VORLIX_HOST_BUILD:-build/host} exe=$PWD/$VORLIX_WINDOWS_BUILD/vorlix-cli.exe
    mkdir -p "$dir/linux" "$dir/windows"
    { cmake -S . -B "$host" -G Ninja && cmake --build "$host" --target vorlix-cli &&
      vorlix_build_windows vorlix-cli; } >"$dir/build.log" 2>&1 || { tail -20 "$dir/build.log"; return 1; }
    sox -R -n -r 44100 -c 2 -b 16 "$dir/song.wav" synth 5 pinknoise vol 0.5 &&
        lame --quiet -V 2 "$dir/song.wav" "$dir/linux/song.mp3" || return 1
    # A CUE sheet in code page 932, as sheets made on Windows are.
    printf 'PERFORMER "楽団"\nTITLE "アルバム"\nFILE "song.mp3" MP3\n  TRACK 01 AUDIO\n    TITLE "序曲"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE "夜の歌"\n    INDEX 01 00:02:00\n  TRACK 03 AUDIO\n    INDEX 01 00:03:37\n' |
        iconv -f UTF-8 -t CP932 >"$dir/linux/album.cue" || return 1
    cp "$dir/linux/song.mp3" "$dir/linux/album.cue" "$dir/windows/"
    # The frame modes, then every byte mode, then the sample-exact mode, each piece kind under an
    # extension of its own.
    local steps=("info song.mp3" "--json info song.mp3" "split --frames --parts 3 song.mp3"
        "split --frames --size 30000 --force --json song.mp3" "split --sync --size 30000 --extension b1 song.mp3"
        "extract --sync --start 1000 --size 5000 --extension b2 song.mp3"
        "cut --whole 0:05 --from 0:01 --to 0:03 --extension b3 song.mp3" "header song.mp3" "--json header song.mp3"
        "dump song.mp3" "join -o joined.mp3 song.mp3 song-0001.b1" "compare song.mp3 song.mp3"
        "tag --title Title --artist Artist --track 3 --genre 17 joined.mp3" "tag joined.mp3"
        "lyrics --set LYR words joined.mp3" "--json lyrics joined.mp3"
        "--json tag --title 夜の歌ソ表 --artist ～ joined.mp3" "--json lyrics --set EAR 歌い手 joined.mp3"
        "--json tag --v2 --title 序曲 --artist 楽団 joined.mp3" "tag --v2 --album アルバム joined.mp3" "tag joined.mp3"
        "rename --to renamed.mp3 song-0002.b1"
        "--json split --exact --every 2 --extension e1 song.mp3" "cut --exact --from 1 --to 3.5 --extension e2 song.mp3"
        "--json join --frames -o rejoined.mp3 song-0001.e1 song-0002.e1 song-0003.e1"
        "--json split --exact --cue album.cue song.mp3")
    local step
    for step in "${steps[@]}"; do
        # Line ends as the console gives them differ: CR LF on Windows.
        (cd "$dir/linux" && $host/vorlix-cli $step) | tr -d '\r' >>"$dir/linux.out" || return 1
        (cd "$dir/windows" && wine "$exe" $step 2>>"$work/wine.log") | tr -d '\r' >>"$dir/windows.out" || return 1
    done
    [ -s "$dir/linux.out" ] && [ -f "$dir/linux/song-0003.mp3" ] &&
        diff "$dir/linux.out" "$dir/windows.out" && diff -r "$dir/linux" "$dir/windows" || return 1
    # Names outside code page 932 work as they are, as on Linux: the same
    # output (UTF-8 into a pipe) and the same files. Café.mp3 is written,
    # never its look-alike Cafe.mp3 beside it.
    local side
    for side in linux windows; do
        mkdir -p "$dir/names-$side/Björk 〜" || return 1
        for name in Café.mp3 Cafe.mp3 Ñ0.mp3 노래.mp3 "Björk 〜/사랑 ♪.mp3"; do
            cp "$dir/linux/song.mp3" "$dir/names-$side/$name" || return 1
        done
    done
    local names=("tag --title Title Café.mp3" "--json tag Café.mp3" "split --frames --parts 2 노래.mp3"
        "--json join -o ♥ mix 〜 live.mp3 Ñ0.mp3 노래-0001.mp3" "info ♥ mix 〜 live.mp3"
        "rename --to Ü.mp3 사랑 ♪.mp3" "--json info Ñ0.mp3")
    for step in "${names[@]}"; do
        # The step's words, with the names that hold a blank kept whole; the
        # rename runs in the folder Björk 〜.
        local words=() sub=.
        case $step in
            *"♥ mix 〜 live.mp3 Ñ0"*) words=(--json join -o "♥ mix 〜 live.mp3" Ñ0.mp3 노래-0001.mp3) ;;
            "info ♥"*) words=(info "♥ mix 〜 live.mp3") ;;
            rename*) words=(rename --to Ü.mp3 "사랑 ♪.mp3") sub="Björk 〜" ;;
            *) read -r -a words <<<"$step" ;;
        esac
        (cd "$dir/names-linux/$sub" && $host/vorlix-cli "${words[@]}") | tr -d '\r' >>"$dir/names-linux.out" || return 1
        (cd "$dir/names-windows/$sub" && wine "$exe" "${words[@]}" 2>>"$work/wine.log") | tr -d '\r' \
            >>"$dir/names-windows.out" || return 1
    done
    diff "$dir/names-linux.out" "$dir/names-windows.out" && diff -r "$dir/names-linux" "$dir/names-windows" &&
        cmp -s "$dir/names-windows/Cafe.mp3" "$dir/linux/song.mp3" &&
        ! cmp -s "$dir/names-windows/Café.mp3" "$dir/linux/song.mp3" &&
        [ -f "$dir/names-windows/♥ mix 〜 live.mp3" ] && [ -f "$dir/names-windows/Björk 〜/Ü.mp3" ] ||
        return 1
}
outcome "vorlix-cli.exe gives the Linux program's output and files in every subcommand, names outside code page 932 included" \
    "vorlix-cli.exe differs from the Linux program" \
    vorlix_cli_check

# Two writers at once under Wine, where the lock is LockFileEx's: each
# change is in the file, or the writer that could not have it said the file
# is in use; no lock file, journal or record stays.
vorlix_cli_writers_check() {
    local dir=$work/writers exe=$PWD/$VORLIX_WINDOWS_BUILD/vorlix-cli.exe trial first second shown
    mkdir -p "$dir" && cp "$work/cli/linux/song.mp3" "$dir/song.mp3" || return 1
    for trial in 1 2 3; do
        (cd "$dir" && wine "$exe" lyrics song.mp3 --set LYR "aaa$trial" >/dev/null 2>"$dir/first.err") &
        first=$!
        (cd "$dir" && wine "$exe" tag song.mp3 --title "bbb$trial" >/dev/null 2>"$dir/second.err") &
        second=$!
        wait "$first" || grep -q "in use by another program" "$dir/first.err" || return 1
        wait "$second" || grep -q "in use by another program" "$dir/second.err" || return 1
        shown=$(cd "$dir" && wine "$exe" lyrics song.mp3 2>/dev/null; wine "$exe" tag song.mp3 2>/dev/null)
        shown=$(echo "$shown" | tr -d '\r')
        grep -qxF "LYR  aaa$trial" <<<"$shown" || grep -q "in use" "$dir/first.err" || return 1
        grep -qxF "title    bbb$trial" <<<"$shown" || grep -q "in use" "$dir/second.err" || return 1
        [ -z "$(cd "$dir" && find . -name '.vorlix-*')" ] || return 1
    done
}
outcome "vorlix-cli.exe: two writers at once keep both changes or say the file is in use" \
    "vorlix-cli.exe: two writers at once lost a change or left a file of their own" \
    vorlix_cli_writers_check

# A tag write in place under Wine, killed at its write and at the flush
# after it (strace on the Wine process): the next run, a look at the tag,
# finds the file as it was and leaves nothing of the killed run. Wine gives
# the next process the killed one's id, so the journal must be known as an
# earlier process's by more than its id.
vorlix_cli_kill_check() {
    local dir=$work/kills exe=$PWD/$VORLIX_WINDOWS_BUILD/vorlix-cli.exe call
    mkdir -p "$dir" && cp "$work/cli/linux/song.mp3" "$dir/original.mp3" || return 1
    for call in write fsync; do
        cp "$dir/original.mp3" "$dir/song.mp3" || return 1
        (cd "$dir" && strace -f -qq -o /dev/null -P "$dir/song.mp3" -e trace="$call" \
            -e inject="$call:signal=SIGKILL:when=1" wine "$exe" tag song.mp3 --title Killed >/dev/null 2>&1) 2>/dev/null
        # Killed at its flush, the new bytes are in the file: a command that
        # only reads it (info) undoes the write first.
        local look=tag
        [ "$call" = fsync ] && look=info
        (cd "$dir" && wine "$exe" $look song.mp3 >/dev/null 2>>"$work/wine.log") || return 1
        cmp -s "$dir/song.mp3" "$dir/original.mp3" || { echo "killed at $call: the tag is not as it was after $look"; return 1; }
        [ -z "$(cd "$dir" && find . -name '.vorlix-*')" ] || { echo "killed at $call: left $(ls -A "$dir")"; return 1; }
    done
}
outcome "vorlix-cli.exe: a tag write killed at its write or its flush is undone by the next run, a reading one too" \
    "vorlix-cli.exe: a killed tag write was not undone by the next run" \
    vorlix_cli_kill_check

# vorlix-cli.exe under faults that come from outside Wine: each run fails
# (status 1, with its message), the original is whole and nothing of the run
# is left beside it. Says what went wrong and gives 1 on the first fault.
vorlix_cli_outside_faults() {
    local dir=$work/outside exe=$PWD/$VORLIX_WINDOWS_BUILD/vorlix-cli.exe original size limit status name
    mkdir -p "$dir" && cp "$work/cli/linux/song.mp3" "$dir/original.mp3" && cp "$work/cli/linux/song-0001.mp3" "$dir/other.mp3" ||
        return 1
    original=$dir/original.mp3
    left() { [ -z "$(cd "$1" && find . -name '.vorlix-*')" ] || echo "left $(cd "$1" && find . -name '.vorlix-*' | tr '\n' ' ')"; }
    # Another program moves the file aside and puts another at its name while
    # the tag's write in place waits (a delay at its write, by strace on the
    # Wine process): the bytes written go back out of the file moved aside,
    # and the file now under the name is not touched.
    cp "$original" "$dir/song.mp3" && rm -f "$dir/trace" || return 1
    (cd "$dir" && exec strace -f -qq -o "$dir/trace" -P "$dir/song.mp3" -e trace=write \
        -e inject=write:delay_enter=400000:when=1 wine "$exe" tag song.mp3 --title Changed >/dev/null 2>"$dir/err") &
    local traced=$! waited=0
    until grep -q 'write(' "$dir/trace" 2>/dev/null || ! kill -0 "$traced" 2>/dev/null || [ "$waited" -ge 2000 ]; do
        sleep 0.01
        waited=$((waited + 1))
    done
    mv "$dir/song.mp3" "$dir/moved.mp3" && cp "$dir/other.mp3" "$dir/song.mp3.new" && mv "$dir/song.mp3.new" "$dir/song.mp3"
    wait "$traced"
    status=$?
    [ "$status" -eq 1 ] && grep -q "another program replaced or changed the file since it was read" "$dir/err" ||
        { echo "the file replaced during the write: status $status: $(head -c 300 "$dir/err")"; return 1; }
    cmp -s "$dir/moved.mp3" "$original" && cmp -s "$dir/song.mp3" "$dir/other.mp3" ||
        { echo "the file replaced during the write: the file moved aside or the one put in its place changed"; return 1; }
    [ -z "$(left "$dir")" ] || { echo "the file replaced during the write: $(left "$dir")"; return 1; }
    rm -f "$dir/moved.mp3" "$dir/song.mp3"
    # Short writes under a file-size limit (SIGXFSZ ignored): Wine gives the
    # refused write as a failed WriteFile. The limit binds the Wine process
    # alone; wineserver, which makes a file's end (a byte written past it),
    # runs outside it, as it runs already (it outlives the run before by 3 s,
    # and -p makes sure). The message goes to a file under the limit: the
    # limits are above its length.
    timeout 10 wineserver -p 10 </dev/null >/dev/null 2>&1
    size=$(stat -c %s "$original")
    for limit in 400 $((size - 1)); do
        cp "$original" "$dir/song.mp3" || return 1
        (cd "$dir" && trap '' XFSZ && exec prlimit --fsize="$limit" wine "$exe" tag song.mp3 --title Limited \
            >/dev/null 2>"$dir/err")
        status=$?
        [ "$status" -eq 1 ] && [ -s "$dir/err" ] && cmp -s "$dir/song.mp3" "$original" && [ -z "$(left "$dir")" ] ||
            { echo "under a file-size limit of $limit bytes: status $status, $(left "$dir") $(head -c 300 "$dir/err")"; return 1; }
    done
    rm -f "$dir/song.mp3"
    # A full disk: a small tmpfs, filled up. The tag's journal, and the
    # Lyrics3 rewrite's new file, find no room.
    mkdir -p "$dir/full" || return 1
    if ! mount -t tmpfs -o size=512k tmpfs "$dir/full" 2>/dev/null; then
        echo "note the full disk is left out: no right to mount a tmpfs here"
        return 0
    fi
    cp "$original" "$dir/full/song.mp3" && { cat /dev/zero >"$dir/full/filler" 2>/dev/null; true; } || { umount "$dir/full"; return 1; }
    for name in "tag song.mp3 --title Full" "lyrics song.mp3 --set LYR words"; do
        (cd "$dir/full" && wine "$exe" $name >/dev/null 2>"$dir/err")
        status=$?
        if [ "$status" -ne 1 ] || [ ! -s "$dir/err" ] || ! cmp -s "$dir/full/song.mp3" "$original" || [ -n "$(left "$dir/full")" ]; then
            echo "$name on a full disk: status $status, $(left "$dir/full") $(head -c 300 "$dir/err")"
            umount "$dir/full"
            return 1
        fi
    done
    umount "$dir/full"
}
outcome "vorlix-cli.exe: the file replaced during a tag write, short writes, a full disk: each fails with the original whole" \
    "vorlix-cli.exe: a fault from outside Wine was not met as a clean failure" \
    vorlix_cli_outside_faults

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 1 ]
