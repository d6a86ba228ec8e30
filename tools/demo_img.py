"""Pictures in memory and the two image file kinds the engine reads.

A Canvas holds RGBA pixels (8 bits per channel).  Writers:
- Windows bitmaps: 14-byte file header, 40-byte information header, palette
  right after the headers (4 and 8 bits), rows bottom-up padded to 4 bytes;
  4, 8 (palette), 16 (1-5-5-5), 24 (BGR) and 32 (BGRA) bits per pixel.
- run-length palette images ("RL"): 12-byte header, RGB565 colour table,
  optional alpha table (levels 0..32), row-length table, row codes.
Magenta (255, 0, 255) is the key colour (RGB565 0xF81F).
"""
import math
import struct

KEY = (255, 0, 255)


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def mix(a, b, t):
    """Colour a blended towards b by t (0..1)."""
    r = int(a[0] + (b[0] - a[0]) * t + 0.5)
    g = int(a[1] + (b[1] - a[1]) * t + 0.5)
    bl = int(a[2] + (b[2] - a[2]) * t + 0.5)
    return (0 if r < 0 else 255 if r > 255 else r, 0 if g < 0 else 255 if g > 255 else g,
            0 if bl < 0 else 255 if bl > 255 else bl)


def tint(cv, colour, t):
    """Blends every pixel of the canvas towards colour by t (same colours share the work)."""
    memo = {}
    out = []
    for c in cv.px:
        m = memo.get(c)
        if m is None:
            m = memo[c] = mix(c, colour, t)
        out.append(m)
    cv.px = out


def rgb565(c):
    return (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3


class Canvas:
    def __init__(self, w, h, fill=KEY, alpha=255):
        self.w, self.h = w, h
        self.px = [tuple(fill)] * (w * h)
        self.a = [alpha] * (w * h)

    def copy(self):
        c = Canvas(0, 0)
        c.w, c.h, c.px, c.a = self.w, self.h, list(self.px), list(self.a)
        return c

    # -- drawing ---------------------------------------------------------
    def put(self, x, y, c, a=255):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = y * self.w + x
            self.px[i] = tuple(c)
            self.a[i] = a

    def get(self, x, y):
        return self.px[y * self.w + x]

    def blend(self, x, y, c, t):
        """Paints c over the pixel with opacity t (0..1); keeps the pixel's alpha."""
        if 0 <= x < self.w and 0 <= y < self.h and t > 0:
            i = y * self.w + x
            self.px[i] = mix(self.px[i], c, min(1.0, t))

    def rect(self, x0, y0, w, h, c, a=255):
        for y in range(max(0, y0), min(self.h, y0 + h)):
            row = y * self.w
            for x in range(max(0, x0), min(self.w, x0 + w)):
                self.px[row + x] = tuple(c)
                self.a[row + x] = a

    def frame_rect(self, x0, y0, w, h, c):
        for x in range(x0, x0 + w):
            self.put(x, y0, c)
            self.put(x, y0 + h - 1, c)
        for y in range(y0, y0 + h):
            self.put(x0, y, c)
            self.put(x0 + w - 1, y, c)

    def vgradient(self, x0, y0, w, h, top, bottom):
        for y in range(h):
            c = mix(top, bottom, y / max(1, h - 1))
            self.rect(x0, y0 + y, w, 1, c)

    def disc(self, cx, cy, r, c, soft=0.0, a=None):
        """A filled circle; soft > 0 blends the rim over that many pixels."""
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r - soft:
                    if a is None:
                        self.blend(x, y, c, 1.0)
                    else:
                        self.put(x, y, c, a)
                elif soft > 0 and d < r:
                    self.blend(x, y, c, (r - d) / soft)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def paste(self, src, dx, dy, key=True):
        """Copies src onto this canvas; key pixels of src are skipped when key is set."""
        for y in range(src.h):
            for x in range(src.w):
                c = src.px[y * src.w + x]
                if key and c == KEY:
                    continue
                self.put(dx + x, dy + y, c, src.a[y * src.w + x])

    def outline(self, c):
        """Rings every non-key shape with one pixel of colour c (eight neighbours)."""
        w, h, px = self.w, self.h, self.px
        ring = set()
        for i, p in enumerate(px):
            if p == KEY:
                continue
            x, y = i % w, i // w
            for yy in (y - 1, y, y + 1):
                if 0 <= yy < h:
                    for xx in (x - 1, x, x + 1):
                        if 0 <= xx < w and px[yy * w + xx] == KEY:
                            ring.add(yy * w + xx)
        c = tuple(c)
        for i in ring:
            px[i] = c

    def colours(self):
        return sorted(set(self.px))


def stack(frames):
    """Frames of equal size stacked vertically into one sheet (the sprite layout)."""
    w = frames[0].w
    sheet = Canvas(w, sum(f.h for f in frames))
    y = 0
    for f in frames:
        assert f.w == w
        sheet.px[y * w:(y + f.h) * w] = f.px
        sheet.a[y * w:(y + f.h) * w] = f.a
        y += f.h
    return sheet


# -- Windows bitmaps ------------------------------------------------------

def _bmp(w, h, bpp, palette, rows):
    pal = b"".join(struct.pack("<BBBB", c[2], c[1], c[0], 0) for c in palette)
    data = b"".join(rows)
    off = 14 + 40 + len(pal)
    head = b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, 0, len(data), 2835, 2835,
                       len(palette), 0)
    return head + info + pal + data


def _pad(row):
    return row + b"\0" * (-len(row) % 4)


def bmp24(cv):
    rows = []
    for y in range(cv.h - 1, -1, -1):
        r = bytes(v for c in cv.px[y * cv.w:(y + 1) * cv.w] for v in (c[2], c[1], c[0]))
        rows.append(_pad(r))
    return _bmp(cv.w, cv.h, 24, [], rows)


def bmp32(cv):
    """32 bits with the canvas alpha (0..255) as the fourth byte."""
    rows = []
    for y in range(cv.h - 1, -1, -1):
        r = bytearray()
        for i in range(y * cv.w, (y + 1) * cv.w):
            c = cv.px[i]
            r += bytes((c[2], c[1], c[0], cv.a[i]))
        rows.append(bytes(r))
    return _bmp(cv.w, cv.h, 32, [], rows)


def bmp16(cv):
    rows = []
    for y in range(cv.h - 1, -1, -1):
        r = bytearray()
        for c in cv.px[y * cv.w:(y + 1) * cv.w]:
            r += struct.pack("<H", (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3)
        rows.append(_pad(bytes(r)))
    return _bmp(cv.w, cv.h, 16, [], rows)


def bmp8(cv):
    """8 bits with a palette of the canvas's colours (at most 256)."""
    pal = cv.colours()
    assert len(pal) <= 256, len(pal)
    index = {c: i for i, c in enumerate(pal)}
    rows = []
    for y in range(cv.h - 1, -1, -1):
        rows.append(_pad(bytes(index[c] for c in cv.px[y * cv.w:(y + 1) * cv.w])))
    return _bmp(cv.w, cv.h, 8, pal, rows)


def bmp4(cv):
    """4 bits with a palette of the canvas's colours (at most 16)."""
    pal = cv.colours()
    assert len(pal) <= 16, len(pal)
    index = {c: i for i, c in enumerate(pal)}
    rows = []
    for y in range(cv.h - 1, -1, -1):
        idx = [index[c] for c in cv.px[y * cv.w:(y + 1) * cv.w]]
        if len(idx) & 1:
            idx.append(0)
        rows.append(_pad(bytes(idx[i] << 4 | idx[i + 1] for i in range(0, len(idx), 2))))
    return _bmp(cv.w, cv.h, 4, pal, rows)


# -- run-length palette images ----------------------------------------------

def rl(cv, with_alpha=False):
    """Encodes the canvas as an "RL" image.

    Key-coloured pixels and pixels of alpha 0 are transparent.  Without an alpha
    table every other pixel is opaque; with one, each palette entry carries the
    alpha level (0..32) of the pixels that use it.  Palette index 0 is never
    used by a pixel (code 0 is a transparent pixel), so up to 253 colours fit.
    """
    def level(i):
        return min(32, (cv.a[i] + 4) // 8)

    pal = [0xF81F]
    alphas = [0]
    index = {}
    codes_rows = []
    for y in range(cv.h):
        vals = []
        for i in range(y * cv.w, (y + 1) * cv.w):
            c = cv.px[i]
            if c == KEY or cv.a[i] == 0:
                vals.append(None)
                continue
            k = (rgb565(c), level(i) if with_alpha else 32)
            if k not in index:
                index[k] = len(pal)
                pal.append(k[0])
                alphas.append(k[1])
            vals.append(index[k])
        codes = bytearray()
        x = 0
        while x < len(vals):
            v = vals[x]
            n = 1
            while x + n < len(vals) and vals[x + n] == v and n < 255:
                n += 1
            if v is None:
                codes += bytes((0,)) * n if n <= 2 else bytes((255, n))
            elif n <= 3:
                codes += bytes((v,)) * n
            else:
                codes += bytes((254, v, n))
            x += n
        codes_rows.append(bytes(codes))
    assert len(pal) <= 254, "too many colours for a run-length image: %d" % len(pal)
    out = bytearray(b"RL")
    out += struct.pack("<HHHHH", 1 if with_alpha else 0, cv.w, cv.h, len(pal), 0)
    out += b"".join(struct.pack("<H", p) for p in pal)
    if with_alpha:
        out += bytes(alphas)
    for codes in codes_rows:
        if len(codes) < 255:
            out.append(len(codes))
        else:
            out += bytes((255,)) + struct.pack(">H", len(codes))
    for codes in codes_rows:
        out += codes
    return bytes(out)
