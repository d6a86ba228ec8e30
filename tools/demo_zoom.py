"""Prepared zoom maps ("zoom/<level UID>.zom"): the overview of a level painted from its
cells, so the zoom state shows it without drawing the level.  The green is left without
one: its overview is drawn by the game from the map blocks."""
import struct

import demo_story


def rgb565(c):
    r, g, b = c
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


COLOURS = {"grass": (72, 140, 60), "path": (176, 146, 96), "water": (60, 96, 200), "tree": (30, 80, 36),
           "wall": (130, 126, 120), "object": (120, 80, 40), "tile": (230, 210, 90), "anim": (200, 200, 210)}


def cell_colour(cell, fx, fy):
    """The colour of a point (fx, fy in 0..1) inside a cell."""
    for key in ("wall", "object", "anim"):
        if cell.get(key):
            return COLOURS[key]
    if cell.get("trees") and (fx - 0.5) ** 2 + (fy - 0.5) ** 2 < 0.2:
        return COLOURS["tree"]
    if cell.get("tile") and abs(fx - 0.5) < 0.15 and abs(fy - 0.5) < 0.15:
        return COLOURS["tile"]
    return COLOURS[{1: "grass", 2: "path", 3: "water"}.get(cell.get("background"), "grass")]


def zoom_size(w, h):
    scale = max((w * 32 + 319) // 300, (h * 32 + 239) // 190, 1)
    return scale, w * 32 // scale, h * 32 // scale


def zoom_file(level):
    w, h, cells = level["w"], level["h"], level["cells"]
    scale, zw, zh = zoom_size(w, h)
    out = bytearray(struct.pack("<II", zw, zh))
    for y in range(zh):
        for x in range(zw):
            px, py = x * scale, y * scale
            cell = cells[py // 32][px // 32]
            out += struct.pack("<H", rgb565(cell_colour(cell, (px % 32) / 32, (py % 32) / 32)))
    return bytes(out)


def write_zoom(put):
    for m in demo_story.REGION["maps"]:
        for level in m["levels"]:
            if level["uid"] != demo_story.START_LEVEL:
                put("zoom/%d.zom" % level["uid"], zoom_file(level))
