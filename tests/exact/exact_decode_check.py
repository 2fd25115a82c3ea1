#!/usr/bin/env python3
"""Decode check of vorlix-cli's sample-exact pieces.

Makes its own MP3 files (sox noise, lame), cuts and splits them with
`--exact`, and decodes every piece with ffmpeg and with mpg123: each piece must
decode, in each decoder, to exactly that decoder's decode of the source over
the piece's span. Each decoder is compared with itself only, since the two
round differently. Beside the samples it reads every piece itself: frames,
the Xing/Info frame, the encoder extension's delay, padding and both CRCs.
Joins of the pieces must give the source's audio frames back byte for byte.

    exact_decode_check.py [--seed N] [--fixtures-only] [--keep DIR] VORLIX_CLI

The random positions come from a seed, printed first; VORLIX_EXACT_SEED (or
--seed) replays a run. --fixtures-only makes the files and checks the
decodes of the sources (and this reader) without running the program.
Exit status: 0 every check passed, 1 some failed, 77 a tool is missing.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import traceback
from dataclasses import dataclass, field

sys.dont_write_bytecode = True   # nothing of the run in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mp3_reader import Mp3, crc16, parse_mp3, read_mp3  # noqa: E402

TOOLS = ["sox", "lame", "ffmpeg", "ffprobe", "mpg123", "mp3val"]
# What the check covers; --areas picks some: cut and split --exact, split --cue,
# join --frames (also of the pieces of each split), info's gapless fields (also of each piece).
AREAS = ("cut", "split", "cue", "join", "info")
DECODERS = ["ffmpeg", "mpg123"]
# The encoder strings after which ffmpeg trims delay and padding.
TRIMMED_ENCODERS = (b"LAME", b"Lavf", b"Lavc")
MP3VAL_NO_FAULT = ("No supported tags in the file", "Too few MPEG frames")
MAX_DELAY = 2880
MAX_PADDING = 2304


@dataclass
class FixtureSpec:
    name: str
    rate: int
    channels: int
    seconds: float
    lame: list
    picture: bool = False


FIXTURES = [
    FixtureSpec("vbr", 44100, 2, 30.0, ["-V", "2"]),
    FixtureSpec("cbr", 44100, 2, 25.3, ["-b", "128"]),
    FixtureSpec("mpeg2", 44100, 2, 30.0, ["--resample", "22.05"]),
    FixtureSpec("mono32", 32000, 1, 28.7, ["-V", "2"]),
    FixtureSpec("notag", 44100, 2, 24.1, ["-t", "-b", "160"]),
    FixtureSpec("bigtag", 48000, 2, 22.2, ["-V", "2", "--tt", "Big tag", "--ta", "Corpus"], picture=True),
]


@dataclass
class Fixture:
    name: str
    path: str
    mp3: Mp3
    pcm: dict    # decoder -> its decode of the whole file

    @property
    def first(self):
        return self.mp3.first

    @property
    def rate(self):
        return self.first.rate

    @property
    def bpf(self):
        return 2 * self.first.channels

    @property
    def samples(self):
        return len(self.pcm["ffmpeg"]) // self.bpf

    def lame(self):
        return self.mp3.info.lame if self.mp3.info is not None else None

    def delay_padding(self):
        """Delay and padding as the decoders apply them: without an encoder
        extension nothing is trimmed, which is a delay of -529 (the decoder's
        own left in) and a padding of 529."""
        lame = self.lame()
        return (lame.delay, lame.padding) if lame is not None else (-529, 529)


@dataclass
class Result:
    name: str
    problems: list = field(default_factory=list)
    key: str = ""       # the case's folder, when not its name
    notes: list = field(default_factory=list)
    pieces: int = 0

    def fail(self, text):
        self.problems.append(text)

    def check(self, condition, text):
        if not condition:
            self.problems.append(text)
        return condition


class Context:
    def __init__(self, cli, work, seed):
        self.cli = cli
        self.work = work
        self.seed = seed
        self.fixtures = {}
        self.areas = set(AREAS)

    def rng(self, what):
        return random.Random(f"{self.seed}:{what}")

    def case_folder(self, name, fixture=None):
        """A folder of the case's own, with the fixture linked into it: pieces land next to their input."""
        folder = os.path.join(self.work, "cases", name)
        os.makedirs(folder)
        if fixture is None:
            return folder, None
        path = os.path.join(folder, os.path.basename(fixture.path))
        os.link(fixture.path, path)
        return folder, path

    def run_cli(self, args, cwd, json_last=False):
        line = [self.cli] + (args + ["--json"] if json_last else ["--json"] + args)
        p = subprocess.run(line, cwd=cwd, capture_output=True, timeout=120)
        doc = None
        try:
            doc = json.loads(p.stdout.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            pass   # no JSON document: each caller says what it expected
        return p.returncode, doc, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"), line


# ---------------------------------------------------------------- tools

def run(line, **kw):
    return subprocess.run(line, capture_output=True, check=True, timeout=120, **kw)


def decode(decoder, path):
    if decoder == "ffmpeg":
        line = ["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-"]
    else:
        line = ["mpg123", "-q", "-s", path]
    p = subprocess.run(line, capture_output=True, timeout=120)
    return p.stdout, p.stderr.decode("utf-8", "replace").strip(), p.returncode


def info_byte_count(mp3, info):
    """The byte count an information frame must give: the audio from the frame
    on, and the trailing tags too where they pass a sixteenth of it, since
    ffmpeg takes a file whose count leaves more than that out for a
    concatenation and then keeps the padding at its end."""
    audio = mp3.audio_end - info.offset
    trailing = len(mp3.data) - mp3.audio_end
    return audio + trailing if trailing > audio >> 4 else audio


def mp3val_problems(path):
    p = subprocess.run(["mp3val", path], capture_output=True, timeout=120)
    lines = p.stdout.decode("utf-8", "replace").splitlines()
    # A file without tags is no fault of its stream, nor is a short one (mp3val
    # doubts that a file of a few frames is audio at all).
    lines = [line for line in lines if line.startswith(("WARNING", "ERROR")) and not any(n in line for n in MP3VAL_NO_FAULT)]
    if any("Wrong number of MPEG data bytes" in line for line in lines):
        # mp3val wants the audio alone, where large trailing tags are counted in on purpose.
        mp3 = read_mp3(path)
        if mp3.info is not None and mp3.info.bytes is not None:
            counted = info_byte_count(mp3, mp3.info)
            audio = mp3.audio_end - mp3.info.offset
            if counted != audio:
                excused = f"Wrong number of MPEG data bytes specified in Xing header ({counted} instead of {audio})"
                lines = [line for line in lines if excused not in line]
    return lines


def png_picture(path, size):
    """A PNG of noise, which does not compress: about size bytes."""
    import struct
    import zlib
    rng = random.Random(7)
    side = int((size / 3) ** 0.5)
    raw = b"".join(b"\0" + rng.randbytes(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def make_fixture(ctx, spec):
    folder = os.path.join(ctx.work, "fixtures")
    wav = os.path.join(folder, spec.name + ".wav")
    path = os.path.join(folder, spec.name + ".mp3")
    run(["sox", "-R", "-n", "-r", str(spec.rate), "-c", str(spec.channels), "-b", "16", wav,
         "synth", str(spec.seconds), "pinknoise", "vol", "0.5", "tremolo", "0.2", "60"])
    extra = []
    if spec.picture:
        picture = os.path.join(folder, spec.name + ".png")
        png_picture(picture, 200_000)
        extra = ["--ti", picture]
    run(["lame", "--quiet"] + spec.lame + extra + [wav, path])
    os.remove(wav)
    pcm = {}
    for decoder in DECODERS:
        pcm[decoder], err, rc = decode(decoder, path)
        if rc != 0 or (decoder == "ffmpeg" and err):
            raise RuntimeError(f"{decoder} cannot decode the source {spec.name}: {err}")
    return Fixture(spec.name, path, read_mp3(path), pcm)


def make_layer2(ctx):
    path = os.path.join(ctx.work, "fixtures", "layer2.mp3")
    run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
         "-c:a", "mp2", "-b:a", "128k", "-f", "mp2", path])
    return path


# ---------------------------------------------------------------- comparing samples

def first_difference(a, b):
    """The first byte where a and b differ, or None when they are equal."""
    a, b = memoryview(a), memoryview(b)
    n = min(len(a), len(b))
    if a[:n] == b[:n]:
        return None if len(a) == len(b) else n
    lo, hi = 0, n      # a[:lo] equals b[:lo], a[:hi] does not
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if a[lo:mid] == b[lo:mid]:
            lo = mid
        else:
            hi = mid
    return lo


def last_difference(a, b):
    """The last byte where a and b (of one length) differ."""
    a, b = memoryview(a), memoryview(b)
    lo, hi = 0, len(a)   # a[hi:] equals b[hi:], a[lo:] does not
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if a[mid:] == b[mid:]:
            hi = mid
        else:
            lo = mid
    return lo


def shift_near(source, probe, around, bpf, window=6000):
    """Where the samples of probe are in source, as an offset from sample
    around, within window samples; None when nowhere (or when probe is silence)."""
    probe = bytes(probe)
    if len(probe) < 64 * bpf or probe == bytes(len(probe)):
        return None
    lo, hi = max(0, (around - window) * bpf), (around + window) * bpf + len(probe)
    pos = source.find(probe, lo, hi)
    while pos >= 0 and pos % bpf:
        pos = source.find(probe, pos + 1, hi)
    return None if pos < 0 else pos // bpf - around


def compare_span(fixture, decoder, got, start, samples):
    """None when got is the source's decode over [start, start + samples); else what differs."""
    bpf = fixture.bpf
    source = fixture.pcm[decoder]
    expected = memoryview(source)[start * bpf:(start + samples) * bpf]
    at = first_difference(expected, got)
    if at is None:
        return None
    n_got = len(got) // bpf
    text = (f"{decoder}: {n_got} samples decoded, {samples} expected (source samples [{start}, {start + samples}));"
            f" first differing sample {at // bpf} (source sample {start + at // bpf})")
    if len(got) == len(expected):
        text += f", last differing {last_difference(expected, got) // bpf}"
        blocks = sum(1 for i in range(0, len(got), 576 * bpf)
                     if expected[i:i + 576 * bpf] != memoryview(got)[i:i + 576 * bpf])
        text += f", {blocks} of {(len(got) + 576 * bpf - 1) // (576 * bpf)} blocks of 576 differ"
    i = at // bpf
    if i < n_got and start + i < len(source) // bpf:
        text += f"; there expected {bytes(expected[i * bpf:(i + 1) * bpf]).hex()}, got {bytes(got[i * bpf:(i + 1) * bpf]).hex()}"
        # A piece that is right but shifted says by how much.
        probe = i + 2000 if i + 2064 < n_got else i
        shift = shift_near(source, memoryview(got)[probe * bpf:(probe + 64) * bpf], start + probe, bpf)
        if shift is not None:
            text += f"; at its sample {probe} it is the source's decode {shift:+d} samples off"
    return text


# ---------------------------------------------------------------- reading pieces

def lame_problems(mp3, where):
    """What is wrong with the information frame and its encoder extension."""
    problems = []
    info = mp3.info
    if info is None or info.lame is None:
        return [f"{where}: no Xing/Info frame with an encoder extension"]
    lame = info.lame
    if lame.tag_crc != lame.tag_crc_computed:
        problems.append(f"{where}: tag CRC {lame.tag_crc:04x}, the first {lame.crc_span} bytes give {lame.tag_crc_computed:04x}")
    if lame.music_length != mp3.audio_end - info.offset:
        problems.append(f"{where}: music length {lame.music_length}, the audio from the information frame on is "
                        f"{mp3.audio_end - info.offset} bytes")
    else:
        crc, _ = mp3.music_crc_computed()
        if crc != lame.music_crc:
            problems.append(f"{where}: music CRC {lame.music_crc:04x}, the music gives {crc:04x}")
    if info.frames is not None and info.frames != len(mp3.frames):
        problems.append(f"{where}: the {info.kind} frame claims {info.frames} frames, the file holds {len(mp3.frames)}")
    if info.bytes is not None and info.bytes != info_byte_count(mp3, info):
        problems.append(f"{where}: the {info.kind} frame claims {info.bytes} bytes, the audio is {mp3.audio_end - info.offset}"
                        f" and the trailing tags {len(mp3.data) - mp3.audio_end}")
    if info.frames is None:
        problems.append(f"{where}: the {info.kind} frame has no frame count, which ffmpeg needs for the end")
    if len({h.bitrate for _, h in mp3.frames}) > 1 and (info.kind != "Xing" or not info.has_toc):
        problems.append(f"{where}: frames of several bit rates under an {info.kind} frame "
                        f"{'with' if info.has_toc else 'without'} a TOC")
    if not lame.encoder.startswith(TRIMMED_ENCODERS):
        problems.append(f"{where}: encoder string {lame.encoder!r}, after which ffmpeg trims nothing")
    return problems


def ffmpeg_lead_in(mp3):
    """How many samples before the span ffmpeg 5.1 gives, which are no
    samples of the source. Its demuxer hands the start trim to the decoder
    with the first frame, and the end trim with each frame it reaches into;
    that hand-over also resets what is left of the start trim. So when the
    frame in which the start trim ends is one that the end trim reaches into
    too (a span shorter than a frame, inside one), the decode begins at that
    frame's first sample. No layout of the frames helps: the span's place in
    its frame is the source's. 0 for every other span."""
    lame = mp3.info.lame if mp3.info is not None else None
    if lame is None:
        return 0
    spf = mp3.first.spf
    first = lame.delay + 529                                   # the first sample given, of the decoder's output
    end = len(mp3.frames) * spf - lame.padding + 529           # after the last
    if first % spf and end < (first // spf + 1) * spf:
        return first % spf
    return 0


def leading_tags(mp3):
    return mp3.data[:mp3.leading_end]


def trailing_tags(mp3):
    return mp3.data[mp3.audio_end:]


def check_piece(ctx, fixture, piece, index, result, folder, own_tags=False):
    """Every check of one piece of fixture (piece: its JSON entry)."""
    name = os.path.basename(piece.get("path", "?"))
    where = f"piece {index + 1} ({name}, source samples [{piece.get('start_sample')}, "\
            f"{(piece.get('start_sample') or 0) + (piece.get('samples') or 0)}))"
    path = os.path.join(folder, piece["path"])
    if not result.check(os.path.isfile(path), f"{where}: no such file"):
        return
    start, samples = piece["start_sample"], piece["samples"]
    mp3 = read_mp3(path)
    result.check(piece.get("bytes") == len(mp3.data), f"{where}: JSON says {piece.get('bytes')} bytes, the file has {len(mp3.data)}")
    result.check(not mp3.problems, f"{where}: " + "; ".join(mp3.problems))
    if not mp3.frames:
        result.fail(f"{where}: no audio frames")
        return
    result.check(piece.get("frames") == len(mp3.frames),
                 f"{where}: JSON says {piece.get('frames')} frames, the file holds {len(mp3.frames)} audio frames")
    result.check(mp3.first.same_stream(fixture.first), f"{where}: its frames are of another format than the source's")
    result.problems += lame_problems(mp3, where)
    lame = mp3.info.lame if mp3.info is not None else None
    if lame is not None:
        source = fixture.lame()
        if source is not None:
            result.check(lame.encoder == source.encoder, f"{where}: encoder string {lame.encoder!r}, the source's is {source.encoder!r}")
        # MPEG-1 mono pieces may start with a second silent frame, which keeps
        # the parity of the frames before the first kept one for mpg123's
        # synthesis: their delay may reach a frame more.
        first = mp3.first
        max_delay = MAX_DELAY + first.spf if first.version == 3 and first.mono else MAX_DELAY
        result.check(lame.delay <= max_delay, f"{where}: delay {lame.delay} over {max_delay}")
        result.check(lame.padding <= MAX_PADDING, f"{where}: padding {lame.padding} over {MAX_PADDING}")
        given = len(mp3.frames) * mp3.first.spf - lame.delay - lame.padding
        result.check(given == samples, f"{where}: {len(mp3.frames)} frames less delay {lame.delay} and padding "
                                       f"{lame.padding} give {given} samples, JSON says {samples}")
    result.check(mp3.main_data_begin() == 0,
                 f"{where}: its first audio frame takes {mp3.main_data_begin()} bytes from before the file")
    if not own_tags:
        # The source's leading tags go with the piece that holds its start, its trailing ones with the one that holds its end.
        want = leading_tags(fixture.mp3) if start == 0 else b""
        result.check(leading_tags(mp3) == want, f"{where}: {len(leading_tags(mp3))} bytes of leading tags, {len(want)} expected")
        want = trailing_tags(fixture.mp3) if start + samples == fixture.samples else b""
        result.check(trailing_tags(mp3) == want, f"{where}: {len(trailing_tags(mp3))} bytes of trailing tags, {len(want)} expected")
    for decoder in DECODERS:
        got, err, rc = decode(decoder, path)
        result.check(rc == 0, f"{where}: {decoder} exits with {rc}: {err}")
        result.check(not err or decoder != "ffmpeg", f"{where}: ffmpeg -v error says: {err}")
        if err and decoder != "ffmpeg":
            result.notes.append(f"{where}: {decoder} says: {err}")
        lead_in = ffmpeg_lead_in(mp3) if decoder == "ffmpeg" else 0
        if lead_in:
            result.notes.append(f"{where}: the span lies inside one decoded frame, which ffmpeg trims at the end only: "
                                f"the span checked after its {lead_in} samples before it")
        if lead_in:
            result.check(len(got) == (lead_in + samples) * fixture.bpf,
                         f"{where}: ffmpeg decodes {len(got) // fixture.bpf} samples, the span and its frame's "
                         f"{lead_in} before it are {lead_in + samples}")
            got = got[lead_in * fixture.bpf:]
        difference = compare_span(fixture, decoder, got, start, samples)
        if difference:
            made = f"{len(mp3.frames)} audio frames, no encoder extension"
            if lame is not None:
                made = f"{len(mp3.frames)} audio frames, delay {lame.delay}, padding {lame.padding}"
            result.fail(f"{where}: {difference} [{made}]")
        piece.setdefault("decoded", {})[decoder] = got
    # Every piece opens in ffmpeg's probe, whatever its length: a short one
    # must still be known as MP3 (not tied with another format).
    probe = subprocess.run(["ffprobe", "-v", "error", path], capture_output=True, timeout=120)
    result.check(probe.returncode == 0 and not probe.stderr,
                 f"{where}: ffprobe -v error exits with {probe.returncode}: {probe.stderr.decode('utf-8', 'replace').strip()}")
    for line in mp3val_problems(path):
        result.fail(f"{where}: mp3val: {line}")
    if "info" not in ctx.areas:
        return
    rc, doc, out, err, _ = ctx.run_cli(["info", path], folder)
    # An info without the gapless fields fails once, in the source's info case, not for every piece.
    if result.check(rc == 0 and isinstance(doc, dict), f"{where}: info fails ({rc}): {err.strip()}") and "samples" in doc:
        result.check(doc.get("samples") == samples, f"{where}: info says {doc.get('samples')} samples, the piece holds {samples}")
        result.check(doc.get("reservoir_missing") is False, f"{where}: info says reservoir_missing {doc.get('reservoir_missing')}")
        if lame is not None:
            result.check((doc.get("encoder_delay"), doc.get("padding")) == (lame.delay, lame.padding),
                         f"{where}: info says delay {doc.get('encoder_delay')} padding {doc.get('padding')}, "
                         f"the tag {lame.delay} {lame.padding}")


def listing(folder):
    return sorted(os.listdir(folder))


def expect_listing(result, folder, expected, what):
    got = listing(folder)
    want = sorted(expected)
    if got != want:
        extra = sorted(set(got) - set(want))
        missing = sorted(set(want) - set(got))
        result.fail(f"{what}: the folder holds {extra} beyond what it should" if extra else
                    f"{what}: the folder lacks {missing}")


def check_pieces_cover(result, fixture, pieces, start, end):
    """The pieces follow each other without gap or overlap over [start, end),
    and their decodes together are the source's."""
    at = start
    for i, p in enumerate(pieces):
        if p["start_sample"] != at:
            result.fail(f"piece {i + 1} starts at sample {p['start_sample']}, the one before ends at {at}")
        at = p["start_sample"] + p["samples"]
    result.check(at == end, f"the pieces end at sample {at}, the source's decode at {end}")
    for decoder in DECODERS:
        decoded = [p.get("decoded", {}).get(decoder) for p in pieces]
        if all(d is not None for d in decoded):
            whole = b"".join(decoded)
            source = memoryview(fixture.pcm[decoder])[start * fixture.bpf:end * fixture.bpf]
            at = first_difference(source, whole)
            result.check(at is None, f"{decoder}: the pieces together decode to {len(whole) // fixture.bpf} samples, "
                                     f"the source to {len(source) // fixture.bpf}; first differing sample "
                                     f"{(at or 0) // fixture.bpf}")


# ---------------------------------------------------------------- cases

def numbered(fixture, i):
    return f"{os.path.splitext(os.path.basename(fixture.path))[0]}-{i + 1:04d}.mp3"


def run_pieces(ctx, result, fixture, args, json_last=False):
    """Runs one --exact command on the fixture in a folder of its own; the pieces' JSON, or None."""
    folder, path = ctx.case_folder(result.key or result.name, fixture)
    rc, doc, out, err, line = ctx.run_cli(args + [path], folder, json_last)
    if rc != 0 or not isinstance(doc, dict) or not isinstance(doc.get("pieces"), list):
        result.fail(f"{' '.join(line[1:])}: exit {rc}: {err.strip() or out.strip()}")
        return None, folder
    pieces = doc["pieces"]
    result.pieces = len(pieces)
    result.check("input" in doc, "no 'input' in the JSON document")
    for p in pieces:
        for key in ("path", "start_sample", "samples", "bytes", "frames"):
            if key not in p:
                result.fail(f"a piece's JSON has no {key!r}: {p}")
                return None, folder
    return pieces, folder


def time_text(rng, seconds):
    """seconds in one of the forms the command line takes (SS, MM:SS, HH:MM:SS), to nine decimals."""
    whole, fraction = f"{seconds:.9f}".split(".")
    whole = int(whole)
    form = rng.randrange(3)
    if form == 0:
        return f"{whole}.{fraction}"
    if form == 1:
        return f"{whole // 60}:{whole % 60:02d}.{fraction}"
    return f"{whole // 3600:02d}:{whole // 60 % 60:02d}:{whole % 60:02d}.{fraction}"


def sample_of(text, rate):
    parts = [float(p) for p in text.split(":")]
    seconds = 0.0
    for p in parts:
        seconds = seconds * 60 + p
    return int(seconds * rate + 0.5)


def cut_spans(ctx, fixture):
    """(from sample, to sample) of the cuts on fixture: the whole file, its
    start, its end, a very short span and random ones."""
    rng = ctx.rng("cut:" + fixture.name)
    n = fixture.samples
    spans = [(0, n + 12345), (0, rng.randrange(1, n // 4)), (rng.randrange(n // 2, n - 1), n + rng.randrange(1, 50000)),
             (s := rng.randrange(0, n - 100), s + rng.randrange(1, 100))]
    for _ in range(8):
        s = rng.randrange(0, n - 1)
        spans.append((s, min(n + 1000, s + rng.randrange(1, 12 * fixture.rate))))
    # Tiny pieces, of a few frames: drawn after the others, so that a seed
    # gives the spans above as it did before these.
    for _ in range(6):
        s = rng.randrange(0, n - 2000)
        spans.append((s, s + rng.randrange(1, 2001)))
    return spans


def case_cut(ctx, fixture, k, span):
    result = Result(f"{fixture.name}-cut{k}")
    rng = ctx.rng(result.name)
    f, t = (time_text(rng, s / fixture.rate) for s in span)
    result.key, result.name = result.name, result.name + f" --from {f} --to {t}"
    start, end = sample_of(f, fixture.rate), min(sample_of(t, fixture.rate), fixture.samples)
    pieces, folder = run_pieces(ctx, result, fixture, ["cut", "--exact", "--from", f, "--to", t], json_last=k % 2 == 1)
    if pieces is None:
        return result
    if result.check(len(pieces) == 1, f"{len(pieces)} pieces, one expected"):
        p = pieces[0]
        result.check((p["start_sample"], p["samples"]) == (start, end - start),
                     f"JSON span [{p['start_sample']}, +{p['samples']}), expected [{start}, +{end - start})")
        result.check(os.path.basename(p["path"]) == numbered(fixture, 0), f"piece named {p['path']}, not {numbered(fixture, 0)}")
        check_piece(ctx, fixture, p, 0, result, folder)
    expect_listing(result, folder, [os.path.basename(fixture.path)] + [os.path.basename(p["path"]) for p in pieces], "after the cut")
    return result


def split_case(ctx, fixture, name, args, expected_spans=None, join_back=False, size=None, check=None):
    result = Result(f"{fixture.name}-{name}")
    pieces, folder = run_pieces(ctx, result, fixture, ["split", "--exact"] + args)
    if pieces is None:
        return result
    if expected_spans is not None:
        got = [(p["start_sample"], p["samples"]) for p in pieces]
        if got != expected_spans:
            result.fail(f"spans {got[:8]}{'...' if len(got) > 8 else ''} ({len(got)}), expected "
                        f"{expected_spans[:8]}{'...' if len(expected_spans) > 8 else ''} ({len(expected_spans)})")
    if check is not None:
        result.problems += check(pieces)
    for i, p in enumerate(pieces):
        result.check(os.path.basename(p["path"]) == numbered(fixture, i), f"piece {i + 1} named {p['path']}, not {numbered(fixture, i)}")
        if size is not None:
            bytes_ = os.path.getsize(os.path.join(folder, p["path"])) if os.path.isfile(os.path.join(folder, p["path"])) else 0
            result.check(bytes_ <= size, f"piece {i + 1} has {bytes_} bytes, over --size {size}")
        check_piece(ctx, fixture, p, i, result, folder)
    check_pieces_cover(result, fixture, pieces, 0, fixture.samples)
    expect_listing(result, folder, [os.path.basename(fixture.path)] + [os.path.basename(p["path"]) for p in pieces], "after the split")
    if join_back and "join" in ctx.areas and not result.problems:
        join_back_check(ctx, fixture, pieces, folder, result)
    return result


def parts_problems(pieces, k, n):
    lengths = [p["samples"] for p in pieces]
    if len(lengths) != k:
        return [f"{len(lengths)} pieces, --parts {k} asked"]
    if max(lengths) - min(lengths) > 1 or sum(lengths) != n:
        return [f"piece lengths {lengths} (sum {sum(lengths)} of {n}) differ by more than one sample"]
    return []


def case_every(ctx, fixture):
    seconds = ctx.rng("every:" + fixture.name).randrange(30, 121) / 10
    n = fixture.samples
    bounds = []
    k = 0
    while (b := int(k * seconds * fixture.rate + 0.5)) < n:
        bounds.append(b)
        k += 1
    bounds.append(n)
    spans = [(bounds[i], bounds[i + 1] - bounds[i]) for i in range(len(bounds) - 1)]
    return split_case(ctx, fixture, f"every{seconds:g}", ["--every", f"{seconds:g}"], spans, join_back=True)


def case_size(ctx, fixture):
    tags = len(leading_tags(fixture.mp3)) + len(trailing_tags(fixture.mp3))
    audio = fixture.mp3.audio_end - fixture.mp3.leading_end
    size = tags + audio // ctx.rng("size:" + fixture.name).randrange(3, 7)
    return split_case(ctx, fixture, f"size{size}", ["--size", str(size)], size=size, join_back=True)


def case_parts(ctx, fixture):
    k = ctx.rng("parts:" + fixture.name).randrange(2, 7)
    return split_case(ctx, fixture, f"parts{k}", ["--parts", str(k)],
                      check=lambda pieces: parts_problems(pieces, k, fixture.samples))


# ---------------------------------------------------------------- joins

def expected_join_decode(fixture, joined, decoder, extra):
    """The source's decode as the joined file gives it, read with the joined
    file's own delay and padding, extra frames (of silence) before the
    source's: (samples, trimmed at the start, trimmed at the end)."""
    d0, p0 = fixture.delay_padding()
    lame = joined.info.lame if joined.info is not None else None
    d1, p1 = (lame.delay, lame.padding) if lame is not None else (-529, 529)
    lead, tail = d1 - d0 - extra * fixture.first.spf, p1 - p0
    source = fixture.pcm[decoder]
    bpf = fixture.bpf
    return source[lead * bpf:len(source) - tail * bpf], lead, tail


def join_back_check(ctx, fixture, pieces, folder, result):
    out = os.path.join(folder, "joined.mp3")
    inputs = [os.path.join(folder, p["path"]) for p in pieces]
    rc, doc, text, err, line = ctx.run_cli(["join", "--frames", "-o", out] + inputs, folder)
    where = f"join --frames of the {len(pieces)} pieces"
    if not result.check(rc == 0 and isinstance(doc, dict), f"{where}: exit {rc}: {err.strip() or text.strip()}"):
        return
    result.check(doc.get("inputs") == len(pieces), f"{where}: JSON says {doc.get('inputs')} inputs")
    result.check(doc.get("rejoined") is True, f"{where}: JSON says rejoined {doc.get('rejoined')}")
    joints = doc.get("joints")
    if result.check(isinstance(joints, list) and len(joints) == len(pieces) - 1, f"{where}: joints {joints}"):
        for i, j in enumerate(joints):
            result.check(j.get("gap_samples") == 0 and j.get("reservoir_missing") is False,
                         f"{where}: joint {i + 1} of a rejoin reports {j}")
    joined = read_mp3(out)
    result.check(not joined.problems, f"{where}: " + "; ".join(joined.problems))
    # A source with an encoder extension comes back frame for frame. One
    # without decodes untrimmed, which no extension can say: the join may put
    # silent frames before it so that a delay keeps its start where it was.
    extra = 0
    ours, theirs = joined.audio_bytes(), fixture.mp3.audio_bytes()
    if fixture.lame() is None and len(joined.frames) > len(fixture.mp3.frames) and ours.endswith(theirs):
        extra = len(joined.frames) - len(fixture.mp3.frames)
        ours = ours[len(ours) - len(theirs):]
        result.notes.append(f"{where}: the source's frames follow {extra} of its own")
    at = first_difference(theirs, ours)
    result.check(at is None, f"{where}: its audio frames ({len(joined.audio_bytes())} bytes, {len(joined.frames)} frames) "
                             f"differ from the source's ({len(theirs)} bytes, {len(fixture.mp3.frames)} frames) "
                             f"from byte {at} of the audio")
    result.check(leading_tags(joined) == leading_tags(fixture.mp3), f"{where}: its leading tags are not the source's")
    result.check(trailing_tags(joined) == trailing_tags(fixture.mp3), f"{where}: its trailing tags are not the source's")
    source = fixture.lame()
    if source is not None:
        result.problems += lame_problems(joined, where)
        lame = joined.info.lame if joined.info is not None else None
        if lame is not None:
            result.check((lame.delay, lame.padding) == (source.delay, source.padding),
                         f"{where}: delay {lame.delay} padding {lame.padding}, the source's {source.delay} {source.padding}")
    elif joined.info is not None and joined.info.lame is not None:
        result.problems += lame_problems(joined, where)
    for decoder in DECODERS:
        got, err, rc = decode(decoder, out)
        result.check(rc == 0 and (decoder != "ffmpeg" or not err), f"{where}: {decoder} ({rc}): {err}")
        expected, lead, tail = expected_join_decode(fixture, joined, decoder, extra)
        at = first_difference(expected, got)
        result.check(at is None, f"{where}: {decoder} decodes {len(got) // fixture.bpf} samples, the source "
                                 f"{len(expected) // fixture.bpf} (its own trimmed by {lead} at the start, {tail} at the end);"
                                 f" first differing sample {(at or 0) // fixture.bpf}")
    for line in mp3val_problems(out):
        result.fail(f"{where}: mp3val: {line}")


def case_join_encodings(ctx, a, b):
    """Two files encoded apart: the joint's gap is a's padding and b's delay, and each side decodes as before."""
    result = Result(f"join {a.name} + {b.name}")
    folder = ctx.case_folder("join-" + a.name + "-" + b.name)[0]
    out = os.path.join(folder, "joined.mp3")
    rc, doc, text, err, line = ctx.run_cli(["join", "--frames", "-o", out, a.path, b.path], folder)
    if not result.check(rc == 0 and isinstance(doc, dict), f"exit {rc}: {err.strip() or text.strip()}"):
        return result
    gap = a.lame().padding + b.lame().delay
    result.check(doc.get("rejoined") is False, f"JSON says rejoined {doc.get('rejoined')}")
    joints = doc.get("joints")
    if result.check(isinstance(joints, list) and len(joints) == 1, f"joints {joints}"):
        result.check(joints[0].get("gap_samples") == gap, f"joint gap {joints[0].get('gap_samples')}, {a.name}'s padding "
                                                          f"and {b.name}'s delay make {gap}")
        result.check(joints[0].get("reservoir_missing") is False, f"joint reports {joints[0]}")
    joined = read_mp3(out)
    result.check(not joined.problems, "; ".join(joined.problems))
    result.check(joined.audio_bytes() == a.mp3.audio_bytes() + b.mp3.audio_bytes(),
                 "the joined audio frames are not the two files' audio frames")
    result.problems += lame_problems(joined, "joined")
    lame = joined.info.lame if joined.info is not None else None
    if lame is not None:
        result.check((lame.delay, lame.padding) == (a.lame().delay, b.lame().padding),
                     f"delay {lame.delay} padding {lame.padding}, expected {a.name}'s delay {a.lame().delay} and "
                     f"{b.name}'s padding {b.lame().padding}")
    for decoder in DECODERS:
        got, err, rc = decode(decoder, out)
        result.check(rc == 0 and (decoder != "ffmpeg" or not err), f"{decoder} ({rc}): {err}")
        na, nb, bpf = a.samples, b.samples, a.bpf
        if not result.check(len(got) == (na + gap + nb) * bpf, f"{decoder}: {len(got) // bpf} samples decoded, "
                                                              f"{na} + gap {gap} + {nb} expected"):
            continue
        at = first_difference(a.pcm[decoder], got[:na * bpf])
        result.check(at is None, f"{decoder}: the first file's part differs from its own decode at sample {(at or 0) // bpf}")
        # The second file's first granules overlap the first file's last one
        # only within the second's encoder delay, which the gap holds: from
        # its first sample on, it decodes as on its own.
        at = first_difference(b.pcm[decoder], got[(na + gap) * bpf:])
        result.check(at is None, f"{decoder}: the second file's part differs from its own decode at its sample {(at or 0) // bpf}")
    for line in mp3val_problems(out):
        result.fail(f"mp3val: {line}")
    return result


def case_join_missing_reservoir(ctx, a, b):
    """A piece cut on frames starts with a frame whose reservoir is in the piece before: info and join say so."""
    result = Result(f"join {a.name} + a frame-mode piece of {b.name}")
    folder, path = ctx.case_folder("join-reservoir", b)
    rc, doc, text, err, line = ctx.run_cli(["split", "--frames", "--parts", "3", path], folder)
    if not result.check(rc == 0 and isinstance(doc, dict), f"split --frames: exit {rc}: {err.strip()}"):
        return result
    second = os.path.join(folder, numbered(b, 1))
    piece = read_mp3(second)
    missing = piece.main_data_begin() > 0
    result.check(missing, f"the frame-mode piece's first frame needs no reservoir; this case shows nothing")
    rc, doc, text, err, line = ctx.run_cli(["info", second], folder)
    if "info" in ctx.areas and result.check(rc == 0 and isinstance(doc, dict), f"info: exit {rc}: {err.strip()}"):
        result.check(doc.get("reservoir_missing") is missing, f"info says reservoir_missing {doc.get('reservoir_missing')}, "
                                                              f"the first frame takes {piece.main_data_begin()} bytes")
    out = os.path.join(folder, "joined.mp3")
    rc, doc, text, err, line = ctx.run_cli(["join", "--frames", "-o", out, a.path, second], folder)
    if result.check(rc == 0 and isinstance(doc, dict), f"join: exit {rc}: {err.strip()}"):
        joints = doc.get("joints") or [{}]
        result.check(joints[0].get("reservoir_missing") is missing, f"join reports joint {joints[0]}")
    return result


# ---------------------------------------------------------------- CUE sheets

CUE_TRACKS = [
    # title, performer, INDEX 00, INDEX 01 (mm:ss:ff)
    ("序曲", None, None, (0, 1, 20)),
    ("第一楽章：アレグロ", "独奏者", (0, 5, 0), (0, 5, 37)),
    (None, None, None, (0, 10, 74)),
    ("終曲/フィナーレ?", None, None, (0, 15, 3)),
    ("a" + "長" * 119, None, None, (0, 19, 50)),
]   # all within the shortest fixture
CUE_ALBUM, CUE_PERFORMER, CUE_DATE, CUE_GENRE = "試験アルバム", "作曲家と楽団", "2026", "Classical"


def cue_text(audio_name, tracks):
    lines = [f'REM GENRE "{CUE_GENRE}"', f"REM DATE {CUE_DATE}", f'PERFORMER "{CUE_PERFORMER}"', f'TITLE "{CUE_ALBUM}"',
             f'FILE "{audio_name}" MP3']
    for n, (title, performer, index0, index1) in enumerate(tracks, 1):
        lines.append(f"  TRACK {n:02d} AUDIO")
        if title is not None:
            lines.append(f'    TITLE "{title}"')
        if performer is not None:
            lines.append(f'    PERFORMER "{performer}"')
        if index0 is not None:
            lines.append("    INDEX 00 %02d:%02d:%02d" % index0)
        lines.append("    INDEX 01 %02d:%02d:%02d" % index1)
    return "\r\n".join(lines) + "\r\n"


def cp932_cut(text, limit):
    out = b""
    for ch in text:
        b = ch.encode("cp932")
        if len(out) + len(b) > limit:
            break
        out += b
    return out


def id3v2_texts(data):
    """The text frames of an ID3v2.4 tag at the start of data, by frame id."""
    texts = {}
    if data[:3] != b"ID3" or data[3] != 4:
        return None
    size = 0
    for b in data[6:10]:
        size = (size << 7) | (b & 0x7F)
    pos, end = 10, 10 + size
    while pos + 10 <= end and data[pos:pos + 4].strip(b"\0"):
        frame_id = data[pos:pos + 4].decode("latin-1")
        length = 0
        for b in data[pos + 4:pos + 8]:
            length = (length << 7) | (b & 0x7F)
        body = data[pos + 10:pos + 10 + length]
        if frame_id.startswith("T") and body:
            codec = {0: "latin-1", 1: "utf-16", 2: "utf-16-be", 3: "utf-8"}.get(body[0], "latin-1")
            texts[frame_id] = (body[0], body[1:].decode(codec, "replace").rstrip("\0"))
        elif frame_id == "APIC":
            texts.setdefault("APIC", (None, ""))
        pos += 10 + length
    return texts


def check_cue_tags(result, piece_path, n, title, performer, picture):
    where = f"track {n}"
    with open(piece_path, "rb") as f:
        data = f.read()
    tag = data[-128:]
    if result.check(tag[:3] == b"TAG", f"{where}: no ID3v1 tag"):
        fields = [("title", tag[3:33], cp932_cut(title, 30)), ("artist", tag[33:63], cp932_cut(performer, 30)),
                  ("album", tag[63:93], cp932_cut(CUE_ALBUM, 30)), ("year", tag[93:97], CUE_DATE.encode())]
        for what, got, want in fields:
            result.check(got.rstrip(b"\0 ") == want, f"{where}: ID3v1 {what} {got.rstrip(bytes(1))!r}, expected {want!r}")
        result.check(tag[125] == 0 and tag[126] == n, f"{where}: ID3v1 track byte {tag[126]} (after {tag[125]}), expected {n}")
    texts = id3v2_texts(data)
    if not result.check(texts is not None, f"{where}: no ID3v2.4 tag at the start"):
        return
    want = {"TIT2": title, "TPE1": performer, "TALB": CUE_ALBUM, "TDRC": CUE_DATE, "TCON": CUE_GENRE}
    if not title:
        result.check("TIT2" not in texts, f"{where}: ID3v2 TIT2 {texts.get('TIT2')} for a track without a TITLE")
        del want["TIT2"]
    for frame_id, text in want.items():
        encoding, got = texts.get(frame_id, (None, None))
        result.check(got == text and encoding in (1, 2, 3), f"{where}: ID3v2 {frame_id} {got!r} (encoding {encoding}), "
                                                             f"expected {text!r}")
    track = texts.get("TRCK", (None, ""))[1]
    result.check(track.split("/")[0].lstrip("0") == str(n), f"{where}: ID3v2 TRCK {track!r}")
    result.check(("APIC" in texts) == picture, f"{where}: {'no' if picture else 'a'} picture in the ID3v2 tag")


def case_cue(ctx, fixture, encoding, bom):
    result = Result(f"{fixture.name}-cue-{encoding}{'-bom' if bom else ''}")
    folder, path = ctx.case_folder(result.name, fixture)
    sheet = os.path.join(folder, "sheet.cue")
    text = cue_text(os.path.basename(path), CUE_TRACKS)
    with open(sheet, "wb") as f:
        f.write((b"\xef\xbb\xbf" if bom else b"") + text.encode(encoding))
    rc, doc, out, err, line = ctx.run_cli(["split", "--exact", "--cue", sheet, path], folder)
    if not result.check(rc == 0 and isinstance(doc, dict) and isinstance(doc.get("pieces"), list),
                        f"exit {rc}: {err.strip() or out.strip()}"):
        return result
    pieces = doc["pieces"]
    result.pieces = len(pieces)
    starts = [0] + [int((((mm * 60 + ss) * 75 + ff) * fixture.rate) / 75 + 0.5) for _, _, _, (mm, ss, ff) in CUE_TRACKS[1:]]
    bounds = starts + [fixture.samples]
    expected = [(bounds[i], bounds[i + 1] - bounds[i]) for i in range(len(starts))]
    got = [(p.get("start_sample"), p.get("samples")) for p in pieces]
    result.check(got == expected, f"spans {got}, expected {expected}")
    for i, (p, (title, performer, _, _)) in enumerate(zip(pieces, CUE_TRACKS)):
        n = i + 1
        tag_title = title or ""      # a track without a TITLE is named "Track NN", but its tags hold no title
        title = title if title is not None else f"Track {n:02d}"
        performer = performer if performer is not None else CUE_PERFORMER
        name = os.path.basename(p["path"])
        encoded = name.encode("utf-8", "surrogateescape")
        if "/" in title or "?" in title:
            result.check(name.startswith(f"{n:02d} ") and name.endswith(".mp3") and "?" not in name,
                         f"track {n}: named {name!r}")
        elif len(f"{n:02d} {title}.mp3".encode()) > 255:
            stem = name[3:-4] if name.endswith(".mp3") else ""
            result.check(name.startswith(f"{n:02d} ") and stem and title.startswith(stem) and len(encoded) <= 255,
                         f"track {n}: named {name!r} ({len(encoded)} bytes)")
        else:
            result.check(name == f"{n:02d} {title}.mp3", f"track {n}: named {name!r}, expected {n:02d} {title}.mp3")
        if os.path.isfile(os.path.join(folder, p["path"])):
            check_cue_tags(result, os.path.join(folder, p["path"]), n, tag_title, performer,
                           b"APIC" in leading_tags(fixture.mp3))
        check_piece(ctx, fixture, p, i, result, folder, own_tags=True)
    check_pieces_cover(result, fixture, pieces, 0, fixture.samples)
    expect_listing(result, folder, [os.path.basename(path), "sheet.cue"] + [os.path.basename(p["path"]) for p in pieces],
                   "after the split")
    return result


# ---------------------------------------------------------------- refusals

def error_message(doc):
    """The reason of a JSON error document ({"error": {"reason": ...}, "errors": [...]}), or None."""
    error = doc.get("error") if isinstance(doc, dict) else None
    if isinstance(error, dict):
        error = error.get("reason")
    return error if isinstance(error, str) and error else None


def case_refusals(ctx, fixture, layer2):
    result = Result("refusals")
    folder, path = ctx.case_folder("refusals", fixture)
    empty = os.path.join(folder, "no-frames.mp3")
    with open(empty, "wb") as f:
        f.write(b"these bytes hold no MPEG audio frame at all\n" * 50)
    shutil.copy(layer2, os.path.join(folder, "layer2.mp3"))
    unordered = os.path.join(folder, "unordered.cue")
    with open(unordered, "w", encoding="utf-8") as f:
        f.write(cue_text(os.path.basename(path), [("a", None, None, (0, 0, 0)), ("b", None, None, (0, 9, 0)),
                                                  ("c", None, None, (0, 5, 0))]))
    minutes = fixture.samples // fixture.rate // 60 + 5
    beyond = os.path.join(folder, "beyond.cue")
    with open(beyond, "w", encoding="utf-8") as f:
        f.write(cue_text(os.path.basename(path), [("a", None, None, (0, 0, 0)), ("b", None, None, (minutes, 0, 0))]))
    before = listing(folder)
    cases = [
        ("a span that starts past the end", ["cut", "--exact", "--from", f"{minutes}:00", "--to", f"{minutes}:10", path], 1),
        ("a file without frames", ["cut", "--exact", "--from", "0", "--to", "1", empty], 1),
        ("a file without frames, split", ["split", "--exact", "--parts", "2", empty], 1),
        ("a Layer II file", ["split", "--exact", "--parts", "2", os.path.join(folder, "layer2.mp3")], 1),
        ("--from after --to", ["cut", "--exact", "--from", "10", "--to", "5", path], 2),
    ]
    if "cue" in ctx.areas:
        cases.append(("a CUE sheet whose times go back", ["split", "--exact", "--cue", unordered, path], 1))
        cases.append(("a CUE sheet with a track past the end", ["split", "--exact", "--cue", beyond, path], 1))
    for what, args, code in cases:
        rc, doc, out, err, line = ctx.run_cli(args, folder)
        ok = result.check(rc == code, f"{what}: exit {rc}, {code} expected ({' '.join(line[1:])})")
        message = error_message(doc)
        result.check(message and isinstance(doc.get("errors"), list), f"{what}: the JSON document is {out.strip()!r}")
        if ok:
            result.notes.append(f"{what}: {message}")
        now = listing(folder)
        if now != before:
            result.fail(f"{what}: left {sorted(set(now) - set(before))} behind")
            for name in set(now) - set(before):
                os.remove(os.path.join(folder, name))
    return result


def case_join_refused(ctx, a, b):
    """Inputs of other MPEG versions are refused without --mixed, and no output is left."""
    result = Result(f"join {a.name} + {b.name} refused")
    folder = ctx.case_folder("join-refused")[0]
    rc, doc, out, err, line = ctx.run_cli(["join", "--frames", "-o", os.path.join(folder, "joined.mp3"), a.path, b.path], folder)
    result.check(rc == 1, f"exit {rc}, 1 expected: {out.strip()}")
    result.check(error_message(doc), f"the JSON document is {out.strip()!r}")
    result.check(listing(folder) == [], f"left {listing(folder)} behind")
    return result


def case_info(ctx, fixture):
    result = Result(f"{fixture.name}-info")
    rc, doc, out, err, line = ctx.run_cli(["info", fixture.path], ctx.work)
    if not result.check(rc == 0 and isinstance(doc, dict), f"exit {rc}: {err.strip()}"):
        return result
    lame = fixture.lame()
    want = {"samples": fixture.samples, "reservoir_missing": False,
            "encoder_delay": lame.delay if lame else None, "padding": lame.padding if lame else None,
            "encoder": lame.encoder.rstrip(b"\0").decode("latin-1") if lame else None}
    for key, value in want.items():
        if key not in doc:
            result.fail(f"no {key!r} in info's JSON")
        elif key == "encoder" and value is not None and isinstance(doc[key], str):
            result.check(doc[key].rstrip() == value.rstrip(), f"info says encoder {doc[key]!r}, the tag {value!r}")
        elif key in ("encoder_delay", "padding") and value is None:
            result.check(doc[key] in (None, 0), f"info says {key} {doc[key]!r} without a tag")
        else:
            result.check(doc[key] == value, f"info says {key} {doc[key]!r}, expected {value!r}")
    return result


# ---------------------------------------------------------------- the sources

def check_source(fixture):
    """What the checks rely on, on the source itself: both decoders give the
    gapless count, and this reader finds lame's CRCs valid."""
    result = Result(f"{fixture.name}-source")
    mp3 = fixture.mp3
    result.check(not mp3.problems, "; ".join(mp3.problems))
    counts = {d: len(fixture.pcm[d]) // fixture.bpf for d in DECODERS}
    result.check(len(set(counts.values())) == 1 and counts["ffmpeg"] == mp3.gapless_samples(),
                 f"decoded {counts}, the frames less delay and padding give {mp3.gapless_samples()}")
    if fixture.lame() is not None:
        result.problems += lame_problems(mp3, "source")
    result.check(mp3.main_data_begin() == 0, f"the first frame takes {mp3.main_data_begin()} bytes from before")
    for line in mp3val_problems(fixture.path):
        result.fail(f"mp3val: {line}")
    lame = fixture.lame()
    result.notes.append(f"{len(mp3.frames)} frames of {mp3.first.spf}, {mp3.first.rate} Hz, "
                        f"{mp3.first.channels} ch, {fixture.samples} samples, {len(leading_tags(mp3))} bytes of leading tags, "
                        + (f"delay {lame.delay} padding {lame.padding}" if lame else "no encoder extension"))
    return result


def self_check():
    """The comparison and the CRC must be able to fail."""
    assert crc16(b"123456789") == 0xBB3D
    a = bytes(range(200)) * 10
    b = bytearray(a)
    b[1001] ^= 1
    assert first_difference(a, a) is None and first_difference(a, bytes(b)) == 1001
    assert last_difference(a, bytes(b)) == 1001 and first_difference(a, a[:-4]) == len(a) - 4
    assert parse_mp3(b"\xff\xfb\x90\x00").problems


# ---------------------------------------------------------------- the run

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("cli", nargs="?", help="the vorlix-cli program")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--fixtures-only", action="store_true", help="make the sources and check their decodes only")
    parser.add_argument("--keep", help="work in this folder and keep it")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--areas", default=",".join(AREAS), help="what to check, of " + ",".join(AREAS))
    args = parser.parse_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print(f"exact decode check: {', '.join(missing)} not installed: skipped")
        return 77
    if not args.fixtures_only and not args.cli:
        parser.error("the vorlix-cli program is needed unless --fixtures-only")
    self_check()
    seed = args.seed if args.seed is not None else int(os.environ.get("VORLIX_EXACT_SEED") or random.SystemRandom().randrange(10 ** 9))
    print(f"seed {seed} (replay with VORLIX_EXACT_SEED={seed})", flush=True)
    work = args.keep or tempfile.mkdtemp(prefix="vorlix-exact-")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "fixtures"))
    ctx = Context(os.path.abspath(args.cli) if args.cli else None, work, seed)
    ctx.areas = set(args.areas.split(","))
    if not ctx.areas <= set(AREAS):
        parser.error(f"--areas takes {','.join(AREAS)}")
    try:
        return run_all(ctx, args)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def run_all(ctx, args):
    areas = ctx.areas
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        made = {spec.name: pool.submit(make_fixture, ctx, spec) for spec in FIXTURES}
        layer2 = pool.submit(make_layer2, ctx)
        ctx.fixtures = fx = {name: f.result() for name, f in made.items()}
        layer2 = layer2.result()
        jobs = [pool.submit(check_source, f) for f in fx.values()]
        cases = []
        for f in fx.values():
            cases += [(case_info, f)] if "info" in areas else []
            cases += [(case_cut, f, k, span) for k, span in enumerate(cut_spans(ctx, f))] if "cut" in areas else []
            cases += [(case_parts, f), (case_every, f), (case_size, f)] if "split" in areas else []
        if "cue" in areas:
            cases += [(case_cue, fx["vbr"], "utf-8", True), (case_cue, fx["vbr"], "cp932", False),
                      (case_cue, fx["mpeg2"], "utf-8", False), (case_cue, fx["bigtag"], "utf-8", False)]
        if "join" in areas:
            cases += [(case_join_encodings, fx["vbr"], fx["cbr"]), (case_join_missing_reservoir, fx["cbr"], fx["vbr"]),
                      (case_join_refused, fx["vbr"], fx["mpeg2"])]
        if areas & {"cut", "split"}:
            cases += [(case_refusals, fx["cbr"], layer2)]
        if not args.fixtures_only:
            jobs += [pool.submit(case[0], ctx, *case[1:]) for case in cases]
        results = []
        for job in jobs:
            try:
                results.append(job.result())
            except Exception:   # a fault of the check itself is a failure too, with its trace
                r = Result("(a case raised)")
                r.fail(traceback.format_exc())
                results.append(r)
    failed = 0
    for r in results:
        status = "ok  " if not r.problems else "FAIL"
        failed += bool(r.problems)
        pieces = f" ({r.pieces} pieces)" if r.pieces else ""
        print(f"{status} {r.name}{pieces}")
        for p in r.problems[:30]:
            print(f"       {p}")
        if len(r.problems) > 30:
            print(f"       ... and {len(r.problems) - 30} more")
        for n in r.notes[:10]:
            print(f"     - {n}")
    print(f"{len(results) - failed} of {len(results)} cases passed (seed {ctx.seed})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
