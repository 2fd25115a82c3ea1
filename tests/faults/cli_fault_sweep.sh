#!/usr/bin/env bash
# The command line under faults of the real system calls, by strace:
#
#  - every read of the input files of each writing command fails in turn with
#    EIO (read, pread64 and copy_file_range, each counted on its own), and so
#    does every seek, every query of an open file's record and every removal
#    of the whole run (lseek, newfstatat, unlink), the temporaries' included:
#    a run either fails (status 1, with a message) leaving only files that a
#    clean run makes, whole and right, the input as it was and no temporary
#    (but one whose removal failed, named in the message and removed by the
#    next run), or it succeeds with exactly the clean run's files;
#  - standard output is a full device: every command, help and version
#    included, fails with "write error: No space left on device";
#  - another program cuts the input of a byte operation short, or appends to
#    it, at each of its reads: a file cut short fails the run, one that grows
#    does not, and what stays is whole and right;
#  - a Lyrics3 rewrite and removal are killed before each of their writes,
#    flushes, renames and removals, then run again: the original bytes are
#    still there, under the file's name or the backup name, and no temporary
#    file of the killed run is left;
#  - an ID3v2 text fix is killed the same way, then run again: the file
#    holds the fixed tag, whole, and no temporary is left;
#  - a FIFO, a device, a folder and a missing name given as the file are
#    refused (status 1) at once, without anything being made or renamed; a
#    piece name planted as a link to the input never changes the input.
#
# Prints each failing case, then the figures of each fault class and "N
# passed, N failed".
# Usage: cli_fault_sweep.sh VORLIX-CLI
set -uo pipefail

cli=${1:?usage: cli_fault_sweep.sh VORLIX-CLI}
cli=$(realpath "$cli")
for tool in strace sox lame sha256sum timeout; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/install-deps.sh)"; echo "0 passed, 1 failed"; exit 1; }
done

# A sanitizer build's leak check cannot run under a tracer; its other checks can.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
faultPoints=0
wrongSuccesses=0
originalsLost=0
untidyFailures=0
silentFailures=0
badStatuses=0
killPoints=0
hangs=0

# The figures of each fault class: points tried, successes with wrong
# files, originals lost, runs that left a temporary.
declare -A points wrong lost temporariesLeft

fail() {
    echo "FAIL $*"
    failed=$((failed + 1))
}

# Two small real MP3 files, the first with a Lyrics3 and an ID3v1 tag, so
# that every command has tags to read and rewrite.
sox -R -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 8 pinknoise vol 0.5 &&
    sox -R -n -r 44100 -c 2 -b 16 "$work/b.wav" synth 3 sine 440 vol 0.5 &&
    lame --quiet -b 128 "$work/a.wav" "$work/in.mp3" && lame --quiet -b 128 "$work/b.wav" "$work/b.mp3" &&
    (cd "$work" && "$cli" tag in.mp3 --title Sweep --artist Faults >/dev/null &&
        "$cli" lyrics in.mp3 --set LYR "la la la" >/dev/null && rm -f in-old.mp3) &&
    # An ID3v2.3 tag in front whose title, タイトル in code page 932, declares
    # Latin-1: what tag --fix-encoding rewrites.
    { printf 'ID3\x03\x00\x00\x00\x00\x00\x77TIT2\x00\x00\x00\x09\x00\x00\x00\x83\x5e\x83\x43\x83\x67\x83\x8b'
      head -c 100 /dev/zero; cat "$work/in.mp3"; } >"$work/tagged.mp3" &&
    # The same without padding: its fix needs more room, a new file.
    { printf 'ID3\x03\x00\x00\x00\x00\x00\x13TIT2\x00\x00\x00\x09\x00\x00\x00\x83\x5e\x83\x43\x83\x67\x83\x8b'
      cat "$work/in.mp3"; } >"$work/grow.mp3" && mv "$work/tagged.mp3" "$work/in.mp3" ||
    { echo "FAIL the input files could not be made"; echo "0 passed, 1 failed"; exit 1; }
original=$(sha256sum <"$work/in.mp3" | cut -c1-64)
secondOriginal=$(sha256sum <"$work/b.mp3" | cut -c1-64)

# The writing commands; in.mp3 (and b.mp3) are their inputs.
commands=(
    "join -o out.mp3 in.mp3 b.mp3"
    "join --frames -o out.mp3 in.mp3 b.mp3"
    "split --size 40000 in.mp3"
    "split --sync --size 40000 in.mp3"
    "extract --start 10000 --size 40000 in.mp3"
    "cut --whole 0:08 --from 0:01 --to 0:05 in.mp3"
    "split --frames --parts 3 in.mp3"
    "split --frames --size 40000 in.mp3"
    "extract --frames --start 10000 --size 40000 in.mp3"
    "cut --frames --from 0:01 --to 0:05 in.mp3"
    "split --exact --every 2 in.mp3"
    "split --exact --size 40000 in.mp3"
    "cut --exact --from 0:01 --to 0:05 in.mp3"
    "tag in.mp3 --title Rewritten"
    "tag --fix-encoding in.mp3"
    "tag --v2 --title Rewritten in.mp3"
    "lyrics --to-uslt in.mp3"
    "lyrics in.mp3 --set LYR words"
    "lyrics in.mp3 --remove"
)
readCalls=(read pread64 copy_file_range)
# The calls after which a killed rewrite may leave the folder in another state.
killCalls=(write pwrite64 fsync fdatasync rename renameat renameat2 unlink unlinkat link linkat)

# A fresh folder with the two inputs; its path in $run.
fresh_run() {
    run=$work/run
    rm -rf "$run"
    mkdir "$run"
    cp "$work/in.mp3" "$work/b.mp3" "$work/grow.mp3" "$run/"
}

# One line per entry of the folder: its kind, its name and, for a file, its hash.
# An empty lock file, or the intent record of a rewrite that made all its
# renames, whose removal failed is not counted: the next run on the file
# takes the lock file, or finds every rename made, and removes it.
snapshot() {
    (cd "$1" && find . -mindepth 1 \( -empty -name '.vorlix-lock-*' \) -o \( -name '.vorlix-intent-*' \) -o -printf '%y %P\n' |
        LC_ALL=C sort >"$work/entries"
        # One hashing process for the folder: the sweep takes thousands of snapshots.
        awk '$1 == "f" { print $2 }' "$work/entries" | xargs -r sha256sum -- >"$work/hashes"
        awk 'NR == FNR { hash[$2] = $1; next } $1 == "f" { print "f", $2, hash[$2]; next } { print }' \
            "$work/hashes" "$work/entries")
}

# How many calls of each kind the command makes on the traced files; sets
# the array counts (in the order of the calls given).
count_calls() {   # count_calls "<command>" "<traced paths>" call...
    local command=$1 traced=$2 call
    shift 2
    local filter=()
    for path in $traced; do filter+=(-P "$run/$path"); done
    [ -n "$traced" ] || filter=()
    local calls=$(IFS=,; echo "$*")
    [ -n "$traced" ] || calls+=,rt_sigaction
    (cd "$run" && strace -f -qq --seccomp-bpf "${filter[@]}" -e trace="$calls" -o "$work/trace" \
        "$cli" $command >/dev/null 2>&1)
    counts=()
    starts=()
    for call in "$@"; do
        counts+=("$(grep -cE "^[0-9]+ +$call\(" "$work/trace")")
        # Traced everywhere, the calls before the program's first own one
        # (its interrupt handler) are the loader's.
        starts+=("$(sed '/rt_sigaction(SIGINT/q' "$work/trace" | grep -cE "^[0-9]+ +$call\(")")
    done
}

# Whether these bytes (by their hash; default: the original in.mp3) are
# under the name in.mp3 or the backup name.
# Whether the original is under the name of a temporary while an intent
# record of a killed rewrite is there to say so.
recorded_original_kept() {
    local name
    compgen -G "$run/.vorlix-intent-*" >/dev/null || return 1
    for name in "$run"/.vorlix-*.tmp; do
        [ -f "$name" ] && [ "$(sha256sum <"$name" | cut -c1-64)" = "$original" ] && return 0
    done
    return 1
}

original_kept() {
    local name wanted=${1:-$original}
    for name in in.mp3 in-old.mp3; do
        [ -f "$run/$name" ] && [ "$(sha256sum <"$run/$name" | cut -c1-64)" = "$wanted" ] && return 0
    done
    return 1
}

# Judges a run of $command under a fault against the clean run's files
# ($clean): a success must have made exactly them; a failure (status 1, or
# the given one, with a message) leaves the inputs as they were (unless the
# fault is another program changing them: keep=changed) and only files of
# the clean run, whole and right, and no temporary. The figures go to the
# fault class.
judge_run() {   # judge_run CLASS WHERE STATUS [FAILURE-STATUS] [keep=changed]
    local class=$1 where=$2 status=$3 failure=${4:-1} keep=${5:-} now stray left
    points[$class]=$((${points[$class]:-0} + 1))
    now=$(snapshot "$run")
    left=$(cd "$run" && find . -name '.vorlix-*.tmp' -printf '%P\n')
    # A temporary whose removal was the failing call stays, but only in a
    # failure that names it, and the next run in the folder removes it.
    named=
    if [ -n "$left" ] && [ "$status" -ne 0 ] &&
        ! echo "$left" | grep -vqxFf <(grep -oE '\.vorlix-[0-9]+-[0-9a-f]+\.tmp' "$work/stderr"); then
        named=$left
        left=
        now=$(echo "$now" | grep -vF "$named")
    fi
    if [ -n "$left" ]; then
        temporariesLeft[$class]=$((${temporariesLeft[$class]:-0} + 1))
        fail "$where: status $status, the temporaries $(echo $left) are left"
    fi
    # A failure met after the work was whole (reading the result back to
    # show it, or writing the report) leaves the clean run's files; it is
    # said, not hidden.
    [ "$now" = "$clean" ] && [ "$status" -eq "$failure" ] && [ -s "$work/stderr" ] && return
    if [ "$status" -eq 0 ]; then
        if [ "$now" != "$clean" ]; then
            wrongSuccesses=$((wrongSuccesses + 1))
            wrong[$class]=$((${wrong[$class]:-0} + 1))
            fail "$where: status 0 with wrong files: $(diff <(echo "$clean") <(echo "$now") | grep '^[<>]' | head -3 | tr '\n' ' ')"
        fi
        return
    fi
    if [ "$status" -ne "$failure" ]; then
        badStatuses=$((badStatuses + 1))
        fail "$where: status $status (an operation that fails ends with $failure)"
    elif [ ! -s "$work/stderr" ]; then
        silentFailures=$((silentFailures + 1))
        fail "$where: status $status without a message"
    fi
    [ "$keep" = changed ] && now=$(echo "$now" | grep -v ' in\.mp3 ')
    if [ "$keep" != changed ] && ! original_kept; then
        originalsLost=$((originalsLost + 1))
        lost[$class]=$((${lost[$class]:-0} + 1))
        fail "$where: the original in.mp3 is gone"
    fi
    # Left after a failure: the inputs as they were, and files of the clean
    # run, whole and right; nothing else.
    stray=$(echo "$now" | grep -vxF -e "f in.mp3 $original" -e "f b.mp3 $secondOriginal" |
        grep -vxF -f <(echo "$clean") || true)
    if [ -n "$stray" ] || { [ "$keep" != changed ] && ! echo "$now" | grep -qxF "f in.mp3 $original"; }; then
        untidyFailures=$((untidyFailures + 1))
        fail "$where: the failed run left $(echo "$stray" | tr '\n' ' ')(in.mp3 as it was: $(echo "$now" | grep -qxF "f in.mp3 $original" && echo yes || echo no))"
    fi
    if [ -n "$named" ]; then
        (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
        for name in $named; do
            [ ! -e "$run/$name" ] || fail "$where: the next run left the named temporary $name"
        done
    fi
}

# $command in a fresh folder, killed at the n-th of its calls; where names the point.
killed_run() {   # killed_run CALL N TOTAL
    killPoints=$((killPoints + 1))
    fresh_run
    # The shell's own word on the killed child goes too.
    (cd "$run" && timeout 20 strace -f -qq -e trace="$1" -e inject="$1:signal=SIGKILL:when=$2" \
        -o /dev/null "$cli" $command >/dev/null 2>&1) 2>/dev/null
    where="$command: killed at $1 $2 of $3"
}

# --- Errors at every read of the inputs, and at every seek and every query
# of an open file's record (fstat) of the whole run, the temporaries'
# included, of each writing command. The calls the loader makes before the
# program runs are passed over: they fail the start, not the program.
anyFileCalls=(lseek newfstatat unlink)
for command in "${commands[@]}"; do
    traced=in.mp3
    [[ $command == join* ]] && traced="in.mp3 b.mp3"
    # A file open while it is renamed to the backup name is known by that name.
    [[ $command == lyrics* ]] && traced="in.mp3 in-old.mp3"
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>"$work/stderr")
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "$command: the clean run ended with status $status: $(head -c 300 "$work/stderr")"
        continue
    fi
    clean=$(snapshot "$run")
    fresh_run
    count_calls "$command" "$traced" "${readCalls[@]}"
    calls=("${readCalls[@]}")
    firsts=(1 1 1)
    totals=("${counts[@]}")
    count_calls "$command" "" "${anyFileCalls[@]}"
    calls+=("${anyFileCalls[@]}")
    for i in "${!anyFileCalls[@]}"; do firsts+=($((starts[i] + 1))); done
    totals+=("${counts[@]}")
    failuresBefore=$failed
    if [ "$((totals[0] + totals[1] + totals[2]))" -eq 0 ]; then
        fail "$command: strace saw no read of the input (is tracing allowed here?)"
        continue
    fi
    tried=0
    for i in "${!calls[@]}"; do
        call=${calls[$i]}
        filter=()
        if [ "${firsts[i]}" -eq 1 ] && [[ $call == read || $call == pread64 || $call == copy_file_range ]]; then
            for path in $traced; do filter+=(-P "$run/$path"); done
        fi
        class="EIO at $call"
        [[ $call == read || $call == pread64 || $call == copy_file_range ]] && class="EIO at a read"
        for ((n = firsts[i]; n <= totals[i]; n++)); do
            faultPoints=$((faultPoints + 1))
            tried=$((tried + 1))
            fresh_run
            (cd "$run" && timeout 20 strace -f -qq --seccomp-bpf "${filter[@]}" -e trace="$call" \
                -e inject="$call:error=EIO:when=$n" -o /dev/null "$cli" $command >/dev/null 2>"$work/stderr")
            status=$?
            judge_run "$class" "$command: EIO at $call $n of ${totals[i]}" "$status"
        done
    done
    if [ "$failed" -eq "$failuresBefore" ]; then
        echo "ok   $command: $tried read, seek and fstat errors, each a clean failure or the right files"
        passed=$((passed + 1))
    fi
done

# --- Standard output on a full device: every command, its help and its
# version fail (status 1; 2 for compare, whose 1 says the files differ) with
# the system's reason, and leave what a clean run leaves.
outputCommands=("${commands[@]}" "info in.mp3" "--json info in.mp3" "header in.mp3" "dump in.mp3" "tag in.mp3"
    "lyrics in.mp3" "compare in.mp3 b.mp3" "--help" "--version" "split --help" "--json split --size 40000 in.mp3")
failuresBefore=$failed
for command in "${outputCommands[@]}"; do
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    clean=$(snapshot "$run")
    fresh_run
    (cd "$run" && timeout 20 "$cli" $command >/dev/full 2>"$work/stderr")
    status=$?
    expected=1
    [[ $command == compare* ]] && expected=2
    grep -q "write error: No space left on device" "$work/stderr" ||
        fail "$command > /dev/full: status $status without \"write error: No space left on device\""
    judge_run "standard output to /dev/full" "$command > /dev/full" "$status" "$expected"
done
[ "$failed" -eq "$failuresBefore" ] &&
    { echo "ok   standard output on a full device fails each of ${#outputCommands[@]} commands with its reason"; passed=$((passed + 1)); }

# --- Another program cuts the input short, or appends to it, while a byte
# operation reads it: a delay at each read of the input gives it the time
# (the change is made when the delayed read has begun). A file cut short
# fails the run, which keeps only whole and right pieces; one that grows is
# no failure, and its pieces are those of the file as it was or as it grew.
changeCommands=("split --size 40000 in.mp3" "split --sync --size 40000 in.mp3"
    "extract --start 10000 --size 40000 in.mp3" "cut --whole 0:08 --from 0:01 --to 0:05 in.mp3")
third=$(($(stat -c %s "$work/in.mp3") / 3))
change_input() {   # change_input cut|grow FILE
    if [ "$1" = cut ]; then truncate -s "$third" "$2"; else cat "$work/b.mp3" >>"$2"; fi
}
for command in "${changeCommands[@]}"; do
    failuresBefore=$failed
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    original_files=$(snapshot "$run")
    fresh_run
    count_calls "$command" in.mp3 read
    reads=${counts[0]}
    [ "$reads" -gt 0 ] || fail "$command: strace saw no read of the input"
    for change in cut grow; do
        class="input cut short while read"
        [ "$change" = grow ] && class="input appended to while read"
        # What a success may leave: the run's files with the input changed
        # after its last read, or those of a run on the changed input.
        fresh_run
        change_input "$change" "$run/in.mp3"
        (cd "$run" && "$cli" $command >/dev/null 2>&1)
        changed_files=$(snapshot "$run")
        fresh_run
        change_input "$change" "$run/in.mp3"
        changedInput=$(sha256sum <"$run/in.mp3" | cut -c1-64)
        late_files=$(echo "$original_files" | sed "s/^f in\.mp3 .*/f in.mp3 $changedInput/")
        for ((n = 1; n <= reads; n++)); do
            fresh_run
            rm -f "$work/changes"
            (cd "$run" && exec timeout 20 strace -f -qq -P "$run/in.mp3" -e trace=read \
                -e inject="read:delay_enter=200000:when=$n" -o "$work/changes" "$cli" $command \
                >/dev/null 2>"$work/stderr") &
            traced=$!
            while kill -0 "$traced" 2>/dev/null && [ "$(cat "$work/changes" 2>/dev/null | grep -c 'read(')" -lt "$n" ]; do
                sleep 0.005
            done
            change_input "$change" "$run/in.mp3"
            wait "$traced"
            status=$?
            clean=$late_files
            [ "$(snapshot "$run")" = "$changed_files" ] && clean=$changed_files
            where="$command: in.mp3 $([ "$change" = cut ] && echo "cut to $third bytes" || echo "appended to") at read $n of $reads"
            if [ "$change" = grow ] && [ "$status" -ne 0 ]; then
                fail "$where: status $status, but a file that grows is no failure: $(head -c 200 "$work/stderr")"
            fi
            judge_run "$class" "$where" "$status" 1 changed
        done
    done
    [ "$failed" -eq "$failuresBefore" ] &&
        { echo "ok   $command: the input cut short or appended to at each of $reads reads"; passed=$((passed + 1)); }
done

# --- A Lyrics3 rewrite killed at each of its writes, flushes, renames and
# removals, then run again.
for command in "lyrics in.mp3 --set LYR words" "lyrics in.mp3 --remove"; do
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    rewritten=$(sha256sum <"$run/in.mp3" | cut -c1-64)
    fresh_run
    count_calls "$command" "" "${killCalls[@]}"
    failuresBefore=$failed
    if [ "$(IFS=+; echo $((${counts[*]})))" -eq 0 ]; then
        fail "$command: strace saw no write (is tracing allowed here?)"
        continue
    fi
    for i in "${!killCalls[@]}"; do
        call=${killCalls[$i]}
        for ((n = 1; n <= counts[i]; n++)); do
            killed_run "$call" "$n" "${counts[i]}"
            # Between the exchange of names and the move to the backup name
            # the original is under the temporary name its intent record gives.
            if ! original_kept && ! recorded_original_kept; then
                originalsLost=$((originalsLost + 1))
                fail "$where: the original is gone at once ($(snapshot "$run" | tr '\n' ' '))"
                continue
            fi
            # Killed after the rewrite was whole (at its last word on the
            # terminal), the run again is a second rewrite: the backup then
            # holds the first one's result, as any second rewrite makes it.
            kept=$original
            [ "$(sha256sum <"$run/in.mp3" 2>/dev/null | cut -c1-64)" = "$rewritten" ] && kept=$rewritten
            (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
            if ! original_kept "$kept"; then
                originalsLost=$((originalsLost + 1))
                fail "$where: the original is gone after the second run ($(snapshot "$run" | tr '\n' ' '))"
            fi
            left=$(cd "$run" && find . -name '.vorlix-*' | tr '\n' ' ')
            [ -z "$left" ] || fail "$where: the second run left $left"
        done
    done
    total=$(IFS=+; echo $((${counts[*]})))
    if [ "$failed" -eq "$failuresBefore" ]; then
        echo "ok   $command: killed at each of $total calls, then run again: the original is kept"
        passed=$((passed + 1))
    fi
done

# --- The ID3v1 tag written in place, killed at each of its writes, flushes
# and removals; one more run on the file (a look at the tag) then finds the
# old tag or the new one, whole, and nothing of the killed run.
command="tag in.mp3 --title Rewritten"
fresh_run
(cd "$run" && "$cli" $command >/dev/null 2>&1)
tagged=$(sha256sum <"$run/in.mp3" | cut -c1-64)
fresh_run
count_calls "$command" "" "${killCalls[@]}"
failuresBefore=$failed
for i in "${!killCalls[@]}"; do
    call=${killCalls[$i]}
    for ((n = 1; n <= counts[i]; n++)); do
        killPoints=$((killPoints + 1))
        fresh_run
        (cd "$run" && timeout 20 strace -f -qq -e trace="$call" -e inject="$call:signal=SIGKILL:when=$n" \
            -o /dev/null "$cli" $command >/dev/null 2>&1) 2>/dev/null
        (cd "$run" && timeout 20 "$cli" tag in.mp3 >/dev/null 2>&1)
        where="$command: killed at $call $n of ${counts[i]}, then looked at"
        now=$(sha256sum <"$run/in.mp3" | cut -c1-64)
        if [ "$now" != "$original" ] && [ "$now" != "$tagged" ]; then
            originalsLost=$((originalsLost + 1))
            fail "$where: in.mp3 holds neither tag whole"
        fi
        left=$(cd "$run" && find . -name '.vorlix-*' | tr '\n' ' ')
        [ -z "$left" ] || fail "$where: left $left"
    done
done
if [ "$failed" -eq "$failuresBefore" ]; then
    echo "ok   $command: killed at each of $(IFS=+; echo $((${counts[*]}))) calls, then looked at: one tag, whole"
    passed=$((passed + 1))
fi

# --- The ID3v2 rewrites (the fix, a field set, the lyrics copied) killed
# at each of their writes, flushes, renames and removals, then run again:
# the file holds the new tag, whole. in.mp3's tag has room in its padding
# (written in place, journaled), grow.mp3's has none (a new file).
for command in "tag --fix-encoding in.mp3" "tag --fix-encoding grow.mp3" "tag --v2 --title Rewritten in.mp3" \
    "lyrics --to-uslt grow.mp3"; do
    target=${command##* }
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    fixedHash=$(sha256sum <"$run/$target" | cut -c1-64)
    fresh_run
    count_calls "$command" "" "${killCalls[@]}"
    failuresBefore=$failed
    total=$(IFS=+; echo $((${counts[*]})))
    [ "$total" -gt 0 ] || fail "$command: strace saw no write (is tracing allowed here?)"
    for i in "${!killCalls[@]}"; do
        call=${killCalls[$i]}
        for ((n = 1; n <= counts[i]; n++)); do
            killed_run "$call" "$n" "${counts[i]}"
            (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
            now=$(sha256sum <"$run/$target" 2>/dev/null | cut -c1-64)
            if [ "$now" != "$fixedHash" ]; then
                originalsLost=$((originalsLost + 1))
                fail "$where: after one more run the file is not the fixed one ($(snapshot "$run" | tr '\n' ' '))"
            fi
            left=$(cd "$run" && find . -name '.vorlix-*' | tr '\n' ' ')
            [ -z "$left" ] || fail "$where: the second run left $left"
        done
    done
    if [ "$failed" -eq "$failuresBefore" ]; then
        echo "ok   $command: killed at each of $total calls, then run again: the file holds the fixed tag"
        passed=$((passed + 1))
    fi
done

# --- A rewrite under a file-size limit (SIGXFSZ ignored, so that a write
# past it is short, then refused): in the journal, in the tag written in
# place, in the new file of a Lyrics3 rewrite. Each run fails with the
# file as it was, or succeeds with the clean run's files.
fsize=$(stat -c %s "$work/in.mp3")
for command in "tag in.mp3 --title Rewritten" "lyrics in.mp3 --set LYR words" "lyrics in.mp3 --remove"; do
    failuresBefore=$failed
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    clean=$(snapshot "$run")
    for limit in 0 100 300 $((fsize / 2)) $((fsize - 128)) $((fsize - 100)) $((fsize - 64)) $((fsize - 1)); do
        fresh_run
        # The message goes through a pipe, which no file-size limit binds.
        (cd "$run" && trap '' XFSZ && exec timeout 20 prlimit --fsize="$limit" "$cli" $command 2>&1 >/dev/null) |
            cat >"$work/stderr"
        judge_run "short write under a file-size limit" "$command under a file-size limit of $limit bytes" \
            "${PIPESTATUS[0]}"
    done
    [ "$failed" -eq "$failuresBefore" ] &&
        { echo "ok   $command: short writes under 8 file-size limits, each a clean failure or the right files"; passed=$((passed + 1)); }
done

# --- Another program replaces the file (a rename over it), cuts it short or
# appends to it while a tag or Lyrics3 rewrite runs: a delay at each of the
# rewrite's opens, queries, renames and writes of the file gives the window.
# A success has made what a run on the file as it was before the change
# makes (then changed), or what a run on the changed file makes; a failure
# has renamed and written nothing.
cp "$work/b.mp3" "$work/other.mp3" && (cd "$work" && "$cli" tag other.mp3 --title Other --artist Replacement >/dev/null)
change_file() {   # change_file replace|cut|grow FILE
    case $1 in
    replace) cp "$work/other.mp3" "$2.new" && mv "$2.new" "$2" ;;
    cut) truncate -s "$third" "$2" ;;
    grow) cat "$work/b.mp3" >>"$2" ;;
    esac
}
rewriteCalls=(openat newfstatat renameat2 write)
for command in "tag in.mp3 --title Rewritten --artist Kept" "lyrics in.mp3 --set LYR words"; do
    failuresBefore=$failed
    fresh_run
    count_calls "$command" in.mp3 "${rewriteCalls[@]}"
    callCounts=("${counts[@]}")
    tried=0
    for change in replace cut grow; do
        class="the file replaced, cut or appended to during a rewrite"
        fresh_run
        (cd "$run" && "$cli" $command >/dev/null 2>&1)
        change_file "$change" "$run/in.mp3"
        late_files=$(snapshot "$run")
        fresh_run
        change_file "$change" "$run/in.mp3"
        (cd "$run" && "$cli" $command >/dev/null 2>&1)
        changed_files=$(snapshot "$run")
        for i in "${!rewriteCalls[@]}"; do
            call=${rewriteCalls[$i]}
            for ((n = 1; n <= callCounts[i]; n++)); do
                tried=$((tried + 1))
                fresh_run
                rm -f "$work/changes"
                (cd "$run" && exec timeout 20 strace -f -qq -P "$run/in.mp3" -e trace="$call" \
                    -e inject="$call:delay_enter=100000:when=$n" -o "$work/changes" "$cli" $command \
                    >/dev/null 2>"$work/stderr") &
                traced=$!
                while kill -0 "$traced" 2>/dev/null && [ "$(grep -c "$call(" "$work/changes" 2>/dev/null)" -lt "$n" ]; do
                    sleep 0.005
                done
                change_file "$change" "$run/in.mp3"
                wait "$traced"
                status=$?
                clean=$late_files
                [ "$(snapshot "$run")" = "$changed_files" ] && clean=$changed_files
                judge_run "$class" "$command: in.mp3 ${change}d at $call $n of ${callCounts[i]}" "$status" 1 changed
            done
        done
    done
    [ "$failed" -eq "$failuresBefore" ] &&
        { echo "ok   $command: the file replaced, cut or appended to at each of $tried points"; passed=$((passed + 1)); }
done

# --- Two writers at once: both changes are in the file, or the one that
# failed says the file is in use (status 1) and the other's change is there.
failuresBefore=$failed
pairs=("lyrics in.mp3 --set LYR aaa|lyrics in.mp3 --set INF bbb"
    "tag in.mp3 --title First|tag in.mp3 --artist Second"
    "tag in.mp3 --title First|lyrics in.mp3 --set INF bbb")
for pair in "${pairs[@]}"; do
    first=${pair%%|*}
    second=${pair#*|}
    for trial in $(seq 10); do
        points["two writers at once"]=$((${points["two writers at once"]:-0} + 1))
        fresh_run
        (cd "$run" && exec "$cli" $first >/dev/null 2>"$work/first.err") &
        one=$!
        (cd "$run" && exec "$cli" $second >/dev/null 2>"$work/second.err") &
        two=$!
        wait "$one"
        firstStatus=$?
        wait "$two"
        secondStatus=$?
        shown="$(cd "$run" && "$cli" tag in.mp3 2>/dev/null; "$cli" lyrics in.mp3 2>/dev/null)"
        for side in first second; do
            [ "$side" = first ] && { given=$first; status=$firstStatus; } || { given=$second; status=$secondStatus; }
            case $given in
            *"--set LYR aaa") wanted="LYR  aaa" ;;
            *"--set INF bbb") wanted="INF  bbb" ;;
            *"--title First") wanted="title    First" ;;
            *"--artist Second") wanted="artist   Second" ;;
            esac
            if [ "$status" -eq 0 ] && ! grep -qxF "$wanted" <<<"$shown"; then
                wrong["two writers at once"]=$((${wrong["two writers at once"]:-0} + 1))
                fail "$first & $second, trial $trial: \"$given\" ended with 0, but its change is gone"
            elif [ "$status" -ne 0 ] && { [ "$status" -ne 1 ] || ! grep -q "in use by another program" "$work/$side.err"; }; then
                fail "$first & $second, trial $trial: \"$given\" ended with $status: $(head -c 200 "$work/$side.err")"
            fi
        done
        left=$(cd "$run" && find . -name '.vorlix-*' | tr '\n' ' ')
        [ -z "$left" ] || fail "$first & $second, trial $trial: left $left"
    done
done
[ "$failed" -eq "$failuresBefore" ] &&
    { echo "ok   two writers at once, 30 trials: no change is lost without a word"; passed=$((passed + 1)); }

# --- Things that are not files, given as the file (and as join's output).
# The device is one of the run's own (the null-bytes device), so that nothing
# happens next to the system's; without the right to make one it is left out.
make_nonfile() {   # make_nonfile KIND: x.mp3 in $run becomes a KIND
    case $1 in
    fifo) mkfifo "$run/x.mp3" ;;
    device) mknod "$run/x.mp3" c 1 5 2>/dev/null ;;
    folder) mkdir "$run/x.mp3" ;;
    missing) true ;;
    esac
}
describe() {
    case $1 in
    fifo) echo "a FIFO" ;;
    device) echo "a device" ;;
    folder) echo "a folder" ;;
    missing) echo "missing" ;;
    esac
}
kinds=(fifo device folder missing)
fresh_run
if ! make_nonfile device; then
    echo "note the device cases are left out: no right to make a device here"
    kinds=(fifo folder missing)
fi
for kind in "${kinds[@]}"; do
    failuresBefore=$failed
    for command in "${commands[@]}" "join -o x.mp3 in.mp3 b.mp3" "join --frames -o x.mp3 in.mp3 b.mp3"; do
        if [[ $command == "join -o x.mp3"* || $command == "join --frames -o x.mp3"* ]]; then
            [ "$kind" = missing ] && continue   # a new output name is what join makes
            given=$command
        else
            given=${command//in.mp3/x.mp3}
        fi
        fresh_run
        make_nonfile "$kind"
        before=$(snapshot "$run")
        (cd "$run" && timeout 5 "$cli" $given >/dev/null 2>"$work/stderr")
        status=$?
        where="$given with x.mp3 $(describe "$kind")"
        if [ "$status" -eq 124 ]; then
            hangs=$((hangs + 1))
            fail "$where: still running after 5 s"
        elif [ "$status" -ne 1 ]; then
            fail "$where: status $status, not a refusal (1)"
        elif [ ! -s "$work/stderr" ]; then
            fail "$where: refused without a message"
        fi
        now=$(snapshot "$run")
        [ "$now" = "$before" ] || fail "$where: the folder changed: $(diff <(echo "$before") <(echo "$now") | grep '^[<>]' | head -4 | tr '\n' ' ')"
    done
    [ "$failed" -eq "$failuresBefore" ] &&
        { echo "ok   the file $(describe "$kind") is refused by every command, nothing made"; passed=$((passed + 1)); }
done

# --- A piece name planted as a link to the input.
failuresBefore=$failed
for command in "split --size 40000 in.mp3" "extract --start 10000 --size 40000 in.mp3" \
    "split --frames --parts 3 in.mp3" "extract --frames --start 10000 --size 40000 in.mp3" \
    "split --exact --parts 3 in.mp3" \
    "cut --frames --from 0:01 --to 0:05 in.mp3"; do
    for link in symbolic hard; do
        fresh_run
        for name in in-0001.mp3 in-0001.mp3.partial; do
            if [ "$link" = symbolic ]; then ln -s in.mp3 "$run/$name"; else ln "$run/in.mp3" "$run/$name"; fi
        done
        (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
        [ "$(sha256sum <"$run/in.mp3" | cut -c1-64)" = "$original" ] ||
            fail "$command with in-0001.mp3 a $link link to the input: the input changed"
    done
done
[ "$failed" -eq "$failuresBefore" ] && { echo "ok   a piece name planted as a link never changes the input"; passed=$((passed + 1)); }

for class in "${!points[@]}"; do
    echo "$class: ${points[$class]} points, ${wrong[$class]:-0} successes with wrong files, ${lost[$class]:-0} originals lost, ${temporariesLeft[$class]:-0} with a temporary left"
done | LC_ALL=C sort
echo "fault points tried: $faultPoints errors, $killPoints kills"
echo "runs ending in success with wrong files: $wrongSuccesses"
echo "originals lost: $originalsLost"
echo "failed runs leaving wrong files or a changed input: $untidyFailures; without a message: $silentFailures; with a status other than 1: $badStatuses"
echo "non-files still running after 5 s: $hangs"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
