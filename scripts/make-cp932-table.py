#!/usr/bin/env python3
"""Writes text/cp932_table.cpp: code page 932 as Windows maps it, both ways.

Two independent sources are read and cross-checked: Python's cp932 codec and
the C library's iconv (WINDOWS-31J). Their decoders must agree on every
double-byte code; only the C library lacks the single bytes 0x80, 0xA0 and
0xFD-0xFF, which Windows maps to U+0080, U+F8F0 and U+F8F1-U+F8F3.

Encoding is the decoder read backwards, without best fit: a character is
written only as a code that reads back as that character. Both encoders take
some characters in that no code reads back as (U+301C as 8160, U+2016 as 8161,
U+2212 as 817C): those are best-fit mappings and are left out. Where several
codes read as one character (the NEC row 13, the IBM extensions and the NEC
selection of the IBM extensions overlap), the C library's encoder gives the
code Windows writes; Python's differs there and is not used for it.

Run from the repository's top folder: python3 scripts/make-cp932-table.py
"""
import ctypes
import ctypes.util
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = range(0x40, 0xFD)


class Iconv:
    """The C library's converter, one code at a time, failures as None."""

    def __init__(self, to_code, from_code):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.handle = self.libc.iconv_open(to_code.encode(), from_code.encode())
        if self.handle in (None, ctypes.c_void_p(-1).value):
            sys.exit(f"iconv has no {from_code} -> {to_code}")

    def convert(self, data):
        self.libc.iconv(self.handle, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(16)
        in_ptr = ctypes.c_char_p(ctypes.addressof(source))
        out_ptr = ctypes.c_char_p(ctypes.addressof(target))
        in_left = ctypes.c_size_t(len(data))
        out_left = ctypes.c_size_t(16)
        result = self.libc.iconv(self.handle, ctypes.byref(in_ptr), ctypes.byref(in_left),
                                 ctypes.byref(out_ptr), ctypes.byref(out_left))
        if result == ctypes.c_size_t(-1).value or in_left.value != 0:
            return None
        return target.raw[:16 - out_left.value]


def python_decode(code):
    try:
        text = code.decode("cp932")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def glibc_decode(iconv, code):
    out = iconv.convert(code)
    if out is None or len(out) != 4:
        return None
    return int.from_bytes(out, "little")


def main():
    decoder = Iconv("UTF-32LE", "WINDOWS-31J")
    encoder = Iconv("WINDOWS-31J", "UTF-32LE")

    singles = {}
    for byte in range(0x80, 0x100):
        code = bytes([byte])
        ours, theirs = python_decode(code), glibc_decode(decoder, code)
        if theirs is not None and ours != theirs:
            sys.exit(f"single byte {byte:02X}: python {ours} iconv {theirs}")
        singles[byte] = ours or 0

    doubles = {}
    for lead in LEADS:
        for trail in TRAILS:
            code = bytes([lead, trail])
            ours, theirs = python_decode(code), glibc_decode(decoder, code)
            if ours != theirs:
                sys.exit(f"code {lead:02X}{trail:02X}: python {ours} iconv {theirs}")
            doubles[(lead, trail)] = ours or 0

    codes_of = {}
    for byte, char in singles.items():
        if char:
            codes_of.setdefault(char, []).append(byte)
    for (lead, trail), char in doubles.items():
        if char:
            codes_of.setdefault(char, []).append(lead << 8 | trail)

    preferred = []
    for char, codes in sorted(codes_of.items()):
        if len(codes) == 1:
            continue
        out = encoder.convert(char.to_bytes(4, "little"))
        code = int.from_bytes(out, "big") if out else None
        if code not in codes:
            sys.exit(f"U+{char:04X}: iconv writes {code}, not one of {codes}")
        preferred.append((char, code))

    if any(char > 0xFFFF for char in codes_of):
        sys.exit("a character beyond the Basic Multilingual Plane")

    lines = [
        "// Code page 932 as Windows maps it. Written by scripts/make-cp932-table.py",
        "// from two converters it cross-checks; edit the script, not this file.",
        '#include "text/cp932_table.h"',
        "",
        "namespace vorlix::cp932 {",
        "",
        "// clang-format off",
        "// The character of each single byte 0x80-0xFF, 0 for none.",
        "const std::uint16_t kSingleByte[128] = {",
    ]
    row = [singles[b] for b in range(0x80, 0x100)]
    lines += ["    " + ", ".join(f"0x{c:04X}" for c in row[i:i + 8]) + "," for i in range(0, 128, 8)]
    lines += ["};", "",
              "// The character of each lead byte (0x81-0x9F, then 0xE0-0xFC) and trail",
              "// byte (0x40-0xFC), 0 for none.",
              "const std::uint16_t kDoubleByte[kLeadCount][kTrailCount] = {"]
    for lead in LEADS:
        row = [doubles[(lead, t)] for t in TRAILS]
        lines.append(f"    {{  // {lead:02X}")
        lines += ["        " + ", ".join(f"0x{c:04X}" for c in row[i:i + 12]) + ","
                  for i in range(0, len(row), 12)]
        lines.append("    },")
    lines += ["};", "",
              "// Characters that more than one code reads as, and the code written for each.",
              "const std::uint16_t kPreferredCode[kPreferredCount][2] = {"]
    for i in range(0, len(preferred), 4):
        lines.append("    " + " ".join(f"{{0x{c:04X}, 0x{k:04X}}}," for c, k in preferred[i:i + 4]))
    lines += ["};", "// clang-format on", "", "}   // namespace vorlix::cp932", ""]

    with open("text/cp932_table.h", encoding="ascii") as header:
        if f"kPreferredCount = {len(preferred)};" not in header.read():
            sys.exit(f"text/cp932_table.h: kPreferredCount must be {len(preferred)}")
    with open("text/cp932_table.cpp", "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines))
    mapped = sum(1 for c in doubles.values() if c) + sum(1 for c in singles.values() if c) + 128
    print(f"{mapped} codes, {len(codes_of) + 128} characters, {len(preferred)} with more than one code")


if __name__ == "__main__":
    main()
