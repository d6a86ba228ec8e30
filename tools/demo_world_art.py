"""Pictures of the world: tiles, walk sheets, portraits, combat sprites and screens."""
import math

from demo_art import HEROES, Rng, meadow_scene, spr
from demo_font import draw_text, text_width
from demo_img import KEY, Canvas, bmp24, bmp32, mix, stack, tint


def _ragged(cv, rng, depth=3):
    """Cuts the corners of a square tile into a soft blob (key colour outside)."""
    s = cv.w
    for y in range(s):
        for x in range(s):
            dx = max(0, abs(x + 0.5 - s / 2) - (s / 2 - 6))
            dy = max(0, abs(y + 0.5 - s / 2) - (s / 2 - 6))
            if math.hypot(dx, dy) > 6 - rng.uniform(depth):
                cv.put(x, y, KEY)


def background_frames(base, spot, seed):
    rng = Rng(seed)
    frames = []
    for k in range(3):
        cv = Canvas(32, 32, fill=base)
        for _ in range(60 + 20 * k):
            x, y = rng.uniform(32), rng.uniform(32)
            cv.put(x, y, mix(base, spot, 0.4 + rng.uniform(60) / 100.0))
        _ragged(cv, rng)
        frames.append(cv)
    return stack(frames)


def water_frames():
    rng = Rng(5)
    frames = []
    for k in range(3):
        cv = Canvas(32, 32)
        for y in range(32):
            for x in range(32):
                t = 0.5 + 0.5 * math.sin((x + 2 * y + 7 * k) / 4.0)
                cv.put(x, y, mix((40, 80, 160), (80, 140, 210), t * 0.6))
        for _ in range(6):
            x, y = rng.uniform(28), rng.uniform(30)
            cv.rect(x, y, 4, 1, (200, 230, 250))
        _ragged(cv, rng)
        frames.append(cv)
    return stack(frames)


def tile_frames():
    frames = []
    cv = Canvas(32, 32)                                   # 1 flowers
    rng = Rng(21)
    for _ in range(7):
        x, y = 3 + rng.uniform(26), 3 + rng.uniform(26)
        c = [(250, 240, 110), (240, 240, 250), (230, 110, 160)][rng.uniform(3)]
        cv.rect(x - 1, y, 3, 1, c)
        cv.rect(x, y - 1, 1, 3, c)
        cv.put(x, y, (250, 200, 60))
        cv.put(x, y + 2, (40, 120, 40))
    frames.append(cv)
    cv = Canvas(32, 32)                                   # 2 stones
    for (x, y, r) in [(8, 10, 4), (20, 18, 5), (12, 24, 3), (25, 7, 3)]:
        cv.disc(x, y, r, (130, 130, 135), a=255)
        cv.disc(x - 1, y - 1, r - 1.5, (175, 175, 180), a=255)
    frames.append(cv)
    cv = Canvas(32, 32, fill=(150, 110, 70))              # 3 planks
    for y in range(0, 32, 8):
        cv.rect(0, y, 32, 1, (100, 70, 40))
        cv.rect((y * 5) % 32, y, 1, 8, (110, 80, 50))
    frames.append(cv)
    cv = Canvas(32, 32, fill=(110, 110, 115))             # 4 stairs
    for y in range(0, 32, 6):
        cv.rect(0, y, 32, 3, (150, 150, 155))
        cv.rect(0, y + 3, 32, 1, (70, 70, 75))
    frames.append(cv)
    return stack(frames)


def decor_frames():
    frames = []
    for k in range(2):
        cv = Canvas(32, 32)
        for i in range(5):
            x = 6 + i * 5
            h = 6 + (i * 3 + k * 2) % 7
            cv.line(x, 30, x + (i % 3) - 1, 30 - h, (50, 120 + 10 * k, 40))
        frames.append(cv)
    return stack(frames)


def shade_picture():
    cv = Canvas(32, 32, fill=(0, 0, 0))
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 16) / 16
            cv.px[y * 32 + x] = mix((0, 0, 0), (230, 210, 160), max(0.0, 1 - d))
    return cv


def tree_frames(kind=0):
    """Four pictures of one tree kind (a tree value's kind names its bitmap): 0 oak,
    1 pine, 2 birch, 3 bush."""
    frames = []
    for k in range(4):
        cv = Canvas(32, 32)
        if kind == 1:                                     # pine: stacked dark cones
            cv.rect(15, 24, 3, 7, (90, 60, 34))
            green = [(30, 90, 50), (36, 100, 56), (26, 80, 46), (40, 96, 50)][k]
            for i, (top, half) in enumerate(((2, 5), (8, 8), (14, 11))):
                for y in range(10):
                    w = (half * (y + 1)) // 10
                    cv.rect(16 - w, top + y, 2 * w + 1, 1, mix(green, (0, 0, 0), 0.1 * i))
        elif kind == 2:                                   # birch: white trunk, light crown
            cv.rect(15, 16, 3, 15, (235, 235, 225))
            cv.rect(15, 19, 3, 1, (40, 40, 40))
            cv.rect(15, 25, 2, 1, (40, 40, 40))
            leaf = [(140, 190, 70), (160, 200, 80), (130, 180, 60), (170, 190, 70)][k]
            cv.disc(16, 11, 9 - k % 2, leaf, a=255)
            cv.disc(13, 8, 3, mix(leaf, (255, 255, 220), 0.35), a=255)
        elif kind == 3:                                   # bush: low and wide
            leaf = [(60, 130, 50), (70, 120, 40), (50, 110, 50), (80, 140, 60)][k]
            cv.disc(11, 22, 8, mix(leaf, (0, 0, 0), 0.3), a=255)
            cv.disc(21, 22, 8, mix(leaf, (0, 0, 0), 0.2), a=255)
            cv.disc(16, 19, 8, leaf, a=255)
            if k % 2:
                cv.disc(12, 18, 1.5, (200, 40, 50), a=255)
                cv.disc(20, 21, 1.5, (200, 40, 50), a=255)
        else:
            cv.rect(14, 20, 4, 11, (100, 66, 36))
            cv.rect(14, 20, 1, 11, (130, 90, 50))
            leaf = [(50, 120, 50), (70, 140, 50), (40, 100, 60), (90, 130, 40)][k]
            cv.disc(16, 13, 11 - k % 2, mix(leaf, (0, 0, 0), 0.35), a=255)
            cv.disc(15, 12, 9 - k % 2, leaf, a=255)
            cv.disc(12, 9, 4, mix(leaf, (255, 255, 200), 0.3), a=255)
        cv.outline((20, 40, 20))
        frames.append(cv)
    return stack(frames)


def wall16_frames(high):
    """One composite wall set: 15 opaque 16 x 16 quarter pieces, low pieces (1-15, the
    wall's foot) or high pieces (16-30, its top, drawn over the characters)."""
    frames = []
    for k in range(15):
        stone = mix((150, 140, 125), (110, 100, 90), (k % 5) / 5.0)
        mortar = (80, 72, 64)
        cv = Canvas(16, 16, fill=mortar)
        if high:                                          # coping stones with a light edge
            cv.rect(0, 4, 16, 12, stone)
            cv.rect(0, 4, 16, 2, mix(stone, (255, 255, 255), 0.35))
            cv.rect(0, 0, 16, 4, mix(stone, (0, 0, 0), 0.25))
        else:                                             # coursed stones
            for row in range(2):
                off = 4 * ((row + k) % 2)
                for bx in range(-8 + off, 16, 8):
                    cv.rect(bx + 1, row * 8 + 1, 6, 6, stone)
        frames.append(cv)
    return stack(frames)


def wall_frames():
    frames = []
    for k, (stone, mortar) in enumerate([((140, 130, 120), (90, 80, 75)), ((120, 90, 60), (80, 56, 36)),
                                         ((110, 70, 40), (60, 40, 20)), ((60, 40, 20), (30, 20, 10))]):
        cv = Canvas(32, 32, fill=mortar)
        if k < 2:
            for row in range(4):
                off = 0 if row % 2 == 0 else 8
                for bx in range(-8 + off, 32, 16):
                    cv.rect(bx + 1, row * 8 + 1, 14, 6, stone)
                    cv.rect(bx + 1, row * 8 + 1, 14, 1, mix(stone, (255, 255, 255), 0.3))
        else:                                             # a door, closed (3) and open (4)
            cv.rect(4, 2, 24, 30, stone)
            if k == 3:
                cv.rect(7, 5, 18, 27, (20, 14, 10))
            else:
                for x in range(8, 28, 6):
                    cv.rect(x, 4, 1, 28, mortar)
                cv.disc(22, 18, 1.5, (220, 200, 80), a=255)
        frames.append(cv)
    return stack(frames)


def object_pictures():
    well = Canvas(32, 32)
    well.disc(16, 20, 11, (110, 110, 115), a=255)
    well.disc(16, 19, 8, (40, 60, 110), a=255)
    well.rect(5, 2, 2, 18, (100, 66, 36))
    well.rect(25, 2, 2, 18, (100, 66, 36))
    well.rect(4, 2, 24, 3, (140, 90, 50))
    well.outline((30, 30, 30))
    sign = Canvas(32, 32)
    sign.rect(15, 14, 3, 17, (100, 66, 36))
    sign.rect(4, 4, 24, 12, (170, 130, 80))
    sign.frame_rect(4, 4, 24, 12, (90, 60, 30))
    draw_text(sign, "Mill", 8, 6, 1, (40, 24, 12))
    sign.outline((30, 20, 10))
    sack = Canvas(32, 32)
    sack.disc(16, 20, 10, (220, 210, 180), a=255)
    sack.rect(12, 6, 8, 6, (220, 210, 180))
    sack.rect(11, 9, 10, 2, (140, 110, 70))
    sack.outline((90, 80, 60))
    return [well, sign, sack]


def wheel_frames():
    frames = []
    for k in range(8):
        cv = Canvas(32, 32)
        cv.disc(16, 16, 14, (90, 60, 36), a=255)
        cv.disc(16, 16, 11, KEY, a=255)
        for i in range(8):
            t = math.pi * i / 4 + k * math.pi / 16
            cv.line(16, 16, int(16 + 13 * math.cos(t)), int(16 + 13 * math.sin(t)), (130, 90, 50))
        cv.disc(16, 16, 3, (60, 40, 24), a=255)
        frames.append(cv)
    return stack(frames)


def item_icon(k):
    cv = Canvas(32, 32)
    if k == 0:                                             # stick
        cv.line(6, 26, 26, 6, (120, 80, 40))
        cv.line(7, 26, 27, 6, (150, 100, 50))
    elif k == 1:                                           # sword
        cv.line(8, 24, 25, 7, (210, 215, 225))
        cv.line(9, 24, 26, 7, (160, 165, 180))
        cv.line(5, 21, 11, 27, (160, 120, 40))
        cv.line(4, 28, 7, 25, (100, 60, 30))
    elif k == 2:                                           # wand
        cv.line(8, 26, 22, 8, (110, 80, 50))
        cv.disc(23, 7, 3, (120, 220, 120), a=255)
    elif k == 3:                                           # coat
        cv.rect(9, 6, 14, 22, (140, 90, 50))
        cv.rect(5, 8, 4, 12, (140, 90, 50))
        cv.rect(23, 8, 4, 12, (140, 90, 50))
        cv.rect(15, 6, 2, 22, (90, 56, 30))
    elif k == 4:                                           # flask
        cv.disc(16, 20, 8, (80, 160, 230), a=255)
        cv.rect(13, 6, 6, 8, (200, 220, 240))
        cv.rect(12, 4, 8, 2, (140, 100, 60))
    elif k == 5:                                           # bread
        cv.disc(16, 18, 10, (200, 140, 70), a=255)
        cv.disc(16, 16, 8, (230, 180, 100), a=255)
        for x in (11, 16, 21):
            cv.line(x - 2, 13, x + 2, 19, (170, 110, 50))
    elif k == 6:                                           # shield
        cv.disc(16, 16, 12, (150, 100, 60), a=255)
        cv.disc(16, 16, 9, (190, 140, 80), a=255)
        cv.rect(15, 8, 2, 16, (240, 200, 90))
    else:                                                  # letter
        cv.rect(5, 9, 22, 15, (240, 230, 200))
        cv.line(5, 9, 16, 17, (170, 150, 120))
        cv.line(26, 9, 16, 17, (170, 150, 120))
        cv.disc(16, 17, 2.5, (180, 30, 30), a=255)
    cv.outline((30, 24, 20))
    return cv


# -- characters on the map ---------------------------------------------------------------

DIRS = [(0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1), (1, 0), (1, 1)]


def figure(skin, hair, tunic, d, k, kind="person"):
    """One 32 x 32 walk picture: direction d (0 down ... 7 down-right), step k (1 stands)."""
    cv = Canvas(32, 32)
    dx, dy = DIRS[d]
    step = (k - 1) * 2
    if kind == "crow":
        cv.disc(16, 20, 7, (30, 30, 40), a=255)
        cv.disc(16 + 5 * dx, 13 + 2 * dy, 4, (40, 40, 50), a=255)
        cv.line(16 + 7 * dx, 13, 16 + 10 * dx + (dx == 0), 14, (230, 180, 40))
        wing = 4 + step
        cv.line(16 - 8, 18 - wing, 16, 20, (50, 50, 60))
        cv.line(16 + 8, 18 - wing, 16, 20, (50, 50, 60))
        cv.outline((10, 10, 14))
        return cv
    if kind == "rat":
        cv.disc(16, 22, 7, (120, 100, 90), a=255)
        cv.disc(16 + 6 * dx, 20 + 3 * dy, 4, (140, 120, 110), a=255)
        cv.line(16 - 7 * dx, 24 - 2 * dy, 16 - 13 * dx, 26 + step, (200, 150, 150))
        cv.outline((40, 30, 30))
        return cv
    cv.rect(12 + step * (dx == 0), 24, 3, 7, (60, 50, 40))
    cv.rect(17 - step * (dx == 0), 24, 3, 7, (60, 50, 40))
    cv.rect(11, 13, 10, 12, tunic)
    cv.rect(9 + dx, 14 + max(0, step), 2, 8, skin)
    cv.rect(21 + dx, 14 + max(0, -step), 2, 8, skin)
    cv.disc(16.5, 8.5, 5.5, skin, a=255)
    cv.rect(11, 2, 11, 4, hair)
    if dy >= 0:
        if dx <= 0:
            cv.rect(13 + dx, 8, 1, 2, (20, 20, 30))
        if dx >= 0:
            cv.rect(19 + dx, 8, 1, 2, (20, 20, 30))
    else:
        cv.rect(11, 5, 11, 6, hair)
    cv.outline((24, 18, 14))
    return cv


def walk_sheet(look, kind="person"):
    skin, hair, tunic = look
    return stack([figure(skin, hair, tunic, d, k, kind) for d in range(8) for k in range(3)])


def layer_sheet(part, variant):
    """A layer sheet of 24 pictures: body, head or hair only, key colour outside (the
    composer draws the layers over each other with the key colour transparent)."""
    frames = []
    colours = {"body": [(60, 110, 170), (150, 60, 60)], "head": [(236, 196, 160), (190, 140, 100)],
               "hair": [(120, 70, 30), (220, 220, 210)]}
    c = colours[part][variant]
    for d in range(8):
        for k in range(3):
            full = figure((236, 196, 160), (120, 70, 30), (60, 110, 170), d, k)
            cv = Canvas(32, 32)
            for y in range(32):
                for x in range(32):
                    p = full.get(x, y)
                    inside = {"body": y >= 12, "head": 3 <= y < 14, "hair": y < 7}[part]
                    if p != KEY and inside:
                        cv.put(x, y, mix(p, c, 0.6))
            frames.append(cv)
    return stack(frames)


# Portrait palettes by part number, matching the map sprites of the characters that use them
# (elder: white hair, purple coat; miller: brown hair, white coat; smith: dark hair, grey coat).
PORTRAIT_SKIN = [(240, 200, 170), (230, 200, 170), (200, 150, 110), (170, 120, 90)]
PORTRAIT_HAIR = [(150, 110, 60), (220, 220, 220), (40, 30, 20), (230, 200, 90)]
PORTRAIT_CLOTHES = [(60, 110, 170), (90, 70, 120), (230, 230, 220), (70, 60, 60)]


def head_layer(part, variant):
    """Portrait layers, 48 x 48, 32-bit with alpha: heads and facial parts. The hair is a cap
    above the brows with locks at the sides, so the eyes and brows stay in view."""
    cv = Canvas(48, 48, fill=(0, 0, 0), alpha=0)
    dark = (30, 26, 30)
    if part == "head":
        skin = PORTRAIT_SKIN[variant % 4]
        cv.disc(24, 24, 16, skin, a=255)
        cv.rect(6, 22, 3, 6, mix(skin, (0, 0, 0), 0.15), 255)    # ears
        cv.rect(39, 22, 3, 6, mix(skin, (0, 0, 0), 0.15), 255)
    elif part == "hair":
        hc = PORTRAIT_HAIR[variant % 4]
        for y in range(48):
            for x in range(48):
                inside = (x - 24) ** 2 + (y - 20) ** 2 <= 17 ** 2
                cap = y <= 16 - (1 if abs(x - 24) < 6 else 0)
                locks = (x <= 11 or x >= 37) and y <= 28
                if inside and (cap or locks):
                    cv.put(x, y, mix(hc, (0, 0, 0), 0.25) if (x + y) % 5 == 0 else hc, 255)
    elif part == "eyes":
        iris = [(40, 80, 160), (60, 120, 60), (90, 60, 30)][variant % 3]
        for x in (16, 28):
            cv.rect(x, 22, 4, 3, (250, 250, 250), 255)
            cv.rect(x + 1, 22, 2, 3, iris, 255)
            cv.rect(x + 1, 23, 1, 1, (10, 10, 14), 255)
    elif part == "eyebrow":
        for x in (15, 28):
            cv.rect(x, 19 - variant % 2, 6, 2, dark, 255)
    elif part == "nose":
        # a shadow that suits every skin
        cv.rect(23, 25, 2, 5, (60, 30, 20), 90)
        cv.rect(22, 29, 4, 1, (60, 30, 20), 120)
    elif part == "mouth":
        cv.rect(20, 33, 8, 1 + variant % 2, (160, 70, 60), 255)
        cv.rect(19, 32, 1, 1, (160, 70, 60), 255)
        cv.rect(28, 32, 1, 1, (160, 70, 60), 255)
    elif part == "extra":
        if variant:   # a beard below the mouth
            cv.rect(15, 35, 18, 5, (120, 90, 60), 255)
            cv.rect(18, 40, 12, 2, (120, 90, 60), 255)
    elif part == "tatoo":
        if variant:
            cv.line(30, 28, 34, 34, (60, 60, 140))
            cv.a[28 * 48 + 30] = 255
    elif part == "clothes":
        cv.disc(24, 56, 18, PORTRAIT_CLOTHES[variant % 4], a=255)
    return cv


# -- combat and screens ----------------------------------------------------------------------

# One-shot animations the fights play on a combat sprite (an intro only, so they end).
FIGHT_ANIMS = [("Strike", 2, "CDC", "", ""), ("Damage", 2, "BAB", "", ""), ("Feint", 2, "ABA", "", "")]


def combat_sprite(kind):
    frames = []
    for k in range(4):
        cv = Canvas(64, 64)
        big = figure((0, 0, 0), (0, 0, 0), (0, 0, 0), 2 if k % 2 else 0, k % 3, kind)
        for y in range(32):
            for x in range(32):
                p = big.get(x, y)
                if p != KEY:
                    cv.rect(x * 2, y * 2, 2, 2, p)
        frames.append(cv)
    return stack(frames)


def barbar():
    frames = []
    for k in range(4):
        f = figure((210, 160, 120), (60, 40, 20), (120, 40, 30), 2, k % 3)
        cv = Canvas(64, 64)
        for y in range(32):
            for x in range(32):
                p = f.get(x, y)
                if p != KEY:
                    cv.rect(x * 2, y * 2, 2, 2, p)
        frames.append(cv)
    return stack(frames)


def combat_background(seed, colour):
    cv = meadow_scene(seed=seed)
    tint(cv, colour, 0.2)
    return cv


def screen(title, colour):
    cv = meadow_scene(seed=7)
    tint(cv, colour, 0.45)
    draw_text(cv, title, (320 - text_width(title, 3)) // 2, 40, 3, (250, 230, 160), (30, 20, 10))
    return cv


def panel(w, h, top, bottom, border):
    cv = Canvas(w, h)
    cv.vgradient(0, 0, w, h, top, bottom)
    cv.frame_rect(0, 0, w, h, border)
    cv.frame_rect(1, 1, w - 2, h - 2, mix(border, (0, 0, 0), 0.5))
    for (x, y) in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        cv.put(x, y, KEY)
    return cv


# The speech balloon. The talk places its picture 20 pixels above the point it computes
# and, for a speaker in the upper half, that point at most 35 pixels above the picture's
# height from the bottom edge: the picture's last 15 rows may fall off the screen and are
# left empty. The tail of a speaker in the lower half hangs from picture row 142 and the
# one of a speaker in the upper half stands at row 8, so the balloon's body runs from row
# 14 (the upper tail's point 6 rows above it) to row 143; the second frame, for long
# answer lists, reaches 17 rows further down.
BALLOON_W, BALLOON_H = 224, 176
BALLOON_TOP, BALLOON_BOTTOM, BALLOON_TALL_BOTTOM = 14, 143, 160
PAPER_TOP, PAPER_BOTTOM, INK = (250, 244, 226), (220, 206, 180), (110, 80, 50)


def speech_balloon():
    frames = []
    for bottom in (BALLOON_BOTTOM, BALLOON_TALL_BOTTOM):
        cv = Canvas(BALLOON_W, BALLOON_H)
        body = panel(BALLOON_W, bottom - BALLOON_TOP + 1, PAPER_TOP, PAPER_BOTTOM, INK)
        for y in range(body.h):
            for x in range(body.w):
                cv.put(x, BALLOON_TOP + y, body.get(x, y))
        frames.append(cv)
    return frames, _tail(16, 2, PAPER_BOTTOM, False), _tail(10, 4, PAPER_TOP, True)


def _tail(h, join, paper, up):
    """A 14 pixel wide tail: `join` rows of paper over the balloon's border, then a point."""
    cv = Canvas(14, h)
    point = h - join
    for r in range(h):
        y = h - 1 - r if up else r
        if r < join:
            cv.rect(0, y, 14, 1, paper)
            cv.put(0, y, INK)
            cv.put(13, y, INK)
            continue
        half = 7.0 * (point - (r - join)) / point
        for x in range(14):
            d = abs(x + 0.5 - 7)
            if d < half:
                cv.put(x, y, INK if d > half - 1.5 else paper)
    return cv


def write_world_art(put):
    put("tiles/background_0.bmp", bmp24(background_frames((76, 150, 60), (120, 190, 80), 1)))
    put("tiles/background_1.bmp", bmp24(background_frames((180, 150, 100), (150, 120, 80), 2)))
    put("tiles/background_2.bmp", bmp24(water_frames()))
    put("tiles/tiles_0.bmp", bmp24(tile_frames()))
    put("tiles/tiledecors_0.bmp", bmp24(decor_frames()))
    put("tiles/shade_0.bmp", bmp24(shade_picture()))
    for kind in range(4):
        put("tiles/trees_%d.bmp" % kind, bmp24(tree_frames(kind)))
    put("tiles/walls16_0.bmp", bmp24(wall16_frames(False)))
    put("tiles/walls16_1.bmp", bmp24(wall16_frames(True)))
    put("tiles/walls_0.bmp", bmp24(wall_frames()))
    for i, pic in enumerate(object_pictures()):
        put("tiles/objects_%d.bmp" % i, bmp24(pic))
    put("tiles/animobjects_0.bmp", bmp24(wheel_frames()))
    for k in range(8):
        put("tiles/item_%d.bmp" % k, bmp24(item_icon(k)))

    for n, (_, skin, hair, tunic) in HEROES.items():
        put("npc/walk_full/hero%d.bmp" % n, bmp24(walk_sheet((skin, hair, tunic))))
    for name, look in [("elder", ((230, 200, 170), (220, 220, 220), (90, 70, 120))),
                       ("miller", ((240, 200, 170), (150, 110, 60), (230, 230, 220))),
                       ("smith", ((200, 150, 110), (40, 30, 20), (70, 60, 60)))]:
        put("npc/walk_full/%s.bmp" % name, bmp24(walk_sheet(look)))
    put("npc/walk_full/crow.bmp", bmp24(walk_sheet(((0, 0, 0),) * 3, "crow")))
    put("npc/walk_full/rat.bmp", bmp24(walk_sheet(((0, 0, 0),) * 3, "rat")))
    for part in ("body", "head", "hair"):
        for v in range(2):
            put("npc/walk_parts/%s_%d.bmp" % (part, v), bmp24(layer_sheet(part, v)))
    for part in ("head", "hair", "eyes", "eyebrow", "nose", "mouth", "extra", "tatoo", "clothes"):
        for v in range(4):
            put("npc/heads/%s_%d.bmp" % (part, v), bmp32(head_layer(part, v)))

    put("combat/monsters/crow.bmp", bmp24(combat_sprite("crow")))
    put("combat/monsters/crow.spr", spr("combat\\monsters\\crow.bmp", "TRANS_COLOR", 64,
                                         [("idle", 4, "", "AB", ""), ("attack", 2, "", "CD", "")] + FIGHT_ANIMS))
    put("combat/monsters/rat.bmp", bmp24(combat_sprite("rat")))
    put("combat/monsters/rat.spr", spr("combat\\monsters\\rat.bmp", "TRANS_COLOR", 64,
                                        [("idle", 4, "", "AB", ""), ("attack", 2, "", "CD", "")] + FIGHT_ANIMS))
    put("combat/monsters/barbar.bmp", bmp24(barbar()))
    put("combat/monsters/barbar.spr", spr("combat\\monsters\\barbar.bmp", "TRANS_COLOR", 64,
                                           [("idle", 4, "", "AB", "")] + FIGHT_ANIMS))
    put("combat/background/meadow.bmp", bmp24(combat_background(7, (255, 220, 150))))
    put("combat/background/field.bmp", bmp24(combat_background(9, (120, 160, 220))))

    put("screens/end1.bmp", bmp24(screen("The End", (250, 200, 120))))
    put("screens/end2.bmp", bmp24(screen("Farewell", (120, 160, 250))))
    put("screens/gameover.bmp", bmp24(screen("Game Over", (60, 20, 20))))
    for n, (_, skin, hair, tunic) in HEROES.items():
        cv = screen(HEROES[n][0], tunic)
        put("menus/main/charbg%d.bmp" % n, bmp24(cv))

    # talk and item boxes
    for name, (w, h, top, bottom, border) in {
            "talk/thoughtbg": (300, 70, (240, 240, 240), (210, 210, 210), (120, 120, 120)),
            "talk/storybg": (300, 120, (60, 48, 36), (30, 24, 18), (200, 160, 90)),
            "talk/bookbg": (300, 180, (240, 226, 190), (210, 190, 150), (120, 80, 40)),
            "talk/compbg": (300, 70, (10, 30, 10), (0, 16, 0), (60, 200, 60)),
            "talk/mainbg": (300, 70, (250, 244, 226), (220, 206, 180), (110, 80, 50)),
            "talk/itembg": (200, 60, (60, 48, 36), (30, 24, 18), (200, 160, 90)),
            "talk/minibg": (120, 30, (60, 48, 36), (30, 24, 18), (200, 160, 90))}.items():
        put(name + ".bmp", bmp24(panel(w, h, top, bottom, border)))
        put(name + ".spr", spr(name.replace("/", "\\") + ".bmp", "TRANS_COLOR"))
    # the speech balloon and its two tails
    frames, below, above = speech_balloon()
    put("talk/talkbg.bmp", bmp24(stack(frames)))
    put("talk/talkbg.spr", spr("talk\\talkbg.bmp", "TRANS_COLOR", BALLOON_H))
    put("talk/talkbg2.bmp", bmp24(below))
    put("talk/talkbg2.spr", spr("talk\\talkbg2.bmp", "TRANS_COLOR"))
    put("talk/talkbg2b.bmp", bmp24(above))
    put("talk/talkbg2b.spr", spr("talk\\talkbg2b.bmp", "TRANS_COLOR"))
    face = stack([_face(n) for n in range(1, 6)])
    put("talk/heroface.bmp", bmp24(face))
    put("talk/heroface.spr", spr("talk\\heroface.bmp", "TRANS_COLOR", 48))


def _face(n):
    _, skin, hair, tunic = HEROES[n]
    cv = Canvas(48, 48)
    cv.disc(24, 54, 20, tunic, a=255)
    cv.disc(24, 24, 15, skin, a=255)
    cv.disc(24, 14, 14, hair, a=255)
    cv.rect(12, 20, 24, 10, skin)
    cv.disc(24, 26, 12, skin, a=255)
    cv.rect(18, 24, 3, 3, (30, 30, 40))
    cv.rect(27, 24, 3, 3, (30, 30, 40))
    cv.rect(21, 33, 6, 1, (150, 70, 60))
    cv.outline((30, 24, 20))
    return cv


# -- pictures of the game states' pages ----------------------------------------------------------

def label_button(text, w=26, h=22, frames=3, colours=((200, 160, 90), (255, 230, 120), (110, 100, 90))):
    out = []
    for k in range(frames):
        ring = colours[min(k, len(colours) - 1)]
        cv = Canvas(w, h)
        cv.rect(1, 1, w - 2, h - 2, (40, 30, 24))
        cv.vgradient(2, 2, w - 4, h - 4, mix(ring, (255, 255, 255), 0.2), mix(ring, (0, 0, 0), 0.3))
        tw = text_width(text, 1)
        draw_text(cv, text, (w - tw) // 2 + 1, (h - 7) // 2, 1, (30, 20, 12))
        out.append(cv)
    return stack(out)


def _draw_icon(cv, kind, ink, x0, y0):
    """A 16 x 14 pixel icon at (x0, y0) for a HUD button."""
    r = lambda x, y, w, h: cv.rect(x0 + x, y0 + y, w, h, ink)
    if kind == "menu":          # the menu: three bars
        for y in (2, 6, 10):
            r(2, y, 12, 2)
    elif kind == "inv":         # the hero's book: covers, spine and pages
        r(2, 1, 12, 12)
        cv.rect(x0 + 4, y0 + 3, 4, 8, (240, 228, 200))
        cv.rect(x0 + 9, y0 + 3, 4, 8, (240, 228, 200))
        r(8, 1, 1, 12)
    elif kind == "inv2":        # the quest log: a scroll with lines of writing
        r(3, 1, 10, 2)
        r(3, 11, 10, 2)
        cv.rect(x0 + 4, y0 + 3, 8, 8, (240, 228, 200))
        for y in (4, 6, 8):
            r(5, y, 6, 1)
    elif kind == "zoom":        # the map: a magnifying glass
        cv.disc(x0 + 6.5, y0 + 5.5, 4.5, ink, a=255)
        cv.disc(x0 + 6.5, y0 + 5.5, 2.5, (200, 225, 240), a=255)
        for k in range(5):
            r(9 + k, 9 + k, 2, 2)
    elif kind == "run":         # running: two chevrons pointing ahead
        for k in range(5):
            r(2 + k, 2 + k, 2, 1)
            r(2 + k, 11 - k, 2, 1)
            r(8 + k, 2 + k, 2, 1)
            r(8 + k, 11 - k, 2, 1)
    elif kind == "save":        # saving: a disk with its label and shutter
        r(2, 1, 12, 12)
        cv.rect(x0 + 4, y0 + 2, 8, 4, (240, 228, 200))
        cv.rect(x0 + 5, y0 + 8, 6, 4, (150, 150, 160))
        r(7, 9, 2, 2)


def icon_button(kind, w=26, h=22, frames=3, colours=((200, 160, 90), (255, 230, 120), (110, 100, 90))):
    """A HUD button as label_button, an icon in place of the letter."""
    out = []
    for k in range(frames):
        ring = colours[min(k, len(colours) - 1)]
        cv = Canvas(w, h)
        cv.rect(1, 1, w - 2, h - 2, (40, 30, 24))
        cv.vgradient(2, 2, w - 4, h - 4, mix(ring, (255, 255, 255), 0.2), mix(ring, (0, 0, 0), 0.3))
        _draw_icon(cv, kind, (30, 20, 12) if k < 2 else (70, 62, 56), (w - 16) // 2, (h - 14) // 2)
        out.append(cv)
    return stack(out)


def bar(w, h, top, bottom):
    cv = Canvas(w, h)
    cv.vgradient(0, 0, w, h, top, bottom)
    cv.frame_rect(0, 0, w, h, mix(bottom, (0, 0, 0), 0.5))
    return cv


def drops(kind):
    rng = Rng({"snow": 1, "rain": 2}[kind])
    cv = Canvas(8, 8) if kind == "snow" else Canvas(3, 10)
    if kind == "snow":
        cv.disc(4, 4, 2.5, (250, 250, 255), a=255)
    else:
        cv.line(2, 0, 0, 9, (170, 190, 230))
    rng.uniform(2)
    return cv


def fog(colour):
    cv = Canvas(64, 64, fill=colour)
    rng = Rng(sum(colour))
    for _ in range(400):
        cv.blend(rng.uniform(64), rng.uniform(64), (255, 255, 255), 0.3)
    return cv


def write_page_art(put):
    box = panel(240, 80, (70, 56, 42), (40, 30, 24), (200, 160, 90))
    for (x, y) in ((0, 0), (239, 0), (0, 79), (239, 79)):
        box.put(x, y, (40, 30, 24))
    put("menus/io/box.bmp", bmp24(box))
    # the six HUD buttons: the menu, the hero's book, the quest log, the map, running, saving
    for cmd in ("menu", "inv", "inv2", "zoom", "run", "save"):
        put("menus/walk/btn_%s.bmp" % cmd, bmp24(icon_button(cmd)))
        put("menus/walk/btn_%s.spr" % cmd, spr("menus\\walk\\btn_%s.bmp" % cmd, "TRANS_COLOR", 22))
    put("menus/walk/hpcsikblack2.bmp", bmp24(bar(80, 6, (40, 20, 20), (20, 10, 10))))
    put("menus/walk/hpcsikblack2.spr", spr("menus\\walk\\hpcsikblack2.bmp"))
    put("menus/walk/hpcsikred2.bmp", bmp24(bar(80, 6, (250, 90, 70), (170, 30, 30))))
    put("menus/walk/hpcsikred2.spr", spr("menus\\walk\\hpcsikred2.bmp"))
    put("menus/walk/action.bmp", bmp24(label_button("!", 32, 32, 2)))
    put("menus/walk/action.spr", spr("menus\\walk\\action.bmp", "TRANS_COLOR | ALPHA_LAYER", 32))
    sel = Canvas(34, 34)
    sel.frame_rect(0, 0, 34, 34, (255, 220, 80))
    sel.frame_rect(1, 1, 32, 32, (200, 150, 40))
    put("menus/inv/inv_active.bmp", bmp24(sel))
    put("menus/inv/inv_active.spr", spr("menus\\inv\\inv_active.bmp", "TRANS_COLOR"))
    put("menus/inv/infobox.bmp", bmp24(panel(200, 60, (70, 56, 42), (40, 30, 24), (200, 160, 90))))
    put("menus/inv/infobox.spr", spr("menus\\inv\\infobox.bmp", "TRANS_COLOR"))
    qs = Canvas(220, 11, fill=(90, 70, 40))
    qs.frame_rect(0, 0, 220, 11, (200, 160, 90))
    put("menus/inv/questsel.bmp", bmp24(qs))
    put("menus/inv/questsel.spr", spr("menus\\inv\\questsel.bmp", "ALPHA_LAYER", extra=["DefAlpha = 16"]))
    # The fight sets a button's frame by its state: attack, feint and heal 0 unavailable (grey),
    # 1 available, 2 critical or chosen; flee 0 possible, 1 not against this monster (grey);
    # pause 0 running, 1 paused (lit).
    grey, gold, red, lit = (110, 100, 90), (200, 160, 90), (255, 120, 80), (255, 230, 120)
    looks = {"flee": (gold, grey), "pause": (gold, lit)}
    for obj, text in [("attack", "Attack"), ("feint", "Feint"), ("heal", "Heal"), ("flee", "Flee"), ("pause", "Pause")]:
        put("combat/btn_%s.bmp" % obj, bmp24(label_button(text, 50, 26, 4, looks.get(obj, (grey, gold, red, lit)))))
        put("combat/btn_%s.spr" % obj, spr("combat\\btn_%s.bmp" % obj, "TRANS_COLOR", 26))
    put("combat/nextattack.bmp", bmp24(stack([label_button(t, 40, 14, 1) for t in ("Attack", "Feint")])))
    put("combat/nextattack.spr", spr("combat\\nextattack.bmp", "TRANS_COLOR", 14))
    put("combat/nextmove.bmp", bmp24(stack([Canvas(40, 14), Canvas(40, 14)])))
    put("combat/nextmove.spr", spr("combat\\nextmove.bmp", "TRANS_COLOR", 14))
    put("combat/hp_bg.bmp", bmp24(bar(90, 10, (40, 30, 24), (20, 14, 10))))
    put("combat/hp_bg.spr", spr("combat\\hp_bg.bmp"))
    for name, colour in [("left_mark", (250, 90, 70)), ("right_mark", (90, 200, 90)),
                         ("minimal_mark", (230, 230, 230)), ("critical_mark", (255, 210, 60)), ("fej", (160, 160, 250))]:
        m = Canvas(12, 6)
        for i in range(6):
            m.rect(i, i if i < 3 else 5 - i, 12 - 2 * i, 1, colour)
        put("combat/%s.bmp" % name, bmp24(m))
        put("combat/%s.spr" % name, spr("combat\\%s.bmp" % name, "TRANS_COLOR"))
    put("weather/snow.bmp", bmp24(drops("snow")))
    put("weather/snow.spr", spr("weather\\snow.bmp", "TRANS_COLOR"))
    put("weather/rain.bmp", bmp24(drops("rain")))
    put("weather/rain.spr", spr("weather\\rain.bmp", "TRANS_COLOR | ALPHA_LAYER", extra=["DefAlpha = 20"]))
    put("weather/fog.bmp", bmp24(fog((200, 200, 210))))
    put("weather/fog.spr", spr("weather\\fog.bmp", "BLT_LIGHTEN | ALPHA_LAYER", extra=["DefAlpha = 8"]))
    put("weather/redfog.bmp", bmp24(fog((200, 60, 50))))
    put("weather/redfog.spr", spr("weather\\redfog.bmp", "BLT_LIGHTEN | ALPHA_LAYER", extra=["DefAlpha = 8"]))
    from demo_art import glow, light_blob, star
    from demo_img import bmp32 as _b32
    for name, pic, flags in [("flair1", glow(24, (255, 230, 150)), "ALPHA_PIXEL"),
                             ("flair2", glow(32, (180, 220, 255)), "ALPHA_PIXEL"),
                             ("flair3", glow(16, (255, 160, 120)), "ALPHA_PIXEL"),
                             ("light", light_blob(64, (250, 230, 160)), "BLT_LIGHTEN | ALPHA_LAYER"),
                             ("light1", light_blob(48, (250, 200, 120)), "BLT_LIGHTEN | ALPHA_LAYER"),
                             ("light2", light_blob(32, (200, 220, 250)), "BLT_LIGHTEN | ALPHA_LAYER"),
                             ("questmark", star(16), "TRANS_COLOR"),
                             ("rainbow", light_blob(64, (200, 120, 250)), "BLT_LIGHTEN | ALPHA_LAYER")]:
        data = _b32(pic) if flags == "ALPHA_PIXEL" else bmp24(pic)
        put("gfx/%s.bmp" % name, data)
        put("gfx/%s.spr" % name, spr("gfx\\%s.bmp" % name, flags))
    # the sparks of the ending pictures: a star that grows and shrinks once ("Anim")
    from demo_img import Canvas as _Canvas, stack as _stack
    frames = []
    for size in (4, 8, 12, 8):
        cv = _Canvas(12, 12)
        st = star(size)
        for y in range(size):
            for x in range(size):
                if st.get(x, y) != cv.get(0, 0):
                    cv.put(x + (12 - size) // 2, y + (12 - size) // 2, st.get(x, y))
        frames.append(cv)
    put("gfx/spark_yellow.bmp", bmp24(_stack(frames)))
    put("gfx/spark_yellow.spr", spr("gfx\\spark_yellow.bmp", "TRANS_COLOR", 12, [("Anim", 3, "", "", "ABCDA")]))
