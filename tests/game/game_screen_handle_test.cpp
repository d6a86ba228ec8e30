// Handles to map characters: they follow the instance while it lives and go empty when a
// level change deletes it.
#include "game/actor_handle.h"
#include "game_screen_fixture.h"
#include "world/actors.h"
#include "world/hero.h"

namespace gametest {
namespace {

TEST_F(GameScreenTest, AHandleGoesEmptyWhenALevelChangeDeletesTheCharacter) {
  Start();
  PlaceElder(0);
  GameScreen_Teleport(game, kGreen, 64, 96, 30);
  ASSERT_EQ(level(kGreen)->npcs.size(), 1u);
  WorldObject* elder = level(kGreen)->npcs[0];
  ActorHandle handle(world(), elder);
  ActorHandle hero_handle(world(), world()->hero.get());
  EXPECT_EQ(handle.Get(), elder);
  ASSERT_NE(handle.Actor(), nullptr);
  EXPECT_EQ(handle.Actor()->x, 128);

  GameScreen_Teleport(game, kPeak, 64, 64, 30);  // the level's characters are cleared
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_FALSE(handle);
  EXPECT_EQ(handle.Actor(), nullptr);
  EXPECT_EQ(hero_handle.Get(), world()->hero.get());  // the hero lives on

  hero_handle.Reset();
  EXPECT_FALSE(hero_handle);
}

TEST_F(GameScreenTest, AHandleToSomethingNotOfTheWorldIsEmpty) {
  Start();
  MapNpc stray(world(), StoryWorld_FindNpcByUid(world(), 30));
  EXPECT_FALSE(ActorHandle(world(), &stray));
  EXPECT_FALSE(ActorHandle(nullptr, world()->hero.get()));
  EXPECT_FALSE(ActorHandle(world(), nullptr));
  EXPECT_FALSE(ActorHandle());
}

}  // namespace
}  // namespace gametest
