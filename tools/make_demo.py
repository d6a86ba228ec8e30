#!/usr/bin/env python3
"""Writes the demo program folder: loose files and data.zip, all generated here.

    python3 tools/make_demo.py --out build/demo-pristine --player build/demo

--out gets exactly the generated files and nothing else (what the tests copy); --player,
the folder a player plays in, gets the same files refreshed while everything the game
wrote there stays: "savegame/", "settings.ini", "orient.dat" and any other file.

Every file is made by the modules next to this one (pictures, fonts, layouts,
story, sound); the same input gives the same bytes on every run.
"""
import argparse
import os
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_art  # noqa: E402
import demo_combat  # noqa: E402
import demo_fight  # noqa: E402
import demo_font  # noqa: E402
import demo_popup_art  # noqa: E402
import demo_sound  # noqa: E402
import demo_story  # noqa: E402
import demo_ui  # noqa: E402
import demo_world_art  # noqa: E402
import demo_zoom  # noqa: E402

# Files kept loose in the program folder (the folder is asked before the pack).
LOOSE = {"GRkeymap.txt", "local_en.txt", "title/devtype.ini"}
# Files written both loose and into the pack with other contents: the loose one wins.
BOTH = {"local_en.txt": demo_ui.local_table()}
# Members stored uncompressed (the rest are deflated).
STORED_EXT = (".rle", ".wav", ".txt")
MANIFEST = ".demo_files"
STAMP = (2008, 11, 26, 12, 0, 0)


def member_name(name, i):
    """The pack spells names several ways: slashes, backslashes and upper case."""
    if name.startswith(("ui/", "menus/", "Story/", "demo/")) and i % 2 == 0:
        name = name.replace("/", "\\")
    if name.startswith("fonts/gf_version"):
        name = name.upper()
    return name


def collect():
    files = {}

    def put(name, data):
        assert name not in files, name
        assert ".." not in name and not name.startswith("/")
        files[name] = bytes(data)

    demo_font.write_fonts(put)
    demo_art.write_art(put)
    demo_ui.write_ui(put)
    put("local_en.txt", demo_ui.local_table('#5: "read from the loose file"'))
    put("local.txt", demo_ui.local_table())
    put("GRkeymap.txt", demo_ui.key_map())
    demo_story.write_story(put)
    demo_world_art.write_world_art(put)
    demo_world_art.write_page_art(put)
    demo_zoom.write_zoom(put)
    demo_ui.write_game_layouts(put)
    demo_sound.write_sound(put)
    demo_combat.write_combat(put)
    demo_fight.write_fight(put)
    demo_popup_art.write_popup_art(put)
    return files


def write(out, files):
    os.makedirs(out, exist_ok=True)
    # loose files of an earlier run go first, so nothing stale overrides the pack
    old = os.path.join(out, MANIFEST)
    if os.path.exists(old):
        with open(old) as f:
            for line in f.read().split("\n"):
                p = os.path.join(out, line)
                if line and os.path.isfile(p):
                    os.remove(p)
    loose = sorted(n for n in files if n in LOOSE)
    for name in loose:
        path = os.path.join(out, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(files[name])
    tmp = os.path.join(out, "data.zip.tmp")
    with zipfile.ZipFile(tmp, "w") as z:
        for i, name in enumerate(sorted(files)):
            if name in LOOSE and name not in BOTH:
                continue
            data = BOTH.get(name, files[name])
            info = zipfile.ZipInfo(member_name(name, i), date_time=STAMP)
            info.compress_type = zipfile.ZIP_STORED if name.endswith(STORED_EXT) else zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 0
            z.writestr(info, data, compresslevel=9 if info.compress_type == zipfile.ZIP_DEFLATED else None)
    os.replace(tmp, os.path.join(out, "data.zip"))
    with open(old, "w") as f:
        f.write("\n".join(loose) + "\n")


def write_pristine(out, files):
    """Empties `out` (only a folder this generator wrote, or an empty one) and writes the files."""
    if os.path.isdir(out) and os.listdir(out):
        if not os.path.exists(os.path.join(out, MANIFEST)):
            sys.exit("make_demo: %s holds files this generator did not write; not emptying it" % out)
        shutil.rmtree(out)
    write(out, files)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True, help="folder written afresh with exactly the generated files")
    ap.add_argument("--player", help="folder whose data files are refreshed, keeping what the game wrote")
    args = ap.parse_args()
    files = collect()
    write_pristine(args.out, files)
    if args.player:
        write(args.player, files)


if __name__ == "__main__":
    main()
