/*
 * Builds the texts of the talking, item and story overlays. It reads the hero's name and talk
 * phase from the hero's section of "characters.ini", replaces '@' in a text with that name, cuts a
 * text into pages of wrapped lines, phrases the item or gold popup, and picks a story text's look
 * from its two-character prefix. The ini helper loads the file and destroys it again on every
 * call, so each name or phase lookup reads the file anew.
 */
#include "game/talk_text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ini.h"
#include "game/game_screen.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "story/story_world.h"
#include "world/hero.h"

namespace {

// Runs `f` on "characters.ini" and the hero's section name; false without the file or
// the section.
template <class F>
bool WithHeroSection(StoryWorld* world, F f) {
  // Without a hero the character number is 0. Character 3 gives the section "CHARACTER_3".
  const MapHero* hero = world != nullptr ? dynamic_cast<const MapHero*>(world->hero.get()) : nullptr;
  const uint32_t character = hero != nullptr ? hero->character : 0;
  IniFile ini;
  IniFile_Init(&ini);
  bool found = false;
  if (IniFile_Load(&ini, u"characters.ini")) {
    const std::string section = "CHARACTER_" + std::to_string(character);
    if (IniFile_FindSection(&ini, section.c_str()) != nullptr) {
      f(&ini, section.c_str());
      found = true;
    }
  }
  // The ini is destroyed on every path, including a failed load.
  IniFile_Destroy(&ini);
  return found;
}

}  // namespace

std::string Talk_HeroName(StoryWorld* world, const char* no_name) {
  std::string name;
  WithHeroSection(world, [&](IniFile* ini, const char* section) {
    // no_name is the default returned when "Name" is missing. A null result becomes an empty name.
    const char* n = IniFile_GetString(ini, no_name, "Name", section, 0, 0);
    name = n != nullptr ? n : "";
  });
  return name;
}

int32_t Talk_HeroFacePhase(StoryWorld* world) {
  int32_t phase = 0;
  WithHeroSection(world, [&](IniFile* ini, const char* section) {
    phase = IniFile_GetInt(ini, 0, "TalkPhase", section, 0, 0);
  });
  return phase;
}

std::string Talk_SubstituteName(const char* text, const std::string& name) {
  std::string out;
  // A null text counts as empty. Every '@' is replaced, so "@ and @" contains the name twice.
  for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
    if (*p == '@') out += name;
    else out.push_back(*p);
  }
  return out;
}

int32_t Text_NextPage(Font* font, const std::string& text, int32_t pos, int32_t width, int32_t lines,
                      std::string* page) {
  page->clear();
  if (pos < 0 || static_cast<size_t>(pos) >= text.size()) return -1;
  // The page is wrapped in a copy. Wrapping changes only blanks, so offsets into the copy plus pos
  // are still offsets into text.
  std::vector<char> work(text.begin() + pos, text.end());
  work.push_back(0);
  if (font != nullptr) {
    // Only the render's in-place wrapping of work is used; the returned sprite is deleted at once.
    if (Sprite* s = Font_RenderTextA(font, work.data(), width, 0, 0, 0, 0, -1, 1)) delete s;
  }
  int32_t next = 0;
  const int32_t cut = CutTextAtLine(work.data(), lines, &next);
  page->assign(work.data());
  // A cut (1) with a positive line count means more text follows. Otherwise this page is the last.
  if (cut == 1 && lines > 0) return pos + next;
  return -1;
}

std::string ItemPopup_Text(StoryWorld* world, uint32_t item_uid, int64_t amount) {
  if (item_uid != 0) {
    const M_ITEM* item = world != nullptr ? StoryWorld_FindItemByUid(world, item_uid) : nullptr;
    const char* what = item != nullptr && item->pName != nullptr ? item->pName : "an item";
    // For an item, an amount of 0 or less reads "gave".
    return std::string("You ") + (amount > 0 ? "took" : "gave") + " " + what;
  }
  // Gold uses the absolute amount: -50 gives "You gave 50 gold", and 0 gives "You gave 0 gold".
  const int64_t coins = amount < 0 ? -amount : amount;
  return std::string("You ") + (amount >= 1 ? "took" : "gave") + " " + std::to_string(coins) + " gold";
}

StoryTextLook StoryText_Look(const char* text, std::string* shown) {
  const char* t = text != nullptr ? text : "";
  StoryTextLook look;
  bool prefixed = true;
  // Only the five letters below select a look. Any other "#x", a lone "#" or an empty text keeps
  // the plain look and is shown whole, '#' included.
  if (t[0] == '#') {
    switch (t[1]) {
      case 'B': look = {STORY_BOOK, u"font1", u"talk/bookbg.spr", 8, 22, 30, 30, 20, false, 32}; break;
      case 'T': look = {STORY_THOUGHT, u"font1", u"talk/thoughtbg.spr", 3, 13, 14, 27, 25, true, 28}; break;
      case 'S': look = {STORY_MINI, u"font1", u"talk/minibg.spr", 3, 10, 10, 10, 10, true, 32}; break;
      case 'C': look = {STORY_COMPUTER, u"comp", u"talk/compbg.spr", 12, 22, 30, 30, 20, true, 32}; break;
      case 'M': look = {STORY_MAIN, u"font1", u"talk/mainbg.spr", 12, 22, 30, 30, 20, true, 32}; break;
      default: prefixed = false; break;
    }
  } else {
    prefixed = false;
  }
  if (shown != nullptr) shown->assign(prefixed ? t + 2 : t);
  return look;
}
