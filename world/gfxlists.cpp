/*
 * Reads the graphics lists of "gfx.ini" into the story world: the general and the big font, five
 * name lists from section "bitmaps", and then "layout.ini" into the world's layout file.
 * LoadGfxIni loads the file and LoadGfxIniText parses text in memory, and both hand the parsed ini
 * to Load. Load reads the fonts first and ends the program through FatalGfx when one is not named.
 * GfxList_Read is shared by Load and by callers outside this file.
 */
#include "world/gfxlists.h"

#include <string>

#include "core/fatal.h"
#include "core/ini.h"
#include "core/text.h"
#include "gfx/font.h"
#include "platform/services.h"
#include "story/story_world.h"

namespace {

// A game without its fonts can show no text: "gfx.ini" must name both.
[[noreturn]] void FatalGfx(const std::string& what) {
  // The message goes to the debug output and to a message box, and the program then exits with
  // code 1.
  plat::DebugOutput("gfx.ini: " + what + "\n");
  plat::MessageBox(NarrowToWide("The graphics list gfx.ini\n" + what + "\nexiting application."),
                   u"Error", plat::MB_OK_ | plat::MB_ICONHAND_);
  plat::Exit(1);
}

void LoadFont(IniFile* ini, Font* font, const char* key) {
  const char* name = IniFile_GetString(ini, nullptr, key, "fonts", 0, 0);
  // A font name that is missing or empty is fatal.
  if (!name || !*name) FatalGfx(std::string("names no font \"") + key + "\" in [fonts].");
  // A named font that is missing is fatal through the font loader, naming its file, and
  // the list that named the font.
  const FatalFileOrigin origin(u"gfx.ini");
  Font_Load(font, NarrowToWide(name).c_str(), 0);
}

void Load(StoryWorld* w, IniFile* ini) {
  LoadFont(ini, w->fonts[0], "genfont");
  LoadFont(ini, w->fonts[1], "bigfont");
  w->npcBody = GfxList_Read(ini, "npcbody");
  w->npcPremade = GfxList_Read(ini, "npcpremade");
  w->npcHair = GfxList_Read(ini, "npchair");
  w->npcHead = GfxList_Read(ini, "npchead");
  w->combatBg = GfxList_Read(ini, "combatbg");
  // The layout is cleared before loading, so a missing layout.ini leaves it empty and is only
  // logged.
  IniFile_Clear(w->layout);
  if (!IniFile_Load(w->layout, u"layout.ini")) plat::DebugOutput("layout.ini not found\n");
}

}  // namespace

std::vector<std::string> GfxList_Read(IniFile* ini, const char* key) {
  std::vector<std::string> list;
  IniKey* k = IniFile_FindKey(ini, "bitmaps", 0, key);
  if (!k) return list;
  // Values keep their ini order; a value that is not a quoted name is logged with its 1-based
  // position and skipped, so later names move up one place.
  for (int32_t i = 0; i < k->values.count; ++i) {
    const char* name = IniKey_GetStringAt(k, nullptr, i);
    if (!name) {
      plat::DebugOutput(std::string("gfx.ini: value ") + std::to_string(i + 1) + " of " + key +
                        " is not a quoted name; skipped\n");
      continue;
    }
    list.emplace_back(name);
  }
  return list;
}

void LoadGfxIni(StoryWorld* w) {
  IniFile ini;
  IniFile_Init(&ini);
  // A missing gfx.ini is fatal before anything is read.
  if (!IniFile_Load(&ini, u"gfx.ini")) FatalFileError(u"gfx.ini");
  Load(w, &ini);
}

void LoadGfxIniText(StoryWorld* w, std::string_view text) {
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_Parse(&ini, text);
  Load(w, &ini);
}

void FreeGfxLists(StoryWorld* w) {
  // The fonts and the layout are left as they are.
  w->npcBody.clear();
  w->npcPremade.clear();
  w->npcHair.clear();
  w->npcHead.clear();
  w->combatBg.clear();
}
