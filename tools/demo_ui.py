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
        if obj:  # the game disables these: a picture of the word, whose frame 2 is dimmed
            L.append(tag("BITMAP", ("SPR", "menus\\main\\word_%s.spr" % obj.lower()), ("PAGE", page),
                         ("OBJNAME", obj)))
        else:
            L.append(tag("BUTTON", ("TITLE", title), ("PAGE", page)))
        L.append(tag("EMPTY", ("HEIGHT", 3)))
    L.append(tag("BITMAP", ("IMG", "ruler.zbm"), ("KEYFOCUS", 0)))
    L.append(tag("BITMAP", ("IMG", "menus\\main\\emblem.bmp"), ("KEYFOCUS", 0), ("Y", 170)))
    L.append(tag("TEXT", ("TITLE", "a Granary demo"), ("FONT", "gf_version"), ("Y", -24)))
    # SETTINGS
    L.append(tag("PAGE", ("NAME", "SETTINGS"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")))
    L.append(tag("TEXT", ("TITLE", "Settings"), ("FONT", "bigfont"), ("ALIGN", "CENTER"), ("Y", 16)))
    L.append(tag("EMPTY", ("HEIGHT", 4)))
    # "Flipscreen" is 1 while the screen stands upright (orientation 4): a tick means upright
    for title, var, page in [("Easy combat", "EasyCombat", "*UPDATE"), ("Weather effects", "Weather", "*UPDATE"),
                             ("Heal by itself", "AutoHeal", "*UPDATE"), ("Equip by itself", "AutoEquip", "*UPDATE"),
                             ("Screen upright", "Flipscreen", "*FLIPSCREEN")]:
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
    L.append(tag("BITMAP", ("IMG", "menus\\main\\q0.bmp"), ("X", 180), ("Y", 150)))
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


# -- layouts of the game states ----------------------------------------------------------------

def _lines(L):
    return ("\r\n".join(L) + "\r\n").encode()


def walk_hud():
    """The walking HUD: "MAIN" (graphics quality on), "MAIN2", "MAIN3" (input locked), "MAP"
    (under the zoom map: the place name only)."""
    L = ["; walking HUD: a bar of buttons along the bottom edge, the region name on top"]
    for page in ("MAIN", "MAIN2", "MAIN3", "MAP"):
        L.append(tag("PAGE", ("NAME", page), ("ALIGN", "LEFT"), ("FONT", "font1")))
        L.append(tag("TEXT", ("TITLE", ""), ("OBJNAME", "place"), ("FONT", "gf_version"), ("X", 4), ("Y", 12),
                      ("NOHEIGHT", 1)))
        if page in ("MAIN3", "MAP"):
            continue
        for k, cmd in enumerate(["*MENU", "*INV", "*INV2", "*ZOOM", "*RUN", "*SAVE"]):
            L.append(tag("BITMAP", ("SPR", "menus\\walk\\btn_%s.spr" % cmd[1:].lower()), ("PAGE", cmd),
                          ("X", 4 + 30 * k), ("Y", -30), ("NOHEIGHT", 1), ("KEYFOCUS", 0)))
        L.append(tag("EMPTY", ("PAGE", "*ACTION"), ("X", 276), ("Y", 196), ("WIDTH", 44), ("HEIGHT", 44),
                      ("NOHEIGHT", 1)))
    return _lines(L)


BOX = tag("BITMAP", ("IMG", "menus\\io\\box.bmp"), ("Y", 80), ("NOHEIGHT", 1), ("KEYFOCUS", 0))


def message_box():
    return _lines([tag("PAGE", ("NAME", "MAIN"), ("ALIGN", "CENTER"), ("FONT", "font1")), BOX,
                   tag("TEXT", ("TITLE", " "), ("OBJNAME", "message"), ("FONT", "font_rpg"), ("Y", 108),
                       ("WIDTH", 200))])


def confirm_box():
    return _lines([tag("PAGE", ("NAME", "MAIN"), ("ALIGN", "CENTER"), ("FONT", "font1")), BOX,
                   tag("TEXT", ("TITLE", " "), ("OBJNAME", "question"), ("FONT", "font_rpg"), ("Y", 96),
                       ("WIDTH", 200)),
                   tag("BUTTON", ("TITLE", "Yes"), ("PAGE", "*YES"), ("X", 120), ("Y", 130), ("NOHEIGHT", 1)),
                   tag("BUTTON", ("TITLE", "No"), ("PAGE", "*NO"), ("X", 200), ("Y", 130), ("HOTKEY", 2))])


def slot_pages(save):
    L = [tag("PAGE", ("NAME", "MAIN"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")),
         tag("TEXT", ("TITLE", "Save the tale" if save else "Load a tale"), ("FONT", "bigfont"), ("ALIGN", "CENTER"),
             ("Y", 14))]
    if save:
        L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", "SUMMARY"), ("FONT", "gf_version"), ("ALIGN", "CENTER"),
                     ("Y", 36)))
    # each slot: its title and, just below it, its second line; a wider gap to the next slot
    for n in range(1, 8):
        y = 48 + (n - 1) * 24
        if save and n == 7:  # the autosave is listed, but only the game itself writes it
            L.append(tag("TEXT", ("TITLE", "Autosave"), ("OBJNAME", "SLOT7"), ("X", 52), ("Y", y), ("NOHEIGHT", 1)))
        else:
            L.append(tag("BUTTON", ("TITLE", "Autosave" if n == 7 else "Slot %d" % n), ("PAGE", "*SLOT%d" % n),
                         ("OBJNAME", "SLOT%d" % n), ("X", 52), ("Y", y), ("NOHEIGHT", 1)))
        L.append(tag("TEXT", ("TITLE", "-"), ("OBJNAME", "SLOT%db" % n), ("FONT", "gf_version"), ("X", 64),
                     ("Y", y + 10), ("NOHEIGHT", 1), ("WIDTH", 200)))
    L.append(tag("BUTTON", ("TITLE", "Cancel"), ("PAGE", "*CANCEL"), ("ALIGN", "CENTER"), ("Y", 214), ("HOTKEY", 1)))
    return _lines(L)


def level_page():
    L = [tag("PAGE", ("NAME", "MAIN"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")),
         tag("BITMAP", ("SPR", "talk\\heroface.spr"), ("OBJNAME", "HEAD"), ("PHASE", "InvPhase"), ("X", 56), ("Y", 20),
             ("NOHEIGHT", 1)),
         tag("TEXT", ("TITLE", " "), ("OBJNAME", "NAME"), ("FONT", "bigfont"), ("X", 112), ("Y", 30))]
    rows = [("Health", "HTH", None), ("Level", "LEV", None), ("Experience", "EXP", None),
            ("Dexterity", "DEX", "*INCDEX"), ("Strength", "STR", "*INCSTR"), ("Defence", "DEF", None),
            ("Knowledge", "KNW", "*INCKNW"), ("Resistance", "RES", None), ("Gold", "GOLD", None),
            ("Armour", "ARMORIDX", None), ("Shield", "SHIELDIDX", None)]
    for k, (label, obj, cmd) in enumerate(rows):
        y = 76 + k * 12
        L.append(tag("TEXT", ("TITLE", label), ("X", 56), ("Y", y), ("NOHEIGHT", 1)))
        L.append(tag("TEXT", ("TITLE", "0"), ("OBJNAME", obj), ("X", 150), ("Y", y), ("NOHEIGHT", 1)))
        if cmd:
            L.append(tag("BITMAP", ("SPR", "ui\\plus.spr"), ("PAGE", cmd), ("X", 200), ("Y", y - 2), ("NOHEIGHT", 1)))
    L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", "MESSAGE"), ("FONT", "font_rpg"), ("ALIGN", "CENTER"), ("Y", 214)))
    return _lines(L)


def inventory_pages():
    tabs = [("*BACK", "Back"), ("*INV", "Items"), ("*QUEST", "Quests")]
    L = ["; the hero's book: character sheet, quest log and item grid"]
    # MAIN: the character sheet
    L.append(tag("PAGE", ("NAME", "MAIN"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")))
    L.append(tag("BITMAP", ("SPR", "talk\\heroface.spr"), ("OBJNAME", "HEAD"), ("X", 52), ("Y", 16), ("NOHEIGHT", 1),
                 ("KEYFOCUS", 0)))
    L.append(tag("BITMAP", ("SPR", "menus\\main\\charname.spr"), ("OBJNAME", "CHARNAME"), ("X", 104), ("Y", 28),
                 ("NOHEIGHT", 1)))
    for k, (label, obj) in enumerate([("Health", "HTH"), ("Level", "LEV"), ("Experience", "EXP"),
                                      ("Next level", "NEXTLEV"), ("Gold", "GOLD")]):
        L.append(tag("TEXT", ("TITLE", label), ("X", 52), ("Y", 70 + 12 * k), ("NOHEIGHT", 1)))
        L.append(tag("TEXT", ("TITLE", "0"), ("OBJNAME", obj), ("X", 140), ("Y", 70 + 12 * k), ("NOHEIGHT", 1)))
    # The worn things: the name on the row, its description (or the flask's uses) in the
    # small font below it, clear of the icons at the right.
    for k, (label, idx, desc, cmd) in enumerate([("Weapon", "WEAPONIDX", "WEAPONDESC", "*WEAPON"),
                                                 ("Armour", "ARMORIDX", "ARMORDESC", "*ARMOR"),
                                                 ("Potion", "POTIONIDX", "POTIONDESC", "*INV")]):
        y = 130 + 22 * k
        L.append(tag("BUTTON", ("TITLE", label), ("PAGE", cmd), ("X", 52), ("Y", y), ("NOHEIGHT", 1)))
        # what the line reads while nothing is worn there
        L.append(tag("TEXT", ("TITLE", "nothing"), ("OBJNAME", idx), ("X", 120), ("Y", y), ("NOHEIGHT", 1)))
        L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", desc), ("FONT", "gf_version"), ("X", 120), ("Y", y + 11),
                     ("NOHEIGHT", 1), ("WIDTH", 118)))
    # "Shield" opens the armour tab; the number under the flask icon is its drinks left.
    L.append(tag("BUTTON", ("TITLE", "Shield"), ("PAGE", "*SHIELD"), ("X", 200), ("Y", 84), ("NOHEIGHT", 1)))
    L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", "SHIELDIDX"), ("FONT", "gf_version"), ("ALIGN", "CENTER"),
                 ("X", 260), ("Y", 192), ("NOHEIGHT", 1)))
    L.append(tag("BUTTON", ("TITLE", "Level up"), ("PAGE", "*LEVEL"), ("X", 200), ("Y", 70), ("NOHEIGHT", 1)))
    for k, (cmd, title) in enumerate(tabs):
        L.append(tag("BUTTON", ("TITLE", title), ("PAGE", cmd), ("X", 60 + 70 * k), ("Y", 210), ("NOHEIGHT", 1),
                     ("HOTKEY", 1 if cmd == "*BACK" else 0)))
    # QUEST: the quest log
    L.append(tag("PAGE", ("NAME", "QUEST"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")))
    L.append(tag("BITMAP", ("SPR", "menus\\main\\charname.spr"), ("OBJNAME", "CHARNAME"), ("ALIGN", "CENTER"), ("Y", 12)))
    L.append(tag("CHECK", ("TITLE", "To do"), ("VAR", "questtab"), ("VALUE", 0), ("IMG", "ui\\ui_radio.spr"),
                 ("PAGE", "*TODO"), ("X", 60), ("Y", 36), ("NOHEIGHT", 1)))
    L.append(tag("CHECK", ("TITLE", "Done"), ("VAR", "questtab"), ("VALUE", 1), ("IMG", "ui\\ui_radio.spr"),
                 ("PAGE", "*DONE"), ("X", 140), ("Y", 36), ("NOHEIGHT", 1)))
    L.append(tag("BITMAP", ("SPR", "ui\\minus.spr"), ("PAGE", "*QUESTUP"), ("X", 262), ("Y", 50), ("NOHEIGHT", 1)))
    L.append(tag("BITMAP", ("SPR", "ui\\plus.spr"), ("PAGE", "*QUESTDOWN"), ("X", 262), ("Y", 150), ("NOHEIGHT", 1)))
    L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", "QUESTDESC"), ("FONT", "font_rpg"), ("X", 50), ("Y", 176),
                 ("WIDTH", 220)))
    for k, (cmd, title) in enumerate([("*BACK", "Back"), ("*INV", "Items"), ("*STATS", "Stats")]):
        L.append(tag("BUTTON", ("TITLE", title), ("PAGE", cmd), ("X", 60 + 70 * k), ("Y", 210), ("NOHEIGHT", 1),
                     ("HOTKEY", 1 if cmd == "*BACK" else 0)))
    # INVENTORY: the item grid (layout.ini puts its two rows at the top), the tabs, the item
    # panel and the commands
    L.append(tag("PAGE", ("NAME", "INVENTORY"), ("IMG", BG), ("ALIGN", "LEFT"), ("FONT", "font1")))
    L.append(tag("BITMAP", ("SPR", "menus\\main\\charname.spr"), ("OBJNAME", "CHARNAME"), ("ALIGN", "CENTER"), ("Y", 4),
                 ("NOHEIGHT", 1)))
    for k, (var, cmd, title) in enumerate([("TabWeapon", "*TABWEAPON", "Arms"), ("TabWand", "*TABWAND", "Wands"),
                                           ("TabItem", "*TABITEM", "Goods"), ("TabArmor", "*TABARMOR", "Armour"),
                                           ("TabQuest", "*TABQUEST", "Quest")]):
        L.append(tag("CHECK", ("TITLE", title), ("VAR", var), ("IMG", "ui\\ui_radio.spr"), ("PAGE", cmd),
                     ("X", 46 + 46 * k), ("Y", 104), ("NOHEIGHT", 1)))
    L.append(tag("BITMAP", ("SPR", "ui\\minus.spr"), ("PAGE", "*LEFT"), ("OBJNAME", "leftbutton"), ("X", 46),
                 ("Y", 122), ("NOHEIGHT", 1)))
    L.append(tag("BITMAP", ("SPR", "ui\\plus.spr"), ("PAGE", "*RIGHT"), ("OBJNAME", "rightbutton"), ("X", 258),
                 ("Y", 122), ("NOHEIGHT", 1)))
    for obj, x, y, w in [("NAME", 66, 124, 120), ("MONEY", 196, 124, 60), ("PRICE", 240, 124, 16),
                         ("DATA1", 50, 140, 220)]:
        L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", obj), ("FONT", "gf_version"), ("X", x), ("Y", y),
                     ("NOHEIGHT", 1), ("WIDTH", w)))
    L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", "DESC"), ("FONT", "font_rpg"), ("X", 50), ("Y", 156),
                 ("NOHEIGHT", 1), ("WIDTH", 220)))
    for k, (cmd, title) in enumerate([("*USE", "Use"), ("*DROP", "Drop"), ("*CHANGE", "Tab"), ("*TODO", "Quests"),
                                      ("*STATS", "Close"), ("*BACK", "Back")]):
        L.append(tag("BUTTON", ("TITLE", title), ("PAGE", cmd), ("X", 46 + 38 * k), ("Y", 214), ("NOHEIGHT", 1),
                     ("HOTKEY", 1 if cmd == "*BACK" else 0)))
    return _lines(L)


def combat_pages():
    L = ["; the combat page: the action buttons, names and health, the end and flee pages"]
    L.append(tag("PAGE", ("NAME", "COMBAT"), ("ALIGN", "LEFT"), ("FONT", "font1")))
    for k, obj in enumerate(["ATTACK", "FEINT", "HEAL", "FLEE", "PAUSE"]):
        L.append(tag("BITMAP", ("SPR", "combat\\btn_%s.spr" % obj.lower()), ("OBJNAME", obj), ("PAGE", "*" + obj),
                     ("X", 20 + 58 * k), ("Y", 206), ("NOHEIGHT", 1)))
    # The sign of the enemy's next move is the fight's own indicator (shown with "Easy
    # combat" on, else only for a moment when the enemy acts); the page's control keeps
    # its place without a picture, so no second sign shows the move all the time.
    L.append(tag("BITMAP", ("SPR", "combat\\nextmove.spr"), ("OBJNAME", "NEXTATTACK"), ("X", 140), ("Y", 8),
                 ("NOHEIGHT", 1)))
    for obj, x, y in [("ENEMYNAME", 8, 4), ("ENEMYHP", 8, 16), ("PLAYERNAME", 220, 4), ("PLAYERHP", 220, 16)]:
        L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", obj), ("FONT", "gf_version"), ("X", x), ("Y", y),
                     ("NOHEIGHT", 1)))
    L.append(tag("PAGE", ("NAME", "COMBAT_END"), ("ALIGN", "CENTER"), ("FONT", "font1")))
    L.append(BOX)
    # shown after the enemy's defeat and after the hero's: the reward line says what was won
    L.append(tag("TEXT", ("TITLE", "The fight is over"), ("FONT", "bigfont"), ("Y", 84)))
    L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", "REWARD"), ("FONT", "font_rpg"), ("Y", 110), ("WIDTH", 200)))
    L.append(tag("PAGE", ("NAME", "COMBAT_FLEE"), ("ALIGN", "CENTER"), ("FONT", "font1")))
    L.append(BOX)
    L.append(tag("TEXT", ("TITLE", " "), ("OBJNAME", "FLEETEXT"), ("FONT", "font_rpg"), ("Y", 104), ("WIDTH", 200)))
    return _lines(L)


def combat_layout():
    # The two gauges are columns at the screen's edges, 80 pixels (0.8 per point, as the
    # threshold marks are placed) from y 190 up; the marks sit just inside them.
    return _lines(["[COMBAT]", "EnemyPos = 40, 70", "PlayerPos = 210, 80", "enemy_hp_bg = 8, 28",
                   "enemy_left_mark = 4, 190, 80", "player_hp_bg = 220, 28", "player_right_mark = 316, 190, 80",
                   "critical_mark = 292, 187", "min_mark = 292, 187", "EnemyCritMark = 16, 187",
                   "EnemyMinMark = 16, 187", "NextEnemyActionHelp = 140, 8", "EffectLayer = 0, 30, 320, 170"])


def write_game_layouts(put):
    put("menus/walk/walk.def", walk_hud())
    put("menus/io/message.def", message_box())
    put("menus/io/confirm_reset.def", confirm_box())
    put("menus/io/save.def", slot_pages(True))
    put("menus/io/load.def", slot_pages(False))
    put("menus/level/level.def", level_page())
    put("menus/inv/inv.def", inventory_pages())
    put("combat/combat.def", combat_pages())
    put("combat/combat_layout.ini", combat_layout())
