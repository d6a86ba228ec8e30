"""The heroes' combat sprites: each premade hero's figure of its walk sheet, twice as large,
facing the monster on the left, with the one-shot animations the fights play on it."""
from demo_art import HEROES, spr
from demo_img import KEY, Canvas, bmp24, mix, stack
from demo_world_art import figure


def _big(f, shade=None, t=0.0, drop=0):
    cv = Canvas(64, 64)
    for y in range(32):
        for x in range(32):
            p = f.get(x, y)
            if p == KEY:
                continue
            if shade is not None:
                p = mix(p, shade, t)
            cv.rect(x * 2, min(62, y * 2 + drop), 2, 2, p)
    return cv


def hero_frames(look):
    SKIN, HAIR, TUNIC = look
    left = 2  # facing left
    return stack([
        _big(figure(SKIN, HAIR, TUNIC, left, 1)),                      # A stands
        _big(figure(SKIN, HAIR, TUNIC, left, 0)),                      # B steps in
        _big(figure(SKIN, HAIR, TUNIC, left, 2)),                      # C strikes
        _big(figure(SKIN, HAIR, TUNIC, left, 1), (255, 40, 30), 0.5),  # D is hit
        _big(figure(SKIN, HAIR, TUNIC, left, 1), (20, 20, 30), 0.6, 20),  # E falls
        _big(figure(SKIN, HAIR, TUNIC, 0, 1), (255, 240, 160), 0.3),   # F cheers
    ])


# Every one an intro only: each ends after its last frame.
HERO_ANIMS = [("Strike", 2, "BCCB", "", ""), ("Feint", 2, "BAB", "", ""), ("Damage", 2, "DAD", "", ""),
              ("Die", 4, "DE", "", ""), ("Win", 3, "FAFA", "", "")]


def write_fight(put):
    for n, (_, skin, hair, tunic) in HEROES.items():
        put("combat/hero%d.bmp" % n, bmp24(hero_frames((skin, hair, tunic))))
        # each hero's "BaseAnim" in "characters.ini"
        put("combat/hero%d.spr" % n, spr("combat\\hero%d.bmp" % n, "TRANS_COLOR", 64, HERO_ANIMS))
    # "kamu" is the combat sprite of a character that "characters.ini" does not describe
    # (the default), such as the hero of a developer start: the first hero's figure.
    put("kamu", spr("combat\\hero1.bmp", "TRANS_COLOR", 64, HERO_ANIMS))
