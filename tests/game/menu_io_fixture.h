// The game screen of the small fixture story with the real "Menu" and "GameIO" states: a
// one-glyph font, menu and slot layouts whose controls all carry names (so a test can tap
// them where they were drawn), "characters.ini", and the story layer's files kept in memory
// with writes that a test can make fail.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/mem.h"
#include "game/menu_io.h"
#include "game/states.h"
#include "game_screen_fixture.h"
#include "story/script_records.h"
#include "story/story_io.h"
#include "ui/controls.h"
#include "ui/pageset.h"
#include "world/hero.h"

namespace gametest {

// Files the story layer reads and writes ("savegame\\io.ini", saves, "settings.ini").
struct StoryFiles {
  // Maps a path to its whole contents. Reads look here before the real file system.
  std::map<std::string, std::string> files;
  std::set<std::string> failing;  // writes of these paths fail
  // Every write attempt is recorded in order, including those that fail.
  std::vector<std::string> writes;
};
// The free hook functions below have no other way to reach the running test's files. SetUp points
// this at the fixture's member and TearDown clears it, so the hooks must not be called outside a
// test.
inline StoryFiles*& CurrentStoryFiles() {
  static StoryFiles* current = nullptr;
  return current;
}
// Files held in memory take priority. Anything else is read whole from g_fileSystem, copied out
// and freed with MemFree. The read fails when there is no file system, when the read returns
// nonzero, or when no buffer comes back.
inline bool MemRead(const std::string& path, std::vector<uint8_t>& out) {
  StoryFiles* f = CurrentStoryFiles();
  auto it = f->files.find(path);
  if (it != f->files.end()) {
    out.assign(it->second.begin(), it->second.end());
    return true;
  }
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (g_fileSystem == nullptr || FileSystem_ReadWholeFileA(g_fileSystem, path.c_str(), &buffer, &size) != 0 || !buffer)
    return false;
  out.assign(buffer, buffer + size);
  MemFree(buffer);
  return true;
}
// The path is logged before the failure check, so a failing write still shows up in writes but
// leaves files unchanged.
inline bool MemWrite(const std::string& path, const void* data, size_t size) {
  StoryFiles* f = CurrentStoryFiles();
  f->writes.push_back(path);
  if (f->failing.count(path) != 0) return false;
  f->files[path] = std::string(static_cast<const char*>(data), size);
  return true;
}
// Creating a directory always succeeds, since the files live in the map.
inline bool MemMakeDir(const std::string&) { return true; }

// Builds the main menu definition. It has the MAIN, SETTINGS, ABOUT1 to ABOUT13, CHARSEL and
// *CHARSEL_1 to *CHARSEL_5 pages. Each control has an OBJNAME so that Tap can find it.
inline std::string MenuDef() {
  std::string d;
  // Every button sits at X=10 with the title "A", the only glyph the test font has.
  auto button = [&](const char* obj, const char* page, int y) {
    d += std::string("<BUTTON OBJNAME=\"") + obj + "\" TITLE=\"A\" PAGE=\"" + page + "\" X=10 Y=" + std::to_string(y) + ">\n";
  };
  d += "<PAGE NAME=\"MAIN\">\n";
  button("CONT", "*CONT", 10);
  button("NEWGAME", "*CHARSEL", 30);
  button("LOAD", "*LOAD", 50);
  button("SAVE", "*SAVE", 70);
  button("SETTINGSLINK", "SETTINGS", 90);
  button("ABOUT", "*ABOUT", 110);
  button("EXIT", "*EXIT", 130);
  button("NEW", "*NEW", 150);
  d += "<PAGE NAME=\"SETTINGS\">\n";
  // Four check boxes bound to settings variables, each sending "*UPDATE" when toggled, placed 20
  // pixels apart.
  for (auto [obj, var, y] : {std::tuple{"HEAL", "AutoHeal", 10}, {"EQUIP", "AutoEquip", 30}, {"EASY", "EasyCombat", 50},
                             {"WEATHER", "Weather", 70}}) {
    d += std::string("<CHECK OBJNAME=\"") + obj + "\" TITLE=\"A\" VAR=\"" + var + "\" PAGE=\"*UPDATE\" X=10 Y=" +
         std::to_string(y) + ">\n";
  }
  d += "<CHECK OBJNAME=\"FLIP\" TITLE=\"A\" VAR=\"Flipscreen\" PAGE=\"*FLIPSCREEN\" X=100 Y=10>\n";
  d += "<SLIDER OBJNAME=\"MUSICSLIDER\" SPR=\"ui\\slider.spr\" VAR=\"MusicVol\" PAGE=\"*UPDATE\" X=10 Y=90>\n";
  d += "<SLIDER OBJNAME=\"SOUNDSLIDER\" SPR=\"ui\\slider.spr\" VAR=\"SoundVol\" PAGE=\"*UPDATE\" X=10 Y=110>\n";
  button("PLUSMUSIC", "*PLUSMUSIC", 130);
  button("MINUSMUSIC", "*MINUSMUSIC", 150);
  button("PLUSSOUND", "*PLUSSOUND", 170);
  button("DONE", "*ENDSETTINGS", 190);
  // Thirteen about pages, each with the same NEXT and BACKMAIN names, so one Tap call works on any
  // of them.
  for (int n = 1; n <= 13; ++n) {
    d += "<PAGE NAME=\"ABOUT" + std::to_string(n) + "\">\n";
    button("NEXT", "*NEXTABOUT", 10);
    button("BACKMAIN", "*MAIN", 30);
  }
  d += "<PAGE NAME=\"CHARSEL\">\n";
  // Portraits are placed 30 pixels apart, so n=1 sits at X=40 and n=5 at X=160.
  for (int n = 1; n <= 5; ++n)
    d += "<BITMAP OBJNAME=\"PLAYED" + std::to_string(n) + "\" SPR=\"ui\\pic.spr\" PAGE=\"*CHARSEL_" + std::to_string(n) +
         "\" X=" + std::to_string(10 + 30 * n) + " Y=10 NOHEIGHT=1>\n";
  button("BACK", "*BACK", 60);
  for (int n = 1; n <= 5; ++n) {
    d += "<PAGE NAME=\"*CHARSEL_" + std::to_string(n) + "\">\n";
    d += "<BITMAP OBJNAME=\"CHARNAME" + std::to_string(n) + "\" SPR=\"ui\\pic.spr\" X=10 Y=10>\n";
    // Each character page has a control named START, and its target carries that page's number,
    // for example "*STARTGAME3".
    button("START", ("*STARTGAME" + std::to_string(n)).c_str(), 60);
  }
  return d;
}

// The save layout alone gets a SUMMARY text. Both layouts have seven slot buttons at Y=20n (20 to
// 140), each with a "SLOTnb" text on the same row at X=150, and a CANCEL button at Y=180.
inline std::string SlotDef(bool save) {
  std::string d = "<PAGE NAME=\"MAIN\">\n";
  if (save) d += "<TEXT OBJNAME=\"SUMMARY\" TITLE=\"A\" X=10 Y=0>\n";
  for (int n = 1; n <= 7; ++n) {
    const std::string k = std::to_string(n), y = std::to_string(20 * n);
    d += "<BUTTON OBJNAME=\"SLOT" + k + "\" TITLE=\"A\" PAGE=\"*SLOT" + k + "\" X=10 Y=" + y + ">\n";
    d += "<TEXT OBJNAME=\"SLOT" + k + "b\" TITLE=\"A\" X=150 Y=" + y + ">\n";
  }
  d += "<BUTTON OBJNAME=\"CANCEL\" TITLE=\"A\" PAGE=\"*CANCEL\" X=10 Y=180>\n";
  return d;
}

class MenuIoTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    // The files are reset before the pointer is published, so no test sees the files of an earlier
    // one.
    story_files = StoryFiles{};
    CurrentStoryFiles() = &story_files;
    StoryFileHooks h;
    h.read = MemRead;
    h.write = MemWrite;
    h.make_dir = MemMakeDir;
    // The previous hooks are kept so that TearDown can restore them.
    old_hooks = SetStoryFileHooks(h);
    // A font of one glyph ('A', 2 x 2 pixels) in two looks.
    mfs.Add(u"fonts/t.bmp", SolidBmp(3, 4, 0xFFFFFF));
    mfs.Add(u"fonts/t.spr", "bmp = \"fonts/t.bmp\"\nStripes = 2\n");
    mfs.Add(u"fonts/t.txt", "A");
    mfs.Add(u"fonts/font1.fnt", "Chars = \"fonts/t.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/t.spr\"\n");
    mfs.Add(u"ui/slider.bmp", SolidBmp(100, 50, 0x0000FF));  // five 100 x 10 frames
    mfs.Add(u"ui/slider.spr", "bmp = \"ui/slider.bmp\"\nStripes = 10\n");
    mfs.Add(u"ui/pic.bmp", SolidBmp(20, 50, 0xFF0000));  // five 20 x 10 frames
    mfs.Add(u"ui/pic.spr", "bmp = \"ui/pic.bmp\"\nStripes = 10\n");
    mfs.Add(u"ui/bg.bmp", SolidBmp(8, 8, 0x404040));
    mfs.Add(u"menus/main/menu.def", MenuDef());
    mfs.Add(u"menus/io/save.def", SlotDef(true));
    mfs.Add(u"menus/io/load.def", SlotDef(false));
    mfs.Add(u"menus/io/confirm_reset.def",
            "<PAGE NAME=\"MAIN\">\n<TEXT OBJNAME=\"question\" TITLE=\"A\" X=10 Y=10>\n"
            "<BUTTON OBJNAME=\"YES\" TITLE=\"A\" PAGE=\"*YES\" X=10 Y=40>\n"
            "<BUTTON OBJNAME=\"NO\" TITLE=\"A\" PAGE=\"*NO\" X=60 Y=40>\n");
    mfs.Add(u"menus/io/message.def", "<PAGE NAME=\"MAIN\">\n<TEXT OBJNAME=\"message\" TITLE=\"A\" X=10 Y=10>\n");
    // Only characters 1, 2 and 5 exist, and character 5 has no background image.
    mfs.Add(u"characters.ini",
            "[CHARACTER_1]\nName = \"Arlen\"\nBackgroundImg = \"ui/bg.bmp\"\n"
            "[CHARACTER_2]\nName = \"Brom\"\nBackgroundImg = \"ui/bg.bmp\"\n"
            "[CHARACTER_5]\nName = \"Eskil\"\n");
  }

  void TearDown() override {
    // The base tear-down runs while the hooks and the pointer are still set, so any story file
    // access it triggers still reaches story_files.
    GameScreenTest::TearDown();
    SetStoryFileHooks(old_hooks);
    CurrentStoryFiles() = nullptr;
  }

  // The game screen with the real menu and slot menu; every other state is a recorder.
  void Start() {
    GameScreenTest::Start(false);
    UseRealState("Menu", CreateMenuState(game));
    UseRealState("GameIO", CreateGameIoState(game));
    // The game screen is entered only after the real states are in place.
    ScreenManager_SwitchScreen(manager, "Game", 0);
  }
  // Swaps in the given state and takes ownership of it. If no state of that name is registered,
  // the new one is deleted rather than leaked.
  void UseRealState(const char* name, GameState* state) {
    for (int32_t i = 0; i < game->states.count; ++i) {
      if (game->states.items[i]->name != name) continue;
      state->name = name;
      state->owner = game;
      delete game->states.items[i];
      game->states.items[i] = state;
      return;
    }
    delete state;
  }
  RecordingState* Recorder(const char* name) {
    // Returns null for a state that is not a recorder, such as the real Menu.
    return dynamic_cast<RecordingState*>(Screen_FindState(game, name));
  }

  // One update step as the shell runs it: the screen, then its current state.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      game->Update();
      // The current state can be null, and it is then skipped.
      if (game->current_state != nullptr) game->current_state->Update();
    }
  }

  // Taps the control of the set's current page where it was drawn.
  void Tap(UiPageSet* set, const char16_t* objname) {
    // An ASSERT in a void helper only returns from this helper, not from the test.
    ASSERT_NE(set, nullptr);
    UiControl* c = UiPage_FindControl(UiPageSet_CurrentPage(set), objname);
    ASSERT_NE(c, nullptr) << "no control " << std::string(objname, objname + std::char_traits<char16_t>::length(objname));
    const int32_t x = c->hit_left + c->hit_width / 2 + (set->layer != nullptr ? set->layer->x : 0);
    const int32_t y = c->hit_top + c->hit_height / 2 + (set->layer != nullptr ? set->layer->y : 0);
    ScreenState* s = game->current_state;
    s->OnPointer(4, x, y);
    s->OnPointer(5, x, y);
  }
  void Key(int32_t game_key) {
    ScreenState* s = game->current_state;
    s->OnKey(1, game_key, 0);
    // The release is sent only if the press left the same state current, unlike Tap.
    if (game->current_state == s) s->OnKey(2, game_key, 0);
  }

  UiPageSet* MenuSet() { return MenuState_PageSet(game->current_state); }
  UiPageSet* SlotSet() { return GameIoState_SlotSet(game->current_state); }
  UiPageSet* DialogSet() { return GameIoState_DialogSet(game->current_state); }
  // Placeholders stand in for a missing set or control, so a failing expectation shows what was
  // missing instead of crashing.
  std::u16string TextOf(UiPageSet* set, const char16_t* objname) {
    if (set == nullptr) return u"<no set>";
    UiControl* c = UiPage_FindControl(UiPageSet_CurrentPage(set), objname);
    return c != nullptr ? c->text : u"<no control>";
  }
  // operator[] creates an empty entry when the path is absent, so this can also seed a file. Has
  // creates nothing.
  std::string& File(const char* path) { return story_files.files[path]; }
  bool Has(const char* path) { return story_files.files.count(path) != 0; }

  // Adds a story flag of the given UID and value.
  void AddFlag(uint32_t uid, uint32_t value) {
    // The registry keeps a raw pointer while flags owns the object. Moving the unique_ptr does not
    // move the flag, so that pointer stays valid.
    auto f = std::make_unique<MS_FLAG>();
    f->UID = uid;
    f->nValue = value;
    world()->UidRegistry.push_back(UidRegistryEntry{uid, f.get(), RecordKind::Flag});
    world()->flags.push_back(std::move(f));
  }

  StoryFiles story_files;
  StoryFileHooks old_hooks;
};

// A state that records how it was entered and what it was sent.
class EnterRecorder : public GameState {
 public:
  // The base entry runs first, then the parameter is recorded in order.
  void Enter(intptr_t param) override {
    GameState_Enter(this);
    enters.push_back(param);
  }
  void Update() override { ++updates; }
  void OnKey(int32_t kind, int32_t key, int32_t) override {
    // Only presses (kind 1) are kept, together with the update count so far, which lets a test see
    // how many updates came before each key.
    if (kind == 1) keys.push_back({updates, key});
  }
  std::vector<intptr_t> enters;
  int32_t updates = 0;
  std::vector<std::pair<int32_t, int32_t>> keys;  // (updates before the key, key)
};

// Puts the recorder in the place of the registered state of that name.
inline EnterRecorder* ReplaceState(GameScreen* game, const char* name) {
  for (int32_t i = 0; i < game->states.count; ++i) {
    if (game->states.items[i]->name != name) continue;
    auto* r = new EnterRecorder();
    r->name = name;
    r->owner = game;
    // The current state is cleared when it is the one being deleted, so it never points at freed
    // memory.
    if (game->current_state == game->states.items[i]) game->current_state = nullptr;
    delete game->states.items[i];
    game->states.items[i] = r;
    return r;
  }
  // Returns null when no state of that name is registered, and no recorder is created.
  return nullptr;
}

}  // namespace gametest
