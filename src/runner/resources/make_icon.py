#!/usr/bin/env python3
"""Draws the program's icon, app_icon.ico: a violet rounded square with a
white V, at 16 to 256 pixels. Run it again after changing the drawing; the
.ico it writes is committed."""
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
BACKGROUND = (0x67, 0x50, 0xA4)  # the client's default seed colour
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y):
    radius = 0.22
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5


def inside_v(x, y):
    stroke = 0.085
    return (distance_to_segment(x, y, 0.28, 0.27, 0.5, 0.74) <= stroke
            or distance_to_segment(x, y, 0.72, 0.27, 0.5, 0.74) <= stroke)


def render(size):
    """Rows of (r, g, b, a) from the top."""
    rows = []
    for row in range(size):
        pixels = []
        for col in range(size):
            cover = mark = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (col + (sx + 0.5) / SAMPLES) / size
                    y = (row + (sy + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y):
                        cover += 1
                        mark += inside_v(x, y)
            total = SAMPLES * SAMPLES
            alpha = round(255 * cover / total)
            if cover == 0:
                pixels.append((0, 0, 0, 0))
                continue
            white = mark / cover
            colour = tuple(round(c + (255 - c) * white) for c in BACKGROUND)
            pixels.append(colour + (alpha,))
        rows.append(pixels)
    return rows


def png(size, rows):
    raw = b"".join(b"\0" + bytes(v for p in r for v in p) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(size, rows):
    # A 32-bit bottom-up bitmap of twice the height (colour plus AND mask).
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for col, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[col // 8] |= 0x80 >> (col % 8)
        mask += bits
    return header + colour + bytes(mask)


def main():
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(size, rows) if size >= 256 else dib(size, rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open("app_icon.ico", "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
