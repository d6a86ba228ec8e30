"""Menu layouts (".def"), the cut script, the localisation table and the key map."""


def tag(name, *attrs):
    """One layout line.  attrs: (NAME, value); strings are quoted, integers bare,
    None gives an attribute without "="."""
    out = ["<" + name]
    for k, v in attrs:
        if v is None:
            out.append(k)
        elif isinstance(v, int):
            out.append("%s=%d" % (k, v))
        else:
            assert '"' not in v
            out.append('%s="%s"' % (k, v))
    return " ".join(out) + ">"


BG = "menus\\main\\menubg.bmp"

# About pages: short texts of our own
ABOUT = [
    "Iron Meadow\\na tale of the Dunmar lands",
    "Made for the demo of\\nthe Granary engine",
    "Pictures, font and music\\nare all generated",
    "Walk the meadow,\\ntalk to its people",
    "Find the lost bell\\nof the old granary",
    "Beware the crows\\nof the iron fence",
    "Keys: arrows move,\\nEnter acts, Esc leaves",
    "The stylus taps\\nwhere you want to go",
    "Settings keep\\nbetween runs",
    "Five heroes wait\\nfor their tale",
    "Each tale ends\\nin its own way",
    "Thanks for playing",
    "The end of the about pages",
]


def main_menu():
    L = ["; main menu of the demo: pages MAIN, SETTINGS, ABOUT1..13, CHARSEL, *CHARSEL_1..5"]
    # variables the pages share before the game sets them
    L.append(tag("CONST", ("Difficulty", 1), ("Motto", "Iron and grass")))
    # MAIN
    L.append(tag("PAGE", ("NAME", "MAIN"), ("IMG", BG), ("ALIGN", "CENTER"), ("FONT", "font1")))
    L.append(tag("TEXT", ("TITLE", "Iron Meadow"), ("FONT", "bigfont"), ("Y", 22)))
    L.append(tag("BITMAP", ("IMG", "ruler.zbm"), ("KEYFOCUS", 0)))
    L.append(tag("EMPTY", ("HEIGHT", 6)))
    for title, page, obj in [("Continue", "*CONT", "CONT"), ("New game", "*CHARSEL", None),
                             ("Load game", "*LOAD", "LOAD"), ("Save game", "*SAVE", "SAVE"),
                             ("Settings", "SETTINGS", None), ("About", "*ABOUT", None),
                             ("Exit", "*EXIT", None)]:
        attrs = [("TITLE", title), ("PAGE", page)]
        if obj:
            attrs.append(("OBJNAME", obj))
        L.append(tag("BUTTON", *attrs))
        L.append(tag("EMPTY", ("HEIGHT", 3)))
    L.append(tag("TEXT", ("TITLE", "V5.0 demo"), ("FONT", "gf_version"), ("Y", -14), ("X", 274),
                  ("ALIGN", "RIGHT")))
    # SETTINGS
    L.append(tag("PAGE", ("NAME", "SETTINGS"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")))
    L.append(tag("TEXT", ("TITLE", "Settings"), ("FONT", "bigfont"), ("ALIGN", "CENTER"), ("Y", 16)))
    L.append(tag("EMPTY", ("HEIGHT", 4)))
    for title, var, page in [("Easy combat", "EasyCombat", "*UPDATE"), ("Weather effects", "Weather", "*UPDATE"),
                             ("Heal by itself", "AutoHeal", "*UPDATE"), ("Equip by itself", "AutoEquip", "*UPDATE"),
                             ("Turn the screen", "Flipscreen", "*FLIPSCREEN")]:
        L.append(tag("CHECK", ("TITLE", title), ("VAR", var), ("PAGE", page), ("X", 56),
                      ("FOCUS", "ui\\ui_focus.spr")))
    L.append(tag("EMPTY", ("HEIGHT", 4)))
    for label, var, obj, minus, plus in [("Music", "MusicVol", "MUSICSLIDER", "*MINUSMUSIC", "*PLUSMUSIC"),
                                         ("Sound", "SoundVol", "SOUNDSLIDER", "*MINUSSOUND", "*PLUSSOUND")]:
        L.append(tag("TEXT", ("TITLE", label), ("X", 56), ("NOHEIGHT", 1)))
        if var == "SoundVol":  # a bitmap whose frame follows a variable
            L.append(tag("BITMAP", ("SPR", "menus\\main\\speaker.spr"), ("PHASE", "SoundVol"), ("X", 96),
                          ("NOHEIGHT", 1)))
        L.append(tag("BITMAP", ("SPR", "ui\\minus.spr"), ("PAGE", minus), ("X", 120), ("NOHEIGHT", 1),
                      ("KEYFOCUS", 0)))
        L.append(tag("SLIDER", ("SPR", "ui\\slider.spr"), ("FOCUS", "ui\\slider_focus.spr"), ("VAR", var),
                      ("OBJNAME", obj), ("PAGE", "*UPDATE"), ("X", 138), ("NOHEIGHT", 1)))
        L.append(tag("BITMAP", ("SPR", "ui\\plus.spr"), ("PAGE", plus), ("X", 222), ("KEYFOCUS", 0)))
        L.append(tag("EMPTY", ("HEIGHT", 2)))
    L.append(tag("SELECTION", ("TITLE", "         Sound quality"), ("VAR", "SndQuality")))
    for value, title in enumerate(["low", "medium", "high"]):
        L.append(tag("OPTION", ("TITLE", title), ("VALUE", value), ("IMG", "menus\\main\\q%d.bmp" % value),
                      ("NextBmp", 1)))
    L.append(tag("BITMAP", ("IMG", "menus\\main\\q0.bmp"), ("X", 222), ("Y", 170)))
    L.append(tag("BUTTON", ("TITLE", "Done"), ("PAGE", "*ENDSETTINGS"), ("ALIGN", "CENTER"), ("Y", 200),
                  ("HOTKEY", 1)))
    # ABOUT1..13
    for n, text in enumerate(ABOUT, 1):
        L.append(tag("PAGE", ("NAME", "ABOUT%d" % n), ("IMG", BG), ("ALIGN", "CENTER"), ("FONT", "font1")))
        L.append(tag("TEXT", ("TITLE", "About (%d/13)" % n), ("FONT", "bigfont"), ("Y", 30)))
        L.append(tag("RULER"))
        L.append(tag("TEXT", ("TITLE", text), ("FONT", "font_rpg"), ("Y", 90), ("WIDTH", 200)))
        L.append(tag("BUTTON", ("TITLE", "Back"), ("PAGE", "*MAIN"), ("Y", 200)))
        L.append(tag("EMPTY", ("PAGE", "*NEXTABOUT"), ("X", 0), ("Y", 0), ("WIDTH", 320), ("HEIGHT", 190),
                      ("NOHEIGHT", 1)))
    # CHARSEL: five portraits, each leading to its own page
    L.append(tag("PAGE", ("NAME", "CHARSEL"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")))
    L.append(tag("TEXT", ("TITLE", "Choose your hero"), ("FONT", "bigfont"), ("ALIGN", "CENTER"), ("Y", 20)))
    for n in range(1, 6):
        L.append(tag("BITMAP", ("SPR", "menus\\main\\played%d.spr" % n), ("OBJNAME", "PLAYED%d" % n),
                      ("PAGE", "*CHARSEL_%d" % n), ("X", 52 + (n - 1) * 44), ("Y", 80), ("NOHEIGHT", 1)))
    L.append(tag("BUTTON", ("TITLE", "Back"), ("PAGE", "*BACK"), ("OBJNAME", "BACK"), ("ALIGN", "CENTER"),
                  ("Y", 200)))
    start_character = {1: 4, 2: 3, 3: 1, 4: 2, 5: 5}
    blurbs = {1: "Arlen keeps the old granary", 2: "Berit rings the bells",
              3: "Corvin knows the iron fence", 4: "Dagna walks the far meadow",
              5: "Eskil comes back at the end"}
    for n in range(1, 6):
        L.append(tag("PAGE", ("NAME", "*CHARSEL_%d" % n), ("IMG", BG), ("ALIGN", "CENTER"), ("FONT", "font1")))
        L.append(tag("BITMAP", ("SPR", "menus\\main\\played%d.spr" % n), ("Y", 30)))
        L.append(tag("BITMAP", ("SPR", "menus\\main\\charname.spr"), ("OBJNAME", "CHARNAME%d" % n), ("Y", 84)))
        L.append(tag("TEXT", ("TITLE", blurbs[start_character[n]]), ("FONT", "font_rpg"), ("Y", 112),
                      ("WIDTH", 200)))
        L.append(tag("BUTTON", ("TITLE", "Start the tale"), ("PAGE", "*STARTGAME%d" % n), ("Y", 160)))
        L.append(tag("BUTTON", ("TITLE", "Back"), ("PAGE", "CHARSEL"), ("Y", 184)))
    return ("\r\n".join(L) + "\r\n").encode()


def cut_script():
    """A short scene: the splash fades in, a coin crosses it with a caption, an event ends it."""
    L = ["; cut script: every section is an actor, every key a tick",
         "[MAIN]",
         '0 = SET, SPRITE, "splashscreen\\splashscreen.spr"',
         "1 = SET, ALPHA, 0",
         "2 = BLEND, ALPHA, 0",
         "34 = SET, ALPHA, 32",
         '36 = START, SCRIPT, "CAPTION"',
         '40 = START, SOUND, "sfx\\click.wav", 200',
         '120 = SET, EVENT, "CHANGESCREEN"',
         "[CAPTION]",
         '0 = SET, SPRITE, "demo\\coin.spr"',
         '1 = START, ANIM, "spin"',
         "2 = BLEND, POS, 20, 200, 50",
         '3 = START, TEXT, "Welcome to the meadow", -1, 20, -14',
         "62 = SET, POS, 280, 200, 50",
         "70 = END, TEXT",
         "71 = FINISH"]
    return ("\r\n".join(L) + "\r\n").encode()


def local_table(extra=""):
    L = ["; numbered texts",
         '#1: "Iron Meadow"',
         '#2: "Game saved."',
         '#3: "Say \\"hello\\" to the miller\\nand the smith"',
         "#4:",
         "not an entry"]
    if extra:
        L.append(extra)
    return ("\r\n".join(L) + "\r\n").encode()


def key_map():
    L = ["; key map: previous kind, previous key, incoming key, resulting key, unused",
         "[DESKTOP]",
         "key = 0, 0, 9, 196, 0",     # Tab: the fourth application button (game key 11)
         "key = 0, 0, 77, 193, 0",    # M: the first application button (game key 8)
         "key = 0, 0, 73, 194, 0",    # I: the second (game key 9)
         "key = 0, 0, 135, 0, 0"]
    return ("\r\n".join(L) + "\r\n").encode()


def write_ui(put):
    put("menus/main/menu.def", main_menu())
    put("test.cut", cut_script())
    put("cut/intro.cut", cut_script())
