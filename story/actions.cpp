#include "story/actions.h"

#include <string>

#include "core/text.h"
#include "frame/shell.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/game_host.h"
#include "story/script_records.h"
#include "story/story_records.h"
#include "story/story_world.h"

GameHost* g_gameHost = nullptr;

void GameHost::PlaySound(const char* name, int32_t volume) {
  if (!name || !g_soundManager) return;
  std::u16string wide = NarrowToWide(name);
  SoundManager_PlaySound(g_soundManager, wide.c_str(), volume);
}

void GameHost::ResetScreenClocks() { ::ResetScreenClocks(); }

bool WorldModel::IsLootCandidate(StoryWorld& world, const M_ITEM& item) {
  if (item.ZeroPrice != 0) return false;
  if (item.iGroupId < 1 || item.iGroupId > 5) return false;
  return static_cast<int64_t>(item.Level) <= HeroValue(world, HeroField::Level);
}

uint32_t RoundGold(uint32_t amount) {
  if (amount > 900) return amount - amount % 50;
  if (amount > 450) return amount - amount % 10;
  if (amount < 91) return amount - amount % 2;
  return amount - amount % 5;
}

int ExecuteAction(GameHost* game, StoryWorld* world, const M_ACTION* action) {
  (void)game; (void)world;
  if (!action) return 0;
  return action->sActionType == 539 ? 1 : 0;
}
