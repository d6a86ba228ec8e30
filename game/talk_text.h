// Texts of the talking, item and story overlays: the hero's name from "characters.ini",
// '@' replaced by it, paging a text by wrapped lines, the item popup's sentence and the
// look of a story text chosen by its two-character prefix.
#pragma once

#include <cstdint>
#include <string>

class StoryWorld;
struct Font;

// "Name" and "TalkPhase" of the hero's section of "characters.ini" (the section of the
// hero's character number). A missing file or section gives an empty name and phase 0;
// a section without "Name" gives `no_name`.
std::string Talk_HeroName(StoryWorld* world, const char* no_name);
int32_t Talk_HeroFacePhase(StoryWorld* world);

// The text with every '@' replaced by the name.
std::string Talk_SubstituteName(const char* text, const std::string& name);

// One page of `text` from offset `pos`: the rest is wrapped with the font to `width`
// (wrapping turns blanks into line breaks in place, so offsets keep their meaning) and
// cut after `lines` line breaks. The page goes to `page`; the result is the offset of the
// next page, or -1 when this is the last. A null font leaves the text unwrapped; an
// offset outside the text gives an empty last page.
int32_t Text_NextPage(Font* font, const std::string& text, int32_t pos, int32_t width, int32_t lines,
                      std::string* page);

// "You took Sword", "You gave 50 gold"... For an item the world does not know, "an item".
std::string ItemPopup_Text(StoryWorld* world, uint32_t item_uid, int64_t amount);

enum StoryTextKind : int32_t {
  STORY_BOOK = 1, STORY_THOUGHT = 2, STORY_PLAIN = 3, STORY_MINI = 4, STORY_COMPUTER = 5, STORY_MAIN = 6,
};

struct StoryTextLook {
  int32_t kind = STORY_PLAIN;
  const char16_t* font = u"font1";
  const char16_t* background = u"talk/storybg.spr";
  int32_t lines = 14;
  int32_t top = 20, bottom = 20, left = 20, right = 20;
  bool centred = false;
  int32_t fade_target = 32;
};

// The look of a text by its prefix ("#B" book, "#T" thought, "#S" mini, "#C" computer,
// "#M" main; anything else is a plain story text shown whole). `shown` gets the text
// without its prefix.
StoryTextLook StoryText_Look(const char* text, std::string* shown);
