// End to end on the demo data, headless: the time spent in a conversation counts as play
// time. The hero walks to the elder and opens the talk; the program is closed while the
// elder's greeting waits for the player, or while the talk waits under the item popup it
// opened, once early and once five seconds later. The saves written at the close differ by
// those five seconds. Closing mid-talk also frees what the talk holds (the sanitizer build
// checks for leaks).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/region.h"

namespace {

namespace fs = std::filesystem;

// Walks up and right to the elder and talks (keys: 38 up, 39 right, 40 down, 13 action).
const char* const kToTheGreeting =
    "at 5100 key down 38\nat 6300 key up 38\n"
    "at 6400 key down 39\nat 7300 key up 39\n"
    "at 7500 key down 13\nat 7550 key up 13\n";
// The greeting read, "Ask about the letter" chosen, its page read: the letter's popup.
const char* const kToThePopup =
    "at 8200 key down 13\nat 8250 key up 13\n"
    "at 8400 key down 40\nat 8450 key up 40\n"
    "at 8800 key down 13\nat 8850 key up 13\n"
    "at 9200 key down 13\nat 9250 key up 13\n";

// The play time in the save the run wrote when it closed at `close_at` (0 when unreadable).
uint32_t PlayTimeOfARunClosedAt(const std::string& name, bool popup, int close_at) {
  const fs::path dir = e2e::RunFolder(name);
  // A first run writes the new game's save; as the autosave it makes the next run save
  // again when it closes.
  EXPECT_EQ(e2e::RunHeadless(dir, "", "first.txt", "at 5000 close\nuntil 6000\n"), 0);
  std::error_code ec;
  fs::copy_file(dir / "root" / "savegame" / "newgame.gam", dir / "root" / "savegame" / "autosave.gam", ec);
  EXPECT_FALSE(ec) << ec.message();
  std::string script = kToTheGreeting;
  if (popup) script += kToThePopup;
  script += "at " + std::to_string(close_at) + " close\nuntil " + std::to_string(close_at + 500) + "\n";
  EXPECT_EQ(e2e::RunHeadless(dir, "--start-walking", "run.txt", e2e::PastTheStoryteller(script)), 0) << e2e::ReadAll(dir / "out.txt");
  const e2e::RootFiles on_root(dir / "root");
  StoryWorld world(0, RegionWorldModel());
  if (StoryWorld_LoadStoryFiles(&world, "Story") != 1) return 0;
  if (StoryWorld_LoadGame(&world, "savegame\\autosave.gam") != 1) return 0;
  return world.playTime;
}

TEST(TaleTime, FiveSecondsOfATalkAddFiveSecondsToTheSavedPlayTime) {
  struct Case {
    const char* name;
    bool popup;  // closed while the talk waits under its item popup
    int close_at;
  } cases[] = {
      {"greeting", false, 9000},
      {"popup", true, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t early = PlayTimeOfARunClosedAt(std::string("dunmar_tale_time_") + c.name + "_early", c.popup, c.close_at);
    const uint32_t late =
        PlayTimeOfARunClosedAt(std::string("dunmar_tale_time_") + c.name + "_late", c.popup, c.close_at + 5000);
    ASSERT_GT(early, 0u);
    // Five seconds, give or take the one 10 ms animation step the close can fall on.
    EXPECT_NEAR(static_cast<double>(late) - static_cast<double>(early), 5000.0, 10.0) << early << " " << late;
  }
}

// A new tale chosen in the main menu, its opening, the walk to the elder and the whole
// talk with its popup, then the menu and a save into the second slot: the slot records the
// time from the start of the tale to the menu, less the opening's own waits (it sends its
// key presses inside the one tap that starts the tale, 250 ms before each of its five
// Return presses, while no animation step runs).
TEST(TaleTime, ASaveOnTheDemosRouteRecordsTheTimePlayedOutsideTheMenus) {
  const fs::path dir = e2e::RunFolder("dunmar_tale_time_route");
  const int tale_starts = 6150, menu_opens = 18000;  // the pen lifted from "start"; Escape
  const std::string script =
      "at 5200 pen down 158 72\nat 5250 pen up 158 72\n"      // "New game"
      "at 5750 pen down 160 100\nat 5800 pen up 160 100\n"    // a tale
      "at 6100 pen down 158 163\nat 6150 pen up 158 163\n"    // start it: the opening plays
      "at 8150 key down 39\nat 9150 key up 39\nat 9250 key down 38\nat 10150 key up 38\n"
      "at 10350 key down 13\nat 10400 key up 13\n"            // the elder's greeting
      "at 11200 key down 13\nat 11250 key up 13\nat 11850 key down 40\nat 11900 key up 40\n"
      "at 12300 key down 13\nat 12350 key up 13\nat 13350 key down 13\nat 13400 key up 13\n"
      "at 14400 key down 13\nat 14450 key up 13\nat 15450 key down 13\nat 15500 key up 13\n"
      "at 16500 key down 13\nat 16550 key up 13\n"            // the talk ends
      "at 18000 key down 27\nat 18050 key up 27\n"            // the main menu
      "at 18650 pen down 158 100\nat 18700 pen up 158 100\n"  // "Save game"
      "at 19300 pen down 70 78\nat 19350 pen up 70 78\n"      // the second slot
      "at 20500 close\nuntil 21000\n";
  ASSERT_EQ(e2e::RunHeadless(dir, "", "route.txt", script), 0) << e2e::ReadAll(dir / "out.txt");
  const std::string index = e2e::ReadAll(dir / "root" / "savegame" / "io.ini");
  // The second slot's line: "data = <play time>, ...".
  size_t at = index.find("data = ");
  if (at != std::string::npos) at = index.find("data = ", at + 1);
  ASSERT_NE(at, std::string::npos) << index;
  const long played = std::stol(index.substr(at + 7));
  const long opening_waits = 5 * 250;
  EXPECT_NEAR(played, menu_opens - tale_starts - opening_waits, 20) << index;
}

}  // namespace
