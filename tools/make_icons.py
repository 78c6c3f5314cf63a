#!/usr/bin/env python3
"""Draws the program's own icons: the spinning globe of the tray (an animated cursor, globe.ani)
and the main window's icon (frmmain.ico). Everything is drawn here, pixel by pixel.

Usage: make_icons.py OUTPUT_DIR  (writes OUTPUT_DIR/globe.ani and OUTPUT_DIR/frmmain.ico)
       make_icons.py --hicolor OUTPUT_DIR  (writes the globe as the desktop's application icon,
       OUTPUT_DIR/NxN/apps/tarvolink.png for the usual sizes of the hicolor icon theme)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
FRAMES = 8


def dib(pixels, size):
    """A 32-bit DIB of an icon or cursor: header, BGRA rows bottom-up, then the AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            a, r, g, b = pixels[y][x]
            rows += bytes((b, g, r, a))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(size)):
        line = bytearray(stride)
        for x in range(size):
            if pixels[y][x][0] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + bytes(rows) + bytes(mask)


def icon_file(images, cursor=False, hotspot=(0, 0)):
    """An .ico (or .cur) file holding the given (size, pixels) images."""
    out = struct.pack('<HHH', 0, 2 if cursor else 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, pixels in images:
        blob = dib(pixels, size)
        w = 0 if size == 256 else size
        if cursor:
            a, b = hotspot
        else:
            a, b = 1, 32
        out += struct.pack('<BBBBHHII', w, w, 0, 0, a, b, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


def chunk(tag, body):
    data = tag + struct.pack('<I', len(body)) + body
    return data + (b'\0' if len(body) % 2 else b'')


def animated_cursor(frames, jiffies):
    anih = struct.pack('<9I', 36, len(frames), len(frames), 0, 0, 0, 0, jiffies, 1)
    fram = b'fram' + b''.join(chunk(b'icon', f) for f in frames)
    rate = b''.join(struct.pack('<I', jiffies) for _ in frames)
    body = b'ACON' + chunk(b'anih', anih) + chunk(b'LIST', fram) + chunk(b'rate', rate)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def land(lon, lat):
    """Whether a point of the globe is land: a few soft blobs, made up for this icon."""
    v = (math.sin(2 * lon + 0.6) * math.cos(2.5 * lat)
         + 0.6 * math.sin(3 * lon - 1.2) * math.sin(2 * lat + 0.4)
         + 0.35 * math.cos(5 * lon + 2 * lat))
    return v > 0.35


def globe_frame(turn, size=SIZE):
    """One frame: the globe seen from the front, turned by `turn` (0 to 1) about its axis."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    c = (size - 1) / 2.0
    r = 14.5 * size / SIZE
    for y in range(size):
        for x in range(size):
            dx, dy = (x - c) / r, (y - c) / r
            d2 = dx * dx + dy * dy
            if d2 > 1.0:
                continue
            if d2 > 0.88:  # the rim
                pixels[y][x] = (255, 10, 30, 70)
                continue
            dz = math.sqrt(1.0 - d2)
            lat = math.asin(-dy)
            lon = math.atan2(dx, dz) + 2 * math.pi * turn
            light = max(0.35, 0.55 + 0.45 * (-0.5 * dx - 0.5 * dy + 0.7 * dz))
            if land(lon, lat):
                base = (60, 170, 60)
            else:
                base = (40, 100, 220)
            # Lines of longitude every 45 degrees and the equator, faintly.
            grid = (abs(math.sin(4 * lon)) < 0.12 and dz > 0.3) or abs(lat) < 0.05
            if grid:
                base = tuple(min(255, v + 60) for v in base)
            pixels[y][x] = (255,) + tuple(min(255, int(v * light)) for v in base)
    return pixels


def window_icon(size):
    """The main window's icon: a mast with waves of signal on a rounded square."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    s = size / 32.0
    for y in range(size):
        for x in range(size):
            fx, fy = (x + 0.5) / s, (y + 0.5) / s
            # Rounded square background.
            qx, qy = max(0.0, abs(fx - 16) - 11), max(0.0, abs(fy - 16) - 11)
            if qx * qx + qy * qy > 16:
                continue
            colour = (255, 250, 200, 60)
            # The mast: a narrow triangle from the bottom to the middle.
            if 14 <= fy <= 29 and abs(fx - 16) <= 1 + (fy - 14) * 0.25:
                colour = (255, 60, 60, 60)
            # Three arcs of signal above the mast's tip.
            dist = math.hypot(fx - 16, fy - 13)
            if fy < 13 + 0.3 * abs(fx - 16):
                for radius in (4.5, 8.5, 12.5):
                    if abs(dist - radius) < 1.2:
                        colour = (255, 200, 30, 30)
            if dist < 2.2:
                colour = (255, 200, 30, 30)
            pixels[y][x] = colour
    return pixels


HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png_file(pixels):
    """A PNG file of ARGB pixels: 8-bit RGBA, no filtering."""
    size = len(pixels)
    raw = b''.join(b'\0' + bytes(v for a, r, g, b in row for v in (r, g, b, a)) for row in pixels)

    def png_chunk(tag, body):
        return (struct.pack('>I', len(body)) + tag + body
                + struct.pack('>I', zlib.crc32(tag + body) & 0xffffffff))

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header)
            + png_chunk(b'IDAT', zlib.compress(raw, 9)) + png_chunk(b'IEND', b''))


def hicolor(out):
    for size in HICOLOR_SIZES:
        folder = os.path.join(out, f'{size}x{size}', 'apps')
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, 'tarvolink.png'), 'wb') as f:
            f.write(png_file(globe_frame(0, size)))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == '--hicolor':
        hicolor(sys.argv[2])
        return
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    frames = [icon_file([(SIZE, globe_frame(i / FRAMES))], cursor=True, hotspot=(16, 16))
              for i in range(FRAMES)]
    with open(os.path.join(out, 'globe.ani'), 'wb') as f:
        f.write(animated_cursor(frames, 8))
    with open(os.path.join(out, 'frmmain.ico'), 'wb') as f:
        f.write(icon_file([(32, window_icon(32)), (16, window_icon(16))]))


if __name__ == '__main__':
    main()
