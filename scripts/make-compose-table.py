#!/usr/bin/env python3
"""Writes text/compose_table.cpp: the canonical compositions into characters
of code page 932.

A text typed on some systems (file names and pastes from a Mac among them)
holds が as か + U+3099; code page 932 has a code for が but none for the
combining mark. The table lists, for every character of the code page whose
canonical decomposition is a pair (base, mark), that pair and the character,
so that such texts are stored in their composed (NFC) form.

Characters whose decomposition is a single character (U+212B ANGSTROM SIGN,
the CJK compatibility ideographs of the IBM extensions) are left out: full NFC
would replace them by characters that have no code in the code page, and a
text that the code page spells is stored as typed.

The characters are those that Python's cp932 codec reads (the same as
text/cp932_table.cpp, see make-cp932-table.py); the decompositions are
Python's unicodedata.

Run from the repository's top folder: python3 scripts/make-compose-table.py
"""
import sys
import unicodedata

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = range(0x40, 0xFD)


def cp932_characters():
    codes = [bytes([b]) for b in range(0x80, 0x100)]
    codes += [bytes([lead, trail]) for lead in LEADS for trail in TRAILS]
    found = set()
    for code in codes:
        try:
            text = code.decode("cp932")
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            found.add(ord(text))
    return found


def main():
    pairs = []
    for char in sorted(cp932_characters()):
        decomposition = unicodedata.decomposition(chr(char))
        if not decomposition or decomposition.startswith("<"):
            continue   # none, or a compatibility decomposition (not canonical)
        parts = [int(part, 16) for part in decomposition.split()]
        if len(parts) != 2:
            continue   # a singleton: kept as typed
        base, mark = parts
        if unicodedata.decomposition(chr(base)) and not unicodedata.decomposition(chr(base)).startswith("<"):
            sys.exit(f"U+{char:04X}: its base U+{base:04X} decomposes again; one level is all the table holds")
        if unicodedata.normalize("NFC", chr(base) + chr(mark)) != chr(char):
            sys.exit(f"U+{char:04X}: NFC of its decomposition is another character")
        pairs.append((base, mark, char))
    pairs.sort()

    lines = [
        "// Canonical compositions into characters of code page 932. Written by",
        "// scripts/make-compose-table.py from Python's unicodedata; edit the script,",
        "// not this file.",
        '#include "text/compose_table.h"',
        "",
        "namespace vorlix::compose {",
        "",
        "// clang-format off",
        "// Base, combining mark and the composed character, in order of base and mark.",
        "const std::uint16_t kPairs[kPairCount][3] = {",
    ]
    for i in range(0, len(pairs), 3):
        lines.append("    " + " ".join(f"{{0x{b:04X}, 0x{m:04X}, 0x{c:04X}}}," for b, m, c in pairs[i:i + 3]))
    lines += ["};", "// clang-format on", "", "}   // namespace vorlix::compose", ""]

    with open("text/compose_table.h", encoding="ascii") as header:
        if f"kPairCount = {len(pairs)};" not in header.read():
            sys.exit(f"text/compose_table.h: kPairCount must be {len(pairs)}")
    with open("text/compose_table.cpp", "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines))
    print(f"{len(pairs)} compositions")


if __name__ == "__main__":
    main()
