#!/usr/bin/env python3
"""Writes telquorin.ico: a blue disc with a white 3 x 3 keypad, at 16 and 32 pixels.

Run it again only to change the picture; the build uses the committed file.
"""
import struct
import sys


def pixel(size, x, y):
    """Colour (b, g, r, a) of one pixel, sampled 4 x 4 times for smooth edges."""
    disc = dots = 0
    steps = 4
    for sy in range(steps):
        for sx in range(steps):
            px = (x + (sx + 0.5) / steps) / size
            py = (y + (sy + 0.5) / steps) / size
            if (px - 0.5) ** 2 + (py - 0.5) ** 2 <= 0.48 ** 2:
                disc += 1
                for row in range(3):
                    for col in range(3):
                        cx, cy = 0.27 + 0.23 * col, 0.27 + 0.23 * row
                        if (px - cx) ** 2 + (py - cy) ** 2 <= 0.075 ** 2:
                            dots += 1
    n = steps * steps
    if disc == 0:
        return (0, 0, 0, 0)
    white = dots / disc
    blue = (200, 110, 30)  # b, g, r
    colour = tuple(round(c * (1 - white) + 255 * white) for c in blue)
    return colour + (round(255 * disc / n),)


def image(size):
    rows = []
    for y in reversed(range(size)):  # bitmaps are stored bottom-up
        rows.append(b"".join(struct.pack("BBBB", *pixel(size, x, y)) for x in range(size)))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    return header + b"".join(rows) + b"\0" * (mask_row * size)


def main(path):
    sizes = [16, 32]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "telquorin.ico")
