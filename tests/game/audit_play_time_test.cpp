// Pins a deliberate fault slipped past: the save slot menu stops the play time itself, also
// when it is opened straight from walking (the HUD's save button) and not from the menu.
#include "menu_io_fixture.h"

namespace gametest {
namespace {

TEST_F(MenuIoTest, TheMenuAndTheSaveSlotsStopThePlayTime) {
  const struct {
    const char* state;
    intptr_t param;
  } cases[] = {{"Menu", 0}, {"GameIO", 1}};  // the main menu; the slots to save into
  for (const auto& c : cases) {
    const char* state = c.state;
    SCOPED_TRACE(state);
    Start();
    GameScreen_SetPlayTimeCounting(game, 1);  // as walking leaves it
    world()->playTime = 1000;
    game->Animate();
    ASSERT_EQ(world()->playTime, 1010u);
    GameScreen_SwitchState(game, state, c.param);
    ASSERT_EQ(game->current_state->name, state);
    for (int i = 0; i < 50; ++i) game->Animate();
    EXPECT_EQ(world()->playTime, 1010u);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace gametest
