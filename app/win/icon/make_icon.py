#!/usr/bin/env python3
"""Draws the application icon of Gliederwerk.exe and writes it as an .ico.

The motif: a mould opened into its two halves, the nozzle side (blue) lifted
off the ejector side (orange), the part between them in the halves' cavity.
Each size is laid out on its own pixel grid: the small sizes get 1-pixel
outlines on whole pixels, square corners and no highlights, so that 16 pixels
stay sharp; from 32 pixels on the halves get a highlight edge, from 48 on
rounded corners and ejector pins.

    python3 app/win/icon/make_icon.py

writes app/win/gliederwerk.ico (16, 20, 24, 32, 40, 48, 64 pixels as 32-bit
BMP with alpha, 256 as PNG) and docs/icon-16.png, docs/icon-32.png,
docs/icon-256.png. --out DIR writes the same files under DIR instead (the
check that the committed icon is what this script draws). Only the Python
standard library is needed; the output is the same on every run.
"""

from __future__ import annotations

import argparse
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
PNG_SIZES = (256,)  # stored as PNG inside the .ico
DOC_SIZES = (16, 32, 256)
ICO = Path("app/win/gliederwerk.ico")
DOCS = Path("docs")

OUTLINE = (0x1B, 0x26, 0x36)
NOZZLE = (0x2F, 0x6F, 0xBF)  # Düsenseite
NOZZLE_LIGHT = (0x7F, 0xB0, 0xEA)
EJECTOR = (0xE6, 0x7E, 0x22)  # Auswerferseite
EJECTOR_LIGHT = (0xF8, 0xC0, 0x7A)
PART = (0xDD, 0xE2, 0xE8)
PIN = (0x5A, 0x64, 0x70)

SUB = 4  # samples per pixel edge for the coverage of round corners


class Canvas:
    """Straight (not premultiplied) RGBA pixels; shapes are painted by their coverage."""

    def __init__(self, size: int):
        self.size = size
        self.px = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def _coverage(self, x: int, y: int, box: tuple[float, float, float, float],
                  radius: float) -> float:
        x0, y0, x1, y1 = box
        if radius <= 0:
            # Whole-pixel boxes on the small sizes: exact, no smoothing.
            w = max(0.0, min(x + 1, x1) - max(x, x0))
            h = max(0.0, min(y + 1, y1) - max(y, y0))
            return w * h
        inside = 0
        for j in range(SUB):
            sy = y + (j + 0.5) / SUB
            for i in range(SUB):
                sx = x + (i + 0.5) / SUB
                if not (x0 <= sx < x1 and y0 <= sy < y1):
                    continue
                cx = min(max(sx, x0 + radius), x1 - radius)
                cy = min(max(sy, y0 + radius), y1 - radius)
                if (sx - cx) ** 2 + (sy - cy) ** 2 <= radius * radius:
                    inside += 1
        return inside / (SUB * SUB)

    def _cells(self, box):
        x0, y0, x1, y1 = box
        for y in range(max(0, int(y0)), min(self.size, int(-(-y1 // 1)))):
            for x in range(max(0, int(x0)), min(self.size, int(-(-x1 // 1)))):
                yield x, y

    def fill(self, box, color, radius: float = 0.0) -> None:
        """Paints the box (x0, y0, x1, y1) over what is there."""
        for x, y in self._cells(box):
            a = self._coverage(x, y, box, radius)
            if a <= 0:
                continue
            r, g, b, da = self.px[y][x]
            da /= 255
            oa = a + da * (1 - a)
            mix = [(c * a + d * da * (1 - a)) / oa for c, d in zip(color, (r, g, b))]
            self.px[y][x] = (*(round(v) for v in mix), round(oa * 255))

    def clear(self, box, radius: float = 0.0) -> None:
        """Cuts the box out: what is there becomes transparent by its coverage."""
        for x, y in self._cells(box):
            a = self._coverage(x, y, box, radius)
            if a > 0:
                r, g, b, da = self.px[y][x]
                self.px[y][x] = (r, g, b, round(da * (1 - a)))


def draw(size: int) -> Canvas:
    c = Canvas(size)
    s = size
    margin = max(1, round(s / 16))
    line = max(1, round(s / 24))  # outline width
    gap = max(2, round(s * 0.14))  # how far the halves stand apart
    half = (s - 2 * margin - gap) // 2
    radius = s / 20 if s >= 48 else 0.0
    top = (margin, margin, s - margin, margin + half)
    bottom = (margin, s - margin - half, s - margin, s - margin)
    cavity_w = round(s * 0.375)
    cavity_x0 = (s - cavity_w) // 2
    cavity_x1 = cavity_x0 + cavity_w
    cavity_d = max(2, round(half * 0.5))

    for box, color, light, opening in ((top, NOZZLE, NOZZLE_LIGHT, +1),
                                       (bottom, EJECTOR, EJECTOR_LIGHT, -1)):
        x0, y0, x1, y1 = box
        c.fill(box, OUTLINE, radius)
        c.fill((x0 + line, y0 + line, x1 - line, y1 - line), color, max(0.0, radius - line))
        if s >= 32:
            # A lit edge on the side away from the parting line.
            edge = max(1, round(s / 32))
            if opening > 0:
                c.fill((x0 + line, y0 + line, x1 - line, y0 + line + edge), light)
            else:
                c.fill((x0 + line, y1 - line - edge, x1 - line, y1 - line), light)
        # The cavity, open towards the other half.
        if opening > 0:
            rim = (cavity_x0 - line, y1 - cavity_d - line, cavity_x1 + line, y1)
            hole = (cavity_x0, y1 - cavity_d, cavity_x1, y1)
        else:
            rim = (cavity_x0 - line, y0, cavity_x1 + line, y0 + cavity_d + line)
            hole = (cavity_x0, y0, cavity_x1, y0 + cavity_d)
        c.fill(rim, OUTLINE)
        c.clear(hole)
        if s >= 48:
            # Two ejector pins through the ejector half, under the cavity.
            if opening < 0:
                pin_w = max(2, round(s / 24))
                for px in (cavity_x0 + cavity_w // 4, cavity_x1 - cavity_w // 4 - pin_w):
                    c.fill((px, y0 + cavity_d + line, px + pin_w, y1 - line - max(1, s // 32)),
                           PIN)

    # The part, held in both cavities across the open parting line.
    inset = max(1, round(s / 16))
    part = (cavity_x0 + inset, top[3] - cavity_d + inset, cavity_x1 - inset,
            bottom[1] + cavity_d - inset)
    part_radius = s / 24 if s >= 48 else 0.0
    c.fill(part, OUTLINE, part_radius)
    c.fill((part[0] + line, part[1] + line, part[2] - line, part[3] - line), PART,
           max(0.0, part_radius - line))
    return c


def png(c: Canvas) -> bytes:
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in c.px)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", c.size, c.size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp(c: Canvas) -> bytes:
    """The icon's DIB: BITMAPINFOHEADER (doubled height), BGRA rows bottom-up,
    then the AND mask (1 = transparent), rows padded to 32 bits."""
    s = c.size
    header = struct.pack("<IiiHHIIiiII", 40, s, 2 * s, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(c.px) for (r, g, b, a) in row)
    stride = (s + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(c.px):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def ico(images: dict[int, bytes]) -> bytes:
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images.items():
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--out", type=Path, default=ROOT, help="root to write under (default: the repo)")
    a = p.parse_args(argv)
    canvases = {s: draw(s) for s in SIZES}
    images = {s: png(c) if s in PNG_SIZES else bmp(c) for s, c in canvases.items()}
    (a.out / ICO).parent.mkdir(parents=True, exist_ok=True)
    (a.out / ICO).write_bytes(ico(images))
    (a.out / DOCS).mkdir(parents=True, exist_ok=True)
    for s in DOC_SIZES:
        (a.out / DOCS / ("icon-%d.png" % s)).write_bytes(png(canvases[s]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
