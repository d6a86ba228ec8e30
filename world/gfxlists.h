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

// Reads "gfx.ini": loads the general and the big font (a font that "gfx.ini" names but that
// cannot be loaded ends the program with a message naming it), fills the five lists, then
// loads "layout.ini" into the world's layout file. A missing "gfx.ini" leaves the lists
// empty and the fonts unloaded.
void LoadGfxIni(StoryWorld* world);
// The same from texts in memory (no file system needed for the lists; fonts still load
// through the file system). Missing texts count as missing files.
void LoadGfxIniText(StoryWorld* world, std::string_view gfx_text);
// Empties the five lists.
void FreeGfxLists(StoryWorld* world);
