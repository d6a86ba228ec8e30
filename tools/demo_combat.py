"""Combat illustrations: the action scripts ("actions\\NAME.txt") the fights play for
attacks and heals, the effect scripts ("effects\\NAME.txt") they start, one for every
effect type, and the small pictures the effects draw with."""
import math

from demo_art import spr
from demo_img import Canvas, bmp24, stack

# The actions play "Strike" on the attacker and "Damage" on the one hit. A combat sprite
# gives them as one-shot animations (an intro only): a looping one would hold its action
# until the player's watchdog ends it. A sprite without them simply shows no animation.


def _lines(name, body):
    return ("\r\n".join(["[%s]" % name] + body) + "\r\n").encode()


# -- actions -----------------------------------------------------------------------------

ACTIONS = {
    # the hero's weapon: sprite 1 the hero, sprite 2 the enemy; the sparks fly from the
    # enemy's hit point (usePos); a strong hit also shakes the field
    "slash": [
        "ShowResult = 12",
        'Animation = ON_SPRITE1, 0, "Strike", PLAY_ALWAYS',
        'Animation = ON_SPRITE2, 6, "Damage", PLAY_ALWAYS',
        'Sound = 5, 255, "sfx\\\\combat\\\\attack.wav", PLAY_SMALLDAMAGE',
        'Sound = 5, 255, "sfx\\\\combat\\\\critical.wav", PLAY_BIGDAMAGE',
        'Effect = ON_SPRITE2, 5, 10, "sparks", PLAY_ALWAYS, 1',
        'Effect = ON_SPRITE2, 5, 8, "redflash", PLAY_ALWAYS, 0',
        'Effect = ON_SPRITE2, 5, 6, "shake", PLAY_BIGDAMAGE, 0',
    ],
    # the monsters' weapon: sprite 1 the monster, sprite 2 the hero (no hit point)
    "claw": [
        "ShowResult = 10",
        'Animation = ON_SPRITE1, 0, "Strike", PLAY_ALWAYS',
        'Animation = ON_SPRITE2, 5, "Damage", PLAY_ALWAYS',
        'Sound = 4, 220, "sfx\\\\combat\\\\attack.wav", PLAY_ALWAYS',
        'Effect = ON_SPRITE2, 4, 8, "scratch", PLAY_ALWAYS, 0',
        'Effect = ON_SPRITE2, 4, 6, "shake", PLAY_BIGDAMAGE|PLAY_MONSTER_BIGDAMAGE, 0',
    ],
    # the hero's heal: sprite 1 the enemy, sprite 2 the hero
    "heal": [
        "ShowResult = 20",
        'Sound = 0, 255, "sfx\\\\combat\\\\heal.wav", PLAY_ALWAYS',
        'Effect = ON_SPRITE2, 0, 30, "healring", PLAY_ALWAYS, 0',
        'Effect = ON_SPRITE2, 2, 20, "healglow", PLAY_ALWAYS, 0',
    ],
    # a magic strike: lightning over the field and a ghost of the caster
    "thunder": [
        "ShowResult = 30",
        'Animation = ON_SPRITE1, 0, "Strike", PLAY_ALWAYS',
        'Sound = 8, 255, "sfx\\\\combat\\\\critical.wav", PLAY_ALWAYS',
        'Effect = ON_SPRITE1, 0, 30, "ghost", PLAY_ALWAYS, 0',
        'Effect = ON_SPRITE2, 8, 0, "thunder", PLAY_ALWAYS, 0',
        'Effect = ON_SPRITE2, 10, 8, "shake", PLAY_ALWAYS, 0',
        'Effect = ON_SPRITE2, 10, 12, "sparksx", PLAY_ALWAYS, 1',
    ],
}

# every remaining effect type, one after another on the enemy (sprite 2)
SHOWCASE = ["wave", "aura", "trail", "resize", "dizzy", "outline", "dragonfly", "snake", "snakex", "flare",
            "sparksx2", "leap"]
ACTIONS["showcase"] = ["ShowResult = 20"] + [
    'Effect = ON_SPRITE2, %d, 30, "%s", PLAY_ALWAYS, 1' % (40 * i, name) for i, name in enumerate(SHOWCASE)]

# -- effects -----------------------------------------------------------------------------

SPARK = 'Sprite = "fx\\\\spark.spr"'
STAR = 'Sprite = "fx\\\\star.spr"'

EFFECTS = {
    "sparks": ["Type = PARTICLESYS", SPARK, "Animate = 1", "S = 640", "P1 = 10", "P2 = 20", "P3 = 1", "GY = 3000",
               "TTL = 12", "SpawnCount = 3", "ChgAlpha = 2", "AlphaSpeed = 1", "Place = 0, -20"],
    "sparksx": ["Type = PARTICLESYSX", SPARK, "Animate = 1", "S = 960", "P1 = 10", "P2 = 20", "P3 = 1",
                "GY = 4000", "TTL = 10", "SpawnCount = 2", "ChgAlpha = 2", "AlphaSpeed = 1",
                "Bottom = 200", "BottomOrientation = 1"],
    "sparksx2": ["Type = PARTICLESYSX2", STAR, "Animate = 1", "S = 640", "P1 = 10", "P2 = 20", "P3 = 1",
                 "GY = -2000", "TTL = 14", "SpawnCount = 1", "ChgAlpha = 2", "AlphaSpeed = 1", "From1point = 1"],
    "scratch": ["Type = PARTICLESYS", SPARK, "Collect = 1", "CollectdistX = 30", "CollectdistY = 30",
                "Collectspeed = 6", "Collectdir = 5", "TTL = 8", "SpawnCount = 2", "ChgAlpha = 4", "AlphaSpeed = 0",
                "Place = 30, 28"],
    "shake": ["Type = EARTHSHAKE", "ShakeSize = 3"],
    "redflash": ["Type = COLORCHANGER", "Mode = 1", "Steps = 4", "Speed = 0", "Color = RED"],
    "healglow": ["Type = COLORCHANGER", "Mode = 1", "Steps = 6", "Speed = 1", "Color = GREEN"],
    "healring": ["Type = CIRCLEPATH", STAR, "Animate = 1", "Maxstep = 28", "ox = 32", "oy = 36", "dx = 4",
                 "dy = 2", "MinRad1 = 18", "MaxRad1 = 30", "MinRad2 = 24", "MaxRad2 = 34", "DegStep = 26",
                 "RadStep = 1", "radchgspeed = 2", "divy = 3", "S = 10", "P1 = 10", "P2 = 20", "P3 = 10",
                 "TTL = 8", "SpawnCount = 1", "ChgAlpha = 3", "AlphaSpeed = 0"],
    "thunder": ["Type = LIGHTNING", 'Sprite1 = "fx\\\\bolt1.spr"', 'Sprite2 = "fx\\\\bolt2.spr"',
                "MAXDX = 90", "posx = 170", "posy = 0", "red = 6", "green = 18", "blue = 20", "repeat = 1",
                "maxpause = 2"],
    "ghost": ["Type = GHOST", "PIX_WAVE_MAX = 6", "PIX_WAVE_FREQ = 24", "PIX_WAVE_SPEED = 15", "HIDEORIGINAL = 1",
              "WAVE = 1", "INSTANT = 0", "MOVE = 1", "Nsteps = 24", "Place = 0, 0", "Place = -16, -6",
              "Place = -8, 4", "Place = 0, 0"],
    "wave": ["Type = PIXELWAVE", "PIX_WAVE_MAX = 8", "PIX_WAVE_FREQ = 12", "PIX_WAVE_SPEED = 20", "REPEAT = 2"],
    "aura": ["Type = PIXELAURA", "SHRINK = 0", "COLORIZE = 1", "RED = 31", "GREEN = 50", "BLUE = 4",
             "ZOOM_MAX = 1400", "ZOOM_CHG = 30", "ALPHA_CHG = 1", "ALPHASPEED = 0"],
    "trail": ["Type = ANIMTRAIL", "StartAlpha = 20", "ChgAlpha = 2", "Paint = 1", "Red = 10", "Green = 40",
              "Blue = 31"],
    "resize": ["Type = RESIZESPRITE"],
    "dizzy": ["Type = DIZZY", "Num = 4", "Maxdist = 6", "Alpha = 12", "Speed = 1"],
    "outline": ["Type = SPECIALEFFECT", "RED = 31", "GREEN = 63", "BLUE = 0", "AlphaStep = -2", "AlphaSpeed = 0",
                "ZoomStep = 30", "ZoomMax = 1400", "Speed = 0"],
    "dragonfly": ["Type = DRAGONFLY", SPARK, "Nsteps = 40", "Place = -40, 10", "Place = 0, -30", "Place = 40, 0",
                  "Place = 10, 40", "Place = -20, 0", "TTL = 10", "SpawnCount = 1", "ChgAlpha = 3",
                  "AlphaSpeed = 0"],
    "snake": ["Type = SNAKE", STAR, "Count = 8", "TTL = 50", "FollowUp = 3", "ox = 32", "oy = 30",
              "MinRad1 = 16", "MaxRad1 = 26", "MinRad2 = 30", "MaxRad2 = 40", "DegStep = 14", "AlphaChg = 4",
              "dx = 6", "dy = 4"],
    "snakex": ["Type = SNAKEX", STAR, "Count = 6", "TTL = 40", "FollowUp = 2", "Endall = 0", "MinRad1 = 10",
               "MaxRad1 = 20", "MinRad2 = 20", "MaxRad2 = 30", "DegStep = 20", "AlphaChg = 4", "DivStepY = 1",
               "DivSpeedY = 2", "DivMaxY = 8"],
    "flare": ["Type = LENSFLAIR", "Nsteps = 30", "Place = 30, 30", "Place = 160, 16", "Place = 290, 40"],
    "leap": ["Type = MOVE", "Nsteps = 14", "Place = 0, 0", "Place = 0, -24", "Place = 0, 0"],
}


# -- pictures ------------------------------------------------------------------------------

def spark_frames():
    frames = []
    for k, (r, c) in enumerate([(3, (255, 250, 200)), (2, (255, 200, 90)), (1, (240, 120, 40))]):
        cv = Canvas(8, 8)
        cv.disc(4, 4, r + 0.6, c, a=255)
        frames.append(cv)
    return stack(frames)


def star_frames():
    frames = []
    for k in range(4):
        cv = Canvas(10, 10)
        a = k * math.pi / 8
        for i in range(4):
            t = a + i * math.pi / 4
            cv.line(round(5 - 4 * math.cos(t)), round(5 - 4 * math.sin(t)), round(5 + 4 * math.cos(t)),
                    round(5 + 4 * math.sin(t)), (160, 255, 170) if i % 2 else (255, 255, 255))
        frames.append(cv)
    return stack(frames)


def bolt(seed):
    cv = Canvas(24, 120)
    x = 12
    state = seed
    for y in range(120):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        x = max(2, min(21, x + (state >> 16) % 5 - 2))
        cv.rect(x - 1, y, 3, 1, (200, 220, 255))
        cv.put(x, y, (255, 255, 255))
    return cv


def write_combat(put):
    for name, body in sorted(ACTIONS.items()):
        put("actions/%s.txt" % name, _lines(name, body))
    for name, body in sorted(EFFECTS.items()):
        put("effects/%s.txt" % name, _lines(name, body))
    put("fx/spark.bmp", bmp24(spark_frames()))
    put("fx/spark.spr", spr("fx\\spark.bmp", "TRANS_COLOR | ALPHA_LAYER", 8, [("Anim", 2, "", "ABC", "")]))
    put("fx/star.bmp", bmp24(star_frames()))
    put("fx/star.spr", spr("fx\\star.bmp", "TRANS_COLOR | ALPHA_LAYER", 10, [("Anim", 1, "", "ABCD", "")]))
    # DRAGONFLY's carrier is "combat\\fej.spr", the gauge marker the combat pages already have.
    # LIGHTNING names its own bolts; LENSFLAIR draws with "gfx\\light.spr", "gfx\\flair1.spr" to
    # "gfx\\flair3.spr" and "gfx\\rainbow.spr", which the world pictures already hold.
    put("fx/bolt1.bmp", bmp24(bolt(7)))
    put("fx/bolt1.spr", spr("fx\\bolt1.bmp", "TRANS_COLOR | ALPHA_LAYER"))
    put("fx/bolt2.bmp", bmp24(bolt(19)))
    put("fx/bolt2.spr", spr("fx\\bolt2.bmp", "TRANS_COLOR | ALPHA_LAYER"))
