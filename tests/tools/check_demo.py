#!/usr/bin/env python3
"""Checks a generated demo program folder with readers written here, apart from the
generator: every file the game names exists, every configuration file parses
to the types its reader wants, every picture decodes, every glyph image scans,
and the story archives read to their end with every UID they name present.

    python3 tests/tools/check_demo.py build/demo
"""
import struct
import sys
import wave
import io
import zipfile

errors = []


def fail(msg):
    errors.append(msg)


# -- the program folder: loose files first, then the pack -----------------------------

class Files:
    def __init__(self, root):
        import os
        self.root = root
        self.loose = {}
        for dirpath, _, names in os.walk(root):
            for n in names:
                p = os.path.join(dirpath, n)
                rel = os.path.relpath(p, root).replace("\\", "/").lower()
                self.loose[rel] = p
        self.zip = zipfile.ZipFile(os.path.join(root, "data.zip"))
        self.members = {}
        for info in self.zip.infolist():
            key = info.filename.replace("\\", "/").lower()
            if key in self.members:
                fail("pack holds %s twice" % key)
            self.members[key] = info
        methods = {i.compress_type for i in self.zip.infolist()}
        if methods != {0, 8}:
            fail("pack should mix stored and deflated members, has %s" % methods)
        if not any("\\" in i.filename for i in self.zip.infolist()):
            fail("no pack member is named with backslashes")

    def key(self, name):
        return name.replace("\\", "/").lower()

    def exists(self, name):
        k = self.key(name)
        return k in self.loose or k in self.members

    def read(self, name):
        k = self.key(name)
        if k in self.loose:
            with open(self.loose[k], "rb") as f:
                data = f.read()
            if data:
                return data
        if k in self.members:
            return self.zip.read(self.members[k])  # checks the CRC
        return None

    def names(self):
        return set(self.loose) | set(self.members)


# -- configuration dialect -----------------------------------------------------------------

def sym_hash(name):
    h = 0
    for b in name.encode():
        if b >= 128:
            b -= 256
        h = (h * 13 + b) & 0xFFFFFFFF
    return h


class Ini:
    """sections[name.lower()][instance][key.lower()] = {position: (type, value)}"""

    def __init__(self, text, symbols=None, what=""):
        self.sections = {}
        self.unknown = []
        self.what = what
        syms = {sym_hash(k): v for k, v in (symbols or {}).items()}
        lines = [l for l in text.replace("\r", "\n").split("\n") if l]
        section = None
        i = 0
        while i < len(lines):
            line = lines[i]
            i += 1
            if line.startswith(";"):
                continue
            if line.startswith("["):
                end = line.find("]")
                section = (line[1:end] if end >= 0 else line[1:]) or None
                continue
            if "=" not in line:
                continue
            key, rest = line.split("=", 1)
            key = key.rstrip(" \t")
            sec = self.sections.setdefault((section or "").lower(), {})
            inst = 0
            while 0 in sec.get(inst, {}).get(key.lower(), {}):
                inst += 1
            values = sec.setdefault(inst, {}).setdefault(key.lower(), {})
            pos = 0
            s = rest
            while True:
                s = s.lstrip(" \t")
                value = None
                consumed = 0
                if s.startswith("0x"):
                    j = 2
                    while j < len(s) and s[j] in "0123456789xabcdefABCDEF":
                        j += 1
                    value, consumed = ("int", int(s[2:j], 16) if j > 2 else 0), j
                elif s.startswith(";"):
                    break
                elif s.startswith("#"):
                    j = 1
                    while j < len(s) and s[j] in "0123456789#abcdefABCDEF":
                        j += 1
                    value, consumed = ("int", int(s[1:j], 16)), j
                elif s[:1].isdigit() or s.startswith("-"):
                    j = 1
                    while j < len(s) and s[j] in "-0123456789":
                        j += 1
                    value, consumed = ("int", int(s[:j]) if s[:j] not in ("-",) else 0), j
                elif s.startswith("'"):
                    value, consumed = ("int", ord(s[1])), 3
                elif s.startswith("_"):
                    j = 1
                    while j < len(s) and s[j] in "-0123456789._":
                        j += 1
                    value, consumed = ("fixed", s[1:j]), j
                elif s.startswith("{"):
                    joined = ""
                    while i < len(lines) and not lines[i].startswith("}"):
                        if lines[i].startswith('"'):
                            joined += lines[i][1:].split('"', 1)[0]
                        i += 1
                    if i >= len(lines):
                        fail("%s: block of %s not closed" % (what, key))
                        break
                    s = lines[i][1:]
                    i += 1
                    value, consumed = ("str", joined), 0
                elif s.startswith('"'):
                    j = 1
                    out = ""
                    while j < len(s) and s[j] != '"':
                        if s[j] == "\\" and j + 1 < len(s) and s[j + 1] in 'n\\"':
                            out += "\n" if s[j + 1] == "n" else s[j + 1]
                            j += 2
                        else:
                            out += s[j]
                            j += 1
                    if j >= len(s):
                        fail("%s: string of %s not closed" % (what, key))
                    value, consumed = ("str", out), j + 1
                elif s[:1].isalpha():
                    j = 0
                    v = 0
                    while True:
                        k = j
                        while k < len(s) and (s[k].isalnum() or s[k] == "_"):
                            k += 1
                        ident = s[j:k]
                        if ident:
                            if sym_hash(ident) in syms:
                                v |= syms[sym_hash(ident)]
                            else:
                                self.unknown.append((key, ident))
                        while k < len(s) and s[k] in " \t|":
                            k += 1
                        if k < len(s) and (s[k].isalpha() or s[k] == "_") and k > j:
                            j = k
                            continue
                        break
                    value, consumed = ("int", v), k
                else:
                    value, consumed = ("int", 0), 0
                if pos not in values:
                    values[pos] = value
                s = s[consumed:]
                comma = s.find(",")
                if comma < 0:
                    break
                s = s[comma + 1:]
                pos += 1

    def get(self, key, section=None, inst=0, pos=0):
        return self.sections.get((section or "").lower(), {}).get(inst, {}).get(key.lower(), {}).get(pos)

    def string(self, key, section=None, inst=0, pos=0, need=True):
        v = self.get(key, section, inst, pos)
        if v is None or v[0] != "str":
            if need:
                fail("%s: %s[%s] is %s, not a string" % (self.what, key, pos, v))
            return None
        return v[1]

    def integer(self, key, section=None, inst=0, pos=0, need=False):
        v = self.get(key, section, inst, pos)
        if v is None or v[0] != "int":
            if need or v is not None:
                fail("%s: %s[%s] is %s, not an integer" % (self.what, key, pos, v))
            return None
        return v[1]

    def instances(self, key, section=None):
        sec = self.sections.get((section or "").lower(), {})
        n = 0
        while 0 in sec.get(n, {}).get(key.lower(), {}):
            n += 1
        return n


SPRITE_FLAGS = {
    "ALPHA_NONE": 0, "ALPHA_LAYER": 0x1, "ALPHA_PIXEL": 0x2, "ALPHA_SEMI": 0x4, "ALPHA_AUTO": 0x8,
    "TRANS_NONE": 0, "TRANS_COLOR": 0x10, "RZ_NONE": 0, "RZ_ZOOMED": 0x100, "RZ_ROTOZOOMED": 0x200,
    "RZ_HQZOOMED": 0x800, "BLT_NORMAL": 0, "BLT_LIGHTEN": 0x1000, "BLT_DYNAMIC": 0x4000, "BLT_DARKEN": 0x2000,
    "FLIP_NONE": 0, "FLIP_HORIZONTAL": 0x10000, "FLIP_VERTICAL": 0x20000, "FLIP_BOTH": 0x30000,
    "ROTATE_NONE": 0, "ROTATE_90": 0x100000, "ROTATE_180": 0x200000, "ROTATE_270": 0x300000,
    "GRAB_TOP": 0, "GRAB_LEFT": 0, "GRAB_BOTTOM": 0x1000000, "GRAB_RIGHT": 0x2000000,
    "GRAB_HCENTER": 0x4000000, "GRAB_VCENTER": 0x8000000, "GRAB_TOPLEFT": 0, "GRAB_CENTER": 0xC000000,
    "INVISIBLE": 0x80000000, "COLORCORRECT": 0x200000, "GRAYSCALE": 0x10000, "FLIPHORZ": 0x10,
    "FLIPVERT": 0x20}


# -- pictures -------------------------------------------------------------------------------

def decode_image(data, what):
    """-> (width, height, pixel function (x, y) -> RGB565 or None for transparent)."""
    if data is None or len(data) < 12:
        fail("%s: no picture" % what)
        return None
    if data[:2] == b"BM":
        if len(data) < 54:
            fail("%s: short bitmap header" % what)
            return None
        w, h = struct.unpack_from("<ii", data, 18)
        bpp, comp = struct.unpack_from("<HI", data, 28)
        used = struct.unpack_from("<I", data, 46)[0]
        if struct.unpack_from("<I", data, 14)[0] != 40 or comp != 0 or bpp not in (4, 8, 16, 24, 32) or w <= 0 or h <= 0:
            fail("%s: bitmap header %d bpp, compression %d, %d x %d" % (what, bpp, comp, w, h))
            return None
        pal = []
        pos = 54
        if bpp <= 8:
            n = used or (1 << bpp)
            pal = [struct.unpack_from("<BBB", data, pos + 4 * i) for i in range(n)]
            pos += 4 * n
        if struct.unpack_from("<I", data, 10)[0] != pos:
            fail("%s: pixels do not follow the palette" % what)
        stride = ((w * bpp + 31) // 32) * 4
        if len(data) < pos + stride * h:
            fail("%s: bitmap ends early" % what)
            return None

        def px(x, y):
            r = pos + (h - 1 - y) * stride
            if bpp == 24:
                b, g, rr = data[r + 3 * x:r + 3 * x + 3]
            elif bpp == 32:
                b, g, rr = data[r + 4 * x:r + 4 * x + 3]
            elif bpp == 16:
                v = data[r + 2 * x] | data[r + 2 * x + 1] << 8
                rr, g, b = (v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3
            else:
                i = data[r + x] if bpp == 8 else (data[r + x // 2] >> (0 if x & 1 else 4)) & 15
                if i >= len(pal):
                    fail("%s: palette index %d beyond the palette" % (what, i))
                    return 0
                b, g, rr = pal[i]
            return (rr >> 3) << 11 | (g >> 2) << 5 | b >> 3
        return w, h, px
    if data[:2] == b"RL":
        flags, w, h, n = struct.unpack_from("<HHHH", data, 2)
        pos = 12
        colours = struct.unpack_from("<%dH" % n, data, pos)
        pos += 2 * n
        if flags & 1:
            if any(a > 32 for a in data[pos:pos + n]):
                fail("%s: palette alpha above 32" % what)
            pos += n
        lens = []
        for _ in range(h):
            L = data[pos]
            pos += 1
            if L == 255:
                L = data[pos] << 8 | data[pos + 1]
                pos += 2
            lens.append(L)
        rows = []
        for y in range(h):
            codes = data[pos:pos + lens[y]]
            pos += lens[y]
            row = []
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    row.append(None)
                    i += 1
                elif c == 255:
                    row += [None] * codes[i + 1]
                    i += 2
                elif c == 254:
                    if codes[i + 1] >= n:
                        fail("%s: run of colour %d beyond the palette" % (what, codes[i + 1]))
                    row += [colours[codes[i + 1]]] * codes[i + 2]
                    i += 3
                else:
                    if c >= n:
                        fail("%s: colour %d beyond the palette" % (what, c))
                    row.append(colours[c])
                    i += 1
            if len(row) != w or i != len(codes):
                fail("%s: row %d covers %d pixels of %d" % (what, y, len(row), w))
                return None
            rows.append(row)
        if pos != len(data):
            fail("%s: %d bytes after the rows" % (what, len(data) - pos))
        return w, h, lambda x, y: 0xF81F if rows[y][x] is None else rows[y][x]
    fail("%s: not a picture (magic %r)" % (what, data[:2]))
    return None


def check_spr(fs, name, cache):
    if name.lower() in cache:
        return cache[name.lower()]
    cache[name.lower()] = None
    data = fs.read(name)
    if data is None:
        fail("missing sprite definition %s" % name)
        return None
    ini = Ini(data.decode("latin-1"), SPRITE_FLAGS, name)
    for key, ident in ini.unknown:
        fail("%s: unknown flag name %s in %s" % (name, ident, key))
    bmp = ini.string("bmp")
    if bmp is None:
        return None
    img_name = bmp
    if not fs.exists(bmp):
        folder = name.replace("\\", "/").rsplit("/", 1)[0] + "/" if "/" in name.replace("\\", "/") else ""
        img_name = folder + bmp.replace("\\", "/").rsplit("/", 1)[-1]
    img = decode_image(fs.read(img_name), "%s (of %s)" % (img_name, name))
    if img is None:
        return None
    w, h, px = img
    stripes = ini.integer("Stripes") or 0
    if stripes and h % stripes:
        fail("%s: height %d is not a multiple of Stripes %d" % (name, h, stripes))
    frames = h // stripes if stripes else 1
    for inst in range(ini.instances("Animation")):
        aname = ini.string("Animation", None, inst, 0)
        for p in (2, 3, 4):
            v = ini.get("Animation", None, inst, p)
            if v is None:
                continue
            if v[0] != "str":
                fail("%s: animation %s part %d is not a string" % (name, aname, p))
                continue
            for ch in v[1]:
                if not ("A" <= ch <= "Z") or ord(ch) - 65 >= frames:
                    fail("%s: animation %s names frame %r of %d" % (name, aname, ch, frames))
    cache[name.lower()] = (w, stripes or h, frames, px)
    return cache[name.lower()]


def check_font(fs, fname, cache):
    desc = "fonts/%s.fnt" % fname
    data = fs.read(desc)
    if data is None:
        fail("missing font %s" % desc)
        return
    ini = Ini(data.decode("latin-1"), {"NORMAL": 1, "LIGHTS": 2, "MAGENTA": 3, "ALPHA": 4}, desc)
    chars_name = ini.string("Chars")
    sprite = ini.string("Sprite")
    if ini.integer("Mode") not in (1, 2, 3, 4):
        fail("%s: Mode %s" % (desc, ini.get("Mode")))
    if chars_name is None or sprite is None:
        return
    chars = fs.read(chars_name)
    if not chars:
        fail("%s: characters file %s missing" % (desc, chars_name))
        return
    chars = chars.split(b"\0")[0]
    s = check_spr(fs, sprite, cache)
    if s is None:
        return
    w, fh, _, px = s
    key = px(0, 0)
    last, ink, n = -1, False, 0
    for c in range(1, w):
        if any(px(c, y) != key for y in range(fh)):
            ink = True
            continue
        if ink and last != c - 1:
            n += 1
        if n == len(chars):
            break
        last = c
    if n != len(chars):
        fail("%s: the glyph image holds %d glyphs for %d characters" % (desc, n, len(chars)))


# -- layouts and cut scripts ------------------------------------------------------------

def parse_tag(line):
    line = line.strip(" \t")
    if not line.startswith("<"):
        return None, {}
    i = 1
    while i < len(line) and line[i] not in " \t>":
        i += 1
    name = line[1:i].upper()
    attrs = {}
    while i < len(line) and line[i] != ">":
        while i < len(line) and line[i] in " \t":
            i += 1
        j = i
        while j < len(line) and line[j] not in " \t=>":
            j += 1
        an = line[i:j].upper()
        i = j
        while i < len(line) and line[i] in " \t":
            i += 1
        value = None
        if i < len(line) and line[i] == "=":
            i += 1
            while i < len(line) and line[i] in " \t":
                i += 1
            if i < len(line) and line[i] == '"':
                j = line.find('"', i + 1)
                j = len(line) if j < 0 else j
                value = line[i + 1:j]
                i = j + 1
            else:
                j = i
                while j < len(line) and line[j] not in " \t>":
                    j += 1
                value = line[i:j]
                i = j
        if an:
            attrs[an] = value
        else:
            i += 1
    return name, attrs


def check_layout(fs, name, cache, need_pages=(), need_objects=()):
    data = fs.read(name)
    if data is None:
        fail("missing layout %s" % name)
        return
    pages, objects = [], set()
    for line in data.decode("latin-1").replace("\r", "\n").split("\n"):
        tag, a = parse_tag(line)
        if tag is None:
            continue
        if tag == "PAGE":
            pages.append(a.get("NAME", "unnamed"))
            if a.get("IMG"):
                decode_image(fs.read(a["IMG"]), "%s: page picture %s" % (name, a["IMG"]))
        if "FONT" in a:
            check_font(fs, a["FONT"], cache)
        if "OBJNAME" in a:
            objects.add(a["OBJNAME"])
        for k in ("SPR", "FOCUS") + (("IMG",) if tag in ("CHECK", "SELECTLINE") else ()):
            if a.get(k):
                check_spr(fs, a[k], cache)
        if tag in ("BITMAP", "OPTION") and a.get("IMG") and "SPR" not in a:
            decode_image(fs.read(a["IMG"]), "%s: %s" % (name, a["IMG"]))
        if tag == "RULER":
            decode_image(fs.read("ruler.zbm"), "ruler.zbm")
    for p in need_pages:
        if p not in pages:
            fail("%s: no page %s" % (name, p))
    for o in need_objects:
        if o not in objects:
            fail("%s: no control %s" % (name, o))


def brightest(sprite, frame):
    """The brightest green channel (0..63, RGB565) of a sprite frame's non-key pixels."""
    w, fh, frames, px = sprite
    best = 0
    for y in range(frame * fh, (frame + 1) * fh):
        for x in range(w):
            c = px(x, y)
            if c != 0xF81F:
                best = max(best, (c >> 5) & 63)
    return best


def check_disabled_looks(fs, name, cache, objects):
    """Bitmap controls the game disables show frame 2 then: it must exist and look dimmer
    than the enabled frames 0 and 1."""
    data = fs.read(name) or b""
    seen = set()
    for line in data.decode("latin-1").replace("\r", "\n").split("\n"):
        tag, a = parse_tag(line)
        if tag is None or a.get("OBJNAME") not in objects:
            continue
        obj = a["OBJNAME"]
        seen.add(obj)
        if tag != "BITMAP" or not a.get("SPR"):
            fail("%s: %s is not a bitmap control with a sprite (no disabled look)" % (name, obj))
            continue
        sprite = check_spr(fs, a["SPR"], cache)
        if sprite is None:
            continue
        if sprite[2] < 3:
            fail("%s: %s's sprite %s has %d frame(s), no disabled frame 2" % (name, obj, a["SPR"], sprite[2]))
            continue
        dim = brightest(sprite, 2)
        if not dim < brightest(sprite, 0) or not dim < brightest(sprite, 1):
            fail("%s: %s's disabled frame 2 is not dimmer than its frames 0 and 1" % (name, obj))
    for obj in objects:
        if obj not in seen:
            fail("%s: no control %s" % (name, obj))


CUT_WORDS = ["SET", "START", "END", "FINISH", "SPRITE", "COLOR", "POS", "ANIM", "TEXT", "TEXT2", "ALPHA",
             "SCRIPT", "ZOOM", "ROTATE", "PHASE", "BLEND", "SPARKS", "BG", "BGCOLOR", "RELPOS", "FILE",
             "SOUND", "MUSIC", "AUTOZ", "MOUSE", "EVENT", "GOTO", "SLIDER", "SLIDER2", "CHECK", "BUTTON",
             "BUTTON2", "KILLFOCUS", "INPUTON", "INPUTOFF"]


def check_cut(fs, name, cache):
    data = fs.read(name)
    if data is None:
        fail("missing cut script %s" % name)
        return
    syms = {w: i + 1 for i, w in enumerate(CUT_WORDS)}
    ini = Ini(data.decode("latin-1"), syms, name)
    for key, ident in ini.unknown:
        fail("%s: unknown word %s at tick %s" % (name, ident, key))
    if "main" not in ini.sections:
        fail("%s: no MAIN section" % name)
    for sec, insts in ini.sections.items():
        for inst, keys in insts.items():
            if inst:
                fail("%s: [%s] repeats tick %s (lands in instance %d)" % (name, sec, list(keys)[0], inst))
            for tick, vals in keys.items():
                if vals.get(0, ("", 0))[1] == 1 and vals.get(1, ("", 0))[1] == 5:
                    spr = vals.get(2)
                    if not spr or spr[0] != "str":
                        fail("%s: SET SPRITE without a name at %s" % (name, tick))
                    else:
                        check_spr(fs, spr[1], cache)
                if vals.get(0, ("", 0))[1] == 2 and vals.get(1, ("", 0))[1] == 12:
                    target = vals.get(2)
                    if not target or target[0] != "str" or target[1].lower() not in ini.sections:
                        fail("%s: START SCRIPT of a missing section %s" % (name, target))


# -- story archives -------------------------------------------------------------------------

class Reader:
    def __init__(self, data, what):
        self.d, self.p, self.what = data, 1, what
        if not data or data[0] != 0x23:
            raise ValueError("%s: not a record archive" % what)

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError("%s: read past the end at %d" % (self.what, self.p))
        v = self.d[self.p:self.p + n]
        self.p += n
        return v

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def s(self):
        n = self.u16()
        if n == 0:
            return None
        b = self.take(n)
        if b[-1] != 0:
            raise ValueError("%s: string without its NUL at %d" % (self.what, self.p))
        return b[:-1].decode("latin-1")

    def blob(self):
        return self.take(self.u32())

    def end(self):
        if self.p != len(self.d):
            raise ValueError("%s: %d bytes left over" % (self.what, len(self.d) - self.p))


A_THREE = {257, 258, 259, 260, 261, 514, 515, 517, 770, 1025, 1026, 1027, 1029, 1281, 1283, 1284, 1285}
A_TWO = {516, 521, 536, 1028}
A_ONE = {518, 519, 526, 527, 532, 533, 534, 535, 537, 540, 541, 542, 1031, 1286, 1287, 1539}
A_NONE = {520, 522, 523, 524, 525, 528, 529, 530, 531, 539, 1030, 1541}


def r_expr(r):
    r.u8()
    return [(r.u8(), r.u8(), r.u32(), r.u32()) for _ in range(r.u16()) if r.u8() is not None]


def r_actions(r):
    out = []
    for _ in range(r.u16()):
        order = r.u16()
        r.u8()
        code = r.u16()
        p = []
        text = None
        if code in A_THREE:
            p = [r.u32(), r.u32(), r.u32()]
        elif code in A_TWO:
            p = [r.u32(), r.u32()]
        elif code in A_ONE:
            p = [r.u32()]
        elif code == 538:
            text = r.s()
        elif code in (513, 1537, 1538, 1540):
            p = [r.u32(), r.u32()]
            text = r.s()
        elif code in (769, 1282):
            p = [r.u32(), r.u32()]
            r.s()
            r_expr(r)
        elif code not in A_NONE:
            raise ValueError("%s: unknown action code %d" % (r.what, code))
        out.append((order, code, p, text))
    return out


LOOKS = []   # (name, CharPremade, body, head, hair, face parts or None) of every character read


def r_npc(r):
    r.u8()
    uid, name = r.u32(), r.s()
    r.s()
    look = r.take(13)
    topics = []
    for _ in range(r.u16()):
        r.u8()
        t = {"name": r.s(), "menu": r.s(), "msg": r.s(), "next": r.s()}
        r.s()
        t["conds"] = r_expr(r)
        t["actions"] = r_actions(r)
        t["flag"] = r.u32()
        topics.append(t)
    clothes = r.u8()
    LOOKS.append((name, look[1], look[2], look[3], look[4], list(look[5:13]) + [clothes]))
    return uid, name, topics, look


def r_monster(r):
    r.u8()
    uid, name = r.u32(), r.s()
    r.s()
    look = r.take(5)
    LOOKS.append((name, look[1], look[2], look[3], look[4], None))
    r.u32(); r.u8(); r.u32(); r.u32(); r.u8(); r.u32(); r.u32(); r.u32(); r.u32()
    kill = r_actions(r)
    [r.u32() for _ in range(9)]
    sprite = r.s()
    items = [r.u32() for _ in range(r.u16())]
    r.s(); r.s(); r.u32(); r.u32()
    msgs = [r.s() for _ in range(r.u16())]
    [r.u32() for _ in range(7)]
    return uid, name, sprite, items, msgs, kill


def r_group(r, items):
    r.u8()
    gtype, uid, name = r.u32(), r.u32(), r.s()
    for _ in range(r.u16()):
        r.u8()
        iuid, icon, price, iname = r.u32(), r.u32(), r.u32(), r.s()
        r.s(); r.u32(); r.u32(); r.u32(); r.s()
        [r.u16() for _ in range(8)]
        grp = r.u32()
        r.s(); r.u16()
        items[iuid] = (iname, icon, grp)
        if grp != gtype:
            fail("item %s has group %d inside a group of type %d" % (iname, grp, gtype))
    r.u16()
    return gtype


def check_story(fs, cache):
    d = "Story/"
    uids = {"npc": {}, "monster": {}, "item": {}, "level": {}, "flag": set(), "quest": {}}
    try:
        split_npc = fs.exists(d + "00.npc")
        split_mon = fs.exists(d + "00.mon")
        split_itm = fs.exists(d + "00.itm")
        r = Reader(fs.read(d + "story.rpg"), "story.rpg")
        r.u8()
        npcs = []
        if not split_npc:
            npcs += [r_npc(r) for _ in range(r.u16())]
        for _ in range(r.u16()):
            r.u8(); r.s(); r.u32()
            for _ in range(r.u16()):
                r.u8(); r.s(); r.s(); [r.u32() for _ in range(11)]
        groups = []
        if not split_itm:
            groups += [r_group(r, uids["item"]) for _ in range(r.u16())]
        regions = []
        for _ in range(r.u16()):
            r.u8()
            rname, ruid = r.s(), r.u32()
            maps = []
            for _ in range(r.u16()):
                r.u8()
                muid, mname, sx, sy = r.u32(), r.s(), r.u32(), r.u32()
                levels = []
                for _ in range(r.u16()):
                    r.u8()
                    luid, w, h = r.u32(), r.u32(), r.u32()
                    exits = [r.u32() for _ in range(4)]
                    r.u32()
                    music = r.s()
                    r.u32()
                    exit_uids = [r.u32() for _ in range(4)]
                    enc = []
                    for _ in range(r.u16()):
                        r.u8(); enc.append(r.u32()); r.u8(); r.s(); r_expr(r)
                    lname = r.s()
                    r.u32(); r.u32(); r.u32()
                    if not 1 <= w <= 250 or not 1 <= h <= 250:
                        fail("level %s is %d x %d cells" % (lname, w, h))
                    if music and not fs.exists(music):
                        fail("level %s plays missing %s" % (lname, music))
                    lv = {"uid": luid, "name": lname, "w": w, "h": h, "exits": exits, "exit_uids": exit_uids,
                          "enc": enc}
                    levels.append(lv)
                    uids["level"][luid] = lv
                mmusic = r.s()
                r.u32()
                if mmusic and not fs.exists(mmusic):
                    fail("map %s plays missing %s" % (mname, mmusic))
                maps.append((mname, levels))
            regions.append((ruid, rname, maps))
        for _ in range(r.u16()):
            r.u8(); r.s(); uids["flag"].add(r.u32()); r.u32(); r.u32()
        triggers = []
        if not split_npc:
            for _ in range(r.u16()):
                triggers.append(r_trigger(r))
        start = r.u32()
        monsters = []
        if not split_mon:
            monsters += [r_monster(r) for _ in range(r.u16())]
        for _ in range(r.u16()):
            r.u8(); q = r.u32(); uids["quest"][r.s()] = q; r.s(); r.s()
        r.end()
        if start not in uids["level"]:
            fail("story.rpg: start level %x is no level" % start)
        for nn in range(15):
            if split_npc:
                data = fs.read(d + "%02d.npc" % nn)
                if data:
                    rr = Reader(data, "%02d.npc" % nn)
                    for _ in range(rr.u32()):
                        n = r_npc(rr)
                        if n[0] % 15 != nn:
                            fail("character %s (%d) lives in %02d.npc" % (n[1], n[0], nn))
                        npcs.append(n)
                    rr.end()
            data = fs.read(d + "%02d.mon" % nn)
            if data:
                rr = Reader(data, "%02d.mon" % nn)
                for _ in range(rr.u32()):
                    m = r_monster(rr)
                    if m[0] % 15 != nn:
                        fail("monster %s lives in %02d.mon" % (m[1], nn))
                    monsters.append(m)
                rr.end()
            data = fs.read(d + "%02d.itm" % nn)
            if data:
                rr = Reader(data, "%02d.itm" % nn)
                groups += [r_group(rr, uids["item"]) for _ in range(rr.u32())]
                rr.end()
        for n in npcs:
            uids["npc"][n[0]] = n
        for m in monsters:
            uids["monster"][m[0]] = m
            sprite = m[2] or ""
            if not sprite.startswith("c"):
                fail("monster %s: sprite %r is replaced by the fallback" % (m[1], sprite))
            elif "/" not in sprite:
                sprite = "combat/monsters/" + sprite
            check_spr(fs, sprite, cache)
            if len(m[4]) != len(m[3]):
                fail("monster %s: %d messages for %d items" % (m[1], len(m[4]), len(m[3])))
        if sorted(set(groups)) != [1, 2, 3, 4, 5, 6]:
            fail("item groups present: %s" % sorted(set(groups)))
        for _, (iname, icon, _) in uids["item"].items():
            decode_image(fs.read("tiles/item_%d.bmp" % icon), "icon of %s" % iname)
        # the gold popup shows icon 86 for any amount of gold
        decode_image(fs.read("tiles/item_86.bmp"), "icon of the gold popup")
        if split_npc:
            for luid in uids["level"]:
                data = fs.read(d + "%08x.trg" % luid)
                if data:
                    rr = Reader(data, "%08x.trg" % luid)
                    triggers += [r_trigger(rr) for _ in range(rr.u32())]
                    rr.end()
        for t in triggers:
            check_actions(t[1], uids, "trigger %x" % t[0])
            for c in t[2]:
                check_cond(c, uids, "trigger %x" % t[0])
        for n in npcs:
            mains = [t for t in n[2] if t["name"] and t["name"].startswith("[main]:")]
            if not mains:
                fail("character %s has no [main] topic" % n[1])
            leaves = {t["name"].split(":")[-1].split("#")[0].rstrip("*") for t in n[2] if t["name"]}
            for t in n[2]:
                check_actions(t["actions"], uids, "topic %s of %s" % (t["name"], n[1]))
                for c in t["conds"]:
                    check_cond(c, uids, "topic %s of %s" % (t["name"], n[1]))
                if t["flag"] and t["flag"] not in uids["flag"]:
                    fail("topic %s of %s: flag %x missing" % (t["name"], n[1], t["flag"]))
                for k in (t["next"] or "").split(","):
                    if k and not k.startswith("[") and k not in leaves:
                        fail("topic %s of %s leads to missing %s" % (t["name"], n[1], k))
        check_shown_on_the_route(npcs, triggers, uids)
        for m in monsters:
            check_actions(m[5], uids, "monster %s" % m[1])
        for lv in uids["level"].values():
            for e in lv["enc"]:
                if e not in uids["monster"]:
                    fail("level %s meets missing monster %x" % (lv["name"], e))
            for side, (packed, target) in enumerate(zip(lv["exits"], lv["exit_uids"])):
                if packed:
                    t = uids["level"].get(target)
                    if t is None:
                        fail("level %s: exit %d to missing level %x" % (lv["name"], side, target))
                    elif (packed & 0xFFFF) >= t["w"] or (packed >> 16) >= t["h"]:
                        fail("level %s: exit %d arrives outside %s" % (lv["name"], side, t["name"]))
        for ruid, rname, maps in regions:
            check_region(fs, d + "%08X.rgn" % ruid, maps)
        check_start(fs, regions, uids)
        check_opening(fs, npcs, triggers, start)
    except ValueError as e:
        fail(str(e))


def r_trigger(r):
    r.u8()
    uid = r.u32()
    r.u16()
    recur = r.u8()
    r.s()
    conds = r_expr(r)
    return uid, r_actions(r), conds, recur


def check_shown_on_the_route(npcs, triggers, uids):
    """What the demo shows a player through its placed characters' talk: the level-up page
    behind a fee, an ending of kind 1 or 2, and the premade heroes' own tales (start values
    and map looks)."""
    placed = {p[0] for t in triggers for _, code, p, _ in t[1] if code == 1283}
    topics = [(n, t) for n in npcs if n[0] in placed for t in n[2]]
    codes = lambda t: {code for _, code, _, _ in t["actions"]}
    if not any(530 in codes(t) and any(c[0] & 0x7F == 10 for c in t["conds"]) for _, t in topics):
        fail("no placed character's topic opens the level-up page (530) behind its fee condition (10)")
    if not any(codes(t) & {524, 525} for _, t in topics):
        fail("no placed character's topic ends the tale with ending 1 or 2 (524, 525)")
    tales = {}
    for n, t in topics:
        for _, code, p, _ in t["actions"]:
            if code == 532:
                if not 1 <= p[0] <= 5:
                    fail("topic %s of %s: premade character %d" % (t["name"], n[1], p[0]))
                tales.setdefault(p[0], set()).update(q[0] for _, c2, q, _ in t["actions"] if c2 == 526)
    for ch in range(2, 6):
        if ch not in tales:
            fail("premade hero %d has no tale (532) a placed character tells" % ch)
    looks = {}
    for ch, carriers in tales.items():
        for uid in carriers:
            n = next((n for n in npcs if n[0] == uid), None)
            if n is None:
                fail("tale of hero %d takes the look of missing character %x" % (ch, uid))
            else:
                looks[ch] = n[3][1]   # CharPremade
    if len(set(looks.values())) != len(looks):
        fail("premade heroes' tales share a map look: %s" % looks)


# The menu's premade heroes: start kind -> (Character, Down presses of its scripted opening
# before any tale is played, the played flag (1..5) whose tale it is, the played flags whose
# tales the opening skips when they are set).
KINDS = {1: (1, 0, 1, ()), 3: (2, 1, 3, (1,)), 2: (3, 2, 2, (1, 3)), 4: (4, 3, 4, (1, 3, 2))}
PLAYED = [1217368293, 214375366, 470381861, 500012104, 1711500062]


def chooser(topics, key):
    """The answers a key gives (flags as a new game has them: all clear), in menu order."""
    lines = []
    for k in (key or "").split(",")[:4]:
        for t in topics:
            name = t["name"] or ""
            if any(c[0] & 0x7F == 3 and not c[0] & 0x80 for c in t["conds"]):
                continue   # needs a flag set: not in a new game
            parts = name.split(":")
            leaf = parts[-1].rstrip("*").split("#")[0]
            order = int(parts[-1].split("#")[1]) if "#" in parts[-1] else 0
            if k.startswith("[") and len(parts) == 2 and parts[0] == k:
                # ordered topics of a menu make one line: the lowest order wins
                same = [e for e in lines if order and e[1]["name"].split(":")[0] == k]
                if not same:
                    lines.append((leaf, t, order))
                elif order < same[0][2]:
                    lines[lines.index(same[0])] = (leaf, t, order)
            elif not k.startswith("[") and leaf == k:
                lines.append((leaf, t, order))
    return [t for _, t, _ in sorted(lines, key=lambda e: e[0])]


def check_opening(fs, npcs, triggers, start_level):
    """A new game's scripted opening presses Enter, Down d times, Enter and Enter again: a once
    step trigger on the start cell must open a talk whose answers put each premade hero's tale
    d Down presses down, each tale skipped by the played flags the opening leaves out, and
    each talk ending after its words (one page each) and their actions."""
    data = fs.read("Story/story.txt")
    if data is None:
        return
    ini = Ini(data.decode("latin-1"), None, "story.txt")
    cell = (ini.integer("PosX", "Start") or 0) | (ini.integer("PosY", "Start") or 0) << 16
    talks = [p[0] for uid, actions, conds, recur in triggers if not recur
             and any(c[0] & 0x7F == 6 and not c[0] & 0x80 and not c[1] & 1 and c[2] == start_level and c[3] == cell
                     for c in conds)
             for _, code, p, _ in actions if code == 515]
    if len(talks) != 1:
        fail("the start cell has %d once step triggers that open a talk (515): the opening answers one" % len(talks))
        return
    npc = next((n for n in npcs if n[0] == talks[0]), None)
    placed = any(code == 1283 and p[0] == talks[0] and p[1] == start_level for t in triggers for _, code, p, _ in t[1])
    if npc is None or not placed:
        fail("the opening's talk is with character %x, not placed on the start level" % talks[0])
        return
    mains = chooser(npc[2], "[main]")
    if len(mains) != 1:
        fail("%s offers %d [main] topics in a new game" % (npc[1], len(mains)))
        return
    greeting = mains[0]
    if greeting["actions"] or len(greeting["msg"] or "") > 120:
        fail("%s's question takes more than one Enter" % npc[1])
    answers = chooser(npc[2], greeting["next"])
    for kind, (ch, downs, flag, skipped) in KINDS.items():
        if downs >= len(answers):
            fail("%s offers %d answers: hero %d's tale is %d Down presses down" % (npc[1], len(answers), ch, downs))
            continue
        t = answers[downs]
        gives = [p[0] for _, code, p, _ in t["actions"] if code == 532]
        if gives != ([] if ch == 1 else [ch]):
            fail("answer %d of %s (%s) gives premade hero %s, the opening of kind %d chooses it for hero %d"
                 % (downs, npc[1], t["name"], gives, kind, ch))
        if (3 | 0x80, PLAYED[flag - 1]) not in [(c[0], c[2]) for c in t["conds"]]:
            fail("%s of %s is offered after its tale (played flag %d) was played" % (t["name"], npc[1], flag))
        if t["next"] or len(t["msg"] or "") > 120:
            fail("%s of %s does not end with its words" % (t["name"], npc[1]))
        before = [b for b in answers[:downs]]
        for b, f in zip(before, skipped):
            if (3 | 0x80, PLAYED[f - 1]) not in [(c[0], c[2]) for c in b["conds"]]:
                fail("%s of %s stays listed after played flag %d, which the opening counts out" % (b["name"], npc[1], f))


def check_cond(c, uids, what):
    kind, _, obj, _ = c
    kind &= 0x7F
    if kind == 1 and obj not in uids["item"]:
        fail("%s: tests missing item %x" % (what, obj))
    if kind == 3 and obj not in uids["flag"]:
        fail("%s: tests missing flag %x" % (what, obj))
    if kind in (4, 5, 6, 11) and obj not in uids["level"]:
        fail("%s: tests missing level %x" % (what, obj))


def check_actions(actions, uids, what):
    for _, code, p, _ in actions:
        if code in (257, 258) and p[0] not in uids["item"]:
            fail("%s: item %x missing" % (what, p[0]))
        if code == 521 and p[0] not in uids["quest"].values():
            fail("%s: quest %x missing" % (what, p[0]))
        if code in (769, 770) and p[0] not in uids["flag"]:
            fail("%s: flag %x missing" % (what, p[0]))
        if code in (1283, 1285):
            kind = "npc" if code == 1283 else "monster"
            if p[0] not in uids[kind]:
                fail("%s: %s %x missing" % (what, kind, p[0]))
            lv = uids["level"].get(p[1])
            if lv is None:
                fail("%s: level %x missing" % (what, p[1]))
            elif (p[2] & 0x7FFF) >= lv["w"] or (p[2] >> 16) >= lv["h"]:
                fail("%s: places outside level %s" % (what, lv["name"]))


# Pictures per bitmap; a tree kind has a bitmap of its own (its four pictures are random).
FRAMES = {"background": 3, "tile": 4, "decor": 2, "wall": 4, "anim": 8}
BITMAPS = {"background": "background", "tile": "tiles", "decor": "tiledecors", "shade": "shade",
           "trees": "trees", "wall": "walls", "object": "objects", "anim": "animobjects"}


def check_region(fs, name, maps):
    try:
        r = Reader(fs.read(name), name)
    except ValueError as e:
        fail(str(e))
        return
    r.u8()
    if r.u16() != len(maps):
        fail("%s: map count differs from story.rpg" % name)
    used = set()
    for _, levels in maps:
        r.u8()
        if r.u16() != len(levels):
            fail("%s: level count differs" % name)
        for lv in levels:
            r.u8()
            r.s()
            blob = r.blob()
            p = 0
            for _ in range(lv["w"] * lv["h"]):
                if p >= len(blob):
                    fail("%s: level %s cells end early" % (name, lv["name"]))
                    return
                flag = blob[p]
                p += 1
                for bit, field, size in ((0x80, "background", 1), (0x40, "tile", 1), (0x20, "shade", 1),
                                         (0x10, "trees", 1), (0x08, "wall", 4), (0x04, "object", 2),
                                         (0x02, "anim", 1), (0x01, "decor", 1)):
                    if flag & bit:
                        v = int.from_bytes(blob[p:p + size], "little")
                        p += size
                        if field == "trees":
                            v &= 31
                        if field == "shade":
                            v &= 63
                        if field == "wall" and v >> 30 == 2:
                            piece_set = (v >> 24) & 63
                            if piece_set:
                                used.add("tiles/walls16_%d.bmp" % (2 * piece_set - 2))
                                used.add("tiles/walls16_%d.bmp" % (2 * piece_set - 1))
                            continue
                        if field == "wall" and v >> 30 != 0:
                            continue
                        if v:
                            n = FRAMES.get(field)
                            used.add("tiles/%s_%d.bmp" % (BITMAPS[field], (v - 1) // n if n else v - 1))
            if p != len(blob):
                fail("%s: level %s has %d extra cell bytes" % (name, lv["name"], len(blob) - p))
    r.end()
    for b in sorted(used):
        decode_image(fs.read(b), b)


def check_start(fs, regions, uids):
    data = fs.read("Story/story.txt")
    if data is None:
        return
    ini = Ini(data.decode("latin-1"), None, "story.txt")
    names = [ini.string(k, "Start") for k in ("Region", "Map", "Level")]
    found = False
    for _, rname, maps in regions:
        for mname, levels in maps:
            for lv in levels:
                if [n.lower() for n in (rname, mname, lv["name"])] == [n.lower() for n in names if n]:
                    found = True
    if not found:
        fail("story.txt: start %s names no level" % names)
    item_names = {v[0] for v in uids["item"].values()}
    for inst in range(ini.instances("ITEM", "ITEMS")):
        n = ini.string("ITEM", "ITEMS", inst)
        if n != "All" and n not in item_names:
            fail("story.txt: item %s does not exist" % n)
    for inst in range(ini.instances("QUEST", "QUESTS")):
        if ini.string("QUEST", "QUESTS", inst) not in uids["quest"]:
            fail("story.txt: quest missing")


def check_game_files(fs, cache):
    gfx = Ini(fs.read("gfx.ini").decode("latin-1"), None, "gfx.ini")
    for k in ("genfont", "bigfont"):
        check_font(fs, gfx.string(k, "fonts"), cache)
    for key, folder in (("npcpremade", "npc/walk_full"), ("npcbody", "npc/walk_parts"),
                        ("npchair", "npc/walk_parts"), ("npchead", "npc/walk_parts"),
                        ("combatbg", "combat/background")):
        vals = gfx.sections.get("bitmaps", {}).get(0, {}).get(key, {})
        if not vals:
            fail("gfx.ini: empty list %s" % key)
        for pos, v in vals.items():
            if v[0] != "str":
                fail("gfx.ini: %s[%d] is not a string" % (key, pos))
                continue
            img = decode_image(fs.read("%s/%s.bmp" % (folder, v[1])), "%s/%s.bmp" % (folder, v[1]))
            if img and folder.startswith("npc") and (img[0], img[1]) != (32, 768):
                fail("%s/%s.bmp is %d x %d, not a walk sheet" % (folder, v[1], img[0], img[1]))
    premade = gfx.sections.get("bitmaps", {}).get(0, {}).get("npcpremade", {})
    for name, pre, body, head, hair, face in LOOKS:
        if pre > len(premade):
            fail("%s: CharPremade %d beyond the %d premade sheets" % (name, pre, len(premade)))
        if face is not None:
            parts = ["hair", "extra", "eyebrow", "nose", "mouth", "tatoo", "eyes", "head", "clothes"]
            for part, v in zip(parts, face):
                if not fs.exists("npc/heads/%s_%d.bmp" % (part, v)):
                    fail("%s: portrait part npc/heads/%s_%d.bmp missing" % (name, part, v))
    chars = Ini(fs.read("characters.ini").decode("latin-1"), None, "characters.ini")
    for n in range(1, 6):
        sec = "CHARACTER_%d" % n
        chars.string("Name", sec)
        bg = chars.string("BackgroundImg", sec)
        if bg:
            decode_image(fs.read(bg), bg)
        end = chars.string("EndBmp", sec)
        if end:
            decode_image(fs.read(end), end)
    for f in ("layout.ini", "Story/tileparams.ini", "combat/monsters/combatspr.ini", "GRkeymap.txt"):
        if fs.read(f) is None:
            fail("missing %s" % f)
    tp = Ini(fs.read("Story/tileparams.ini").decode("latin-1"), None, "tileparams.ini")
    if not tp.integer("Param", "Backgr", 0, 1):
        fail("tileparams.ini: grass (background 1) blocks walking")
    for pic in ("screens/end1.bmp", "screens/end2.bmp", "screens/gameover.bmp"):
        decode_image(fs.read(pic), pic)
    for s in ("talk/minibg.spr", "talk/talkbg.spr", "talk/talkbg2.spr", "talk/itembg.spr", "talk/heroface.spr",
              "menus/main/click.spr", "combat/monsters/barbar.spr"):
        check_spr(fs, s, cache)


ACTION_SYMBOLS = {"PLAY_ALWAYS": 1, "PLAY_SMALLDAMAGE": 2, "PLAY_BIGDAMAGE": 4, "PLAY_MONSTER_BIGDAMAGE": 8,
                  "ON_SPRITE1": 0, "ON_SPRITE2": 1}
EFFECT_TYPES = ["PARTICLESYS", "PIXELWAVE", "PIXELAURA", "DRAGONFLY", "ANIMTRAIL", "COLORCHANGER", "RESIZESPRITE",
                "DIZZY", "EARTHSHAKE", "SNAKE", "GHOST", "MOVE", "SPECIALEFFECT", "LIGHTNING", "LENSFLAIR",
                "CIRCLEPATH", "SNAKEX", "PARTICLESYSX", "PARTICLESYSX2"]
EFFECT_SYMBOLS = dict({n: i for i, n in enumerate(EFFECT_TYPES)}, GREY=0, RED=1, GREEN=2, BLUE=3)
# the sprites the effect types load by fixed names
EFFECT_SPRITES = {"DRAGONFLY": ["combat/fej.spr"],
                  "LENSFLAIR": ["gfx/light.spr", "gfx/flair1.spr", "gfx/flair2.spr", "gfx/flair3.spr",
                                "gfx/rainbow.spr"]}


def check_combat(fs, cache):
    """Every action script reads, and every effect it starts exists with a known type and the
    sprites and sounds it names; every effect type is shown by some effect."""
    used_types = set()
    actions = sorted(n for n in fs.names() if n.startswith("actions/") and n.endswith(".txt"))
    if not actions:
        fail("no action scripts")
    for name in actions:
        sec = name[len("actions/"):-4]
        ini = Ini(fs.read(name).decode("latin-1"), ACTION_SYMBOLS, name)
        for key, ident in ini.unknown:
            fail("%s: unknown symbol %s in %s" % (name, ident, key))
        if sec.lower() not in ini.sections:
            fail("%s: no section [%s]" % (name, sec))
        for inst in range(ini.instances("Sound", sec)):
            snd = ini.string("Sound", sec, inst, 2)
            if snd and not fs.exists(snd):
                fail("%s: sound %s missing" % (name, snd))
        for inst in range(ini.instances("Animation", sec)):
            ini.string("Animation", sec, inst, 2)
        for inst in range(ini.instances("Effect", sec)):
            fx = ini.string("Effect", sec, inst, 3)
            if not fx:
                continue
            data = fs.read("effects/%s.txt" % fx)
            if data is None:
                fail("%s: effect %s has no effects/%s.txt" % (name, fx, fx))
                continue
            e = Ini(data.decode("latin-1"), EFFECT_SYMBOLS, fx)
            for key, ident in e.unknown:
                fail("effects/%s.txt: unknown symbol %s in %s" % (fx, ident, key))
            if fx.lower() not in e.sections:
                fail("effects/%s.txt: no section [%s]" % (fx, fx))
            t = e.integer("Type", fx, need=True)
            if t is None or not 0 <= t < len(EFFECT_TYPES):
                fail("effects/%s.txt: type %s" % (fx, t))
                continue
            used_types.add(EFFECT_TYPES[t])
            for key in ("Sprite", "Sprite1", "Sprite2"):
                if e.get(key, fx) is not None:
                    check_spr(fs, e.string(key, fx), cache)
            for spr_name in EFFECT_SPRITES.get(EFFECT_TYPES[t], []):
                check_spr(fs, spr_name, cache)
    for t in EFFECT_TYPES:
        if t not in used_types:
            fail("no action shows the effect type %s" % t)


def layout_tags(fs, name):
    """(page name, tag, attributes) of every tag of a layout file."""
    out, page = [], None
    for line in (fs.read(name) or b"").decode("latin-1").replace("\r", "\n").split("\n"):
        tag, a = parse_tag(line)
        if tag == "PAGE":
            page = a.get("NAME")
        if tag is not None:
            out.append((page, tag, a))
    return out


def check_fight_page(fs, cache):
    """What the fight shows: the end page reads right after a lost fight as after a won one;
    each gauge marker and threshold mark stays on the screen, above the buttons, for every
    value it shows; each premade hero fights in a figure of its own walk sheet."""
    tags = layout_tags(fs, "combat/combat.def")
    for page, tag, a in tags:
        if page == "COMBAT_END" and tag == "TEXT" and "OBJNAME" not in a:
            words = (a.get("TITLE") or "").lower().replace("!", " ").replace(".", " ").split()
            for w in ("victory", "won", "win", "wins", "defeat", "defeated", "lost", "dead", "died", "reward"):
                if w in words:
                    fail("combat.def: the end page, shown after either side's defeat, says %r" % a.get("TITLE"))
    buttons_top = min([int(a.get("Y", 0)) for page, tag, a in tags if a.get("OBJNAME") in ("ATTACK", "FEINT", "HEAL",
                                                                                      "FLEE", "PAUSE")] or [240])
    # The fight sets the buttons' frames by state: attack, feint and heal 0 when they cannot
    # be used; flee 1 when the monster cannot be fled. The unusable look is the dimmer one.
    for page, tag, a in tags:
        obj, dim_frame = a.get("OBJNAME"), {"ATTACK": 0, "FEINT": 0, "HEAL": 0, "FLEE": 1}.get(a.get("OBJNAME"))
        if dim_frame is None or not a.get("SPR"):
            continue
        b = check_spr(fs, a["SPR"], cache)
        if b is None or b[2] < 2:
            fail("combat.def: %s has no second frame" % obj)
            continue
        if brightest(b, dim_frame) >= brightest(b, 1 - dim_frame):
            fail("combat.def: %s looks unusable in frame %d, where it can be used" % (obj, 1 - dim_frame))
    lay = Ini(fs.read("combat/combat_layout.ini").decode("latin-1"), None, "combat_layout.ini")
    chars = Ini(fs.read("characters.ini").decode("latin-1"), None, "characters.ini")

    def on_screen(what, sprite, x, ys):
        s = check_spr(fs, sprite, cache)
        if s is None:
            return
        for y in ys:
            if not (0 <= x and x + s[0] <= 320 and 0 <= y and y + s[1] <= buttons_top):
                fail("combat_layout.ini: %s at (%d, %d) leaves the screen or covers the buttons" % (what, x, y))
                return

    for key, spr_name, right in (("enemy_left_mark", "combat/left_mark.spr", False),
                                 ("player_right_mark", "combat/right_mark.spr", True)):
        x, base, height = (lay.integer(key, "COMBAT", 0, p) or 0 for p in range(3))
        s = check_spr(fs, spr_name, cache)
        if s is None:
            continue
        if height < 40:
            fail("combat_layout.ini: %s gauge only %d pixels high" % (key, height))
        ys = [int(base - height * 0.01 * g - s[1] // 2) for g in range(0, 101)]
        on_screen(key, spr_name, x - s[0] if right else x, ys)
    lows = [chars.integer("MinimalHit", "CHARACTER_%d" % n) or 0 for n in range(1, 6)]
    highs = [chars.integer("CriticalHit", "CHARACTER_%d" % n) or 0 for n in range(1, 6)]
    for key, spr_name, values in (("critical_mark", "combat/critical_mark.spr", highs),
                                  ("min_mark", "combat/minimal_mark.spr", lows),
                                  ("EnemyCritMark", "combat/critical_mark.spr", [75])):
        x, y = (lay.integer(key, "COMBAT", 0, p) or 0 for p in range(2))
        on_screen(key, spr_name, x, [int(y - v * 0.8) for v in values])
    x, y = (lay.integer("EnemyMinMark", "COMBAT", 0, p) or 0 for p in range(2))
    height = lay.integer("enemy_left_mark", "COMBAT", 0, 2) or 0
    on_screen("EnemyMinMark", "combat/minimal_mark.spr", x, [int(y - (height + 1) * 0.01 * t) for t in range(0, 75)])

    gfx = Ini(fs.read("gfx.ini").decode("latin-1"), None, "gfx.ini")
    premade = gfx.sections.get("bitmaps", {}).get(0, {}).get("npcpremade", {})
    figures = set()
    for n in range(1, 6):
        sec = "CHARACTER_%d" % n
        name = chars.string("BaseAnim", sec)
        sheet = premade.get(n - 1)
        if not name or sheet is None or sheet[0] != "str":
            continue
        fight = check_spr(fs, name, cache)
        walk = decode_image(fs.read("npc/walk_full/%s.bmp" % sheet[1]), sheet[1])
        if fight is None or walk is None:
            continue
        w, fh, frames, px = fight
        figure = frozenset(px(x, y) for y in range(fh) for x in range(w)) - {0xF81F}
        walk_colours = [frozenset(walk[2](x, y) for y in range(f * 32, f * 32 + 32) for x in range(32)) - {0xF81F}
                        for f in range(walk[1] // 32)]
        if figure not in walk_colours:
            fail("%s: the combat sprite %s is not drawn in the colours of the walk sheet %s" % (sec, name, sheet[1]))
        figures.add(figure)
    if len(figures) != 5:
        fail("characters.ini: the five heroes fight in %d different figures" % len(figures))


def check_balloon(fs, cache):
    """The speech balloon placed for a speaker in the upper half ends 15 rows above its
    picture's height from the bottom edge; the tails, placed at picture rows 142 (below)
    and 8 (above), join the body and come to a point."""
    b = check_spr(fs, "talk/talkbg.spr", cache)
    below = check_spr(fs, "talk/talkbg2.spr", cache)
    above = check_spr(fs, "talk/talkbg2b.spr", cache)
    if b is None or below is None or above is None:
        return
    w, h, frames, px = b
    key = 0xF81F
    for f in range(min(frames, 2)):
        for y in range(h - 15, h):
            if any(px(x, f * h + y) != key for x in range(w)):
                fail("talk/talkbg.spr frame %d: row %d is drawn, but falls off the screen" % (f, y))
                break
    for tail, name, row in ((below, "talk/talkbg2.spr", 142), (above, "talk/talkbg2b.spr", 8)):
        tw, th, _, tpx = tail
        counts = [sum(tpx(x, y) != key for x in range(tw)) for y in range(th)]
        joins = [y for y in range(th) if 0 <= row + y < h and any(px(x, row + y) != key for x in range(25, w - 25))]
        if not joins:
            fail("%s placed at picture row %d does not touch the balloon's body" % (name, row))
        if min(counts) == max(counts):
            fail("%s is a filled block, not a point" % name)
        tip = counts[-1] if name == "talk/talkbg2.spr" else counts[0]
        if tip > tw // 3:
            fail("%s: its point is %d pixels wide" % (name, tip))


def check_sound(fs):
    for name in sorted(fs.names()):
        if name.endswith(".wav"):
            try:
                with wave.open(io.BytesIO(fs.read(name))) as w:
                    if w.getnframes() == 0 or w.getsampwidth() != 2:
                        fail("%s: empty or not 16-bit" % name)
            except wave.Error as e:
                fail("%s: %s" % (name, e))
        if name.endswith(".xm"):
            d = fs.read(name)
            if not d.startswith(b"Extended Module: ") or d[37] != 0x1A:
                fail("%s: not an XM module" % name)
    for n in ["sfx/click.wav", "sfx/getitem.wav", "sfx/winbattle.wav", "sfx/combat/attack.wav",
              "sfx/combat/critical.wav", "sfx/combat/feint.wav", "sfx/combat/heal.wav", "music/title-ending.xm"] + \
             ["sfx/book%d.wav" % k for k in range(1, 5)]:
        if not fs.exists(n):
            fail("missing %s" % n)


def check_zoom(fs):
    """Prepared zoom maps: width and height (u32), then every RGB565 pixel; at most
    300 x 190 pixels, named after a level UID."""
    for name in sorted(fs.names()):
        if not (name.startswith("zoom/") and name.endswith(".zom")):
            continue
        data = fs.read(name)
        if len(data) < 8:
            fail("%s: shorter than its header" % name)
            continue
        w, h = struct.unpack_from("<II", data, 0)
        if len(data) != 8 + w * h * 2:
            fail("%s: %d bytes for %d x %d pixels" % (name, len(data), w, h))
        if w > 300 or h > 190 or w == 0 or h == 0:
            fail("%s: a map of %d x %d pixels" % (name, w, h))
        stem = name[5:-4]
        if not stem.lstrip("-").isdigit():
            fail("%s: not named after a level UID" % name)


def main():
    fs = Files(sys.argv[1] if len(sys.argv) > 1 else "build/demo")
    cache = {}
    for s in ("title/loading1.spr", "splashscreen/splashscreen.spr", "ui/ui_check.spr", "ui/ui_radio.spr"):
        if check_spr(fs, s, cache) is None:
            fail("%s unusable" % s)
    check_font(fs, "gf_version", cache)
    if fs.read("title/devtype.ini") != b"PPC":
        fail("title/devtype.ini is not PPC")
    for name in sorted(fs.names()):
        if name.endswith(".spr"):
            check_spr(fs, name, cache)
        if name.endswith(".fnt"):
            check_font(fs, name[6:-4], cache)
        if name.endswith(".cut"):
            check_cut(fs, name, cache)
        if name.endswith(".def"):
            check_layout(fs, name, cache)
    check_layout(fs, "menus/main/menu.def", cache,
                 ["MAIN", "SETTINGS", "CHARSEL"] + ["ABOUT%d" % n for n in range(1, 14)] +
                 ["*CHARSEL_%d" % n for n in range(1, 6)],
                 ["CONT", "LOAD", "SAVE", "MUSICSLIDER", "SOUNDSLIDER", "BACK"] +
                 ["PLAYED%d" % n for n in range(1, 6)] + ["CHARNAME%d" % n for n in range(1, 6)])
    check_disabled_looks(fs, "menus/main/menu.def", cache, ("CONT", "LOAD", "SAVE"))
    check_story(fs, cache)
    check_game_files(fs, cache)
    check_zoom(fs)
    check_sound(fs)
    check_combat(fs, cache)
    check_fight_page(fs, cache)
    check_balloon(fs, cache)
    for e in errors:
        print("demo check:", e)
    print("demo check: %d problem(s), %d files" % (len(errors), len(fs.names())))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
