// The demo's combat actions, read from the generated program folder through the real
// file system, each run to its end on the demo's combat sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/text.h"
#include "game/action_player.h"
#include "gfx/blittarget.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/services.h"

namespace {

TEST(DemoCombatActions, EveryActionRunsToItsEndAndLeavesNothingBehind) {
  const std::string pack = std::string(DEMO_DIR) + "/data.zip";
  // The test is skipped rather than failed when the generated demo pack is missing.
  if (!std::filesystem::exists(pack)) GTEST_SKIP() << "no demo data at " << pack;
  // The program folder, file system and caches are global; the old ones are kept here and put back
  // at the end.
  const std::string oldFolder = plat::ProgramFolder();
  plat::SetProgramFolder(DEMO_DIR);
  FileSystem fs;
  FileSystem_Init(&fs);
  FileSystem* oldFs = g_fileSystem;
  g_fileSystem = &fs;
  ImageCache* oldImages = g_imageCache;
  SpriteDefCache* oldDefs = g_spriteDefCache;
  Caches_Create(&fs);
  // A fixed seed makes any random choices within the effects repeat from run to run.
  plat::Srand(99);
  // The debug log is cleared so that the check after all actions sees only their messages.
  plat::ClearDebugLog();
  {
    Scene scene;
    Scene_SetSize(&scene, 320, 240);
    // The ground colour 0x2945 fills every pixel where no effect is drawn; the first pixel is
    // checked against it after each action.
    FillLayer* ground = new FillLayer();
    FillLayer_SetColour(ground, 0x2945);
    Scene_AddLayer(&scene, ground, 0);
    std::vector<uint16_t> frame(320 * 240, 0);
    BlitTarget target = BlitTarget_ForBuffer(frame.data(), 320, 240);
    SpriteLayer* L = new SpriteLayer();
    Scene_AddLayer(&scene, L, 1001);
    // The rat sprite plays the part of the hero here, and the crow plays the enemy.
    Sprite* hero = SpriteLayer_AddSprite(L, u"combat\\monsters\\rat.spr", 40, 120, 10, 0, 0, 0);
    Sprite* enemy = SpriteLayer_AddSprite(L, u"combat\\monsters\\crow.spr", 220, 110, 10, 0, 0, 0);
    // No sound manager is passed, so the actions run without sound.
    ActionPlayer player(320, 240, nullptr);
    for (const char* name : {"slash", "claw", "heal", "thunder", "showcase"}) {
      for (int32_t mask : {PLAY_SMALLDAMAGE, PLAY_BIGDAMAGE}) {
        SCOPED_TRACE(std::string(name) + " mask " + std::to_string(mask));
        // Each of the five actions is played with both the small and the big damage mask, aimed at
        // the point (250, 130).
        const int32_t id = ActionPlayer_StartAction(&player, name, L, hero, enemy, mask, 250, 130);
        // The previous action has gone by the time the next starts, so the new one is always at
        // index 0.
        ASSERT_EQ(ActionPlayer_FindActionIndex(&player, id), 0);
        EXPECT_FALSE(player.actions[0].effects.empty());
        int32_t n = 0, peak = 0;
        // The watchdog bounds the loop; the check below requires the action to end well before it.
        while (ActionPlayer_FindActionIndex(&player, id) >= 0 && n < kActionWatchdogFrames) {
          ActionPlayer_UpdateActions(&player);
          Scene_Render(&scene, &target);  // every effect drawn through the layers' blitters
          Scene_ClearDirty(&scene);
          // The peak counts sprites on both layers to show that the action drew more than the two
          // fighters.
          peak = std::max(peak, L->sprites.count() + player.effectLayer->sprites.count());
          ++n;
        }
        EXPECT_LT(n, 1000) << "the action should end well before the watchdog";
        EXPECT_EQ(frame[0], 0x2945);  // the ground, back where no effect is left
        EXPECT_GT(peak, 2) << "its effects should have drawn something";
        // Once the action ends, its sprites are gone, only the two fighters remain, and both are
        // left at alpha 32.
        EXPECT_EQ(L->sprites.count(), 2);
        EXPECT_EQ(player.effectLayer->sprites.count(), 0);
        EXPECT_EQ(hero->alpha, 32);
        EXPECT_EQ(enemy->alpha, 32);
        EXPECT_EQ(hero->x, 40);
        if (std::string(name) != "showcase") {  // its MOVE leaves the enemy where the path ends
          EXPECT_EQ(enemy->x, 220);
          EXPECT_EQ(enemy->y, 110);
        }
        // Puts the enemy back before the next run, because the showcase action moves it.
        Sprite_SetPos(enemy, 220, 110, 10);
      }
    }
    // Any log line from the action player during the runs fails the test and prints the whole log.
    EXPECT_EQ(plat::DebugLog().find("ActionPlayer"), std::string::npos) << plat::DebugLog();
    // The player's actions and effect layer are removed before the scene is destroyed at the end
    // of the block.
    ActionPlayer_RemoveActions(&player);
    ActionPlayer_DeleteEffectLayer(&player);
    Scene_DeleteLayer(&scene, L);
  }
  // The caches made for the demo pack are destroyed before the old globals are put back.
  Caches_Destroy();
  g_imageCache = oldImages;
  g_spriteDefCache = oldDefs;
  g_fileSystem = oldFs;
  plat::SetProgramFolder(oldFolder);
}

}  // namespace
