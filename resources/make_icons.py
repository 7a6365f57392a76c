#!/usr/bin/env python3
"""Draws the application icon: a blue rounded tile with a white magnifier
over a file sheet. Writes icon-16/24/32/48.png, quarrow.ico (PNG entries)
and quarrow.svg from the same geometry. Run once after changing the art;
the build only embeds the files."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 24, 32, 48)

# Geometry in a 48-unit box.
TILE_RADIUS = 10.0
SHEET = (11.0, 9.0, 27.0, 31.0)  # x, y, w, h of the file sheet
FOLD = 7.0
LENS_CENTRE = (27.0, 27.0)
LENS_OUTER, LENS_INNER = 9.5, 6.0
HANDLE = ((33.5, 33.5), (40.0, 40.0), 2.6)  # from, to, half width

BLUE = (0x4C, 0x8D, 0xFF)
DEEP = (0x2F, 0x6F, 0xE4)
WHITE = (0xF5, 0xF7, 0xFB)
SHEET_COLOUR = (0xDC, 0xE6, 0xF8)


def in_rounded_rect(x, y, rx, ry, rw, rh, r):
    cx = min(max(x, rx + r), rx + rw - r)
    cy = min(max(y, ry + r), ry + rh - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and rx <= x <= rx + rw and ry <= y <= ry + rh


def in_sheet(x, y):
    sx, sy, sw, sh = SHEET
    if not (sx <= x <= sx + sw and sy <= y <= sy + sh):
        return False
    # The top right corner is folded away.
    return (x - (sx + sw - FOLD)) + (sy - y) <= 0 or x <= sx + sw - FOLD


def dist_to_segment(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    """RGBA of one sample point in the 48-unit box."""
    if not in_rounded_rect(x, y, 0, 0, 48, 48, TILE_RADIUS):
        return (0, 0, 0, 0)
    shade = y / 48.0
    base = tuple(int(BLUE[i] * (1 - shade) + DEEP[i] * shade) for i in range(3))
    colour = base
    if in_sheet(x, y):
        colour = SHEET_COLOUR
    d = math.hypot(x - LENS_CENTRE[0], y - LENS_CENTRE[1])
    if LENS_INNER <= d <= LENS_OUTER or dist_to_segment(x, y, HANDLE[0], HANDLE[1]) <= HANDLE[2]:
        colour = WHITE
    elif d < LENS_INNER:
        colour = base
    return colour + (255,)


def render(size):
    samples = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 48.0 / size
                    y = (py + (sy + 0.5) / samples) * 48.0 / size
                    r, g, b, a = colour_at(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(pngs):
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    entries, data = b"", b""
    for size, png in pngs:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def svg_text():
    sx, sy, sw, sh = SHEET
    (hx1, hy1), (hx2, hy2), hw = HANDLE
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#4C8DFF"/><stop offset="1" stop-color="#2F6FE4"/></linearGradient></defs>
  <rect width="48" height="48" rx="{TILE_RADIUS}" fill="url(#g)"/>
  <path d="M{sx} {sy}H{sx + sw - FOLD}L{sx + sw} {sy + FOLD}V{sy + sh}H{sx}Z" fill="#DCE6F8"/>
  <circle cx="{LENS_CENTRE[0]}" cy="{LENS_CENTRE[1]}" r="{LENS_INNER}" fill="url(#g)"/>
  <circle cx="{LENS_CENTRE[0]}" cy="{LENS_CENTRE[1]}" r="{(LENS_OUTER + LENS_INNER) / 2}" fill="none"
          stroke="#F5F7FB" stroke-width="{LENS_OUTER - LENS_INNER}"/>
  <line x1="{hx1}" y1="{hy1}" x2="{hx2}" y2="{hy2}" stroke="#F5F7FB" stroke-width="{2 * hw}" stroke-linecap="round"/>
</svg>
"""


def main():
    pngs = []
    for size in SIZES:
        png = png_bytes(size, render(size))
        pngs.append((size, png))
        with open(os.path.join(HERE, f"icon-{size}.png"), "wb") as f:
            f.write(png)
    with open(os.path.join(HERE, "quarrow.ico"), "wb") as f:
        f.write(ico_bytes(pngs))
    with open(os.path.join(HERE, "quarrow.svg"), "w") as f:
        f.write(svg_text())


if __name__ == "__main__":
    main()
