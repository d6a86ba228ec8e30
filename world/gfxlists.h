// The graphics lists of "gfx.ini": the two fonts of the game, the name lists of the
// character picture layers and premade characters, and the combat backgrounds; the same
// loader reads "layout.ini" into the story world.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class StoryWorld;
struct IniFile;

// Every value of the key in section "bitmaps" (instance 0, in order); empty when the key is
// missing. Values that are not texts are skipped.
std::vector<std::string> GfxList_Read(IniFile* ini, const char* key);

// Reads "gfx.ini": loads the general and the big font, fills the five lists, then loads
// "layout.ini" into the world's layout file. The game cannot run without its fonts: a
// missing "gfx.ini", a font it does not name and a named font that cannot be loaded each
// end the program with a message naming what is missing.
void LoadGfxIni(StoryWorld* world);
// The same over "gfx.ini" text in memory (the fonts and "layout.ini" still come through the
// file system).
void LoadGfxIniText(StoryWorld* world, std::string_view gfx_text);
// Empties the five lists.
void FreeGfxLists(StoryWorld* world);
