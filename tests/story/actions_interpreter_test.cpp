/*
 * Table-driven tests of the story action interpreter. Each case builds a fresh ActionWorld,
 * decodes an Act with ReadAction and runs ExecuteAction against the recording host and the world.
 * It then compares the exact host call log and inspects the hero, inventory, flags, cells or
 * placements. RunRows is the shared loop, and Give, In, Expect and Holds build the setup and check
 * lambdas its Row entries hold. Tests that depend on chance first pick a seed with SeedDrawing, so
 * the platform generator's first draw is known. Later tests cover placement bookkeeping, a host
 * that frees the running action, return codes across the known codes, and running with no host.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "story/actions.h"
#include "story/conditions.h"
#include "story/script_fixture.h"

namespace {

using namespace script_fixture;
using Calls = std::vector<std::string>;

// Level UIDs. kL1 is the hero's starting level, and host calls show them in decimal: 273 is kL1,
// 274 is kL2 and 275 is kL3.
constexpr uint32_t kL1 = 0x111, kL2 = 0x112, kL3 = 0x113;
// Item UIDs sit inside their group's UID range, e.g. kSword 0x301 in the Weapons group 0x300.
// Popups show them in decimal, so "popup 769 1" is kSword given once and "popup 785 -1" is kPotion
// taken.
constexpr uint32_t kSword = 0x301, kAxe = 0x302, kSpear = 0x303, kPotion = 0x311,
                   kLetter = 0x321, kBuckler = 0x331, kRag = 0x341;

// Packs the column into the low 16 bits and the row into the high 16 bits. << binds tighter than
// |, so Cell(3, 7) is 3 | 0x70000 = 458755, the number seen in the teleport calls.
uint32_t Cell(uint32_t x, uint32_t y) { return x | y << 16; }

// Three levels of one map (16 x 16 cells each), item groups of every kind, two flags, a
// quest, character 30 and a hero with 37 of 80 health and 100 gold on the first level.
struct ActionWorld : ScriptWorld {
  // The tests rely on the second item field as a price (selling sword 10 + axe 40 yields 50) and
  // the fifth as uses (the axe's 1000 decides the weapon, and the potion's 3 is what a full heal
  // refills).
  ActionWorld() {
    AddItemGroup(ItemGroupBytes(1, 0x300, "Weapons",
                                {{kSword, 10, "Sword", 1, 50, 1},
                                 {kAxe, 40, "Great Axe", 9, 1000, 1},
                                 {kSpear, 25, "Spear", 7, 60, 1}}));
    AddItemGroup(ItemGroupBytes(3, 0x310, "Potions", {{kPotion, 5, "Potion", 1, 3, 3}}));
    AddItemGroup(ItemGroupBytes(6, 0x320, "Quest", {{kLetter, 0, "Letter", 1, 1, 6}}));
    AddItemGroup(ItemGroupBytes(5, 0x330, "Shields", {{kBuckler, 15, "Buckler", 2, 80, 5}}));
    AddItemGroup(ItemGroupBytes(4, 0x340, "Free", {{kRag, 9, "Rag", 1, 10, 4}}, 1));
    // An empty group. A random item from it gives nothing, and the premade character's Item =
    // "Nothing" matches no item.
    AddItemGroup(ItemGroupBytes(1, 0x350, "Nothing", {}));
    // Levels are added in this order, which is the order stairs follow: down from kL2 reaches kL3,
    // and up from kL2 reaches kL1.
    for (uint32_t uid : {kL1, kL2, kL3}) model.AddLevel(world, uid);
    StoryWorld_SetCurrentLevel(&world, kL1);
    AddFlag(0x50, 1);
    // Flag 0x51 starts at value 0 and high value 9, so the rows can tell whether judging a flag
    // overwrote it.
    AddFlag(0x51, 0, 9);
    // Flag 0x52 holds a level UID in its value and a cell in its high value, which is what
    // teleport-by-flag reads. Flag 0x53 names the unknown level 0x999, so that teleport finds
    // nothing.
    AddFlag(0x52, kL2, Cell(3, 7));
    AddFlag(0x53, 0x999, Cell(3, 7));
    AddQuest(0x400, "q_letter");
    // The last four numbers come back as the hero's premade, body, head and hair when action 526
    // copies this character's look.
    npc = AddNpc(NpcBytes(30, "Mara", 1, 2, 3, 4));
    SetHero(HeroField::Health, 37);
    SetHero(HeroField::HealthMax, 80);
    SetHero(HeroField::Money, 100);
    SetHero(HeroField::Level, 5);
    SetHero(HeroField::LevelUID, kL1);
    // Pixel position (80, 102); the Stairs test derives cell (3, 4) from it.
    SetHero(HeroField::PosX, 80);
    SetHero(HeroField::PosY, 102);
  }
  // The index follows the AddLevel order: 0 is kL1, 1 is kL2 and 2 is kL3.
  FakeLevel* Level(size_t i) { return model.levels[i].get(); }
  // Decodes the Act into a stack M_ACTION and runs it against the recording host. It returns the
  // interpreter's result, which is 0 for every code except the character selection.
  int Run(const Act& a) {
    M_ACTION action = ReadAction(a);
    return ExecuteAction(&host, &world, &action);
  }
  // Lists inventory UIDs in entry order, so the checks also pin the order in which items were
  // added or left behind.
  std::vector<uint32_t> Inventory() {
    std::vector<uint32_t> uids;
    for (auto& e : hero().inventory) uids.push_back(e.item->UID);
    return uids;
  }
  // Set by the constructor; the walk and quest-mark tests place instances of this character.
  M_NPC* npc = nullptr;
};

struct Row {
  const char* what;
  Act act;
  // Runs before the call log is cleared, so anything it records never reaches the comparison.
  std::function<void(ActionWorld&)> setup;
  // The exact sequence of host calls the action must make; {} requires none.
  Calls calls;
  std::function<void(ActionWorld&)> check;
};

// Each row gets a new ActionWorld, so no row sees another row's changes. SCOPED_TRACE labels every
// failure inside the row with its text.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ActionWorld w;
    if (r.setup) r.setup(w);
    // Drops what construction and setup recorded, leaving only the action's own calls for the
    // comparison.
    w.host.calls.clear();
    EXPECT_EQ(w.Run(r.act), 0);
    EXPECT_EQ(w.host.calls, r.calls);
    if (r.check) r.check(w);
  }
}

// Copies the list into a vector the lambda owns; the initializer_list's backing array no longer
// exists by the time RunRows calls setup.
auto Give(std::initializer_list<uint32_t> uids) {
  std::vector<uint32_t> list(uids);
  return [list](ActionWorld& w) {
    for (uint32_t uid : list) StoryWorld_GiveItem(&w.world, uid);
  };
}
// Copies the state name into a string, so the lambda does not keep the caller's pointer.
auto In(const char* state) {
  std::string s = state;
  return [s](ActionWorld& w) { w.host.state = s; };
}
auto Expect(HeroField f, int64_t v) {
  return [f, v](ActionWorld& w) { EXPECT_EQ(w.HeroGet(f), v); };
}
auto Holds(std::vector<uint32_t> inventory) {
  return [inventory](ActionWorld& w) { EXPECT_EQ(w.Inventory(), inventory); };
}

TEST(Actions, ItemsMoneyAndExperience) {
  // Gold saturates at 0xFFFFFFFF while the popup still shows the full amount asked. Paying more
  // than the hero has empties the purse, and the popup shows only the 100 taken. Unknown item UIDs
  // change nothing and make no popup.
  RunRows({
      {"give an item", Nums(257, {kSword, 0, 0}), nullptr, {"popup 769 1"}, Holds({kSword})},
      {"give an unknown item", Nums(257, {0x999, 0, 0}), nullptr, {}, Holds({})},
      {"take an item", Nums(258, {kPotion, 0, 0}), Give({kPotion, kSword}), {"popup 785 -1"},
       Holds({kSword})},
      {"take an unknown item", Nums(258, {0x999, 0, 0}), Give({kPotion}), {}, Holds({kPotion})},
      {"gold", Nums(259, {25, 0, 0}), nullptr, {"popup 0 25"}, Expect(HeroField::Money, 125)},
      {"gold beyond the counter", Nums(259, {0xFFFFFFF0, 0, 0}), nullptr, {"popup 0 4294967280"},
       Expect(HeroField::Money, 0xFFFFFFFF)},
      {"pay", Nums(260, {30, 0, 0}), nullptr, {"popup 0 -30"}, Expect(HeroField::Money, 70)},
      {"pay more than the hero has", Nums(260, {500, 0, 0}), nullptr, {"popup 0 -100"},
       Expect(HeroField::Money, 0)},
      {"experience", Nums(261, {40, 0, 0}), nullptr, {}, Expect(HeroField::Exp, 40)},
      {"remove by group UID", Nums(540, {0x300}), Give({kSword, kPotion, kAxe}), {},
       [](ActionWorld& w) {
         // Group 0x300 covers both the sword and the axe, so only the potion remains and the
         // weapon reference is cleared to -1.
         EXPECT_EQ(w.Inventory(), std::vector<uint32_t>{kPotion});
         EXPECT_EQ(w.hero().weapon, -1);
       }},
      {"remove by group number", Nums(541, {3}), Give({kPotion, kSword, kPotion}), {},
       [](ActionWorld& w) {
         EXPECT_EQ(w.Inventory(), std::vector<uint32_t>{kSword});
         EXPECT_EQ(w.hero().weapon, 0);  // the reference follows the entry that moved
       }},
      {"sell a group", Nums(542, {0x300}), Give({kSword, kPotion, kAxe}), {"popup 0 50"},
       [](ActionWorld& w) {
         // Sword 10 + axe 40 = 50 is added to the 100 gold, and the potion of another group stays.
         // A group the hero holds nothing of still pops up 0, while an empty inventory makes no
         // popup at all.
         EXPECT_EQ(w.Inventory(), std::vector<uint32_t>{kPotion});
         EXPECT_EQ(w.HeroGet(HeroField::Money), 150);
       }},
      {"sell a group the hero holds nothing of", Nums(542, {0x330}), Give({kSword}),
       {"popup 0 0"}, Expect(HeroField::Money, 100)},
      {"sell with an empty inventory", Nums(542, {0x300}), nullptr, {},
       Expect(HeroField::Money, 100)},
  });
}

TEST(Actions, HealthAndStatistics) {
  // Builds a setup that overrides the fixture's 37 health.
  auto health = [](int64_t h) { return [h](ActionWorld& w) { w.SetHero(HeroField::Health, h); }; };
  // Leaves the potion at 1 use, so a refill back to its 3 can be seen.
  auto potion_used = [](ActionWorld& w) {
    StoryWorld_GiveItem(&w.world, kPotion);
    w.hero().inventory[0].uses = 1;
  };
  auto potion_uses = [](uint32_t n) {
    return [n](ActionWorld& w) { EXPECT_EQ(w.hero().inventory.at(0).uses, n); };
  };
  // Heals stop at the 80 maximum, also for 0x7FFFFFFF, which must not wrap. A heal of 9999 or of
  // 100 percent restores the potion to 3 uses, while a heal of 50 that also ends at 80 leaves it
  // at 1. Percentages are of the maximum: 50 percent heals 37 to 77, 25 percent damage takes 37 to
  // 17, and 50 percent damage from 30 gives -10 with no floor at zero.
  RunRows({
      {"heal 50 of 80 from 20", Nums(518, {50}), health(20), {"hpbar 70"},
       Expect(HeroField::Health, 70)},
      {"heal 50 from 37: at most the maximum", Nums(518, {50}), nullptr, {"hpbar 80"},
       Expect(HeroField::Health, 80)},
      {"heal without wrapping", Nums(518, {0x7FFFFFFF}), nullptr, {"hpbar 80"},
       Expect(HeroField::Health, 80)},
      {"heal fully refills the container", Nums(518, {9999}), potion_used, {"hpbar 80"},
       [=](ActionWorld& w) { potion_uses(3)(w); Expect(HeroField::Health, 80)(w); }},
      {"heal 50 does not refill", Nums(518, {50}), potion_used, {"hpbar 80"}, potion_uses(1)},
      {"heal by 50 percent", Nums(533, {50}), nullptr, {"hpbar 77"}, Expect(HeroField::Health, 77)},
      {"heal by 100 percent refills", Nums(533, {100}), potion_used, {"hpbar 80"},
       [=](ActionWorld& w) { potion_uses(3)(w); Expect(HeroField::Health, 80)(w); }},
      {"damage by 50 percent", Nums(534, {50}), health(30), {"hpbar -10"},
       Expect(HeroField::Health, -10)},
      {"damage by 25 percent", Nums(534, {25}), nullptr, {"hpbar 17"}, Expect(HeroField::Health, 17)},
      {"restore and bonuses", Nums(522, {}), nullptr, {},
       [](ActionWorld& w) {
         // Action 522 fills health to the maximum and leaves each of the five bonus fields at 1.
         EXPECT_EQ(w.HeroGet(HeroField::Health), 80);
         for (HeroField f : {HeroField::DexPlus, HeroField::StrPlus, HeroField::KnwPlus,
                             HeroField::DefPlus, HeroField::ResPlus})
           EXPECT_EQ(w.HeroGet(f), 1);
       }},
      {"run flag", Nums(1031, {1}), nullptr, {}, Expect(HeroField::Run, 1)},
  });
}

TEST(Actions, StatesTextsAndPictures) {
  // Text and picture actions with a null string make no call. Portraits show only in the Talking
  // state, and part 10 is refused. A walk target switches to Walking with 1 from Walking or 2 from
  // Talking, and cell (4, 6) becomes pixels (4 * 32, 6 * 32) = (128, 192).
  RunRows({
      {"story text", WithText(513, {1, 2}, "The gate opens."), nullptr,
       {"switch Story \"The gate opens.\""}, nullptr},
      {"story without a text", WithText(513, {1, 2}, nullptr), nullptr, {}, nullptr},
      {"talk", Nums(515, {30, 0, 0}), nullptr, {"switch Talking npc 30"}, nullptr},
      {"talk to an unknown character", Nums(515, {31, 0, 0}), nullptr, {}, nullptr},
      {"portrait while talking", Nums(516, {3, 7}), In("Talking"), {"portrait 3 7"}, nullptr},
      {"portrait part out of range", Nums(516, {10, 7}), In("Talking"), {}, nullptr},
      {"portrait while walking", Nums(516, {3, 7}), nullptr, {}, nullptr},
      {"walk target from walking", Nums(517, {0, Cell(4, 6), 0}), nullptr,
       {"switch Walking 1", "walktarget 128 192"}, nullptr},
      {"walk target from talking", Nums(517, {0, Cell(4, 6), 0}), In("Talking"),
       {"switch Walking 2", "walktarget 128 192"}, nullptr},
      {"wait", Nums(519, {600}), nullptr, {"switch Walking 1", "wait 50", "resetclocks"}, nullptr},
      {"sleep", Nums(520, {}), nullptr, {"switch Sleep 0"}, nullptr},
      {"ending 0", Nums(523, {}), nullptr, {"switch EndOfGame 0"}, nullptr},
      {"ending 1", Nums(524, {}), nullptr, {"switch EndOfGame 1"}, nullptr},
      {"ending 2", Nums(525, {}), nullptr, {"switch EndOfGame 2"}, nullptr},
      {"input lock", Nums(527, {1}), nullptr, {"inputlock 1"}, nullptr},
      {"stats", Nums(530, {}), nullptr, {"switch Stats 0"}, nullptr},
      {"picture", WithText(538, {}, "pics\\map.bmp"), nullptr,
       {"switch ShowBitmap \"pics\\map.bmp\""}, nullptr},
      {"picture without a path", WithText(538, {}, nullptr), nullptr, {}, nullptr},
      {"no effect", Nums(537, {5}), nullptr, {}, nullptr},
      {"no effect (514)", Nums(514, {1, 2, 3}), nullptr, {}, nullptr},
      {"no effect (1284)", Nums(1284, {kL1, 2, 3}), nullptr, {}, nullptr},
  });
}

TEST(Actions, MusicSoundWeatherAndCamera) {
  // Presets the host's current weather, so a repeat of that kind can be seen to make no calls.
  auto weather = [](uint32_t k) { return [k](ActionWorld& w) { w.host.weather = k; }; };
  // A weather change clears first and then sets, even for kind 0. A camera pan to Cell(4, 6)
  // targets pixels (128, 192), camera back pans to (0, 0), and both end by switching to Walking.
  RunRows({
      {"sound", WithText(1537, {0, 0}, "sfx\\door.wav"), nullptr, {"sound sfx\\door.wav 256"}, nullptr},
      {"sound without a name", WithText(1537, {0, 0}, nullptr), nullptr, {}, nullptr},
      {"music", WithText(1538, {0, 3}, "music\\town.xm"), nullptr, {"music music\\town.xm 3"}, nullptr},
      {"music without a name", WithText(1538, {0, 3}, nullptr), nullptr, {}, nullptr},
      {"stop music", Nums(1539, {0}), nullptr, {"stopmusic"}, nullptr},
      {"music and lock", WithText(1540, {0, 2}, "boss.xm"), nullptr,
       {"music boss.xm 2", "musiclock 1"}, nullptr},
      {"unlock and stop", Nums(1541, {}), nullptr, {"musiclock 0", "stopmusic"}, nullptr},
      {"new weather", Nums(1287, {2}), nullptr, {"clearweather", "weather 2"}, nullptr},
      {"same weather", Nums(1287, {2}), weather(2), {}, nullptr},
      {"weather off", Nums(1287, {0}), weather(1), {"clearweather", "weather 0"}, nullptr},
      {"camera pan", Nums(1029, {0, Cell(4, 6), 0}), nullptr,
       {"pan 128 192", "countdown 1000", "stepcamera", "switch Walking 1"}, nullptr},
      {"camera back", Nums(1030, {}), nullptr,
       {"pan 0 0", "countdown 1000", "stepcamera", "switch Walking 1"}, nullptr},
  });
}

TEST(Actions, FlagsQuestsAndTeleports) {
  auto flag = [](uint32_t uid, uint32_t v, uint32_t hi) {
    return [=](ActionWorld& w) {
      MS_FLAG* f = StoryWorld_FindFlagByUid(&w.world, uid);
      // ASSERT_NE returns only from this lambda, so a missing flag fails the row without stopping
      // the remaining rows.
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->nValue, v);
      EXPECT_EQ(f->nHiValue, hi);
    };
  };
  auto quests = [](std::vector<std::pair<uint32_t, int>> q) {
    return [q](ActionWorld& w) { EXPECT_EQ(w.hero().quests, q); };
  };
  // Puts 0x400 in the quest log unfinished, so that finishing it has an entry to mark.
  auto has_quest = [](ActionWorld& w) { w.model.HeroAddQuest(w.world, 0x400); };
  // Judging writes the expression's result into the flag and resets its high value: 0x51 goes from
  // (0, 9) to (1, 0). An unknown flag leaves 0x51 alone. Quests are added only if known and
  // finished only if already logged. Both teleports carry 274 (kL2) and 458755 (Cell(3, 7)), read
  // either from the action or from flag 0x52.
  RunRows({
      {"judge a flag: holds", WithExpr(769, {0x51, 0}, {{3, 0, 0x50, 0}}), nullptr, {},
       flag(0x51, 1, 0)},
      {"judge a flag: does not hold", WithExpr(769, {0x50, 0}, {{3, 0, 0x51, 0}}), nullptr, {},
       flag(0x50, 0, 0)},
      {"judge an unknown flag", WithExpr(769, {0x59, 0}, {}), nullptr, {}, flag(0x51, 0, 9)},
      {"set a flag", Nums(770, {0x51, 4, 5}), nullptr, {}, flag(0x51, 4, 5)},
      {"add a quest", Nums(521, {0x400, 0}), nullptr, {}, quests({{0x400, 0}})},
      {"add an unknown quest", Nums(521, {0x401, 0}), nullptr, {}, quests({})},
      {"finish a quest", Nums(521, {0x400, 1}), has_quest, {}, quests({{0x400, 1}})},
      {"finish a quest not in the log", Nums(521, {0x400, 1}), nullptr, {}, quests({})},
      {"teleport", Nums(1026, {kL2, Cell(3, 7), 0}), nullptr, {"fade 2 1 274 458755"}, nullptr},
      {"teleport to an unknown level", Nums(1026, {0x999, Cell(3, 7), 0}), nullptr, {}, nullptr},
      {"teleport by a flag", Nums(1027, {0x52, 0, 0}), nullptr, {"fade 2 1 274 458755"}, nullptr},
      {"teleport by a flag naming no level", Nums(1027, {0x53, 0, 0}), nullptr, {}, nullptr},
      {"teleport by an unknown flag", Nums(1027, {0x59, 0, 0}), nullptr, {}, nullptr},
  });
}

TEST(Actions, CellsAndSwitches) {
  // Lists every cell write of the first level as (x, y, layer, value), in write order.
  auto cells = [](std::vector<std::array<uint32_t, 4>> want) {
    return [want](ActionWorld& w) {
      std::vector<std::array<uint32_t, 4>> got;
      for (auto& c : w.Level(0)->cellSets) got.push_back({c.x, c.y, c.layer, c.value});
      EXPECT_EQ(got, want);
    };
  };
  // Reads switch (x, y, wall) of the first level back through the model.
  auto sw = [](uint32_t x, uint32_t y, int wall, int want) {
    return [=](ActionWorld& w) {
      EXPECT_EQ(w.model.GetSwitch(w.world, w.Level(0), x, y, wall), want);
    };
  };
  // Presets wall switch (3, 4) to on, so the rows can test turning it off and leaving it
  // unchanged.
  auto open_door = [](ActionWorld& w) { w.Level(0)->switches[{3, 4, 1}] = 1; };
  // The third parameter packs the layer into its low 16 bits and the value into its high 16 bits,
  // so 6 | 33 << 16 writes layer 6, value 33 at (7, 12). Column 16 and row 300 lie outside the 16
  // x 16 level and write nothing. Bit 0x8000 of the column selects the object switch (wall 0);
  // without it the wall switch (wall 1) is used. An empty expression sets the switch on, a failing
  // one sets it off, and a switch already at that value gets no refresh.
  RunRows({
      {"object cell", Nums(1281, {kL1, Cell(7, 12), 6 | 33u << 16}), nullptr,
       {"drop 1 2 objects", "stream 160 320 0 1", "invalidate"}, cells({{7, 12, 6, 33}})},
      {"ground cell", Nums(1281, {kL1, Cell(9, 3), 1 | 5u << 16}), nullptr,
       {"drop 1 0 ground", "stream 160 0 0 1", "invalidate"}, cells({{9, 3, 1, 5}})},
      {"tree cell", Nums(1281, {kL1, Cell(0, 15), 4 | 2u << 16}), nullptr,
       {"drop 0 3 objects", "stream 0 480 0 1", "invalidate"}, cells({{0, 15, 4, 2}})},
      {"cell right of the level", Nums(1281, {kL1, Cell(16, 3), 6 | 1u << 16}), nullptr, {},
       cells({})},
      {"cell below the level", Nums(1281, {kL1, Cell(2, 300), 6 | 1u << 16}), nullptr, {},
       cells({})},
      {"cell of an unknown level", Nums(1281, {0x999, Cell(1, 1), 6 | 1u << 16}), nullptr, {},
       cells({})},
      {"object switch on", WithExpr(1282, {kL1, Cell(3, 4) | 0x8000}, {}), nullptr,
       {"refresh 273 3 4"}, sw(3, 4, 0, 1)},
      {"wall switch on", WithExpr(1282, {kL1, Cell(3, 4)}, {}), nullptr, {"refresh 273 3 4"},
       sw(3, 4, 1, 1)},
      {"wall switch off by a failing expression", WithExpr(1282, {kL1, Cell(3, 4)}, {{7, 0, 0, 0}}),
       open_door, {"refresh 273 3 4"}, sw(3, 4, 1, 0)},
      {"switch unchanged", WithExpr(1282, {kL1, Cell(3, 4)}, {}), open_door, {}, sw(3, 4, 1, 1)},
      {"switch outside the level", WithExpr(1282, {kL1, Cell(40, 4)}, {}), nullptr, {},
       [](ActionWorld& w) { EXPECT_TRUE(w.Level(0)->switches.empty()); }},
      {"switch of an unknown level", WithExpr(1282, {0x999, Cell(3, 4)}, {}), nullptr, {},
       [](ActionWorld& w) { EXPECT_TRUE(w.Level(0)->switches.empty()); }},
  });
}

TEST(Actions, HeroLook) {
  auto look = [](uint32_t p, uint32_t b, uint32_t h, uint32_t hair) {
    return [=](ActionWorld& w) {
      EXPECT_EQ(w.HeroGet(HeroField::Premade), p);
      EXPECT_EQ(w.HeroGet(HeroField::Body), b);
      EXPECT_EQ(w.HeroGet(HeroField::Head), h);
      EXPECT_EQ(w.HeroGet(HeroField::Hair), hair);
    };
  };
  // Sets all four look fields to 5, so both a change and its absence show.
  auto dressed = [](ActionWorld& w) {
    for (HeroField f : {HeroField::Premade, HeroField::Body, HeroField::Head, HeroField::Hair})
      w.SetHero(f, 5);
  };
  // Character 30's numbers 1, 2, 3 and 4 are copied, character 0 resets the look to zeros, and the
  // unknown 31 leaves the 5s without detaching the hero.
  RunRows({
      {"look of a character", Nums(526, {30}), dressed, {"detachhero", "attachhero"}, look(1, 2, 3, 4)},
      {"plain look", Nums(526, {0}), dressed, {"detachhero", "attachhero"}, look(0, 0, 0, 0)},
      {"unknown character: the hero stays as it is", Nums(526, {31}), dressed, {}, look(5, 5, 5, 5)},
  });
}

TEST(Actions, RoundGold) {
  // Boundary pairs. Below 90 the results drop to an even number (31 to 30, 89 to 88). From 90
  // through 460 they land on multiples of 10 (94 to 90, 459 to 450). From 900 they land on
  // multiples of 50 (949 to 900, while 950 stays).
  struct { uint32_t in, out; } rows[] = {{0, 0},     {1, 0},     {31, 30},   {89, 88},
                                         {90, 90},   {91, 90},   {94, 90},   {450, 450},
                                         {451, 450}, {452, 450}, {459, 450}, {460, 460},
                                         {900, 900}, {901, 900}, {949, 900}, {950, 950}};
  // Streaming r.in names the input of any failing row.
  for (auto& r : rows) EXPECT_EQ(RoundGold(r.in), r.out) << r.in;
}

// A seed of the standard generator whose first draw modulo n is `want`.
uint32_t SeedDrawing(int32_t n, int32_t want) {
  // Tries seeds 1, 2, 3 and so on until the generator's first draw modulo n equals want. The
  // caller reseeds with the result, because this search leaves the generator advanced.
  for (uint32_t s = 1;; ++s) {
    plat::Srand(s);
    if (plat::Rand() % n == want) return s;
  }
}

TEST(Actions, RandomGoldFromTheStandardGenerator) {
  ActionWorld w;
  // Level 5 from the fixture and maximum health 100 are the inputs of the formula in the comments
  // below.
  w.SetHero(HeroField::HealthMax, 100);
  plat::Srand(SeedDrawing(25, 0));  // (50 * 5 * 100) / 100 / 8 = 31, rounded to 30
  EXPECT_EQ(w.Run(Nums(529, {})), 0);
  // The rounded 30 appears both in the popup and in the 100 + 30 = 130 gold.
  EXPECT_EQ(w.host.calls, Calls{"popup 0 30"});
  EXPECT_EQ(w.HeroGet(HeroField::Money), 130);

  ActionWorld v;
  v.SetHero(HeroField::HealthMax, 100);
  plat::Srand(SeedDrawing(25, 24));  // (74 * 5 * 100) / 100 / 8 = 46
  v.Run(Nums(529, {}));
  EXPECT_EQ(v.host.calls, Calls{"popup 0 46"});
}

// The loot scan raises the hero's level 5 to 7: sword (1), spear (7) and buckler (2) are
// candidates, the axe (9) is not, nor are potions, quest items and items of a free group.
// The world generator's first value from seed 0 is 38, and 38 mod 3 picks the buckler.
TEST(Actions, RandomLootFromTheWorldGenerator) {
  ActionWorld w;
  ASSERT_EQ(w.world.seed, 0u);
  EXPECT_EQ(w.Run(Nums(528, {})), 0);
  EXPECT_EQ(w.host.calls, Calls{"popup 817 1"});
  EXPECT_EQ(w.Inventory(), std::vector<uint32_t>{kBuckler});
  EXPECT_EQ(w.HeroGet(HeroField::Level), 5);  // restored

  // No candidate at all: random gold instead.
  ActionWorld v;
  v.SetHero(HeroField::Level, 0);
  v.SetHero(HeroField::HealthMax, 100);
  // Same seed and maximum health as in RandomGoldFromTheStandardGenerator, so the fallback pays
  // the same 30.
  plat::Srand(SeedDrawing(25, 0));
  v.Run(Nums(528, {}));
  EXPECT_EQ(v.host.calls, Calls{"popup 0 30"});
  EXPECT_TRUE(v.Inventory().empty());
  EXPECT_EQ(v.world.seed, 0u);  // the world generator was not drawn
}

TEST(Actions, RandomItemOfAGroup) {
  uint32_t items[] = {kSword, kAxe, kSpear};
  // Seeds draws of 0, 1 and 2 modulo 3, which pick the group's items in listed order.
  for (int32_t i = 0; i < 3; ++i) {
    ActionWorld w;
    plat::Srand(SeedDrawing(3, i));
    w.Run(Nums(535, {0x300}));
    EXPECT_EQ(w.Inventory(), std::vector<uint32_t>{items[i]});
    EXPECT_EQ(w.host.calls, Calls{"popup " + std::to_string(items[i]) + " 1"});
  }
  for (uint32_t group : {0x350u, 0x999u, kSword}) {  // empty, unknown, an item's UID
    ActionWorld w;
    // Not reseeded, so none of these may give an item or make a call whatever the generator holds.
    w.Run(Nums(535, {group}));
    EXPECT_TRUE(w.Inventory().empty()) << group;
    EXPECT_TRUE(w.host.calls.empty()) << group;
  }
}

TEST(Actions, PremadeCharacterFromCharactersIni) {
  MemoryFileSystem mfs;
  // Entry 2 sets each stat. Its Item lines give the axe, sword and potion by name, while "Nothing"
  // matches only a group name and adds no item.
  mfs.Add(u"characters.ini",
          "[CHARACTER_1]\nMoney = 1\n"
          "[CHARACTER_2]\nMoney = 40\nExperience = 5\nHealth = 60\nDexterity = 4\n"
          "Strength = 6\nDefence = 3\nKnowledge = 2\nResistance = 1\n"
          "Item = \"Great Axe\"\nItem = \"Sword\"\nItem = \"Potion\"\nItem = \"Nothing\"\n");
  ActionWorld w;
  StoryWorld_GiveItem(&w.world, kBuckler);  // kept: the inventory is not emptied
  // The premade selection must reset this level 9 to 1.
  w.SetHero(HeroField::Level, 9);
  EXPECT_EQ(w.Run(Nums(532, {2})), 0);
  EXPECT_TRUE(w.host.calls.empty());  // no popups
  // Health 60 sets both the current and the maximum health.
  struct { HeroField f; int64_t v; } want[] = {
      {HeroField::Character, 2}, {HeroField::Money, 40}, {HeroField::Level, 1},
      {HeroField::Exp, 5}, {HeroField::Health, 60}, {HeroField::HealthMax, 60},
      {HeroField::Dex, 4}, {HeroField::Str, 6}, {HeroField::Def, 3},
      {HeroField::Knw, 2}, {HeroField::Res, 1}};
  for (auto& r : want) EXPECT_EQ(w.HeroGet(r.f), r.v) << static_cast<int>(r.f);
  EXPECT_EQ(w.Inventory(), (std::vector<uint32_t>{kBuckler, kAxe, kSword, kPotion}));
  EXPECT_EQ(w.hero().weapon, 1);  // the axe (1000 uses), not the sword given after it

  ActionWorld none;
  // Character 0 selects no premade, so the character stays 0 and the money stays 77.
  none.SetHero(HeroField::Money, 77);
  none.Run(Nums(532, {0}));
  EXPECT_EQ(none.HeroGet(HeroField::Character), 0);
  EXPECT_EQ(none.HeroGet(HeroField::Money), 77);
}

TEST(Actions, PremadeCharacterWithoutCharactersIni) {
  // A file system with no files, so characters.ini cannot be found.
  MemoryFileSystem mfs;
  ActionWorld w;
  w.Run(Nums(532, {3}));
  // The number is still stored, and the stats fall back to zeros with level 1; money goes from 100
  // to 0.
  EXPECT_EQ(w.HeroGet(HeroField::Character), 3);
  EXPECT_EQ(w.HeroGet(HeroField::Money), 0);
  EXPECT_EQ(w.HeroGet(HeroField::Level), 1);
  EXPECT_EQ(w.HeroGet(HeroField::HealthMax), 0);
  EXPECT_TRUE(w.Inventory().empty());
}

// Stairs lead to the next or the previous level of the map, from the hero's cell
// ((80 + 16) / 32, (102 + 26) / 32) = (3, 4) shifted by the level's stairs offset there.
TEST(Actions, Stairs) {
  struct Row { const char* what; uint32_t hero_level; uint32_t dir; Calls calls; } rows[] = {
      {"down from the middle", kL2, 0, {"fade 2 1 275 262149"}},  // (3 + 2, 4) on the third
      {"up from the middle", kL2, 1, {"fade 2 1 273 262145"}},    // (3 - 2, 4) on the first
      {"down from the last level", kL3, 0, {}},
      {"up from the first level", kL1, 1, {}},
      {"down from the first level", kL1, 0, {"fade 2 1 274 262147"}},  // no offset there
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ActionWorld w;
    // A stairs offset of 2 at cell (3, 4) on the middle level only; the first and last levels have
    // none.
    w.Level(1)->stairs[{3, 4}] = 2;
    w.SetHero(HeroField::LevelUID, r.hero_level);
    // Direction 0 goes to the next level in AddLevel order and 1 to the previous one; past either
    // end nothing happens.
    w.Run(Nums(1025, {r.dir, 0, 0}));
    EXPECT_EQ(w.host.calls, r.calls);
  }
}

TEST(Actions, ScriptedWalkOfACharacter) {
  ActionWorld w;
  // An instance on the second level at pixels (64, 64).
  FakeInstance* mara = w.model.AddInstance(w.npc, w.Level(1), 64, 64);
  w.Run(Nums(1028, {30, Cell(6, 2)}));
  EXPECT_EQ(w.host.calls, (Calls{"switch Walking 1", "walker"}));
  // The target cell is appended to the instance's path; the second walk below makes two entries
  // instead of replacing the first.
  EXPECT_EQ(mara->path, std::vector<uint32_t>{Cell(6, 2)});
  w.host.calls.clear();
  w.host.state = "Talking";
  w.Run(Nums(1028, {30, Cell(7, 2)}));
  // From Talking the Walking switch carries 2, as it does for walk targets.
  EXPECT_EQ(w.host.calls, (Calls{"switch Walking 2", "walker"}));
  EXPECT_EQ(mara->path.size(), 2u);
  w.host.calls.clear();
  w.Run(Nums(1028, {31, Cell(7, 2)}));  // no such instance
  EXPECT_TRUE(w.host.calls.empty());
}

TEST(Actions, QuestMarkThenPlacingTheCharacterMovesTheMark) {
  ActionWorld w;
  // Marking a character that has no placement creates one on the hero's current level, with 9999
  // for every position.
  w.Run(Nums(536, {30, 1}));
  ASSERT_EQ(w.world.placements.size(), 1u);
  const NpcPlacement& mark = w.world.placements[0];
  EXPECT_EQ(mark.UID, 30u);
  EXPECT_EQ(mark.LevelUID, kL1);
  EXPECT_EQ(mark.PosX, 9999);
  EXPECT_EQ(mark.PosY, 9999);
  EXPECT_EQ(mark.OrigPosX, 9999);
  EXPECT_EQ(mark.OrigPosY, 9999);
  EXPECT_EQ(mark.bQuestMarkOn, 1);

  // Placed on the second level at (4, 6); the flag bit of the column is not part of it.
  w.Run(Nums(1283, {30, kL2, Cell(4 | 0x8000, 6)}));
  ASSERT_EQ(w.world.placements.size(), 1u);
  const NpcPlacement& p = w.world.placements[0];
  EXPECT_EQ(p.LevelUID, kL2);
  // Cell (4, 6) is pixels (4 * 32, 6 * 32) = (128, 192) once 0x8000 is masked off the column.
  EXPECT_EQ(p.PosX, 128);
  EXPECT_EQ(p.PosY, 192);
  EXPECT_EQ(p.OrigPosX, 128);
  EXPECT_EQ(p.OrigPosY, 192);
  EXPECT_EQ(p.bQuestMarkOn, 1);
  ASSERT_EQ(w.model.instances.size(), 1u);
  FakeInstance* mara = w.model.instances[0].get();
  EXPECT_EQ(mara->level, w.Level(1));
  EXPECT_EQ(mara->x, 128);
  EXPECT_EQ(mara->y, 192);
  EXPECT_EQ(mara->mark, 1);
  EXPECT_TRUE(w.host.calls.empty());  // the hero is elsewhere: no sprite

  // The mark goes off on every placement and instance.
  w.Run(Nums(536, {30, 0}));
  EXPECT_EQ(w.world.placements[0].bQuestMarkOn, 0);
  EXPECT_EQ(mara->mark, 0);

  // Placed again while the hero is on that level: a second placement and a sprite.
  w.SetHero(HeroField::LevelUID, kL2);
  // The second placement adds a new entry instead of moving the first. Because the hero is on that
  // level, the host attaches an actor.
  w.Run(Nums(1283, {30, kL2, Cell(1, 1)}));
  EXPECT_EQ(w.world.placements.size(), 2u);
  EXPECT_EQ(w.model.instances.size(), 2u);
  EXPECT_EQ(w.host.calls, Calls{"attachactor"});

  // Removed: every instance and placement goes.
  w.Run(Nums(1286, {30}));
  EXPECT_TRUE(w.world.placements.empty());
  EXPECT_TRUE(w.model.instances.empty());
}

TEST(Actions, PlacingUnknownCharactersAndMonsters) {
  ActionWorld w;
  M_MONSTER wolf;
  // Registers a stack monster under UID 60 so that action 1285 can find it. It is unregistered at
  // the end, before wolf goes out of scope.
  UidRegistry_Register(&w.world, &wolf, 60, RecordKind::Monster);
  // Unknown character 31, a known character on an unknown level, unknown monster 61, and a known
  // monster on an unknown level: none of these may place anything.
  w.Run(Nums(1283, {31, kL2, Cell(1, 1)}));
  w.Run(Nums(1283, {30, 0x999, Cell(1, 1)}));
  w.Run(Nums(1285, {61, kL1, Cell(1, 1)}));
  w.Run(Nums(1285, {60, 0x999, Cell(1, 1)}));
  EXPECT_TRUE(w.world.placements.empty());
  EXPECT_TRUE(w.model.instances.empty());

  // Column 2 with the 0x8000 bit and row 3 give pixels (2 * 32, 3 * 32) = (64, 96).
  w.Run(Nums(1285, {60, kL1, Cell(2 | 0x8000, 3)}));
  ASSERT_EQ(w.model.instances.size(), 1u);
  EXPECT_EQ(w.model.instances[0]->monster, &wolf);
  EXPECT_EQ(w.model.instances[0]->x, 64);
  EXPECT_EQ(w.model.instances[0]->y, 96);
  EXPECT_TRUE(w.world.placements.empty());  // monsters get none
  EXPECT_EQ(w.host.calls, Calls{"attachactor"});  // the hero is on that level
  StoryWorld_Unregister(&w.world, &wolf);
}

// A state switch can empty the queue the running action sits in (a new conversation or a
// teleport drops what is queued); the action still completes with its own values.
struct ClearingHost : RecordingHost {
  // Owns the action being executed, so the reset inside SwitchState frees it while ExecuteAction
  // is still running.
  std::unique_ptr<M_ACTION> queued;
  void SwitchState(const char* name, intptr_t a) override {
    RecordingHost::SwitchState(name, a);
    // Drops the queued action after recording the switch, as a state change that empties the queue
    // would.
    queued.reset();
  }
};

TEST(Actions, ActionCompletesWhenItsQueueIsClearedByTheSwitch) {
  ActionWorld w;
  FakeInstance* mara = w.model.AddInstance(w.npc, w.Level(0), 64, 64);
  ClearingHost host;
  // The executed M_ACTION is the one the host owns, and it is freed at the first switch.
  host.queued = std::make_unique<M_ACTION>(w.ReadAction(Nums(1028, {30, Cell(6, 2)})));
  ExecuteAction(&host, &w.world, host.queued.get());
  // The path still receives the cell, so the walk completed after its action was freed.
  EXPECT_EQ(mara->path, std::vector<uint32_t>{Cell(6, 2)});
  host.queued = std::make_unique<M_ACTION>(w.ReadAction(Nums(517, {0, Cell(4, 6), 0})));
  ExecuteAction(&host, &w.world, host.queued.get());
  // Each action's own call, walker and then walktarget 128 192, follows its switch, so both
  // finished after their action was gone.
  EXPECT_EQ(host.calls, (Calls{"switch Walking 1", "walker", "switch Walking 1", "walktarget 128 192"}));
}

// Every code the story format knows returns 0, except the character selection.
TEST(Actions, OnlyTheCharacterSelectionReturnsOne) {
  MemoryFileSystem mfs;
  ActionWorld w;
  w.Run(Nums(539, {}));
  // Character selection switches to the menu and starts the selection; its return of 1 is checked
  // in the loop below.
  EXPECT_EQ(w.host.calls, (Calls{"switch Menu 0", "charselect 0"}));
  for (uint32_t code = 0; code < 0x700; ++code) {
    // Code 531 is skipped because it is the story's autosave, which writes save files.
    if (!M_ACTION_IsKnownCode(static_cast<uint16_t>(code)) || code == 531) continue;
    M_ACTION a;
    a.sActionType = static_cast<uint16_t>(code);
    // Gives actions that look up a character an existing one (30), and actions that use text a
    // non-null string.
    a.nParam1 = 30;
    a.pStr = "x";
    EXPECT_EQ(ExecuteAction(&w.host, &w.world, &a), code == 539 ? 1 : 0) << code;
  }
  M_ACTION unknown;
  unknown.sActionType = 600;
  // An unknown code and a null action both return 0.
  EXPECT_EQ(ExecuteAction(&w.host, &w.world, &unknown), 0);
  EXPECT_EQ(ExecuteAction(&w.host, &w.world, nullptr), 0);
}

// Without a game screen the world still changes where it can; what needs the screen is
// skipped and the debug log says so.
TEST(Actions, WithoutAGameScreen) {
  ActionWorld w;
  plat::ClearDebugLog();
  M_ACTION gold = w.ReadAction(Nums(259, {25, 0, 0}));
  // With a null host the gold still changes, and the debug log names the action that skipped its
  // screen part.
  EXPECT_EQ(ExecuteAction(nullptr, &w.world, &gold), 0);
  EXPECT_EQ(w.HeroGet(HeroField::Money), 125);
  EXPECT_NE(plat::DebugLog().find("action 259: no game screen"), std::string::npos);
  M_ACTION flag = w.ReadAction(Nums(770, {0x51, 3, 4}));
  ExecuteAction(nullptr, &w.world, &flag);
  EXPECT_EQ(StoryWorld_FindFlagByUid(&w.world, 0x51)->nValue, 3u);
  // Teleport, camera, input lock, weather, music and character selection all need the screen. Each
  // still returns its usual 0, or 1 for the selection.
  for (const Act& a : {Nums(1026, {kL2, 0, 0}), Nums(1029, {0, 1, 0}), Nums(527, {1}),
                       Nums(1287, {2}), WithText(1538, {0, 0}, "m.xm"), Nums(539, {})}) {
    M_ACTION action = w.ReadAction(a);
    EXPECT_EQ(ExecuteAction(nullptr, &w.world, &action), a.code == 539 ? 1 : 0);
  }
  // Only the teleport's log line is checked; the other actions are checked only by their return
  // values.
  EXPECT_NE(plat::DebugLog().find("action 1026: no game screen"), std::string::npos);
}

}  // namespace
