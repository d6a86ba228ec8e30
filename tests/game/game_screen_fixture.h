// A game screen on a small story written byte by byte from the record layouts, in an
// in-memory file system: two regions ("Meadow" with the levels "Green" 20 x 15, "Cellar"
// 5 x 5 and "Underverworld" 9 x 5; "Hills" with "Peak" 12 x 8 under snow), every cell empty
// so map blocks build without pictures, a character and a level trigger file, the menu and
// HUD layouts as bare pages, and small pictures for the weather and the health bar.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "game/world_adapter.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/story_world.h"
#include "world/region.h"
#include "../story/bytes.h"

namespace gametest {

enum : uint32_t {
  kMeadow = 0x100, kVillage = 0x110, kGreen = 0x111, kCellar = 0x112, kUnder = 0x113,
  kHills = 0x200, kTop = 0x210, kPeak = 0x211,
};

// A 24-bit BMP of one colour.
inline std::string SolidBmp(int32_t w, int32_t h, uint32_t rgb) {
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t data = row * static_cast<uint32_t>(h);
  Bytes b;
  b.u8('B').u8('M').u32(54 + data).u32(0).u32(54);
  b.u32(40).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).u16(1).u16(24).u32(0).u32(data)
      .u32(2835).u32(2835).u32(0).u32(0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) b.u8(rgb & 0xFF).u8((rgb >> 8) & 0xFF).u8((rgb >> 16) & 0xFF);
    b.zeros(row - static_cast<uint32_t>(w) * 3);
  }
  return b.text();
}

inline Bytes LevelHeader(uint32_t uid, uint32_t sx, uint32_t sy, const char* name, const char* music,
                         uint32_t pattern, uint32_t shading) {
  Bytes b;
  b.u8(19).u32(uid).u32(sx).u32(sy).u32(0).u32(0).u32(0).u32(0).u32(0).str(music).u32(pattern)
      .u32(0).u32(0).u32(0).u32(0).u16(0).str(name).u32(0).u32(shading).u32(200);
  return b;
}

inline Bytes Item(uint32_t uid, const char* name, uint16_t usage, uint32_t group) {
  Bytes b;
  b.u8(20).u32(uid).u32(0).u32(10).str(name).str("desc").u32(1).u32(0).u32(0).str(nullptr)
      .u16(0).u16(0).u16(usage).u16(0).u16(0).u16(0).u16(0).u16(0).u32(group).str(nullptr).u16(0);
  return b;
}

inline Bytes StoryRpg() {
  Bytes b;
  b.u8(0x23).u8(9);
  b.u16(0);  // recipes
  b.u16(3);  // item groups: weapons (1), items (3), and one of group number 7
  b.u8(5).u32(1).u32(0x300).str("Weapons").u16(1).raw(Item(0x301, "Stick", 1000, 1).b).u16(0);
  b.u8(5).u32(3).u32(0x310).str("Items").u16(2).raw(Item(0x311, "Flask", 5, 3).b)
      .raw(Item(0x312, "Bread", 1, 3).b).u16(0);
  b.u8(5).u32(7).u32(0x370).str("Gems").u16(1).raw(Item(0x371, "Gem", 1000, 7).b).u16(0);
  b.u16(2);  // regions
  b.u8(3).str("Meadow").u32(kMeadow).u16(1);
  b.u8(7).u32(kVillage).str("Village").u32(20).u32(15).u16(3)
      .raw(LevelHeader(kGreen, 20, 15, "Green", "music/green.xm", 3, 0).b)
      .raw(LevelHeader(kCellar, 5, 5, "Cellar", nullptr, 0, 0).b)
      .raw(LevelHeader(kUnder, 9, 5, "Underverworld", nullptr, 0, 0x0200).b)
      .str("music/village.xm").u32(4);
  b.u8(3).str("Hills").u32(kHills).u16(1);
  b.u8(7).u32(kTop).str("Top").u32(12).u32(8).u16(1)
      .raw(LevelHeader(kPeak, 12, 8, "Peak", "music/peak.xm", 0, 0x0405).b)
      .str(nullptr).u32(0);
  b.u16(1).u8(4).str("").u32(0x500).u32(0).u32(0);  // flags
  b.u32(kGreen);                                     // start level
  b.u16(0);                                          // monsters
  b.u16(2).u8(4).u32(0x400).str("q_letter").str("The Letter").str("Bring the letter.")
      .u8(4).u32(0x401).str("q_well").str("The Well").str("Look into the well.");
  return b;
}

// One character, "Elder" (UID 30), with one topic.
inline Bytes NpcFile() {
  Bytes b;
  b.u8(0x23).u32(1);
  b.u8(18).u32(30).str("Elder").str("elder");
  b.zeros(13);
  b.u16(1).u8(7).str("[main]:Hello").str("Hello").str("Take this letter.").str(nullptr)
      .str("Conditions").u8(1).u16(0).u16(1).u16(0);
  b.u8(4).u16(257).u32(0x301).u32(0).u32(0);
  b.u32(0x500).u8(0);
  return b;
}

// One trigger on "Green": place the elder at cell (4, 3).
inline Bytes TriggerFile() {
  Bytes b;
  b.u8(0x23).u32(1);
  b.u8(5).u32(0x600).u16(0).u8(0).str("Conditions").u8(1).u16(0).u16(1).u16(0);
  b.u8(4).u16(1283).u32(30).u32(kGreen).u32(4 | 3u << 16);
  return b;
}

// Region files: every cell empty (flag byte 0).
inline Bytes RegionFile(std::vector<std::pair<const char*, uint32_t>> levels) {
  Bytes b;
  b.u8(0x23).u8(1).u16(1).u8(1).u16(static_cast<uint32_t>(levels.size()));
  for (auto& [name, cells] : levels) b.u8(1).str(name).u32(cells).zeros(cells);
  return b;
}

inline void MountStory(MemoryFileSystem& mfs) {
  mfs.Add(u"Story/story.rpg", StoryRpg().text());
  mfs.Add(u"Story/00.npc", NpcFile().text());
  mfs.Add(u"Story/00000111.trg", TriggerFile().text());
  mfs.Add(u"Story/00000100.rgn", RegionFile({{"green", 300}, {"cellar", 25}, {"underverworld", 45}}).text());
  mfs.Add(u"Story/00000200.rgn", RegionFile({{"peak", 96}}).text());
  mfs.Add(u"ui/check.bmp", SolidBmp(16, 32, 0x00FF00));
  mfs.Add(u"ui/ui_check.spr", "bmp = \"ui/check.bmp\"\nStripes = 16\n");
  mfs.Add(u"ui/ui_radio.spr", "bmp = \"ui/check.bmp\"\nStripes = 16\n");
  mfs.Add(u"menus/main/menu.def", "<PAGE NAME=\"MAIN\">\n");
  mfs.Add(u"menus/walk/walk.def", "<PAGE NAME=\"MAIN\">\n<PAGE NAME=\"MAIN2\">\n<PAGE NAME=\"MAIN3\">\n");
  mfs.Add(u"weather/drop.bmp", SolidBmp(2, 4, 0xC0C0FF));
  for (const char16_t* n : {u"weather/rain.spr", u"weather/snow.spr"}) mfs.Add(n, "bmp = \"weather/drop.bmp\"\n");
  mfs.Add(u"weather/fog.bmp", SolidBmp(8, 8, 0xC8C8D2));
  for (const char16_t* n : {u"weather/fog.spr", u"weather/redfog.spr"}) mfs.Add(n, "bmp = \"weather/fog.bmp\"\n");
  mfs.Add(u"menus/walk/red.bmp", SolidBmp(100, 6, 0xFF0000));
  mfs.Add(u"menus/walk/black.bmp", SolidBmp(100, 6, 0x000000));
  mfs.Add(u"menus/walk/hpcsikred2.spr", "bmp = \"menus/walk/red.bmp\"\n");
  mfs.Add(u"menus/walk/hpcsikblack2.spr", "bmp = \"menus/walk/black.bmp\"\n");
  mfs.Add(u"layout.ini", "[walk]\nhplinepos = 10, 20\n");
  mfs.Add(u"gfx/questmark.bmp", SolidBmp(8, 8, 0xFFFF00));
  mfs.Add(u"gfx/questmark.spr", "bmp = \"gfx/questmark.bmp\"\n");
}

inline StoryWorld* CreateWorld() { return new StoryWorld(0, RegionWorldModel()); }
inline void DestroyWorld(StoryWorld* w) { delete w; }
inline void* LevelOf(StoryWorld* w) { return w->currentLevel; }

// Names of the music modules the sound manager was asked to read.
inline std::vector<std::string>& ModuleReads() {
  static std::vector<std::string> reads;
  return reads;
}
inline bool RecordingReader(void*, const char16_t* name, std::vector<uint8_t>& out) {
  std::string n;
  for (const char16_t* p = name; *p; ++p) n.push_back(static_cast<char>(*p));
  if (n.size() > 3 && n.compare(n.size() - 3, 3, ".xm") == 0) ModuleReads().push_back(n);
  return false;
}

// A state that records the notices and script hooks it gets. The screen tests put one in
// place of each registered state (under its name), so they exercise the screen alone.
class RecordingState : public GameState {
 public:
  struct Notice {
    int32_t notice, code;
    intptr_t a, b;
  };
  void Enter(intptr_t argument) override {
    GameState_Enter(this);
    ++enters;
    entered_with = argument;
  }
  int32_t OnFade(int32_t notice, intptr_t code, intptr_t a, intptr_t b) override {
    notices.push_back(Notice{notice, static_cast<int32_t>(code), a, b});
    if (on_fade) on_fade(notice);
    return 0;
  }
  bool ScriptedWalkerPosition(int32_t* x, int32_t* y) override {
    if (walker == nullptr) return false;
    *x = 400;
    *y = 300;
    return true;
  }
  void SetWalkTarget(int32_t x, int32_t y) override { target = {x, y}; }
  void SetScriptWait(uint32_t steps) override { wait = steps; }
  void SetScriptedWalker(WorldObject* instance) override { walker = instance; }
  void SetPortraitPart(uint32_t part, uint32_t value) override { portrait = {part, value}; }
  void ShowCharacterSelect(int32_t argument) override { charsel = argument; }

  std::vector<Notice> notices;
  std::function<void(int32_t)> on_fade;
  int enters = 0;
  intptr_t entered_with = 0;
  std::pair<int32_t, int32_t> target{0, 0};
  uint32_t wait = 0;
  WorldObject* walker = nullptr;
  std::pair<uint32_t, uint32_t> portrait{0, 0};
  int32_t charsel = -1;
};

class GameScreenTest : public ::testing::Test {
 protected:
  // Each test adds its own files (story.txt, autosaves) before Start.
  void SetUp() override {
    plat::SetAvailablePhysicalMemory(64ull << 20);
    Scene_InstallFrameOps();
    Caches_Create(&mfs.fs);
    MountStory(mfs);
    StoryWorldOps ops;
    ops.create = CreateWorld;
    ops.destroy = DestroyWorld;
    ops.current_level = LevelOf;
    GameManager_SetStoryWorldOps(ops);
    ModuleReads().clear();
    SoundManager_SetDefaultReader(RecordingReader, nullptr);
  }

  void Start(bool enter = true) {
    manager = new GameManager();
    g_gameManager = manager;
    ASSERT_EQ(StoryWorld_LoadStoryFiles(manager->world, "Story"), 1);
    game = new GameScreen(nullptr, "Game");
    registered.clear();
    for (int32_t i = 0; i < game->states.count; ++i) {
      registered.push_back(game->states.items[i]->name);
      auto* r = new RecordingState();
      r->owner = game;
      r->name = game->states.items[i]->name;
      delete game->states.items[i];
      game->states.items[i] = r;
    }
    ScreenManager_AddScreen(manager, game);
    if (enter) ScreenManager_SwitchScreen(manager, "Game", 0);
  }

  void TearDown() override {
    if (manager != nullptr) {
      ScreenManager_ClearScreens(manager);
      delete manager;
    }
    manager = nullptr;
    game = nullptr;
    g_gameManager = nullptr;
    g_currentScreen = nullptr;
    delete g_soundManager;
    g_soundManager = nullptr;
    SoundManager_SetDefaultReader(nullptr, nullptr);
    Caches_Destroy();
    plat::ClearAvailablePhysicalMemory();
  }

  StoryWorld* world() { return manager->world; }
  MapHero* hero() { return GameScreen_Hero(game); }
  MS_MAPLEVEL* level(uint32_t uid) { return static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(world(), uid)); }

  // The elder stands at cell (4, 3) of "Green".
  void PlaceElder(uint8_t quest_mark) {
    NpcPlacement p;
    p.UID = 30;
    p.LevelUID = kGreen;
    p.PosX = p.OrigPosX = 128;
    p.PosY = p.OrigPosY = 96;
    p.bQuestMarkOn = quest_mark;
    world()->placements.push_back(p);
  }

  // The stand-in of a registered state.
  RecordingState* State(const char* name) { return static_cast<RecordingState*>(Screen_FindState(game, name)); }
  // Makes the stand-in of a registered state current (entered with 0).
  RecordingState* UseRecorder(const char* name = "Walking") {
    GameScreen_SwitchState(game, name, 0);
    return State(name);
  }

  MemoryFileSystem mfs;
  GameManager* manager = nullptr;
  GameScreen* game = nullptr;
  std::vector<std::string> registered;  // the names the screen registered, in order
};

}  // namespace gametest
