#!/usr/bin/env python3
"""Compares a screenshot of the game window (xwd format) with a headless capture (PNG).

    compare_window.py WINDOW.xwd CAPTURE.png

The window must show the capture scaled by the largest integer factor that fits the
window (at least 1), centred, with black around it. Pixels are compared at the device's
precision (5 bits of red and blue, 6 of green). Prints one line; exit code 0 when they
match, 1 when not, 2 when a file cannot be read.
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, 'rb').read()
    h = struct.unpack('>25I', data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    red_mask, green_mask, blue_mask, ncolors = h[14], h[15], h[16], h[19]
    if bits_per_pixel not in (24, 32) or (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
        raise ValueError('%s: only 24-bit true colour screenshots are read' % path)
    step = bits_per_pixel // 8
    off = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[off + y * bytes_per_line: off + y * bytes_per_line + width * step]
        if len(line) < width * step:
            raise ValueError('%s: the picture is cut short' % path)
        out = bytearray(width * 3)
        if byte_order == 0:  # least significant byte first: blue, green, red
            out[0::3], out[1::3], out[2::3] = line[2::step], line[1::step], line[0::step]
        else:
            first = step - 3
            out[0::3], out[1::3], out[2::3] = line[first::step], line[first + 1::step], line[first + 2::step]
        rows.append(bytes(out))
    return width, height, rows


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('%s: not a PNG file' % path)
    pos, idat, width, height, colour = 8, b'', 0, 0, 0
    while pos < len(data):
        (length,) = struct.unpack('>I', data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError('%s: only 8-bit RGB or RGBA pictures are read' % path)
        elif kind == b'IDAT':
            idat += body
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if step == 4:
            line = bytearray(b for i, b in enumerate(line) if i % 4 != 3)
        rows.append(bytes(line))
    return width, height, rows


def quantise(row):
    """RGB bytes at the device's precision (the low bits of each channel dropped)."""
    out = bytearray(row)
    out[0::3] = bytes(v & 0xF8 for v in row[0::3])
    out[1::3] = bytes(v & 0xFC for v in row[1::3])
    out[2::3] = bytes(v & 0xF8 for v in row[2::3])
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    try:
        ww, wh, window = read_xwd(sys.argv[1])
        dw, dh, picture = read_png(sys.argv[2])
    except (OSError, ValueError, zlib.error, struct.error) as e:
        print('compare: %s' % e)
        return 2
    scale = max(1, min(ww // dw, wh // dh))
    left = (ww - dw * scale) // 2
    top = (wh - dh * scale) // 2
    black = b'\0\0\0'
    bad = 0
    first_bad = None
    for y in range(wh):
        dy = (y - top) // scale
        if 0 <= dy < dh:
            src = picture[dy]
            wide = b''.join(src[x * 3:x * 3 + 3] * scale for x in range(dw))
            want = black * max(0, left) + wide[max(0, -left) * 3:]
            want = (want + black * ww)[:ww * 3]
        else:
            want = black * ww
        if quantise(window[y]) != quantise(want):
            bad += 1
            if first_bad is None:
                first_bad = y
    if bad:
        print('differs: %d of %d window rows (first: row %d); window %dx%d, picture %dx%d at scale %d, offset (%d, %d)'
              % (bad, wh, first_bad, ww, wh, dw, dh, scale, left, top))
        return 1
    print('matches: window %dx%d shows the %dx%d picture at scale %d, offset (%d, %d)' % (ww, wh, dw, dh, scale, left, top))
    return 0


if __name__ == '__main__':
    sys.exit(main())
