"""The demo story: record archives ("story.rpg", side files, level triggers,
region files) and the text files that go with them ("story.txt",
"tileparams.ini", "characters.ini", "gfx.ini", "layout.ini").

The story is described by the tables below; the writers turn each record into
the archive's typed values field by field, in the order the readers expect.
"""
import struct

STORY = "Story"

# -- the archive -----------------------------------------------------------------


class Archive:
    """A record archive: magic '#', then the values back to back."""

    def __init__(self):
        self.b = bytearray(b"#")

    def u8(self, v):
        self.b += struct.pack("<B", v & 0xFF)

    def u16(self, v):
        self.b += struct.pack("<H", v & 0xFFFF)

    def u32(self, v):
        self.b += struct.pack("<I", v & 0xFFFFFFFF)

    count = u16

    def head(self, n):
        self.u8(n)

    def string(self, s):
        if s is None:
            self.u16(0)
            return
        data = s.encode("latin-1") if isinstance(s, str) else bytes(s)
        self.u16(len(data) + 1)
        self.b += data + b"\0"

    def tag(self, name):
        self.string(name)

    def blob(self, data):
        self.u32(len(data))
        self.b += data

    def bytes(self):
        return bytes(self.b)


# -- script records ---------------------------------------------------------------

THREE = {257, 258, 259, 260, 261, 514, 515, 517, 770, 1025, 1026, 1027, 1029, 1281, 1283, 1284, 1285}
TWO = {516, 521, 536, 1028}
ONE = {518, 519, 526, 527, 532, 533, 534, 535, 537, 540, 541, 542, 1031, 1286, 1287, 1539}
TWO_STR = {513, 1537, 1538, 1540}
TWO_EXPR = {769, 1282}


def cond(kind, obj=0, value=0, flag=0, negate=False):
    return (kind | (0x80 if negate else 0), flag, obj, value)


def w_expr(a, conds):
    a.head(1)
    a.count(len(conds))
    for kind, flag, obj, value in conds:
        a.head(4)
        a.u8(kind)
        a.u8(flag)
        a.u32(obj)
        a.u32(value)


def act(code, *params, text=None, expr=None):
    return (code, params, text, expr)


def w_action(a, action):
    code, params, text, expr = action
    a.head(4)
    a.u16(code)
    p = list(params) + [0, 0, 0]
    if code in THREE:
        a.u32(p[0]); a.u32(p[1]); a.u32(p[2])
    elif code in TWO:
        a.u32(p[0]); a.u32(p[1])
    elif code in ONE:
        a.u32(p[0])
    elif code == 538:
        a.string(text)
    elif code in TWO_STR:
        a.u32(p[0]); a.u32(p[1]); a.string(text)
    elif code in TWO_EXPR:
        a.u32(p[0]); a.u32(p[1]); a.tag("pExpr"); w_expr(a, expr or [])
    else:
        assert not params and text is None and expr is None, code


def w_actions(a, actions):
    """actions: list of (Order, action)."""
    a.count(len(actions))
    for order, action in actions:
        a.u16(order)
        w_action(a, action)


def w_flag(a, uid, value=0, hi=0):
    a.head(4)
    a.string("")
    a.u32(uid)
    a.u32(value)
    a.u32(hi)


def w_trigger(a, t):
    a.head(5)
    a.u32(t["uid"])
    a.u16(t.get("template", 0))
    a.u8(t.get("recur", 0))
    a.tag("Conditions")
    w_expr(a, t.get("conds", []))
    w_actions(a, t["actions"])


# -- story records ----------------------------------------------------------------

def w_npc(a, n):
    a.head(18)
    a.u32(n["uid"])
    a.string(n["name"])
    a.string(n["name"].lower())
    look = n.get("look", (0, 0, 0, 0, 0))      # Behavior, CharPremade, CharBody, CharHead, CharHair
    for v in look:  # Behavior, CharPremade (1-based into gfx.ini npcpremade, 0 composed), body, head, hair
        a.u8(v)
    # Hair, Extra, Eyebrows, Nose, Mouth, Tatoo, Eyes, Head: the portrait's part numbers, whose
    # colours (hair, head) and the clothes' match the character's map sprite
    face = n.get("face", (0,) * 8)
    for v in face:
        a.u8(v)
    a.count(len(n["topics"]))
    for t in n["topics"]:
        a.head(7)
        a.string(t["name"])
        a.string(t.get("menu"))
        a.string(t.get("msg"))
        a.string(t.get("next"))
        a.tag("Conditions")
        w_expr(a, t.get("conds", []))
        w_actions(a, t.get("actions", []))
        a.u32(t.get("flag", 0))
    a.u8(n.get("clothes", 0))


def w_monster(a, m):
    a.head(40)
    a.u32(m["uid"])
    a.string(m["name"])
    a.string(m["name"].lower())
    for v in m.get("look", (0, 0, 0, 0, 0)):    # Behavior, CharPremade, CharBody, CharHead, CharHair
        a.u8(v)
    a.u32(m.get("armor", 0))
    a.u8(m.get("attack", 1))
    a.u32(m["hp"])
    a.u32(m.get("loot", 0))
    a.u8(m.get("magic", 0))
    a.u32(m.get("mental", 0))
    a.u32(m.get("physical", 0))
    a.u32(m.get("spell", 0))
    a.u32(m.get("weapon", 0))
    w_actions(a, m.get("kill", []))
    for k in ("dex", "str", "knw", "def", "res"):
        a.u32(m[k])
    a.u32(m["hp"])                 # nHth
    a.u32(m["lev"])
    a.u32(m.get("elm", 0))
    a.u32(m.get("nloot", m.get("loot", 0)))
    a.string(m["sprite"])
    a.count(len(m.get("items", [])))
    for uid in m.get("items", []):
        a.u32(uid)
    a.string(m.get("effect"))
    a.string(m.get("music"))
    a.u32(m.get("pattern", 0))
    a.u32(m.get("offset", 10))
    a.count(len(m.get("messages", [])))
    for s in m.get("messages", []):
        a.string(s)
    a.u32(m.get("boss", 0))
    a.u32(m.get("toughness", 2))
    a.u32(m.get("autostats", 1))
    a.u32(m.get("weak_weapons", 0))
    a.u32(m.get("weak_magic", 1))
    a.u32(m.get("cantflee", 0))
    a.u32(m.get("fighting", 0))


def w_item(a, it, group):
    a.head(20)
    a.u32(it["uid"])
    a.u32(it.get("icon", 0))
    a.u32(it.get("price", 0))
    a.string(it["name"])
    a.string(it.get("desc", ""))
    a.u32(it.get("level", 1))
    a.u32(it.get("p0", 0))
    a.u32(it.get("p1", 0))
    a.string(it.get("anim"))
    a.u16(it.get("effect", 0))
    a.u16(it.get("elemental", 0))
    a.u16(it.get("usage", 1))
    a.u16(it.get("param1", 0))
    a.u16(it.get("param2", 0))
    a.u16(it.get("knowledge", 0))
    a.u16(it.get("twohanded", 0))
    a.u16(it.get("undroppable", 0))
    a.u32(group)
    a.string(it.get("combatmsg"))
    a.u16(0)


def w_group(a, g):
    a.head(5)
    a.u32(g["type"])
    a.u32(g["uid"])
    a.string(g["name"])
    a.count(len(g["items"]))
    for it in g["items"]:
        w_item(a, it, g["type"])
    a.u16(g.get("zeroprice", 0))


def w_quest(a, q):
    a.head(4)
    a.u32(q["uid"])
    a.string(q["int"])
    a.string(q["name"])
    a.string(q["desc"])


def w_region_header(a, r):
    a.head(3)
    a.string(r["name"])
    a.u32(r["uid"])
    a.count(len(r["maps"]))
    for m in r["maps"]:
        a.head(7)
        a.u32(m["uid"])
        a.string(m["name"])
        a.u32(m["size"][0])
        a.u32(m["size"][1])
        a.count(len(m["levels"]))
        for lv in m["levels"]:
            w_level_header(a, lv)
        a.string(m.get("music"))
        a.u32(m.get("pattern", 0))


def w_level_header(a, lv):
    a.head(19)
    a.u32(lv["uid"])
    a.u32(lv["w"])
    a.u32(lv["h"])
    exits = lv.get("exits", {})
    for side in "NWSE":
        a.u32(pack_cell(*exits[side][1]) if side in exits else 0)
    a.u32(lv.get("order", 0))
    a.string(lv.get("music"))
    a.u32(lv.get("pattern", 0))
    for side in "NWSE":
        a.u32(exits[side][0] if side in exits else 0)
    enc = lv.get("encounters", [])
    a.count(len(enc))
    for uid, leveled in enc:
        a.head(3)
        a.u32(uid)
        a.u8(leveled)
        a.tag("lConditions")
        w_expr(a, [])
    a.string(lv["name"])
    a.u32(lv.get("combatbg", 0))
    a.u32(lv.get("shading", 0) | lv.get("weather", 0) << 8)
    a.u32(lv.get("minenc", 200))


def pack_cell(x, y=None):
    if y is None:
        x, y = x
    return (x & 0xFFFF) | (y & 0xFFFF) << 16


# -- cells -----------------------------------------------------------------------------

def cell_bytes(c):
    """c: dict with background, tile, shade, trees, wall, object, anim, decor."""
    order = [("background", 0x80, "B"), ("tile", 0x40, "B"), ("shade", 0x20, "B"), ("trees", 0x10, "B"),
             ("wall", 0x08, "<I"), ("object", 0x04, "<H"), ("anim", 0x02, "B"), ("decor", 0x01, "B")]
    flag = 0
    body = b""
    for key, bit, fmt in order:
        v = c.get(key, 0)
        if v:
            flag |= bit
            body += struct.pack(fmt, v)
    return bytes((flag,)) + body


def w_region_cells(a, r):
    a.head(1)
    a.count(len(r["maps"]))
    for m in r["maps"]:
        a.head(1)
        a.count(len(m["levels"]))
        for lv in m["levels"]:
            a.head(1)
            a.string(lv["cellname"])
            grid = lv["cells"]
            assert len(grid) == lv["h"] and all(len(row) == lv["w"] for row in grid)
            a.blob(b"".join(cell_bytes(c) for row in grid for c in row))


# -- the story ---------------------------------------------------------------------------
#
# Iron Meadow: the elder of the village asks the hero to bring a letter to the
# miller; the smith sells a sword; crows sit on the fence and rats live in the
# far meadow.  One region, two maps, three levels.

ELDER, MILLER, SMITH = 30, 31, 47          # side files 00, 01 and 02 (UID mod 15)
STORYTELLER, TRAINER, INNKEEPER = 48, 49, 50   # side files 03, 04 and 05
# Never placed: carriers of the premade heroes' map looks for action 526 (side files 06-09)
HERO_LOOKS = {2: 51, 3: 52, 4: 53, 5: 54}
STORYTELLER_CELL = (2, 6)   # right above the hero's start cell (2, 7)
START_CELL = (2, 7)
CROW, RAT = 0x200, 0x20D                   # 512 mod 15 = 2, 525 mod 15 = 0
GREEN, MILL, FAR = 0x111, 0x112, 0x121
LETTER, FLASK, BREAD, STICK, SWORD = 0x321, 0x311, 0x312, 0x301, 0x302
Q_LETTER = 0x400
F_GENERAL, F_ASKED, F_GREETED, F_THANKED = 0x500, 0x501, 0x502, 0x503
F_TOLD, F_TRAINED, F_INN = 0x504, 0x505, 0x506
PLAYED_FLAGS = [1217368293, 214375366, 470381861, 500012104, 1711500062]

HAS_ITEM, MONEY_AT_LEAST, FLAG_SET, AT_TILE, FEE_FOR_LEVEL, IN_RECT = 1, 2, 3, 6, 10, 11

HERO_NAMES_BY_CHARACTER = {1: "Arlen", 2: "Berit", 3: "Corvin", 4: "Dagna", 5: "Eskil"}

NPCS = [
    {"uid": ELDER, "name": "Elder", "look": (0, 6, 0, 0, 0), "face": (1, 0, 1, 1, 1, 0, 1, 1), "clothes": 1,
     "topics": [
         {"name": "[main]:Greeting#1", "menu": "Greeting",
          "msg": "Welcome to Iron Meadow, traveller. The miller waits for news from me.",
          "next": "Letter,Bye", "flag": F_GREETED},
         {"name": "[main]:Greeting#2", "menu": "Greeting",
          "msg": "Did you bring my letter to the mill? It stands north of the pond.",
          "next": "Letter,Bye"},
         {"name": "Letter", "menu": "Ask about the letter",
          "msg": "Take this letter to the miller. Mind the crows on the fence.",
          "conds": [cond(FLAG_SET, F_ASKED, negate=True)],
          "actions": [(0, act(257, LETTER)), (1, act(521, Q_LETTER, 0)), (2, act(770, F_ASKED, 1, 0))],
          "next": "Bye", "flag": F_ASKED},
         {"name": "Bye", "menu": "Farewell", "msg": "May the meadow keep you."},
     ]},
    {"uid": MILLER, "name": "Miller", "look": (0, 7, 0, 0, 0), "face": (0, 0, 0, 2, 0, 0, 0, 0), "clothes": 2,
     "topics": [
         {"name": "[main]:Hello#1", "menu": "Hello",
          "msg": "A letter from the elder? Thank you! Take these coins for your trouble.",
          "conds": [cond(HAS_ITEM, LETTER)],
          "actions": [(0, act(258, LETTER)), (1, act(521, Q_LETTER, 1)), (2, act(259, 50)),
                      (3, act(261, 20)), (4, act(538, text="screens\\end1.bmp"))],
          "next": "Bye", "flag": F_THANKED},
         {"name": "[main]:Hello#2", "menu": "Hello", "msg": "The wheel turns and the flour flies.",
          "next": "Bread,Bye"},
         {"name": "Bread", "menu": "Ask for bread", "msg": "Here, a fresh loaf. It mends the tired.",
          "actions": [(0, act(257, BREAD))], "next": "Bye"},
         {"name": "Bye", "menu": "Farewell", "msg": "Come back when the sacks are full."},
     ]},
    {"uid": SMITH, "name": "Smith", "look": (0, 0, 1, 1, 1), "face": (2, 1, 2, 0, 2, 1, 2, 2), "clothes": 3,
     "topics": [
         {"name": "[main]:Hi", "menu": "Hi", "msg": "Iron for the fence, iron for the sword.",
          "next": "Sword,Bye"},
         {"name": "Sword", "menu": "Buy a sword (20)", "msg": "A fine blade. Keep it sharp.",
          "conds": [cond(MONEY_AT_LEAST, 0, 20)],
          "actions": [(0, act(260, 20)), (1, act(257, SWORD))], "next": "Bye"},
         {"name": "Bye", "menu": "Farewell", "msg": "Mind the sparks."},
     ]},
]

# The storyteller beside the start of every tale: a new game's first step on the start cell
# opens his talk (a once trigger), and the menu's scripted opening answers it for the
# chosen hero: Enter through his question, Down once per tale listed before the hero's,
# Enter on it, Enter through its words (one page each), which ends the talk; the opening's
# last Enter (Arlen's last two) falls on the talk's closing fade, which takes no keys. The
# tale is the hero's opening, whose topic sets the hero's start values and map look
# (actions 532 and 526); Arlen's tale keeps the start data as it is. The answers are the
# menu "[tale]", whose lines come sorted by name: Arlen, Berit, Corvin, Dagna, the order in
# which the opening counts its Down presses; tales already played (their flags set) are not
# listed, as the opening leaves their presses out; Eskil's comes last, once his flag is set
# (he has no opening: his player chooses).
TALES = [(1, "Arlen", PLAYED_FLAGS[0], "Arlen keeps the old granary. Walk the green, and mind the crows."),
         (2, "Berit", PLAYED_FLAGS[2], "Berit rings the bells. Her wand smells of rain."),
         (3, "Corvin", PLAYED_FLAGS[1], "Corvin knows the iron fence. His shield has seen it."),
         (4, "Dagna", PLAYED_FLAGS[3], "Dagna walks the far meadow with bread in her bag."),
         (5, "Eskil", PLAYED_FLAGS[4], "Eskil comes back at the end, grey and rich.")]


def tale_topic(ch, name, flag, msg):
    topic = {"name": "[tale]:" + name, "menu": "%s's tale" % name, "msg": msg,
             "conds": [cond(FLAG_SET, flag, negate=ch != 5)]}
    if ch != 1:
        topic["actions"] = [(0, act(532, ch)), (1, act(526, HERO_LOOKS[ch]))]
    return topic


NPCS += [
    {"uid": STORYTELLER, "name": "Storyteller", "look": (0, 0, 2, 2, 1), "face": (1, 1, 1, 0, 1, 0, 2, 0),
     "clothes": 0,
     "topics": [
         {"name": "[main]:Tale#1", "menu": "Tale", "msg": "Sit by me, traveller. Whose tale shall I tell?",
          "next": "[tale]", "flag": F_TOLD},
         {"name": "[main]:Tale#2", "menu": "Tale", "msg": "Your tale is on its way. Go and live it."},
     ] + [tale_topic(*t) for t in TALES]},
    # the trainer: the level-up page, for a fee of ten gold a level
    {"uid": TRAINER, "name": "Trainer", "look": (0, 0, 2, 2, 2), "face": (0, 0, 0, 1, 2, 0, 1, 0), "clothes": 0,
     "topics": [
         {"name": "[main]:Coach#1", "menu": "Hello",
          "msg": "I train the strong and the quick. Ten gold a level, and you choose your strengths anew.",
          "next": "Train,Bye", "flag": F_TRAINED},
         {"name": "[main]:Coach#2", "menu": "Hello", "msg": "Back to train again?", "next": "Train,Bye"},
         {"name": "Train", "menu": "Train (10 gold a level)", "msg": "Show me what you can do.",
          "conds": [cond(FEE_FOR_LEVEL)], "actions": [(0, act(530))]},
         {"name": "Bye", "menu": "Farewell", "msg": "Keep your guard up."},
     ]},
    # the innkeeper on the far meadow: a night's rest ends the tale with the second ending
    {"uid": INNKEEPER, "name": "Innkeeper", "look": (0, 0, 2, 1, 1), "face": (1, 0, 2, 2, 0, 1, 0, 2), "clothes": 0,
     "topics": [
         {"name": "[main]:Inn#1", "menu": "Evening", "msg": "A bed by the fire for five gold. The road is long.",
          "next": "Rest,Bye", "flag": F_INN},
         {"name": "[main]:Inn#2", "menu": "Evening", "msg": "The fire is still warm.", "next": "Rest,Bye"},
         {"name": "Rest", "menu": "Rest for the night (5)", "msg": "Sleep well. The meadow will wait for you.",
          "conds": [cond(MONEY_AT_LEAST, 0, 5)], "actions": [(0, act(260, 5)), (1, act(525))]},
         {"name": "Bye", "menu": "Farewell", "msg": "Safe roads."},
     ]},
] + [{"uid": uid, "name": "%s look" % HERO_NAMES_BY_CHARACTER[ch], "look": (0, ch, 0, 0, 0),
      "topics": [{"name": "[main]:Look", "menu": "Look", "msg": "..."}]}
     for ch, uid in HERO_LOOKS.items()]

MONSTERS = [
    {"uid": CROW, "name": "Crow", "look": (1, 9, 0, 0, 0), "attack": 1, "hp": 16, "loot": 4,
     "dex": 6, "str": 3, "knw": 1, "def": 1, "res": 1, "lev": 1, "sprite": "combat/monsters/crow.spr",
     "items": [BREAD], "messages": ["The crow drops a crust."],
     "kill": [(0, act(261, 10))]},
    {"uid": RAT, "name": "Rat", "look": (1, 10, 0, 0, 0), "attack": 1, "hp": 20, "loot": 5,
     "dex": 5, "str": 5, "knw": 1, "def": 2, "res": 1, "lev": 1, "sprite": "combat/monsters/rat.spr"},
]

GROUPS = [
    {"type": 1, "uid": 0x300, "name": "Weapons", "file": 0, "items": [
        {"uid": STICK, "name": "Stick", "desc": "A sturdy stick.", "icon": 0, "price": 10,
         "effect": 3, "elemental": 2, "usage": 1000, "anim": "slash"},
        {"uid": SWORD, "name": "Sword", "desc": "Forged by the smith.", "icon": 1, "price": 20,
         "effect": 8, "elemental": 0, "usage": 1000, "anim": "slash"}]},
    {"type": 2, "uid": 0x330, "name": "Wands", "file": 0, "items": [
        {"uid": 0x331, "name": "Oak wand", "desc": "It smells of rain.", "icon": 2, "price": 30,
         "effect": 5, "elemental": 2, "usage": 20, "knowledge": 3}]},
    {"type": 4, "uid": 0x340, "name": "Armour", "file": 0, "items": [
        {"uid": 0x341, "name": "Leather coat", "desc": "Worn but warm.", "icon": 3, "price": 15,
         "effect": 2, "usage": 1000}]},
    {"type": 3, "uid": 0x310, "name": "Items", "file": 1, "items": [
        {"uid": FLASK, "name": "Flask", "desc": "Holds healing water.", "icon": 4, "price": 5,
         "effect": 20, "usage": 5, "anim": "heal"},
        {"uid": BREAD, "name": "Bread", "desc": "A fresh loaf.", "icon": 5, "price": 2,
         "effect": 10, "usage": 1}]},
    {"type": 5, "uid": 0x350, "name": "Shields", "file": 1, "items": [
        {"uid": 0x351, "name": "Wooden shield", "desc": "Painted with a wheat sheaf.", "icon": 6,
         "price": 12, "effect": 2, "usage": 1000}]},
    {"type": 6, "uid": 0x320, "name": "Quest", "file": 1, "zeroprice": 1, "items": [
        {"uid": LETTER, "name": "Letter", "desc": "Sealed with the elder's ring.", "icon": 7,
         "price": 1, "usage": 1000, "undroppable": 1}]},
]

QUESTS = [{"uid": Q_LETTER, "int": "q_letter", "name": "The Letter",
           "desc": "Bring the elder's letter to the miller."},
          {"uid": 0x401, "int": "q_meadow", "name": "Walk the Meadow",
           "desc": "Find the mill north of the green and the fields beyond it."},
          {"uid": 0x402, "int": "q_well", "name": "The Old Well",
           "desc": "The well by the pond gave you a few coins."}]

FLAGS = [(F_GENERAL, 0, 0), (F_ASKED, 0, 0), (F_GREETED, 0, 0), (F_THANKED, 0, 0), (F_TOLD, 0, 0),
         (F_TRAINED, 0, 0), (F_INN, 0, 0)] + \
        [(uid, 0, 0) for uid in PLAYED_FLAGS]

TRIGGERS = {
    GREEN: [
        {"uid": 0x600, "actions": [(0, act(1283, ELDER, GREEN, pack_cell(5, 4))),
                                   (1, act(1283, SMITH, GREEN, pack_cell(14, 5))),
                                   (2, act(1285, CROW, GREEN, pack_cell(16, 11))),
                                   (3, act(1283, STORYTELLER, GREEN, pack_cell(STORYTELLER_CELL)))]},
        # pressing the action key at the well gives a few coins once
        {"uid": 0x601, "conds": [cond(AT_TILE, GREEN, pack_cell(9, 9), flag=1)],
         "actions": [(0, act(259, 5)), (1, act(1537, 0, 0, text="sfx\\getitem.wav"))]},
        # stepping onto the path at (12, 7): flowers spring up beside it, rain sets in, the
        # music starts over and the hero is carried to the mill
        {"uid": 0x602, "conds": [cond(AT_TILE, GREEN, pack_cell(12, 7))],
         "actions": [(0, act(1281, GREEN, pack_cell(12, 6), 1 | 1 << 16)), (1, act(1287, 2)),
                     (2, act(1538, 0, 1, text="music/meadow.xm")), (3, act(1026, MILL, pack_cell(6, 8)))]},
        # a new game's first step on the start cell: the storyteller asks whose tale it is
        # (the first trigger, which places him, fires on the same step and comes first; once,
        # so a continued or loaded game, whose save keeps it fired, never asks again)
        {"uid": 0x603, "conds": [cond(AT_TILE, GREEN, pack_cell(START_CELL))],
         "actions": [(0, act(515, STORYTELLER))]},
    ],
    MILL: [
        # the miller and the trainer; the rain from the green follows the hero in (loading a
        # level sets its own weather)
        {"uid": 0x610, "actions": [(0, act(1283, MILLER, MILL, pack_cell(6, 4))),
                                   (1, act(1283, TRAINER, MILL, pack_cell(9, 4))), (2, act(1287, 2))]},
        # the action key by the stairs (3, 5): the stairs change to planks, the rain stops
        {"uid": 0x611, "conds": [cond(AT_TILE, MILL, pack_cell(3, 5), flag=1)],
         "actions": [(0, act(1281, MILL, pack_cell(3, 5), 1 | 3 << 16)), (1, act(1287, 0))]},
    ],
    FAR: [
        {"uid": 0x620, "actions": [(0, act(1285, RAT, FAR, pack_cell(10, 6))),
                                   (1, act(1283, INNKEEPER, FAR, pack_cell(3, 5)))]},
        {"uid": 0x621, "conds": [cond(IN_RECT, FAR, 12 | 2 << 8 | 14 << 16 | 4 << 24)],
         "actions": [(0, act(513, 0, 0, text="The grass here grows taller than you."))]},
    ],
}

RECIPES = [("Kitchen", 1, [("Bread", "Flour and water", [1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0])])]

# Cell values: backgrounds 1 grass, 2 path, 3 water (background_0..2.bmp); tiles 1-4
# (tiles_0.bmp: flowers, stones, planks, stairs); trees: count << 6 | kind (trees_<kind-1>.bmp);
# walls 1-4 (walls_0.bmp); objects 1 well, 2 sign, 3 sack; animated object 1 the mill wheel.
G, P, W = 1, 2, 3


def grid(w, h, fill=G):
    return [[{"background": fill} for _ in range(w)] for _ in range(h)]


def green_cells():
    w, h = 20, 15
    g = grid(w, h)
    for x in range(w):          # the path from the west edge to the east exit
        g[7][x]["background"] = P
    for y in range(0, 8):       # and up to the mill in the north
        g[y][10]["background"] = P
    for y in range(9, 13):      # the pond
        for x in range(3, 7):
            g[y][x]["background"] = W
    for x in range(w):          # trees along the south edge, the fence row in the north
        if x not in (10,):
            g[0][x]["trees"] = 1 << 6 | 1
        g[h - 1][x]["trees"] = (1 + x % 2) << 6 | 1 + x % 3
    for y in range(h):
        if y != 7:
            g[y][0]["trees"] = 1 << 6 | 2
            g[y][w - 1]["trees"] = 1 << 6 | 3
            # a tree stands anywhere in its cell: a wall behind the east trees closes the
            # edge, so the green is left eastwards only along the path
            g[y][w - 1]["wall"] = 1
    g[9][9]["object"] = 1       # the well
    g[6][11]["object"] = 2      # a sign by the path
    for x in (12, 13, 15):
        g[3][x]["tile"] = 1     # flowers
    g[11][12]["tile"] = 2
    for x in range(13, 17):     # the smithy: a wall with a door
        g[2][x]["wall"] = 1
    g[3][13]["wall"] = 1
    g[3][16]["wall"] = 1
    g[4][8]["shade"] = 1
    g[12][14]["decor"] = 1
    return g


def mill_cells():
    w, h = 12, 10
    g = grid(w, h)
    for x in range(w):
        g[0][x]["wall"] = 1
    for y in range(h):
        g[y][0]["wall"] = 2
        g[y][w - 1]["wall"] = 2
    for y in range(h - 1):
        g[y][6]["background"] = P
    g[h - 1][6]["background"] = P
    for x in range(2, 5):
        g[2][x]["object"] = 3   # sacks of flour
    g[2][8]["anim"] = 1         # the wheel
    g[5][3]["tile"] = 3
    for x in range(2, 5):       # a low stone wall of quarter pieces (set 1): coping on top
        g[6][x]["wall"] = 2 << 30 | 1 << 24 | 2 << 18 | 1 << 12 | 17 << 6 | 16
    return g


def far_cells():
    w, h = 16, 12
    g = grid(w, h)
    for x in range(0, 8):
        g[6][x]["background"] = P
    for y in range(h):
        for x in range(w):
            if (x * 7 + y * 5) % 11 == 0 and 0 < x < w - 1 and 0 < y < h - 1 and y != 6:
                g[y][x]["tile"] = 1
    for x in range(w):
        g[0][x]["trees"] = 2 << 6 | 1 + x % 4
        g[h - 1][x]["trees"] = 1 << 6 | 1 + x % 4
    for y in range(h):
        g[y][w - 1]["trees"] = 2 << 6 | 2
    return g


REGION = {
    "uid": 0x100, "name": "Meadow",
    "maps": [
        {"uid": 0x110, "name": "Village", "size": (20, 15), "music": "music/meadow.xm", "pattern": 0,
         "levels": [
             {"uid": GREEN, "name": "Green", "cellname": "green", "w": 20, "h": 15, "order": 0,
              "music": "music/meadow.xm", "exits": {"E": (FAR, (1, 6)), "N": (MILL, (6, 8))},
              "combatbg": 0, "shading": 0, "weather": 0, "cells": green_cells()},
             {"uid": MILL, "name": "Mill", "cellname": "  old  mill", "w": 12, "h": 10, "order": 1,
              "music": "music/meadow.xm", "pattern": 2, "exits": {"S": (GREEN, (10, 1))},
              "combatbg": 0, "shading": 3, "cells": mill_cells()},
         ]},
        {"uid": 0x120, "name": "Fields", "size": (16, 12), "music": "Music\\Meadow.xm", "pattern": 0,
         "levels": [
             {"uid": FAR, "name": "Far Meadow", "cellname": "far meadow", "w": 16, "h": 12, "order": 0,
              "music": "music/meadow.xm", "exits": {"W": (GREEN, (18, 7))},
              "encounters": [(RAT, 0)], "combatbg": 1, "shading": 1, "weather": 1, "minenc": 300,
              "cells": far_cells()},
         ]},
    ],
}
START_LEVEL = GREEN


# -- files ---------------------------------------------------------------------------------

def story_rpg():
    a = Archive()
    a.head(9)
    # characters live in the side files (00.npc exists): no list here
    a.count(len(RECIPES))
    for name, n, items in RECIPES:
        a.head(3)
        a.string(name)
        a.u32(n)
        a.count(len(items))
        for s1, s2, nums in items:
            a.head(13)
            a.string(s1)
            a.string(s2)
            for v in nums:
                a.u32(v)
    # item groups live in the side files (00.itm exists)
    a.count(1)
    w_region_header(a, REGION)
    a.count(len(FLAGS))
    for uid, v, hi in FLAGS:
        w_flag(a, uid, v, hi)
    # triggers live in the level files (characters are split)
    a.u32(START_LEVEL)
    # monsters live in the side files (00.mon exists)
    a.count(len(QUESTS))
    for q in QUESTS:
        w_quest(a, q)
    return a.bytes()


def side_files(records, key, writer, n=15):
    """One file per UID mod 15 that holds records; file 00 always (it marks the split layout)."""
    out = {}
    for i in range(n):
        mine = [r for r in records if key(r) == i]
        if not mine and i:
            continue
        a = Archive()
        a.u32(len(mine))
        for r in mine:
            writer(a, r)
        out[i] = a.bytes()
    return out


def trigger_file(triggers):
    a = Archive()
    a.u32(len(triggers))
    for t in triggers:
        w_trigger(a, t)
    return a.bytes()


def region_file():
    a = Archive()
    w_region_cells(a, REGION)
    return a.bytes()


def tileparams():
    tables = {
        "AnimObjs": {1: 3},
        "Objs": {1: 1, 2: 3, 3: 0},
        "Walls": {1: 0, 2: 0, 3: 0, 4: 2},
        "Trees": {},               # every tree is an obstacle
        "TileDecors": {1: 0},
        "Tiles": {1: 0, 2: 0, 3: 0, 4: 0},
        "Backgr": {1: 1, 2: 1, 3: 0},
        "Walls16": {},
    }
    sizes = {"AnimObjs": 32, "Objs": 833, "Walls": 641, "Trees": 32, "TileDecors": 257, "Tiles": 257,
             "Backgr": 64, "Walls16": 41}
    L = ["; obstacle and drawing rules per cell value: ten values per line"]
    for name in ["AnimObjs", "Objs", "Walls", "Trees", "TileDecors", "Tiles", "Backgr", "Walls16"]:
        L.append("[%s]" % name)
        t = tables[name]
        last = max(t) if t else 0
        for row in range(last // 10 + 1):
            if row % 5 == 0:
                L.append("; %d" % (row * 10))
            L.append("Param = " + ", ".join(str(t.get(row * 10 + k, 0)) for k in range(10)))
        assert last < sizes[name]
    return ("\r\n".join(L) + "\r\n").encode()


def story_txt():
    L = ["; where a new tale starts",
         "[Start]", 'Region = "Meadow"', 'Map = "Village"', 'Level = "Green"', "PosX = %d" % START_CELL[0], "PosY = %d" % START_CELL[1],
         "[Hero]", 'Name = "Hero"', "Money = 25", "Level = 1", "Experience = 0", "Health = 40",
         "Dexterity = 6", "Strength = 6", "Defence = 4", "Knowledge = 3", "Resistance = 3",
         "[QUESTS]", 'QUEST = "q_meadow", 0', 'QUEST = "q_well", 1',
         "[ITEMS]", 'ITEM = "Stick"', 'ITEM = "Flask"', 'ITEM = "Leather coat"']
    return ("\r\n".join(L) + "\r\n").encode()


HERO_NAMES = HERO_NAMES_BY_CHARACTER
# What each hero's tale adds to the start data's things (action 532 gives them).
HERO_ITEMS = {1: ["Stick", "Flask"], 2: ["Oak wand"], 3: ["Wooden shield"], 4: ["Bread"], 5: ["Sword"]}


def characters_ini():
    L = ["; the five premade heroes"]
    for n, name in HERO_NAMES.items():
        L += ["[CHARACTER_%d]" % n, 'Name = "%s"' % name, 'BackgroundImg = "menus\\main\\charbg%d.bmp"' % n,
              "InvPhase = %d" % (n - 1), "TalkPhase = %d" % (n - 1), 'BaseAnim = "combat\\hero%d.spr"' % n,
              "MinimalHit = 20", "CriticalHit = 90", "Health = %d" % (36 + 2 * n),
              'EndBmp = "screens\\end1.bmp"',
              'EndText = "%s rests at last in the village of Iron Meadow.\\nThe bell rings again."' % name,
              "spark = 60, 40", "spark = 250, 60",
              "Money = %d" % (20 + 5 * n), "Experience = 0", "Dexterity = %d" % (4 + n % 3),
              "Strength = %d" % (4 + n % 2), "Defence = 3", "Knowledge = %d" % (2 + n % 4),
              "Resistance = 3"] + ['Item = "%s"' % item for item in HERO_ITEMS[n]]
    return ("\r\n".join(L) + "\r\n").encode()


def gfx_ini():
    L = ["[fonts]", 'genfont = "genfont"', 'bigfont = "bigfont"',
         "[bitmaps]",
         'npcbody = "body_0", "body_1"',
         'npcpremade = "hero1", "hero2", "hero3", "hero4", "hero5", "elder", "miller", "smith", "crow", "rat"',
         'npchair = "hair_0", "hair_1"',
         'npchead = "head_0", "head_1"',
         'combatbg = "meadow", "field"']
    return ("\r\n".join(L) + "\r\n").encode()


def layout_ini():
    L = ["[walk]", "hplinepos = 4, 4", 'actionbtn = "menus\\walk\\action.spr", 284, 204',
         "; the book's pages are full-screen layouts; the grid has 6 cells of 36 x 36 a row at the",
         "; top, so the message box (at 78 in the grid's layer) holds the message centred at 160, 115",
         "[inv]", "itemperrow = 6", "itemx = 54, 36", "itemy = 30, 36", "layer = 0, 0, 320, 240",
         "questlayer = 50, 52, 206, 120", "weapon = 198, 22", "potion = 198, 130", "armor = 198, 96",
         "shield = 280, 92", 'sel = "menus\\inv\\inv_active.spr", 0, 0', 'questsel = "menus\\inv\\questsel.spr"',
         "questy = 12"]
    return ("\r\n".join(L) + "\r\n").encode()


def combatspr_ini():
    L = ["[COMBATSPRITES]", 'SPR = "combat/monsters/crow.spr", 0, -8', 'SPR = "combat/monsters/rat.spr", 0, 4']
    return ("\r\n".join(L) + "\r\n").encode()


def write_story(put):
    put(STORY + "/story.rpg", story_rpg())
    for i, data in side_files(NPCS, lambda r: r["uid"] % 15, w_npc).items():
        put(STORY + "/%02d.npc" % i, data)
    for i, data in side_files(MONSTERS, lambda r: r["uid"] % 15, w_monster).items():
        put(STORY + "/%02d.mon" % i, data)
    for i, data in side_files(GROUPS, lambda r: r["file"], w_group, n=2).items():
        put(STORY + "/%02d.itm" % i, data)
    for level, triggers in TRIGGERS.items():
        put(STORY + "/%08x.trg" % level, trigger_file(triggers))
    put(STORY + "/%08X.rgn" % REGION["uid"], region_file())
    put(STORY + "/tileparams.ini", tileparams())
    put(STORY + "/story.txt", story_txt())
    put("characters.ini", characters_ini())
    put("gfx.ini", gfx_ini())
    put("layout.ini", layout_ini())
    put("combat/monsters/combatspr.ini", combatspr_ini())
