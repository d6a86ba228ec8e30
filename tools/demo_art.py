"""Procedural pixel art: splash pictures, menu art, widgets and showcase sprites."""
import math

from demo_font import draw_text, text_width
from demo_img import KEY, Canvas, bmp4, bmp8, bmp16, bmp24, bmp32, mix, rl, stack


class Rng:
    """A small fixed generator so every run paints the same pictures."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s >> 8

    def uniform(self, n):
        return self.next() % n


def spr(bmp, flags=None, stripes=None, anims=(), bmpflags=None, extra=()):
    """The text of a ".spr" file; every string value is quoted.  A backslash before an 'n'
    would read as a line break inside quotes, so such a separator is written as a slash."""
    lines = ['bmp = "%s"' % bmp.replace("\\n", "/n")]
    if bmpflags is not None:
        lines.append("bmpflags = %s" % bmpflags)
    if flags is not None:
        lines.append("DefFlags = %s" % flags)
    if stripes:
        lines.append("Stripes = %d" % stripes)
    lines.extend(extra)
    for name, delay, intro, loop, outro in anims:
        lines.append('Animation = "%s", %d, "%s", "%s", "%s"' % (name, delay, intro, loop, outro))
    return ("\r\n".join(lines) + "\r\n").encode()


# -- title pictures -----------------------------------------------------------

_SCENES = {}


def meadow_scene(w=320, h=240, seed=7):
    """The meadow at dusk; painted once per seed, every caller gets its own copy."""
    key = (w, h, seed)
    if key not in _SCENES:
        _SCENES[key] = _paint_meadow(w, h, seed)
    return _SCENES[key].copy()


def _paint_meadow(w, h, seed):
    cv = Canvas(w, h)
    horizon = int(h * 0.62)
    cv.vgradient(0, 0, w, horizon, (34, 52, 110), (248, 186, 118))
    rng = Rng(seed)
    for _ in range(40):  # a few early stars in the dark top of the sky
        x, y = rng.uniform(w), rng.uniform(horizon // 3)
        cv.blend(x, y, (255, 255, 230), 0.5 + rng.uniform(50) / 100.0)
    cv.disc(w * 0.72, horizon - 34, 20, (255, 236, 170), soft=3)
    cv.disc(w * 0.72, horizon - 34, 30, (255, 220, 150), soft=12)
    # three ranges of hills, far to near
    for k, (base, amp, col_top, col_bot) in enumerate([
            (horizon - 18, 10, (96, 110, 140), (120, 120, 130)),
            (horizon - 6, 12, (64, 108, 82), (54, 90, 64)),
            (horizon + 10, 8, (70, 140, 60), (40, 100, 40))]):
        for x in range(w):
            top = int(base - amp * (0.6 * math.sin(x / (23.0 + 9 * k) + k) + 0.4 * math.sin(x / 9.0 + 2 * k)))
            for y in range(top, h):
                cv.put(x, y, mix(col_top, col_bot, (y - top) / max(1, h - top)))
    # the meadow: blades of grass and a few flowers
    for _ in range(900):
        x = rng.uniform(w)
        y = horizon + 12 + rng.uniform(h - horizon - 12)
        ln = 2 + (y - horizon) // 14
        c = mix((60, 150, 50), (150, 210, 90), rng.uniform(100) / 100.0)
        for i in range(ln):
            cv.put(x + (i // 3), y - i, c)
    for _ in range(60):
        x = rng.uniform(w)
        y = horizon + 20 + rng.uniform(h - horizon - 20)
        c = [(250, 240, 120), (250, 250, 250), (230, 120, 160)][rng.uniform(3)]
        cv.put(x, y, c)
        cv.put(x + 1, y, mix(c, (0, 0, 0), 0.3))
    # the iron fence along the front
    fy = h - 46
    for x in range(6, w, 22):
        cv.rect(x, fy, 3, 40, (48, 52, 60))
        cv.rect(x + 1, fy - 3, 1, 3, (70, 74, 84))
        cv.rect(x, fy, 1, 40, (90, 96, 110))
    for yy in (fy + 8, fy + 24):
        cv.rect(0, yy, w, 2, (56, 60, 70))
        cv.rect(0, yy, w, 1, (100, 106, 120))
    return cv


def splash_picture():
    cv = meadow_scene()
    title = "IRON MEADOW"
    tw = text_width(title, 3)
    draw_text(cv, "Dunmar", (320 - text_width("Dunmar", 2)) // 2, 18, 2, (230, 230, 240), (30, 30, 60))
    draw_text(cv, title, (320 - tw) // 2, 40, 3, (200, 140, 40), (40, 20, 10), top_ink=(255, 240, 160))
    sub = "a Granary demo"
    draw_text(cv, sub, (320 - text_width(sub, 1)) // 2, 226, 1, (240, 240, 220), (20, 30, 20))
    return cv


def wheat(cv, cx, cy, scale=1.0):
    """A wheat sheaf centred on (cx, cy)."""
    for i in range(-3, 4):
        x1, y1 = cx + i * 7 * scale, cy - (34 - abs(i) * 4) * scale
        cv.line(int(cx), int(cy + 30 * scale), int(x1), int(y1), (190, 150, 60))
        for k in range(5):
            cv.disc(x1 + (k % 2) * 2 - 1, y1 + k * 4 * scale, 2.2 * scale + 0.3, (240, 200, 90), a=255)
    cv.rect(int(cx - 12 * scale), int(cy + 12 * scale), int(24 * scale), max(2, int(4 * scale)), (150, 90, 40))


def emblem():
    """The wheat sheaf on the menu panel's colour (a bitmap control has no key colour)."""
    cv = Canvas(64, 48)
    for r in range(48):  # the panel's own gradient at the rows the menu places it (y 171)
        cv.rect(0, r, 64, 1, mix((92, 72, 54), (52, 38, 30), (171 + r - 8) / 224))
    wheat(cv, 32, 26, 0.62)
    return cv


def loading_picture():
    """The engine's logo on a dark ground; few colours, written as a run-length image."""
    cv = Canvas(320, 240)
    for y in range(240):
        t = y / 239.0
        band = int(t * 20) / 20.0
        cv.rect(0, y, 320, 1, mix((16, 18, 30), (60, 40, 24), band))
    wheat(cv, 160, 88)
    word = "GRANARY"
    draw_text(cv, word, (320 - text_width(word, 4)) // 2, 140, 4, (220, 160, 60), (10, 8, 6),
              top_ink=(255, 240, 170))
    s = "engine"
    draw_text(cv, s, (320 - text_width(s, 2)) // 2, 180, 2, (170, 160, 150), (10, 8, 6))
    return cv


# -- menu art ---------------------------------------------------------------------

def menu_background():
    cv = Canvas(320, 240)
    for y in range(240):
        for x in range(320):
            d = math.hypot((x - 160) / 160.0, (y - 120) / 120.0)
            cv.px[y * 320 + x] = mix((70, 52, 40), (18, 12, 10), min(1.0, d * 0.8))
    rng = Rng(11)
    for _ in range(3000):  # stone grain
        x, y = rng.uniform(320), rng.uniform(240)
        cv.blend(x, y, (0, 0, 0), 0.25)
    # the panel
    px, py, pw, ph = 40, 8, 240, 224
    for y in range(py, py + ph):
        c = mix((92, 72, 54), (52, 38, 30), (y - py) / ph)
        cv.rect(px, y, pw, 1, c)
    cv.frame_rect(px, py, pw, ph, (200, 160, 90))
    cv.frame_rect(px + 2, py + 2, pw - 4, ph - 4, (120, 90, 50))
    for (x, y) in ((px, py), (px + pw - 6, py), (px, py + ph - 6), (px + pw - 6, py + ph - 6)):
        cv.rect(x, y, 6, 6, (220, 180, 100))
        cv.rect(x + 2, y + 2, 2, 2, (90, 60, 30))
    return cv


def check_frames(radio=False):
    frames = []
    for on in (0, 1):
        cv = Canvas(12, 12)
        if radio:
            cv.disc(6, 6, 5.5, (40, 30, 24), a=255)
            cv.disc(6, 6, 4.5, (230, 220, 200), a=255)
            if on:
                cv.disc(6, 6, 2.5, (160, 40, 30), a=255)
        else:
            cv.rect(0, 0, 12, 12, (40, 30, 24))
            cv.vgradient(1, 1, 10, 10, (250, 244, 230), (200, 190, 170))
            if on:
                for i, (x, y) in enumerate([(2, 6), (3, 7), (4, 8), (5, 7), (6, 6), (7, 5), (8, 4), (9, 3)]):
                    cv.rect(x, y - 1, 1, 2, (170, 40, 30))
        frames.append(cv)
    return stack(frames)


def focus_frame(w, h):
    cv = Canvas(w, h)
    cv.frame_rect(0, 0, w, h, (255, 220, 80))
    for (x, y) in ((0, 0), (w - 2, 0), (0, h - 2), (w - 2, h - 2)):
        cv.rect(x, y, 2, 2, (255, 255, 200))
    return cv


def slider_frames(n=5, w=80, h=12):
    frames = []
    for v in range(n):
        cv = Canvas(w, h)
        cv.rect(0, 3, w, 6, (30, 22, 18))
        fill = 2 + (w - 4) * v // (n - 1)
        cv.vgradient(2, 4, fill - 2, 4, (250, 210, 110), (200, 120, 40))
        kx = min(w - 6, max(0, fill - 3))
        cv.rect(kx, 0, 6, h, (60, 40, 30))
        cv.vgradient(kx + 1, 1, 4, h - 2, (250, 240, 220), (170, 150, 120))
        frames.append(cv)
    return stack(frames)


def sign_frames(plus):
    frames = []
    for k in range(3):  # normal, focused, disabled
        cv = Canvas(14, 14)
        ring = [(200, 160, 90), (255, 230, 120), (110, 100, 90)][k]
        cv.disc(7, 7, 6.5, (30, 22, 18), a=255)
        cv.disc(7, 7, 5.5, ring, a=255)
        ink = (40, 24, 16) if k < 2 else (80, 76, 70)
        cv.rect(4, 6, 6, 2, ink)
        if plus:
            cv.rect(6, 4, 2, 6, ink)
        frames.append(cv)
    return stack(frames)


def speaker_frames(n=5):
    frames = []
    for v in range(n):
        cv = Canvas(20, 14)
        cv.rect(2, 5, 3, 4, (230, 220, 200))
        for i in range(4):
            cv.rect(5 + i, 5 - i, 1, 4 + 2 * i, (230, 220, 200))
        for k in range(v):
            r = 4 + 3 * k
            for a in range(-30, 31, 6):
                t = math.radians(a)
                cv.put(int(9 + r * math.cos(t)), int(7 + r * math.sin(t)), (250, 200, 90))
        frames.append(cv)
    return stack(frames)


def quality_icon(level):
    """Drawn on an opaque plate: a bitmap control shows its picture without a key colour."""
    cv = Canvas(30, 14, fill=(52, 40, 32))
    cv.frame_rect(0, 0, 30, 14, (120, 90, 50))
    for i in range(3):
        h = 3 + 3 * i
        c = (250, 200, 90) if i <= level else (90, 80, 70)
        cv.rect(4 + 8 * i, 12 - h, 6, h, c)
    return cv


# Hero looks, by the hero's Character number 1..5: skin, hair, tunic.
HEROES = {
    1: ("Arlen", (236, 196, 160), (120, 70, 30), (60, 110, 170)),
    2: ("Berit", (240, 206, 176), (230, 200, 90), (160, 50, 60)),
    3: ("Corvin", (190, 140, 100), (30, 24, 20), (60, 130, 70)),
    4: ("Dagna", (228, 184, 150), (190, 80, 40), (120, 80, 150)),
    5: ("Eskil", (226, 200, 180), (220, 220, 220), (90, 90, 100)),
}


def portrait(ch, look):
    """A 40 x 48 bust; look 0 normal, 1 highlighted, 2 greyed, 3 greyed and highlighted."""
    _, skin, hair, tunic = HEROES[ch]
    cv = Canvas(40, 48)
    cv.vgradient(0, 0, 40, 48, (70, 60, 80), (30, 26, 40))
    cv.disc(20, 50, 17, tunic, a=255)
    cv.rect(16, 28, 8, 6, skin)
    cv.disc(20, 20, 10, skin, a=255)
    cv.disc(20, 14, 10, hair, a=255)
    cv.rect(10, 14, 20, 4, hair)
    cv.rect(12, 18, 16, 8, skin)
    cv.disc(20, 21, 8, skin, a=255)
    cv.rect(15, 20, 2, 2, (30, 30, 40))
    cv.rect(23, 20, 2, 2, (30, 30, 40))
    cv.rect(18, 26, 4, 1, (150, 70, 60))
    if look >= 2:
        for i, c in enumerate(cv.px):
            g = (c[0] + 2 * c[1] + c[2]) // 4
            cv.px[i] = (g // 2 + 20, g // 2 + 20, g // 2 + 24)
    border = (255, 220, 90) if look in (1, 3) else (120, 96, 60)
    cv.frame_rect(0, 0, 40, 48, border)
    if look in (1, 3):
        cv.frame_rect(1, 1, 38, 46, border)
    return cv


def name_plate(text):
    cv = Canvas(120, 20)
    if text:
        draw_text(cv, text, (120 - text_width(text, 2)) // 2, 2, 2, (230, 170, 60), (40, 20, 10),
                  top_ink=(255, 240, 170))
    else:
        cv.put(0, 0, (0, 0, 0))
    return cv


# The looks of the menu's word pictures, by frame: 0 as an unfocused text button, 1 focused,
# 2 disabled (dimmed, without the bright top).
MENU_WORD_LOOKS = [((176, 168, 150), (30, 20, 14), None),
                   ((255, 244, 214), (40, 24, 16), (255, 255, 255)),
                   ((92, 84, 78), (24, 18, 14), None)]
MENU_WORD_HEIGHT = 9  # as tall as a line of "font1", so the entries keep their places


def menu_word(text, look):
    """One frame of a menu entry drawn as a picture of its word."""
    ink, shadow, top = MENU_WORD_LOOKS[look]
    cv = Canvas(text_width(text, 1) + 2, MENU_WORD_HEIGHT)
    draw_text(cv, text, 1, 1, 1, ink, shadow, top_ink=top)
    return cv


MENU_WORDS = {"cont": "Continue", "load": "Load game", "save": "Save game"}


def ruler():
    cv = Canvas(200, 3)
    for x in range(200):
        t = 1.0 - abs(x - 100) / 100.0
        cv.put(x, 0, mix((60, 40, 30), (120, 90, 50), t))
        cv.put(x, 1, mix((80, 60, 40), (240, 200, 110), t))
        cv.put(x, 2, mix((60, 40, 30), (120, 90, 50), t))
    return cv


# -- showcase sprites for the drawing code -------------------------------------------

def coin_frames(size=16):
    frames = []
    for k in range(4):
        cv = Canvas(size, size)
        rx = [7.5, 5, 1.5, 5][k] * size / 16
        for y in range(size):
            for x in range(size):
                dx = (x + 0.5 - size / 2) / max(rx, 0.8)
                dy = (y + 0.5 - size / 2) / (size / 2 - 0.5)
                d = dx * dx + dy * dy
                if d <= 1.0:
                    shade = 0.5 + 0.5 * (1 - (x / size))
                    c = mix((160, 100, 20), (255, 230, 110), shade)
                    if d > 0.7:
                        c = mix(c, (120, 70, 10), 0.6)
                    cv.put(x, y, c)
        frames.append(cv)
    return stack(frames)


def glow(size=32, colour=(255, 210, 120)):
    cv = Canvas(size, size, fill=colour, alpha=0)
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)
            a = max(0.0, 1.0 - d) ** 1.5
            cv.px[y * size + x] = mix(colour, (255, 255, 255), a * 0.8)
            cv.a[y * size + x] = int(255 * a + 0.5)
    return cv


def light_blob(size, bright):
    cv = Canvas(size, size, fill=(0, 0, 0))
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)
            t = max(0.0, 1.0 - d)
            cv.px[y * size + x] = mix((0, 0, 0), bright, t)
    return cv


def star(size=32):
    cv = Canvas(size, size)
    c = size / 2
    pts = []
    for i in range(10):
        r = (size / 2 - 1) if i % 2 == 0 else size / 5
        t = math.pi * i / 5 - math.pi / 2
        pts.append((c + r * math.cos(t), c + r * math.sin(t)))
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            inside = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    inside = not inside
                j = i
            if inside:
                cv.put(x, y, mix((255, 250, 200), (240, 150, 30), math.hypot(px - c, py - c) / c))
    cv.outline((120, 60, 10))
    return cv


def tile_sheet():
    """Eight 16 x 16 ground tiles in few colours (an 8-bit palette bitmap)."""
    rng = Rng(3)
    kinds = [((70, 140, 60), (90, 160, 70)), ((80, 150, 60), (250, 240, 120)),
             ((170, 140, 90), (150, 120, 80)), ((50, 90, 170), (90, 140, 210)),
             ((120, 120, 120), (150, 150, 150)), ((60, 110, 50), (30, 70, 30)),
             ((200, 180, 120), (220, 200, 140)), ((90, 60, 40), (110, 80, 50))]
    frames = []
    for base, spot in kinds:
        cv = Canvas(16, 16, fill=base)
        for _ in range(14):
            cv.put(rng.uniform(16), rng.uniform(16), spot)
        frames.append(cv)
    return stack(frames)


def hero_frames(ch=1):
    """A small walking figure, four frames 24 x 32 (stand, step, stand, other step)."""
    _, skin, hair, tunic = HEROES[ch]
    frames = []
    for k in range(4):
        cv = Canvas(24, 32)
        step = [0, 2, 0, -2][k]
        cv.rect(9 + step, 24, 3, 7, (60, 50, 40))
        cv.rect(13 - step, 24, 3, 7, (60, 50, 40))
        cv.rect(8, 13, 9, 12, tunic)
        cv.rect(6, 14 + (step > 0), 2, 8, skin)
        cv.rect(17, 14 + (step < 0), 2, 8, skin)
        cv.disc(12.5, 8.5, 5, skin, a=255)
        cv.rect(8, 3, 10, 3, hair)
        cv.rect(10, 8, 1, 1, (20, 20, 30))
        cv.rect(14, 8, 1, 1, (20, 20, 30))
        cv.outline((24, 18, 14))
        frames.append(cv)
    return stack(frames)


def sparkle_strip():
    frames = []
    for k in range(2):
        cv = Canvas(320, 4)
        for y in range(4):
            for x in range(320):
                if (x + y + k) % 2 == 0:
                    cv.put(x, y, [(255, 250, 200), (250, 200, 90), (200, 230, 255)][(x // 2 + y) % 3])
        frames.append(cv)
    return stack(frames)


def banner(w=61, h=20):
    cv = Canvas(w, h)
    cv.vgradient(0, 2, w, h - 4, (160, 40, 40), (90, 20, 30))
    for x in range(0, w, 6):
        cv.rect(x, h - 2, 3, 2, (160, 40, 40))
    draw_text(cv, "Fair", (w - text_width("Fair", 1)) // 2, 5, 1, (250, 230, 160), (40, 10, 10))
    return cv


def icon_frames():
    frames = []
    for k in range(3):
        cv = Canvas(15, 15, fill=(0, 0, 0))
        col = [(200, 40, 40), (40, 160, 40), (40, 80, 200)][k]
        cv.disc(7.5, 7.5, 6, col, a=255)
        cv.rect(6, 3, 3, 9, (255, 255, 255))
        cv.rect(3, 6, 9, 3, (255, 255, 255))
        frames.append(cv)
    return stack(frames)


def write_art(put):
    # title files
    put("splashscreen/splashscreen.bmp", bmp24(splash_picture()))
    put("splashscreen/splashscreen.spr", spr("splashscreen\\splashscreen.bmp"))
    put("title/loading1.rle", rl(loading_picture()))
    put("title/loading1.spr", spr("title\\loading1.rle"))
    put("title/devtype.ini", b"PPC")

    # menu art and widgets
    put("menus/main/menubg.bmp", bmp24(menu_background()))
    put("menus/main/emblem.bmp", bmp24(emblem()))
    put("ui/ui_check.bmp", bmp24(check_frames()))
    put("ui/ui_check.spr", spr("ui\\ui_check.bmp", "TRANS_COLOR", 12))
    put("ui/ui_radio.bmp", bmp24(check_frames(radio=True)))
    put("ui/ui_radio.spr", spr("ui\\ui_radio.bmp", "TRANS_COLOR", 12))
    put("ui/ui_focus.bmp", bmp24(focus_frame(12, 12)))
    put("ui/ui_focus.spr", spr("ui\\ui_focus.bmp", "TRANS_COLOR"))
    put("ui/slider.bmp", bmp24(slider_frames()))
    put("ui/slider.spr", spr("ui\\slider.bmp", "TRANS_COLOR", 12))
    put("ui/slider_focus.bmp", bmp24(focus_frame(80, 12)))
    put("ui/slider_focus.spr", spr("ui\\slider_focus.bmp", "TRANS_COLOR"))
    put("ui/plus.bmp", bmp24(sign_frames(True)))
    put("ui/plus.spr", spr("ui\\plus.bmp", "TRANS_COLOR", 14))
    put("ui/minus.bmp", bmp24(sign_frames(False)))
    put("ui/minus.spr", spr("ui\\minus.bmp", "TRANS_COLOR", 14))
    put("menus/main/speaker.bmp", bmp24(speaker_frames()))
    put("menus/main/speaker.spr", spr("menus\\main\\speaker.bmp", "TRANS_COLOR", 14))
    for q in range(3):
        put("menus/main/q%d.bmp" % q, bmp24(quality_icon(q)))
    put("ruler.zbm", bmp24(ruler()))
    # menu entries the game may disable: pictures of their words, frame 2 dimmed
    for name, text in MENU_WORDS.items():
        put("menus/main/word_%s.bmp" % name, bmp24(stack([menu_word(text, k) for k in range(3)])))
        put("menus/main/word_%s.spr" % name, spr("menus\\main\\word_%s.bmp" % name, "TRANS_COLOR",
                                                  MENU_WORD_HEIGHT))
    # character selection: PLAYEDn shows the hero that "*STARTGAMEn" starts
    start_character = {1: 4, 2: 3, 3: 1, 4: 2, 5: 5}
    for n, ch in start_character.items():
        put("menus/main/played%d.bmp" % n, bmp24(stack([portrait(ch, k) for k in range(4)])))
        put("menus/main/played%d.spr" % n, spr("menus\\main\\played%d.bmp" % n, stripes=48))
    # name plates by base frame: 0 Eskil (5), 1 Dagna (4), 2 Arlen (1), 3 Corvin (3), 4 Berit (2)
    names = [HEROES[c][0] for c in (5, 4, 1, 3, 2)] + [""]
    put("menus/main/charname.bmp", bmp24(stack([name_plate(t) for t in names])))
    put("menus/main/charname.spr", spr("menus\\main\\charname.bmp", "TRANS_COLOR", 20))
    # the tap marker of the walking state
    put("menus/main/click.bmp", bmp24(stack([_click(k) for k in range(4)])))
    put("menus/main/click.spr", spr("menus\\main\\click.bmp", "TRANS_COLOR | GRAB_CENTER", 12,
                                     [("anim", 2, "ABCD", "", "")]))

    # showcase sprites, one per drawing path
    put("demo/coin.rle", rl(coin_frames()))
    put("demo/coin.spr", spr("demo\\coin.rle", "TRANS_COLOR", 16, [("spin", 3, "", "ABCD", "")]))
    put("demo/glow.bmp", bmp32(glow()))
    put("demo/glow.spr", spr("demo\\glow.bmp", "ALPHA_PIXEL"))
    put("demo/wisp.rle", rl(stack([glow(24, (120, 200, 255)), glow(24, (180, 230, 255))]),
                             with_alpha=True))
    put("demo/wisp.spr", spr("demo\\wisp.rle", "ALPHA_PIXEL", 24, [("flicker", 4, "", "AB", "")]))
    put("demo/light.bmp", bmp24(light_blob(48, (250, 230, 160))))
    put("demo/light.spr", spr("demo\\light.bmp", "BLT_LIGHTEN | ALPHA_LAYER", extra=["DefAlpha = 20"]))
    put("demo/shadow.bmp", bmp24(light_blob(48, (200, 200, 200))))
    put("demo/shadow.spr", spr("demo\\shadow.bmp", "BLT_DARKEN | ALPHA_LAYER", extra=["DefAlpha = 16"]))
    put("demo/star.bmp", bmp24(star()))
    put("demo/star.spr", spr("demo\\star.bmp", "RZ_ROTOZOOMED | TRANS_COLOR",
                              extra=["DefRotate = 30", "DefZoom = 1024"]))
    put("demo/coinbig.bmp", bmp24(coin_frames()))
    put("demo/coinbig.spr", spr("demo\\coinbig.bmp", "RZ_ZOOMED | TRANS_COLOR", 16,
                                 [("spin", 3, "", "ABCD", "")], extra=["DefZoom = 2048"]))
    put("demo/coinhq.spr", spr("demo\\coinbig.bmp", "RZ_HQZOOMED | TRANS_COLOR", 16,
                                [("spin", 3, "", "ABCD", "")], extra=["DefZoom = 1536"]))
    put("demo/tiles.bmp", bmp8(tile_sheet()))
    put("demo/tiles.spr", spr("demo\\tiles.bmp", stripes=16, extra=["DefPhase = 1"]))
    put("demo/banner.bmp", bmp16(banner()))
    # the name is written in other letter case than the member: names match ignoring case
    put("demo/banner.spr", spr("Demo\\Banner.BMP", "TRANS_COLOR | ALPHA_LAYER", extra=["DefAlpha = 24"]))
    # a run-length strip whose rows need more than 254 code bytes (three-byte row lengths)
    put("demo/sparkle.rle", rl(sparkle_strip()))
    put("demo/sparkle.spr", spr("demo\\sparkle.rle", "TRANS_COLOR", 4, [("twinkle", 2, "", "AB", "")]))
    put("demo/icons.bmp", bmp4(icon_frames()))
    put("demo/icons.spr", spr("demo\\icons.bmp", "TRANS_COLOR", 15, [("cycle", 10, "", "ABC", "")]))
    put("demo/hero.bmp", bmp24(hero_frames()))
    put("demo/hero.spr", spr("demo\\hero.bmp", "TRANS_COLOR", 32,
                              [("walk", 2, "", "ABCD", ""), ("idle", 1, "", "A", ""),
                               ("wave", 3, "A", "BC", "DA")]))
    # "bmp" names a folder that does not exist: the picture next to the definition is used
    put("demo/fallback.bmp", bmp24(banner(40, 16)))
    put("demo/fallback.spr", spr("missing\\fallback.bmp", "TRANS_COLOR"))


def _click(k):
    cv = Canvas(12, 12)
    r = 2 + k * 1.2
    for a in range(0, 360, 15):
        t = math.radians(a)
        cv.put(int(6 + r * math.cos(t)), int(6 + r * math.sin(t)), mix((255, 255, 200), (200, 120, 40), k / 3))
    cv.put(0, 0, KEY)
    return cv
