#!/usr/bin/env python3
"""Files laid out as other encoders and editors leave them, through vorlix-cli.

One table, one row per layout. Each row's file is made here from lame,
ffmpeg or sox output (and byte edits of it, or frames built from their
published layout), never committed. Every row goes through info, cut
--exact (at the start, in the middle, at the end), split --exact --parts 3
and join --frames of those pieces, and every piece through ffmpeg and
mpg123 (and ffprobe, which must open it silently); where a decoder reads
the source silently, it must read every piece and join silently too. A
sample-exact run must either give exactly each decoder's own decode of the
source over the piece's span (in a row that says so, over the span moved
on by the frames that decoder plays and the other passes over), or be
refused (exit 1, with its reason) where the row says so: a success with
other samples is the fault this finds. A row may also split on frames and
join those pieces again, which must give the source's bytes back.

    foreign_layouts.py [--keep DIR] [--rows NAME,...] VORLIX_CLI

Exit status: 0 every row passed, 1 some failed, 77 a tool is missing.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback
from dataclasses import dataclass, field

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exact_decode_check import DECODERS, decode, error_message, ffmpeg_lead_in, first_difference  # noqa: E402
from mp3_reader import crc16, parse_mp3, read_mp3  # noqa: E402

TOOLS = ["sox", "lame", "ffmpeg", "ffprobe", "mpg123"]
WORKS, REFUSED = "works", "refused"
RUNS = ("cut-start", "cut-middle", "cut-end", "split")


# ---------------------------------------------------------------- making the files

def run(line, **kw):
    return subprocess.run(line, capture_output=True, check=True, timeout=120, **kw)


def noise(work, name, rate, channels, seconds=6.0):
    wav = os.path.join(work, name + ".wav")
    run(["sox", "-R", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav,
         "synth", str(seconds), "pinknoise", "vol", "0.5", "tremolo", "0.3", "70"])
    return wav


def lame(work, name, args, rate=44100, channels=2, seconds=6.0):
    wav = noise(work, name, rate, channels, seconds)
    path = os.path.join(work, name + ".mp3")
    run(["lame", "--quiet"] + args + [wav, path])
    return path


def ffmpeg_encode(work, name, codec_args, rate=44100, channels=2):
    wav = noise(work, name, rate, channels)
    path = os.path.join(work, name + ".mp3")
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav] + codec_args + [path])
    return path


def edited(path, name, edit):
    """A copy of path named name, its bytes passed through edit(data, mp3)."""
    with open(path, "rb") as f:
        data = f.read()
    out = os.path.join(os.path.dirname(path), name + ".mp3")
    with open(out, "wb") as f:
        f.write(edit(data, parse_mp3(data)))
    return out


def set_extension(data, mp3, delay, padding):
    """The encoder extension with another delay and padding, its tag CRC made again."""
    info = mp3.info
    d = bytearray(data)
    ext = info.offset + info.lame.crc_span - 34
    d[ext + 21] = delay >> 4
    d[ext + 22] = (delay & 15) << 4 | padding >> 8
    d[ext + 23] = padding & 255
    crc = crc16(bytes(d[info.offset:info.offset + info.lame.crc_span]))
    d[info.offset + info.lame.crc_span:info.offset + info.lame.crc_span + 2] = crc.to_bytes(2, "big")
    return bytes(d)


def id3v24_with_footer(title):
    """An ID3v2.4 tag with a footer, as a tag appended at the end is."""
    frame = b"TIT2" + struct.pack(">I", len(title) + 1) + b"\0\0" + b"\3" + title
    size = len(frame)
    synchsafe = bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127])
    return b"ID3\4\0\x10" + synchsafe + frame + b"3DI\4\0\x10" + synchsafe


def ape_tag(title):
    """An APEv2 tag with a header and a footer, one text item."""
    item = struct.pack("<II", len(title), 0) + b"Title\0" + title
    size = len(item) + 32

    def bound(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, size, 1, flags) + bytes(8)
    return bound(0xA0000000) + item + bound(0x80000000)


JUNK = b"\x00\x11 no frame here " * 12


def build_info_then_cut_frame(work):
    # An editor cut the stream after its information frame: the next frame's
    # header says more bytes than there are before the frame after it.
    src = lame(work, "cutframe-src", ["-b", "128", "--tt", "Cut"])

    def cut(data, mp3):
        first, second = mp3.frames[0][0], mp3.frames[1][0]
        return data[:second - 41] + data[second:]
    return edited(src, "cutframe", cut)


def build_other_encoder_name(work):
    # An extension under an encoder name after which one decoder trims nothing.
    src = lame(work, "othername-src", ["-b", "128"])

    def rename(data, mp3):
        info = mp3.info
        ext = info.offset + info.lame.crc_span - 34
        d = bytearray(data)
        d[ext:ext + 4] = b"GOGO"
        crc = crc16(bytes(d[info.offset:info.offset + info.lame.crc_span]))
        d[info.offset + info.lame.crc_span:info.offset + info.lame.crc_span + 2] = crc.to_bytes(2, "big")
        return bytes(d)
    return edited(src, "othername", rename)


def build_junk_before_info(work):
    src = lame(work, "junkbefore-src", ["-b", "128", "--tt", "Junk"])
    return edited(src, "junkbefore", lambda d, m: d[:m.info.offset] + JUNK + d[m.info.offset:])


def build_junk_after_info(work):
    src = lame(work, "junkafter-src", ["-V", "4"])
    return edited(src, "junkafter", lambda d, m: d[:m.frames[0][0]] + JUNK + d[m.frames[0][0]:])


def build_junk_around_info(work):
    src = lame(work, "junkaround-src", ["-b", "96"])
    return edited(src, "junkaround", lambda d, m: d[:m.info.offset] + JUNK + d[m.info.offset:m.frames[0][0]] + JUNK
                  + d[m.frames[0][0]:])


def build_info_inside(work):
    # Two encodings put one after the other, byte for byte.
    a = lame(work, "inside-a", ["-b", "128"])
    b = lame(work, "inside-b", ["-b", "128"])
    with open(a, "rb") as f:
        data = f.read()
    with open(b, "rb") as f:
        data += f.read()
    path = os.path.join(work, "inside.mp3")
    with open(path, "wb") as f:
        f.write(data)
    return path


def build_shine(work):
    return ffmpeg_encode(work, "shine", ["-c:a", "libshine", "-b:a", "128k"])


def build_padding_529(work):
    src = lame(work, "pad529-src", ["-b", "160"])
    return edited(src, "pad529", lambda d, m: set_extension(d, m, 0, 529))


def build_lavc(work):
    return ffmpeg_encode(work, "lavc", ["-c:a", "libmp3lame", "-q:a", "4"], channels=1)


def build_vbri(work):
    # The other encoders' information frame ahead of a stream without one:
    # a frame like the first, its side information zero, and 32 bytes after
    # the header "VBRI", version, delay, quality, bytes, frames and a table
    # of contents (entries, scale, entry size, frames an entry).
    src = lame(work, "vbri-src", ["-t", "-b", "128"])

    def prepend(data, mp3):
        first = mp3.frames[0][0]
        header = bytearray(data[first:first + 4])
        header[2] &= 0xFD   # no padding: 417 bytes at 128 kb/s, 44.1 kHz
        frames = len(mp3.frames)
        entries = 100
        vbri = b"VBRI" + struct.pack(">HHHIIHHHH", 1, 576, 75, len(data) + 417, frames, entries, 1, 2,
                                     max(frames // entries, 1))
        vbri += struct.pack(">H", (len(data) // entries) & 0xFFFF) * entries
        frame = bytes(header) + bytes(32) + vbri
        return data[:first] + frame + bytes(417 - len(frame)) + data[first:]
    return edited(src, "vbri", prepend)


def build_layer2(work):
    return ffmpeg_encode(work, "layer2", ["-c:a", "mp2", "-b:a", "192k", "-f", "mp2"])


def build_free_format(work):
    return lame(work, "free", ["--freeformat", "-b", "200"])


def build_free_format_changing(work):
    # One frame a byte short: the length decoders found no longer holds.
    src = lame(work, "freechange-src", ["--freeformat", "-b", "200"])

    def shorten(data, mp3):
        at = 653 * 40 + 300
        return data[:at] + data[at + 1:]
    return edited(src, "freechange", shorten)


def build_id3v1_then_id3v2(work):
    # An ID3v1 tag, then an ID3v2.4 tag appended after it, as some players write.
    src = lame(work, "v1v2-src", ["-b", "128"])
    v1 = b"TAG" + b"Title".ljust(30, b"\0") + b"Artist".ljust(30, b"\0") + b"Album".ljust(30, b"\0") + b"2024" + \
        b"c".ljust(28, b"\0") + b"\0\1\x0c"
    return edited(src, "v1v2", lambda d, m: d + v1 + id3v24_with_footer(b"Trailing"))


def build_mpeg2_mono(name, rate, args, seconds):
    # Mono MPEG-2, whose pieces one decoder rounds by the count of frames it
    # synthesised before them, with an APE tag and an ID3v2 tag after the audio.
    def build(work):
        src = lame(work, name + "-src", args, rate=rate, channels=1, seconds=seconds)
        return edited(src, name, lambda d, m: d + ape_tag(b"Mono") + id3v24_with_footer(b"Trailing"))
    return build


@dataclass
class Row:
    name: str
    build: object
    # What each --exact run does: WORKS or REFUSED, by run (RUNS).
    exact: dict
    # info's info_frame_decoders, and whether its samples must equal the
    # decoders' count (where they agree on it).
    decoders: str = "trim by it"
    # The decoders that decode the layout at all (ffmpeg decodes no free format).
    decoded_by: tuple = tuple(DECODERS)
    # Samples a decoder gives before the source's first, by decoder: the
    # frames it plays that vorlix and the other decoder pass over.
    lead: dict = field(default_factory=dict)
    # info and every frame command refuse the file with this reason.
    refusal: str = ""
    # split --frames --parts 3 and join --frames of those pieces give the source back byte for byte.
    frames_join_is_source: bool = False
    # info's free_format_bytes: a free-format stream's frame length, padding byte aside.
    free_format_bytes: object = None


def all_work():
    return {r: WORKS for r in RUNS}


ROWS = [
    Row("Info frame, then a frame cut short", build_info_then_cut_frame,
        {"cut-start": REFUSED, "cut-middle": WORKS, "cut-end": WORKS, "split": REFUSED}),
    Row("bytes that are no frame before the Info frame", build_junk_before_info,
        {r: REFUSED for r in RUNS}, "differ"),
    Row("bytes that are no frame after the Info frame", build_junk_after_info, {r: REFUSED for r in RUNS}, "differ"),
    Row("bytes that are no frame around the Info frame", build_junk_around_info, all_work(), "pass over it"),
    Row("two encodings one after the other: an Info frame inside the stream", build_info_inside,
        {r: REFUSED for r in RUNS}, "differ"),
    Row("an encoder name one decoder trims nothing after", build_other_encoder_name, {r: REFUSED for r in RUNS},
        "differ"),
    Row("delay and padding 0 in the extension (libshine)", build_shine, all_work()),
    Row("delay 0, padding 529", build_padding_529, all_work()),
    Row("Lavc mono", build_lavc, all_work()),
    Row("a VBRI frame ahead of the audio", build_vbri, all_work(), "one plays it", lead={"mpg123": 1152}),
    Row("Layer II", build_layer2, {r: REFUSED for r in RUNS}, None, frames_join_is_source=True),
    # 200 kb/s at 44.1 kHz: 144 * 200000 / 44100 bytes a frame.
    Row("free format", build_free_format, all_work(), decoded_by=("mpg123",), free_format_bytes=653),
    Row("free format whose length changes", build_free_format_changing, {r: REFUSED for r in RUNS},
        decoded_by=("mpg123",), refusal="free-format stream: not supported"),
    Row("ID3v1, then a trailing ID3v2", build_id3v1_then_id3v2, all_work()),
    # The lengths put the pieces' starts where a lead-in of silent frames
    # gives the count (the first row), or, for a third of the second, where
    # none does: two frames of the source lead in, one must have been synthesised.
    Row("MPEG-2 mono 16 kHz, APE + trailing ID3v2", build_mpeg2_mono("mono16", 16000, ["-b", "48"], 5.5), all_work()),
    Row("MPEG-2 mono 22.05 kHz VBR, a start no lead-in fits", build_mpeg2_mono("mono22", 22050, ["-V", "4"], 5.6),
        {"cut-start": WORKS, "cut-middle": REFUSED, "cut-end": WORKS, "split": REFUSED}),
]


# ---------------------------------------------------------------- checking

@dataclass
class Result:
    name: str
    problems: list = field(default_factory=list)
    notes: list = field(default_factory=list)

    def check(self, condition, text):
        if not condition:
            self.problems.append(text)
        return condition


class Source:
    def __init__(self, path, decoders, lead):
        self.path = path
        self.pcm = {}
        self.silent = {}   # the decoder says nothing of the source
        for d in decoders:
            pcm, err, rc = decode(d, path)
            if rc != 0:
                raise RuntimeError(f"{d} cannot decode {path}: {err}")
            self.pcm[d] = pcm
            self.silent[d] = not err
        self.lead = {d: lead.get(d, 0) for d in decoders}
        channels, self.rate = probe_stream(path)
        self.bpf = 2 * channels

    def samples(self, decoder):
        return len(self.pcm[decoder]) // self.bpf


def probe_stream(path):
    """The channels and the sample rate of the file's audio, as ffprobe reads them, or (free
    format, which ffprobe cannot decode) as mpg123 writes its first frame to a WAV header."""
    p = run(["ffprobe", "-v", "quiet", "-show_entries", "stream=channels,sample_rate", "-of", "json", path])
    stream = json.loads(p.stdout)["streams"][0]
    if int(stream["channels"]) > 0:
        return int(stream["channels"]), int(stream["sample_rate"])
    wav = run(["mpg123", "-q", "-n", "1", "-w", "-", path]).stdout
    channels, rate = struct.unpack("<HI", wav[22:28])
    return channels, rate


def cli(program, args, cwd):
    p = subprocess.run([program, "--json"] + args, cwd=cwd, capture_output=True, timeout=120)
    try:
        doc = json.loads(p.stdout.decode("utf-8"))
    except ValueError:
        doc = None
    return p.returncode, doc, p.stderr.decode("utf-8", "replace").strip()


def check_piece(result, source, folder, piece, where):
    path = os.path.join(folder, piece["path"])
    start, samples = piece["start_sample"], piece["samples"]
    if "ffmpeg" in source.pcm:
        probe = subprocess.run(["ffprobe", "-v", "error", path], capture_output=True, timeout=60)
        result.check(probe.returncode == 0 and not probe.stderr,
                     f"{where}: ffprobe -v error says ({probe.returncode}): {probe.stderr.decode(errors='replace').strip()}")
    for d in source.pcm:
        got, err, rc = decode(d, path)
        if not result.check(rc == 0, f"{where}: {d} exits with {rc}: {err}"):
            continue
        result.check(err == "" or not source.silent[d], f"{where}: {d} reads the source silently, the piece not: {err}")
        mp3 = read_mp3(path) if d == "ffmpeg" else None
        lead = ffmpeg_lead_in(mp3) if mp3 and mp3.frames and mp3.info else 0
        got = got[lead * source.bpf:]
        at = start + source.lead[d]
        want = source.pcm[d][at * source.bpf:(at + samples) * source.bpf]
        at = first_difference(want, got)
        result.check(at is None, f"{where} [{start}, +{samples}): {d} decodes {len(got) // source.bpf} samples, "
                                 f"the source's span {len(want) // source.bpf}; first differing sample "
                                 f"{(at or 0) // source.bpf}")


def exact_run(result, program, source, row, run_name, args, folder):
    """One --exact run: the pieces it made (checked), or None when it was refused."""
    os.makedirs(folder)
    local = os.path.join(folder, os.path.basename(source.path))
    os.link(source.path, local)
    rc, doc, err = cli(program, args + [local], folder)
    expected = row.exact[run_name]
    if expected == REFUSED:
        result.check(rc == 1 and error_message(doc), f"{run_name}: exit {rc}, a refusal with its reason expected ({err})")
        result.check(sorted(os.listdir(folder)) == [os.path.basename(local)], f"{run_name}: left {os.listdir(folder)}")
        result.check(row.refusal in err, f"{run_name}: refused with {err!r}, {row.refusal!r} expected")
        if rc == 1:
            result.notes.append(f"{run_name}: {err}")
        return None
    if not result.check(rc == 0 and isinstance(doc, dict) and doc.get("pieces"), f"{run_name}: exit {rc}: {err}"):
        return None
    for i, piece in enumerate(doc["pieces"]):
        check_piece(result, source, folder, piece, f"{run_name} piece {i + 1}")
    return doc["pieces"]


def check_join(result, program, source, pieces, folder):
    out = os.path.join(folder, "joined.mp3")
    rc, doc, err = cli(program, ["join", "--frames", "-o", out] + [os.path.join(folder, p["path"]) for p in pieces],
                       folder)
    if not result.check(rc == 0 and isinstance(doc, dict), f"join --frames: exit {rc}: {err}"):
        return
    rejoined = all(j.get("rejoined") for j in doc.get("joints", []))
    result.check(rejoined, f"join --frames of the split's pieces: joints {doc.get('joints')}")
    if not rejoined:
        return
    for d in source.pcm:
        got, err, rc = decode(d, out)
        result.check(err == "" or not source.silent[d], f"join --frames: {d} reads the source silently, the join not: {err}")
        # The join has no frame a decoder plays that the other passes over.
        at = first_difference(source.pcm[d][source.lead[d] * source.bpf:], got)
        result.check(at is None, f"join --frames says rejoined: {d} decodes {len(got) // source.bpf} samples, the "
                                 f"source {source.samples(d)}; first differing sample {(at or 0) // source.bpf}")


def check_frames_join(result, program, source, folder):
    """split --frames --parts 3, then join --frames of its pieces without an option: the source's bytes."""
    os.makedirs(folder)
    local = os.path.join(folder, os.path.basename(source.path))
    os.link(source.path, local)
    rc, doc, err = cli(program, ["split", "--frames", "--parts", "3", local], folder)
    if not result.check(rc == 0 and isinstance(doc, dict), f"split --frames: exit {rc}: {err}"):
        return
    out = os.path.join(folder, "joined.mp3")
    rc, doc, err = cli(program, ["join", "--frames", "-o", out] + [os.path.join(folder, p["path"]) for p in doc["pieces"]],
                       folder)
    if not result.check(rc == 0 and isinstance(doc, dict), f"join --frames of the frame pieces: exit {rc}: {err}"):
        return
    result.check(not any(j.get("reservoir_missing") for j in doc.get("joints", [])),
                 f"join --frames of the frame pieces: a joint misses reservoir bytes: {doc.get('joints')}")
    with open(out, "rb") as a, open(source.path, "rb") as b:
        result.check(a.read() == b.read(), "join --frames of the frame pieces is not the source")


def check_row(program, work, row):
    result = Result(row.name)
    folder = os.path.join(work, row.name.replace(" ", "_").replace(",", "").replace("(", "").replace(")", ""))
    os.makedirs(folder)
    source = Source(row.build(folder), row.decoded_by, row.lead)
    # Each decoder's count of the source's own samples, the frames it plays that vorlix passes over left out.
    counts = {d: source.samples(d) - source.lead[d] for d in source.pcm}
    result.notes.append(f"decoders give {counts}" + (f" after {source.lead}" if row.lead else ""))
    rc, info, err = cli(program, ["info", source.path], folder)
    if row.refusal:
        result.check(rc == 1 and row.refusal in err, f"info: exit {rc}: {err}, {row.refusal!r} expected")
        rc, _, err = cli(program, ["split", "--frames", "--parts", "3", source.path], folder)
        result.check(rc == 1 and row.refusal in err, f"split --frames: exit {rc}: {err}, {row.refusal!r} expected")
    elif result.check(rc == 0 and isinstance(info, dict), f"info: exit {rc}: {err}"):
        result.check(info.get("info_frame_decoders") == row.decoders,
                     f"info says info_frame_decoders {info.get('info_frame_decoders')!r}, {row.decoders!r} expected")
        result.check(info.get("free_format_bytes") == row.free_format_bytes,
                     f"info says free_format_bytes {info.get('free_format_bytes')!r}, {row.free_format_bytes!r} expected")
        if len(set(counts.values())) == 1:
            result.check(info.get("samples") == next(iter(counts.values())),
                         f"info says {info.get('samples')} samples, the decoders give {counts}")
    if row.frames_join_is_source:
        check_frames_join(result, program, source, os.path.join(folder, "frames"))
    n = min(counts.values())

    def seconds(sample):
        return f"{sample / source.rate:.9f}"
    cuts = {"cut-start": (0, n // 7), "cut-middle": (n // 3, n // 3 + 4321), "cut-end": (n - 300, n + 5000)}
    for name, (a, b) in cuts.items():
        exact_run(result, program, source, row, name, ["cut", "--exact", "--from", seconds(a), "--to", seconds(b)],
                  os.path.join(folder, name))
    pieces = exact_run(result, program, source, row, "split", ["split", "--exact", "--parts", "3"],
                       os.path.join(folder, "split"))
    if pieces is not None:
        at = 0
        for p in pieces:
            result.check(p["start_sample"] == at, f"split: a piece starts at {p['start_sample']}, the one before ends at {at}")
            at = p["start_sample"] + p["samples"]
        result.check(at == n, f"split: the pieces end at {at}, the decoders' count is {n}")
        check_join(result, program, source, pieces, os.path.join(folder, "split"))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("cli")
    parser.add_argument("--keep", help="work in this folder and keep it")
    parser.add_argument("--rows", help="only the rows whose names contain one of these, comma separated")
    args = parser.parse_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print(f"foreign layouts: {', '.join(missing)} not installed: skipped")
        return 77
    rows = ROWS
    if args.rows:
        rows = [r for r in ROWS if any(w in r.name for w in args.rows.split(","))]
    work = args.keep or tempfile.mkdtemp(prefix="vorlix-foreign-")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    program = os.path.abspath(args.cli)
    try:
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            jobs = [(row, pool.submit(check_row, program, work, row)) for row in rows]
            results = []
            for row, job in jobs:
                try:
                    results.append(job.result())
                except Exception:   # a fault of the check itself fails its row, with the trace
                    r = Result(row.name)
                    r.problems.append(traceback.format_exc())
                    results.append(r)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    failed = 0
    for r in results:
        failed += bool(r.problems)
        print(f"{'FAIL' if r.problems else 'ok  '} {r.name}")
        for p in r.problems[:20]:
            print(f"       {p}")
        for n in r.notes:
            print(f"     - {n}")
    print(f"{len(results) - failed} of {len(results)} rows passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
