"""Bitmap fonts: glyph images, characters files, sprite definitions and ".fnt" files.

A glyph image holds every glyph in one row.  Column 0 and the column after each
glyph are all key colour (separators); every glyph column holds ink or shadow,
so the engine's scan finds exactly one glyph per character of the characters
file.  A font may carry two frames (stacked, "Stripes" = frame height) with
the same shapes in two looks: menu controls pick the frame by focus.
"""
from demo_glyphs import CHARS, glyph_columns
from demo_img import KEY, Canvas, bmp24, stack

PAD_TOP = 1


def frame_height(scale):
    return (PAD_TOP + 7 + 1) * scale


def glyph_strip(scale, ink, shadow, top_ink=None):
    """One frame: all glyphs of CHARS in a row.  ink may shade from top_ink (top) to ink."""
    cols = [glyph_columns(ch) for ch in CHARS]
    width = 1 + sum((len(c) + 1) * scale + 1 for c in cols)
    h = frame_height(scale)
    cv = Canvas(width, h)
    x = 1
    for gc in cols:
        w = len(gc)
        # shadow first (one glyph pixel down and right), ink over it
        for gx in range(w):
            for gy in range(7):
                if gc[gx][gy]:
                    for sy in range(scale):
                        for sx in range(scale):
                            cv.put(x + (gx + 1) * scale + sx, (PAD_TOP + gy + 1) * scale + sy, shadow)
        for gx in range(w):
            for gy in range(7):
                if gc[gx][gy]:
                    t = gy / 6.0
                    c = ink if top_ink is None else tuple(
                        int(top_ink[i] + (ink[i] - top_ink[i]) * t) for i in range(3))
                    for sy in range(scale):
                        for sx in range(scale):
                            cv.put(x + gx * scale + sx, (PAD_TOP + gy) * scale + sy, c)
        gw = (w + 1) * scale
        for cx in range(x, x + gw):
            assert any(cv.get(cx, y) != KEY for y in range(h)), "empty glyph column"
        x += gw + 1
    assert x == width
    return cv


def draw_text(cv, text, x, y, scale, ink, shadow=None, top_ink=None):
    """Draws text straight into a picture (for titles baked into splash art)."""
    for ch in text:
        if ch == " ":
            x += 3 * scale
            continue
        gc = glyph_columns(ch)
        for gx in range(len(gc)):
            for gy in range(7):
                if not gc[gx][gy]:
                    continue
                if shadow is not None:
                    cv.rect(x + (gx + 1) * scale, y + (gy + 1) * scale, scale, scale, shadow)
        for gx in range(len(gc)):
            for gy in range(7):
                if gc[gx][gy]:
                    t = gy / 6.0
                    c = ink if top_ink is None else tuple(
                        int(top_ink[i] + (ink[i] - top_ink[i]) * t) for i in range(3))
                    cv.rect(x + gx * scale, y + gy * scale, scale, scale, c)
        x += (len(gc) + 1) * scale + scale
    return x


def text_width(text, scale):
    w = 0
    for ch in text:
        w += 3 * scale if ch == " " else (len(glyph_columns(ch)) + 2) * scale
    return w


# (name, scale, frames [(ink, shadow, top_ink)], Mode, DoColor, Color, CharDist)
FONTS = [
    # menus: frame 0 bright (texts, focused buttons), frame 1 dimmer
    ("font1", 1, [((255, 244, 214), (40, 24, 16), (255, 255, 255)),
                  ((176, 168, 150), (30, 20, 14), None)], "MAGENTA", 0, 0, 1),
    ("gf_version", 1, [((250, 200, 90), (50, 30, 10), (255, 250, 200))], "MAGENTA", 0, 0, 1),
    ("font_rpg", 1, [((250, 250, 250), (20, 20, 40), None)], "MAGENTA", 0, 0, 1),
    ("font_rpg_blk", 1, [((16, 16, 24), (200, 190, 170), None)], "MAGENTA", 0, 0, 1),
    # the computer font colours every text green through DoColor (Color is RGB565)
    ("comp", 1, [((255, 255, 255), (255, 255, 255), None)], "MAGENTA", 1, 0x07E0, 1),
    ("bigfont", 2, [((255, 230, 140), (60, 30, 10), (255, 255, 230)),
                    ((190, 170, 120), (40, 24, 8), None)], "MAGENTA", 0, 0, 1),
    ("genfont", 1, [((240, 240, 240), (24, 24, 24), None)], "MAGENTA", 0, 0, 1),
]


def write_fonts(put):
    """put(name, bytes) stores one file of the program folder."""
    put("fonts/chars.txt", CHARS.encode("ascii"))  # no line end: every byte is a glyph
    for name, scale, frames, mode, docolor, color, dist in FONTS:
        sheet = stack([glyph_strip(scale, *f) for f in frames])
        put("fonts/%s.bmp" % name, bmp24(sheet))
        spr = ['bmp = "fonts\\%s.bmp"' % name, "bmpflags = 0", "DefFlags = TRANS_COLOR"]
        if len(frames) > 1:
            spr.append("Stripes = %d" % frame_height(scale))
        put("fonts/%s.spr" % name, ("\r\n".join(spr) + "\r\n").encode())
        fnt = [
            "; pixel font %s, %d frame(s)" % (name, len(frames)),
            'Chars = "fonts\\chars.txt"',
            'Sprite = "fonts\\%s.spr"' % name,
            "Mode = %s" % mode,
            "DoColor = %d" % docolor,
            "Color = 0x%04x" % color,
            "CharDist = %d" % dist,
        ]
        put("fonts/%s.fnt" % name, ("\r\n".join(fnt) + "\r\n").encode())
