"""An MP3 file read the way the decode checks need it, written apart from the
program under test so that the two can disagree: where the tags end, every
MPEG audio frame (Layer III), the Xing/Info frame with the encoder's
extension (delay, padding, music length and the two CRCs), and the main_data
begin of the first audio frame."""

import struct
from dataclasses import dataclass, field
from typing import Optional

# Layer III bit rates in kb/s by index, MPEG-1 and MPEG-2/2.5.
_BITRATES_V1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
_BITRATES_V2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def _crc_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
        table.append(crc)
    return table


_CRC_TABLE = _crc_table()


def crc16(data, crc=0):
    """CRC-16 with the polynomial 0x8005 reflected (0xA001), starting at 0:
    the CRC of the encoder's extension, over its tag and over the music."""
    table = _CRC_TABLE
    for b in data:
        crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF]
    return crc


@dataclass
class Header:
    version: int        # 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    layer: int          # 1 Layer III, 2 Layer II, 3 Layer I (the coded value)
    protected: bool     # a CRC follows the header
    bitrate: int        # kb/s
    rate: int
    padding: int
    mono: bool
    length: int

    @property
    def spf(self):
        return 1152 if self.version == 3 else 576

    @property
    def side_info(self):
        if self.version == 3:
            return 17 if self.mono else 32
        return 9 if self.mono else 17

    @property
    def channels(self):
        return 1 if self.mono else 2

    def same_stream(self, other):
        return (self.version, self.layer, self.rate, self.mono) == (other.version, other.layer, other.rate, other.mono)


def parse_header(data, pos):
    """The Layer III header at pos, or None."""
    if pos + 4 > len(data):
        return None
    b0, b1, b2, b3 = data[pos:pos + 4]
    if b0 != 0xFF or (b1 & 0xE0) != 0xE0:
        return None
    version = (b1 >> 3) & 3
    layer = (b1 >> 1) & 3
    bitrate_index = b2 >> 4
    rate_index = (b2 >> 2) & 3
    if version == 1 or layer != 1 or bitrate_index in (0, 15) or rate_index == 3:
        return None
    bitrate = (_BITRATES_V1 if version == 3 else _BITRATES_V2)[bitrate_index]
    rate = _RATES[version][rate_index]
    padding = (b2 >> 1) & 1
    per_frame = 144 if version == 3 else 72
    length = per_frame * bitrate * 1000 // rate + padding
    return Header(version, layer, not (b1 & 1), bitrate, rate, padding, (b3 >> 6) == 3, length)


@dataclass
class LameTag:
    encoder: bytes
    delay: int
    padding: int
    music_length: int
    music_crc: int
    tag_crc: int
    tag_crc_computed: int
    crc_span: int       # bytes of the frame the tag CRC covers


@dataclass
class InfoFrame:
    kind: str           # "Xing" or "Info"
    offset: int         # in the file
    length: int
    frames: Optional[int]
    bytes: Optional[int]
    has_toc: bool
    lame: Optional[LameTag]


@dataclass
class Mp3:
    data: bytes
    leading_end: int                    # where the ID3v2 tags end
    audio_end: int                      # where the trailing tags begin
    info: Optional[InfoFrame]
    frames: list = field(default_factory=list)   # (offset, Header) of every audio frame, the information frame not
    problems: list = field(default_factory=list)

    @property
    def first(self):
        return self.frames[0][1]

    def audio_bytes(self):
        """The audio frames' bytes, the information frame not included."""
        if not self.frames:
            return b""
        return self.data[self.frames[0][0]:self.audio_end]

    def main_data_begin(self):
        """How many bytes the first audio frame takes from the frames before it."""
        offset, h = self.frames[0]
        pos = offset + 4 + (2 if h.protected else 0)
        if h.version == 3:
            return (self.data[pos] << 1) | (self.data[pos + 1] >> 7)
        return self.data[pos]

    def gapless_samples(self):
        """What a gapless decoder gives: without an encoder extension, every frame's samples."""
        n = len(self.frames) * self.first.spf
        if self.info is not None and self.info.lame is not None:
            n -= self.info.lame.delay + self.info.lame.padding
        return n

    def music_crc_computed(self):
        """The music CRC as the encoder computes it: over the bytes after the
        information frame, up to the music length counted from its start."""
        info = self.info
        end = info.offset + info.lame.music_length
        return crc16(self.data[info.offset + info.length:end]), end


def _leading_end(data):
    pos = 0
    while data[pos:pos + 3] == b"ID3" and pos + 10 <= len(data):
        size = 0
        for b in data[pos + 6:pos + 10]:
            size = (size << 7) | (b & 0x7F)
        pos += 10 + size + (10 if data[pos + 5] & 0x10 else 0)
    return pos


def _audio_end(data, start):
    end = len(data)
    while end > start:
        if end - 128 >= start and data[end - 128:end - 125] == b"TAG":
            end -= 128
            continue
        if end - 32 >= start and data[end - 32:end - 24] == b"APETAGEX":
            size = struct.unpack("<I", data[end - 20:end - 16])[0]
            flags = struct.unpack("<I", data[end - 12:end - 8])[0]
            end -= size + (32 if flags & 0x80000000 else 0)
            continue
        if end - 15 >= start and data[end - 9:end] in (b"LYRICS200", b"LYRICSEND"):
            if data[end - 9:end] == b"LYRICS200":
                end -= int(data[end - 15:end - 9]) + 15
            else:
                begin = data.rfind(b"LYRICSBEGIN", max(start, end - 5100), end)
                if begin < 0:
                    break
                end = begin
            continue
        break
    return end


def _info_frame(data, offset, h):
    pos = offset + 4 + (2 if h.protected else 0) + h.side_info
    kind = data[pos:pos + 4]
    if kind not in (b"Xing", b"Info"):
        return None
    flags = struct.unpack(">I", data[pos + 4:pos + 8])[0]
    p = pos + 8
    frames = count = None
    if flags & 1:
        frames = struct.unpack(">I", data[p:p + 4])[0]
        p += 4
    if flags & 2:
        count = struct.unpack(">I", data[p:p + 4])[0]
        p += 4
    if flags & 4:
        p += 100
    if flags & 8:
        p += 4
    lame = None
    ext = data[p:p + 36]
    if len(ext) == 36 and ext[:4].isalpha():
        delay = (ext[21] << 4) | (ext[22] >> 4)
        padding = ((ext[22] & 0x0F) << 8) | ext[23]
        music_length, music_crc, tag_crc = struct.unpack(">IHH", ext[28:36])
        span = p + 34 - offset
        lame = LameTag(bytes(ext[:9]), delay, padding, music_length, music_crc, tag_crc,
                       crc16(data[offset:offset + span]), span)
    return InfoFrame(kind.decode(), offset, h.length, frames, count, bool(flags & 4), lame)


def read_mp3(path):
    with open(path, "rb") as f:
        data = f.read()
    return parse_mp3(data)


def parse_mp3(data):
    start = _leading_end(data)
    end = _audio_end(data, start)
    mp3 = Mp3(data, start, end, None)
    pos = start
    while pos < end:
        h = parse_header(data, pos)
        if h is None:
            mp3.problems.append(f"no Layer III frame at byte {pos} (audio ends at {end})")
            break
        if pos + h.length > end:
            mp3.problems.append(f"frame at byte {pos} runs {pos + h.length - end} bytes past the audio")
            break
        if not mp3.frames and mp3.info is None:
            mp3.info = _info_frame(data, pos, h)
            if mp3.info is not None:
                pos += h.length
                continue
        if mp3.frames and not h.same_stream(mp3.first):
            mp3.problems.append(f"frame at byte {pos} is of another stream format")
        mp3.frames.append((pos, h))
        pos += h.length
    return mp3
