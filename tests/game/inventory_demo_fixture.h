// The game screen on the generated demo data: a copy of the demo program folder in a
// temporary folder (so saves land there), read through the real file system. The story's
// start data gives the hero a stick (worn), a flask and a leather coat. Tests switch to the
// state they look at and drive it step by step.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/filesystem.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/story_world.h"
#include "ui/controls.h"
#include "ui/pageset.h"
#include "world/hero.h"
#include "world/gfxlists.h"
#include "world/region.h"

namespace invtest {

// As the program makes it: with the fonts, graphics lists and "layout.ini".
inline StoryWorld* CreateDemoWorld() {
  auto* world = new StoryWorld(0, RegionWorldModel());
  LoadGfxIni(world);
  return world;
}
inline void DestroyDemoWorld(StoryWorld* w) { delete w; }
inline void* DemoLevelOf(StoryWorld* w) { return w->currentLevel; }

class DemoGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pack = std::string(DEMO_DIR) + "/data.zip";
    if (!std::filesystem::exists(pack)) GTEST_SKIP() << "no demo data at " << pack;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) / (std::string("inv_demo_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::copy(DEMO_DIR, dir_, std::filesystem::copy_options::recursive);
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.string());
    plat::SetAvailablePhysicalMemory(64ull << 20);
    plat::Srand(7);
    plat::ClearDebugLog();
    FileSystem_Init(&fs_);
    old_fs_ = g_fileSystem;
    g_fileSystem = &fs_;
    Scene_InstallFrameOps();
    Caches_Create(&fs_);
    StoryWorldOps ops;
    ops.create = CreateDemoWorld;
    ops.destroy = DestroyDemoWorld;
    ops.current_level = DemoLevelOf;
    GameManager_SetStoryWorldOps(ops);
    started_ = true;
  }

  // Extra loose files go into the program folder before Start.
  void AddFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path p = dir_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  void Start() {
    manager = new GameManager();
    g_gameManager = manager;
    ASSERT_EQ(StoryWorld_LoadStoryFiles(manager->world, "Story"), 1);
    game = new GameScreen(nullptr, "Game");
    ScreenManager_AddScreen(manager, game);
    ScreenManager_SwitchScreen(manager, "Game", 0);
    ASSERT_NE(game->scene, nullptr);
    ASSERT_NE(hero(), nullptr);
  }

  void TearDown() override {
    if (!started_) return;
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
    Caches_Destroy();
    g_fileSystem = old_fs_;
    plat::SetProgramFolder(old_folder_);
    plat::ClearAvailablePhysicalMemory();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  StoryWorld* world() { return manager->world; }
  MapHero* hero() { return GameScreen_Hero(game); }

  template <typename T>
  T* Switch(const char* name, intptr_t param) {
    GameScreen_SwitchState(game, name, param);
    auto* s = dynamic_cast<T*>(game->current_state);
    EXPECT_NE(s, nullptr) << name;
    return s;
  }

  void Steps(ScreenState* s, int n) {
    for (int i = 0; i < n; ++i) s->Update();
  }

  M_ITEM* ItemNamed(const char* name) {
    for (auto& g : world()->itemGroups)
      for (auto& item : g->lItems)
        if (item->pName != nullptr && std::string(item->pName) == name) return item.get();
    ADD_FAILURE() << "no item " << name;
    return nullptr;
  }

  InventoryEntry* Give(const char* name) {
    M_ITEM* item = ItemNamed(name);
    return item != nullptr ? Inventory_Append(hero()->inventory, item, item->Usage) : nullptr;
  }

  InventoryEntry* EntryNamed(const char* name) {
    for (auto& e : hero()->inventory)
      if (e->item != nullptr && std::string(e->item->pName) == name) return e.get();
    return nullptr;
  }

  static std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(static_cast<char>(c));
    return out;
  }

  // The text of a control on the set's current page ("" when it has none).
  static std::string TextOf(UiPageSet* set, const char16_t* name) {
    UiPage* page = UiPageSet_CurrentPage(set);
    UiControl* c = page != nullptr ? UiPage_FindControl(page, name) : nullptr;
    return c != nullptr ? Narrow(c->text) : std::string("<none>");
  }

  // The centre of the control whose target is `command` on the set's current page, in the
  // coordinates of the set's layer; false when the page has none.
  static bool CommandCentre(UiPageSet* set, const char16_t* command, int32_t* x, int32_t* y) {
    UiPage* page = UiPageSet_CurrentPage(set);
    if (page == nullptr) return false;
    for (UiControl* c : page->controls) {
      const std::optional<std::u16string>* target = nullptr;
      if (auto* b = dynamic_cast<UiButton*>(c)) target = &b->target;
      else if (auto* m = dynamic_cast<UiBitmap*>(c)) target = &m->target;
      else if (auto* k = dynamic_cast<UiCheck*>(c)) target = &k->target;
      if (target == nullptr || !target->has_value() || **target != command) continue;
      *x = c->hit_left + c->hit_width / 2;
      *y = c->hit_top + c->hit_height / 2;
      return c->hit_width > 0 && c->hit_height > 0;
    }
    return false;
  }

  // A tap (pen down and up) on the control with the command, through the state's input.
  void Tap(ScreenState* s, UiPageSet* set, const char16_t* command, int32_t layer_x, int32_t layer_y) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CommandCentre(set, command, &x, &y)) << Narrow(command);
    s->OnPointer(4, x + layer_x, y + layer_y);
    s->OnPointer(5, x + layer_x, y + layer_y);
  }

  GameManager* manager = nullptr;
  GameScreen* game = nullptr;

 private:
  std::filesystem::path dir_;
  std::string old_folder_;
  FileSystem fs_;
  FileSystem* old_fs_ = nullptr;
  bool started_ = false;
};

}  // namespace invtest
