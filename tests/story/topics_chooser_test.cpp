// The topic chooser on characters read from their record bytes: names split into menu,
// group and leaf, ordered alternatives, random variants, connected flags, conditions and
// several keys, and the bounds on long names and large groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "story/archive.h"
#include "story/bytes.h"
#include "story/story_world.h"
#include "story/topics.h"

namespace {

struct TopicSpec {
  std::string name;
  uint32_t flag = 0;         // connected flag
  uint32_t needs_flag = 0;   // a condition "flag set" (type 3) when not 0
};

// A character record (head 18) with the topics: name, menu text, message, next topics,
// tagged expression, empty action list, connected flag; the clothes byte last.
Bytes NpcBytes(const std::vector<TopicSpec>& topics) {
  Bytes b;
  b.u8(18).u32(30).str("Elder").str("elder").zeros(13);
  b.u16(static_cast<uint32_t>(topics.size()));
  for (const TopicSpec& t : topics) {
    b.u8(7).str(t.name.c_str()).str("menu text").str("message").str(nullptr);
    b.str("Conditions").u8(1);
    if (t.needs_flag != 0) b.u16(1).u8(4).u8(3).u8(0).u32(t.needs_flag).u32(0);
    else b.u16(0);
    b.u16(0);
    b.u32(t.flag);
  }
  b.u8(0);
  return b;
}

// A world with three flags: 0x501 of value 1, 0x502 of value 0, 0x503 of value 2.
struct TopicWorld {
  StoryWorld world;
  M_NPC npc;
  explicit TopicWorld(const std::vector<TopicSpec>& topics) {
    Bytes f;
    f.u8(0x23);
    f.u8(4).str("").u32(0x501).u32(1).u32(0);
    f.u8(4).str("").u32(0x502).u32(0).u32(0);
    f.u8(4).str("").u32(0x503).u32(2).u32(0);
    f.raw(NpcBytes(topics).b);
    RecordArchive ar;
    EXPECT_EQ(ar.OpenReadBytes(f.b), 1);
    ar.context = &world;
    for (int i = 0; i < 3; ++i) {
      world.flags.push_back(std::make_unique<MS_FLAG>());
      MS_FLAG_Read(world.flags.back().get(), ar);
    }
    M_NPC_Read(&npc, ar);
    EXPECT_FALSE(ar.Failed());
    EXPECT_TRUE(ar.AtEnd());
  }
  const char* NameOf(const M_NPCTOPIC* t) const { return t != nullptr ? t->pName.get() : "(none)"; }
};

TEST(TopicNames, SplitIntoMenuGroupLeafAndOrder) {
  struct Row {
    const char* name;
    int parts;
    const char* menu;
    const char* group;
    const char* leaf;
    uint32_t order;
  } rows[] = {
      {"Bye", 1, "", "", "Bye", 0},
      {"Bye*", 1, "", "", "Bye", 0},
      {"[main]:Hi#2", 2, "[main]", "", "Hi", 2},
      {"[main]:Hi#12*", 2, "[main]", "", "Hi", 12},
      {"[x]:Bye*", 2, "[x]", "", "Bye", 0},
      {"[main]:Rumour:First", 3, "[main]", "Rumour", "First", 0},
      {"[main]:Rumour:First word", 3, "[main]", "Rumour", "First", 0},  // the leaf stops at a blank
      {"[main]:Ask me", 2, "[main]", "", "Ask me", 0},
      {"[main]:Hi#", 2, "[main]", "", "Hi", 0},
      {"[main]:Hi#99999999999", 2, "[main]", "", "Hi", 2147483647u},  // held within range
      {"[main]:", 1, "", "", "[main]", 0},
      {":Hi", 0, "", "", "", 0},
      {"", 0, "", "", "", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TopicName n = Topic_SplitName(r.name);
    EXPECT_EQ(n.parts, r.parts);
    EXPECT_EQ(n.menu, r.menu);
    EXPECT_EQ(n.group, r.group);
    EXPECT_EQ(n.leaf, r.leaf);
    EXPECT_EQ(n.order, r.order);
  }
  EXPECT_EQ(Topic_SplitName(nullptr).parts, 0);
}

TEST(TopicNames, LongPartsAreCutTo63Characters) {
  std::string menu(1, '[');
  menu.append(100, 'm');
  const std::string leaf(200, 'l');
  std::string full(menu);
  full.append(1, ':').append(leaf).append("#3");
  const TopicName n = Topic_SplitName(full.c_str());
  EXPECT_EQ(n.parts, 2);
  EXPECT_EQ(n.menu, menu.substr(0, 63));
  EXPECT_EQ(n.leaf, leaf.substr(0, 63));  // the order sat beyond the cut
  EXPECT_EQ(n.order, 0u);
  const std::vector<std::string> keys = Topic_SplitKeys((std::string(80, 'k') + ",Bye").c_str());
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].size(), 63u);
}

TEST(TopicKeys, SplitAtCommasIntoAtMostFour) {
  struct Row {
    const char* keys;
    std::vector<std::string> want;
  } rows[] = {
      {"[main]", {"[main]"}},
      {"Shop,Bye", {"Shop", "Bye"}},
      {"a,b,c,d", {"a", "b", "c", "d"}},
      {"a,b,c,d,e", {"a", "b", "c", "d,e"}},
      {"a,b,c,d e", {"a", "b", "c", "d"}},
      {"a, b", {"a", " b"}},
      {"a,,b", {"a"}},
      {",a", {}},
      {"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    EXPECT_EQ(Topic_SplitKeys(r.keys), r.want);
  }
  EXPECT_TRUE(Topic_SplitKeys(nullptr).empty());
}

TEST(TopicChooser, OrderedAlternativesGiveOneLineStartedByTheLowestAllowed) {
  // Hi#1 has its connected flag (0x501) set: taken before, not offered again.
  TopicWorld w({{"[main]:Hi#2", 0, 0}, {"[main]:Hi#1", 0x501, 0}});
  const std::vector<TopicMenuEntry> lines = TopicChooser(&w.npc, &w.world, "[main]");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "Hi");
  EXPECT_EQ(lines[0].menu, "[main]");
  EXPECT_EQ(lines[0].order, 2u);
  EXPECT_STREQ(w.NameOf(lines[0].Topic()), "[main]:Hi#2");

  // Both allowed: the lower order wins, whichever comes first in the list.
  TopicWorld both({{"[main]:Greeting#2"}, {"[main]:Greeting#1", 0x502, 0}});
  const auto l2 = TopicChooser(&both.npc, &both.world, "[main]");
  ASSERT_EQ(l2.size(), 1u);
  EXPECT_STREQ(both.NameOf(l2[0].Topic()), "[main]:Greeting#1");
  EXPECT_EQ(l2[0].order, 1u);
}

TEST(TopicChooser, ConditionsAndFlagsFilterTopics) {
  TopicWorld w({{"[main]:A", 0, 0x501}, {"[main]:B", 0, 0x502}, {"[main]:C", 0x502, 0}, {"[main]:D", 0x777, 0}});
  const auto lines = TopicChooser(&w.npc, &w.world, "[main]");
  std::vector<std::string> names;
  for (const auto& l : lines) names.push_back(l.name);
  // B's condition (flag 0x502 set) fails; C's flag is 0; D's flag is unknown: not set.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "D"}));
}

TEST(TopicChooser, SeveralKeysMatchLeavesAndSortByName) {
  TopicWorld w({{"Shop"}, {"[x]:Bye*"}, {"[main]:Other"}});
  const auto lines = TopicChooser(&w.npc, &w.world, "Shop,Bye");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "Bye");
  EXPECT_EQ(lines[0].menu, "");
  EXPECT_STREQ(w.NameOf(lines[0].Topic()), "[x]:Bye*");
  EXPECT_EQ(lines[1].name, "Shop");
}

TEST(TopicChooser, OrderZeroTopicsAreLinesOfTheirOwnAndEqualNamesKeepListOrder) {
  TopicWorld w({{"[main]:Zed"}, {"[main]:Same"}, {"[main]:Alpha"}, {"[main]:Same"}});
  const auto lines = TopicChooser(&w.npc, &w.world, "[main]");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].name, "Alpha");
  EXPECT_EQ(lines[1].name, "Same");
  EXPECT_EQ(lines[1].Topic(), w.npc.lTopics[1].get());
  EXPECT_EQ(lines[2].Topic(), w.npc.lTopics[3].get());
  EXPECT_EQ(lines[3].name, "Zed");
}

TEST(TopicChooser, AnOrderedTopicJoinsTheFirstLineOfItsMenuWhateverItsName) {
  // The first line of "[main]" has order 0, so no ordered topic is lower: it is dropped.
  TopicWorld w({{"[main]:Plain"}, {"[main]:Late#3"}});
  const auto lines = TopicChooser(&w.npc, &w.world, "[main]");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "Plain");
}

TEST(TopicChooser, GroupVariantsGiveOneLineWithARandomPick) {
  TopicWorld w({{"[main]:Rumour:First"}, {"[main]:Rumour:Second"}, {"[main]:Rumour:Third"}});
  std::set<const M_NPCTOPIC*> seen;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    plat::Srand(seed);
    plat::CrtRandom r;
    r.Seed(seed);
    const size_t want = static_cast<size_t>(r.Next()) % 3;
    const auto lines = TopicChooser(&w.npc, &w.world, "[main]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].name, "First");
    EXPECT_EQ(lines[0].group, "Rumour");
    ASSERT_EQ(lines[0].candidates.size(), 3u);
    EXPECT_EQ(lines[0].Topic(), w.npc.lTopics[want].get());
    seen.insert(lines[0].Topic());
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST(TopicChooser, AGroupCollectsAtMostNineCandidates) {
  std::vector<TopicSpec> topics;
  for (int i = 0; i < 12; ++i) topics.push_back({"[main]:G:V" + std::to_string(i)});
  TopicWorld w(topics);
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    plat::Srand(seed);
    const auto lines = TopicChooser(&w.npc, &w.world, "[main]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].candidates.size(), kTopicCandidatesMax);
    const auto it = std::find_if(w.npc.lTopics.begin(), w.npc.lTopics.end(),
                                 [&](const auto& t) { return t.get() == lines[0].Topic(); });
    EXPECT_LT(it - w.npc.lTopics.begin(), 9);
  }
}

TEST(TopicNames, OddNamesAndKeysStayWithinTheirBounds) {
  // Names and keys come from story files: any bytes, any length.
  const std::string alphabet = std::string("ab:[],#*0123456789 \t-") + '\x80' + '\xff';
  plat::CrtRandom r;
  r.Seed(7);
  for (int n = 0; n < 3000; ++n) {
    std::string text(static_cast<size_t>(r.Next() % 300), ' ');
    for (char& c : text) c = alphabet[static_cast<size_t>(r.Next()) % alphabet.size()];
    SCOPED_TRACE(text);
    const TopicName name = Topic_SplitName(text.c_str());
    ASSERT_GE(name.parts, 0);
    ASSERT_LE(name.parts, 3);
    EXPECT_LE(name.menu.size(), kTopicPartMax);
    EXPECT_LE(name.group.size(), kTopicPartMax);
    EXPECT_LE(name.leaf.size(), kTopicPartMax);
    EXPECT_EQ(name.leaf.find('#'), std::string::npos);
    const std::vector<std::string> keys = Topic_SplitKeys(text.c_str());
    ASSERT_LE(keys.size(), kTopicKeysMax);
    for (const std::string& k : keys) {
      EXPECT_FALSE(k.empty());
      EXPECT_LE(k.size(), kTopicPartMax);
    }
  }
}

TEST(TopicChooser, NullKeyOrCharacterGivesNoLines) {
  TopicWorld w({{"[main]:Hi"}});
  EXPECT_TRUE(TopicChooser(&w.npc, &w.world, nullptr).empty());
  EXPECT_TRUE(TopicChooser(nullptr, &w.world, "[main]").empty());
  EXPECT_TRUE(TopicChooser(&w.npc, &w.world, "[other]").empty());
}

// Only a connected flag of value 1 marks a topic as taken; any other value offers it.
TEST(TopicChooser, OnlyAConnectedFlagOfOneHidesATopic) {
  TopicWorld w({{"[main]:One", 0x501, 0}, {"[main]:Two", 0x503, 0}, {"[main]:Zero", 0x502, 0}});
  std::vector<std::string> names;
  for (const auto& l : TopicChooser(&w.npc, &w.world, "[main]")) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Two", "Zero"}));
}

// Ordered alternatives of equal order: the line keeps the first one listed.
TEST(TopicChooser, AnEqualOrderKeepsTheFirstTopic) {
  TopicWorld w({{"[main]:Hi#2"}, {"[main]:Bye#2"}, {"[main]:Late#3"}});
  const auto lines = TopicChooser(&w.npc, &w.world, "[main]");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_STREQ(w.NameOf(lines[0].Topic()), "[main]:Hi#2");
  EXPECT_EQ(lines[0].name, "Hi");
  EXPECT_EQ(lines[0].order, 2u);
}

// Ordered topics join the first line of their own menu only, while a group gathers its
// variants from every menu asked for.
TEST(TopicChooser, OrderedTopicsStayInTheirMenuGroupsDoNot) {
  TopicWorld w({{"[a]:Hi#2"}, {"[b]:Yo#1"}, {"[a]:News:First"}, {"[b]:News:Second"}});
  const auto lines = TopicChooser(&w.npc, &w.world, "[a],[b]");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].name, "First");
  EXPECT_EQ(lines[0].menu, "[a]");
  ASSERT_EQ(lines[0].candidates.size(), 2u);
  EXPECT_STREQ(w.NameOf(lines[0].candidates[0] == w.npc.lTopics[2].get() ? lines[0].candidates[1]
                                                                          : lines[0].candidates[0]),
               "[b]:News:Second");
  EXPECT_EQ(lines[1].name, "Hi");
  EXPECT_EQ(lines[1].menu, "[a]");
  EXPECT_STREQ(w.NameOf(lines[1].Topic()), "[a]:Hi#2");
  EXPECT_EQ(lines[2].name, "Yo");
  EXPECT_EQ(lines[2].menu, "[b]");
}

}  // namespace
