#!/usr/bin/env python3
"""Draws the vorlix icon (resource 102) and writes it as res/vorlix.ico.

One 32x32 image in 16 colours: a 4-bit BMP without file header inside an ICO
container, with the AND mask after the colour rows. The drawing is a dark tile
with a waveform that a dashed red cut line splits in two, and the word MP3
underneath. Run it again after changing the drawing:

    python3 scripts/make-icon.py [output.ico]
"""

import math
import struct
import sys
from pathlib import Path

SIZE = 32

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_BLUE, GREY, SILVER = 0, 4, 8, 7
RED, LIME, YELLOW, CYAN, WHITE = 9, 10, 11, 14, 15
TRANSPARENT = -1

# 5x5 glyphs for the label.
GLYPHS = {
    "M": ["X...X", "XX.XX", "X.X.X", "X...X", "X...X"],
    "P": ["XXXX.", "X...X", "XXXX.", "X....", "X...."],
    "3": ["XXXX.", "....X", ".XXX.", "....X", "XXXX."],
}


def draw():
    px = [[TRANSPARENT] * SIZE for _ in range(SIZE)]

    # Tile with cut corners and a one-pixel black outline.
    for y in range(1, 31):
        for x in range(1, 31):
            corner = min(x - 1, 30 - x) + min(y - 1, 30 - y)
            if corner < 2:
                continue
            edge = x in (1, 30) or y in (1, 30) or corner == 2
            px[y][x] = BLACK if edge else DARK_BLUE

    # Waveform: a decaying sine, drawn as vertical bars from the centre line.
    centre = 12
    for x in range(4, 28):
        if x in (15, 16):
            continue  # the cut
        t = (x - 4) / 23
        amplitude = 8 * (0.35 + 0.65 * math.sin(math.pi * t))
        value = amplitude * math.sin(x * 1.15)
        top, bottom = sorted((centre, round(centre - value)))
        colour = CYAN if x < 16 else LIME
        for y in range(top, bottom + 1):
            px[y][x] = colour
        px[centre][x] = WHITE

    # Dashed cut line through the middle, between two cut marks.
    for y in range(5, 20):
        if y % 3 != 1:
            px[y][15] = RED
            px[y][16] = RED
    for row, half in enumerate((3, 2, 1)):   # a mark pointing down at the top ...
        for x in range(16 - half, 16 + half):
            px[2 + row][x] = RED
    for row, half in enumerate((1, 2, 3)):   # ... and one pointing up at the bottom
        for x in range(16 - half, 16 + half):
            px[19 + row][x] = RED

    # Label underneath, on a silver strip.
    for y in range(23, 30):
        for x in range(4, 28):
            px[y][x] = SILVER
    x0 = 7
    for letter in "MP3":
        for row, bits in enumerate(GLYPHS[letter]):
            for col, bit in enumerate(bits):
                if bit == "X":
                    px[24 + row][x0 + col] = BLACK
        x0 += 7
    return px


def encode(px):
    colour_rows = []
    mask_rows = []
    for y in reversed(range(SIZE)):  # BMP rows run bottom-up
        row = bytearray()
        for x in range(0, SIZE, 2):
            hi = max(px[y][x], 0)
            lo = max(px[y][x + 1], 0)
            row.append((hi << 4) | lo)
        colour_rows.append(bytes(row))
        mask = 0
        for x in range(SIZE):
            mask = (mask << 1) | (1 if px[y][x] == TRANSPARENT else 0)
        mask_rows.append(struct.pack(">I", mask))
    colour = b"".join(colour_rows)
    masks = b"".join(mask_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    # Height counts the colour rows and the mask rows together.
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                       len(colour) + len(masks), 0, 0, 16, 0)
    image = info + palette + colour + masks
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "res" / "vorlix.ico"
    out.write_bytes(encode(draw()))


if __name__ == "__main__":
    main()
