/*
 * Reads story and script records from hand-built bytes and checks that each field lands where the
 * layout puts it. Each test builds a body with Bytes and opens it through Open, which prepends the
 * leading byte that OpenReadBytes is given in every test here. The test then calls one record
 * reader. A trailing 0xEE sentinel, or ar.AtEnd(), proves the reader consumed exactly its layout.
 * Passing a StoryWorld as the archive context lets readers register what they read, and the flag
 * and item-group tests look those records up afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/services.h"
#include "story/archive.h"
#include "story/bytes.h"
#include "story/story_world.h"
#include "story/string_arena.h"

namespace {

// ASSERT_EQ inside this void helper returns only from the helper, so a failed open leaves the
// caller running on an archive that did not open.
void Open(RecordArchive& ar, const Bytes& body, StoryWorld* world = nullptr) {
  Bytes f;
  f.u8(0x23).raw(body.b);
  ASSERT_EQ(ar.OpenReadBytes(f.b), 1);
  ar.context = world;
}

// An action: head, code, then the parameters its layout carries.
Bytes& Action(Bytes& b, uint16_t code, std::initializer_list<uint32_t> nums, const char* text = nullptr,
              bool with_text = false) {
  // Head byte 4, then the u16 code. The caller chooses how many u32 numbers follow, so unknown
  // codes can be written with or without parameters.
  b.u8(4).u16(code);
  for (uint32_t n : nums) b.u32(n);
  if (with_text) b.str(text);
  return b;
}

TEST(ScriptRecords, ActionListIsSortedByOrderKeepingFileOrder) {
  Bytes b;
  // List layout: a u16 count, then per entry a u16 Order and an action.
  b.u16(4);
  uint16_t orders[4] = {5, 3, 5, 1};
  for (uint32_t i = 0; i < 4; ++i) {
    b.u16(orders[i]);
    Action(b, 257, {100 + i, 0, 0});
  }
  RecordArchive ar;
  Open(ar, b);
  ActionList list;
  ActionList_Read(&list, ar);
  ASSERT_FALSE(ar.Failed());
  ASSERT_EQ(list.size(), 4u);
  // A stable sort on Order: 1 (param 103), 3 (101), then the two 5s in file order, 100 before 102.
  uint32_t expect_param[4] = {103, 101, 100, 102};
  uint16_t expect_order[4] = {1, 3, 5, 5};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.items[i].Order, expect_order[i]);
    EXPECT_EQ(list[i].nParam1, expect_param[i]);
  }
}

// Every code reads exactly the fields its layout carries and nothing more.
TEST(ScriptRecords, EveryActionLayoutReadsInStep) {
  struct Row {
    std::initializer_list<uint16_t> codes;
    int numbers;
    int kind;  // 0 numbers only, 1 string only, 2 numbers + string, 3 numbers + expression
  } rows[] = {
      {{257, 258, 259, 260, 261, 514, 515, 517, 770, 1025, 1026, 1027, 1029, 1281, 1283, 1284, 1285}, 3, 0},
      {{516, 521, 536, 1028}, 2, 0},
      {{518, 519, 526, 527, 532, 533, 534, 535, 537, 540, 541, 542, 1031, 1286, 1287, 1539}, 1, 0},
      {{538}, 0, 1},
      {{513, 1537, 1538, 1540}, 2, 2},
      {{769, 1282}, 2, 3},
      {{520, 522, 523, 524, 525, 528, 529, 530, 531, 539, 1030, 1541}, 0, 0},
  };
  for (const Row& r : rows) {
    for (uint16_t code : r.codes) {
      SCOPED_TRACE(code);
      Bytes b;
      b.u8(4).u16(code);
      // Parameters 0x11111111, 0x22222222 and 0x33333333, so a read that starts at the wrong
      // offset shows up in nParam1.
      for (int i = 0; i < r.numbers; ++i) b.u32(0x11111111u * static_cast<uint32_t>(i + 1));
      if (r.kind == 1 || r.kind == 2) b.str("pics/a.bmp");
      // The tag is written with str, so its length counts the NUL. The expression that follows has
      // head 1 and one condition: head 4, type 0x83, flag 1, object 0x500, value 7.
      if (r.kind == 3) b.str("pExpr").u8(1).u16(1).u8(4).u8(0x83).u8(1).u32(0x500).u32(7);
      b.u8(0xEE);  // the next field of the file
      RecordArchive ar;
      Open(ar, b);
      M_ACTION a;
      M_ACTION_Read(&a, ar);
      EXPECT_FALSE(ar.Failed());
      // The sentinel must be the very next byte, showing that neither too few nor too many bytes
      // were read.
      EXPECT_EQ(ar.ReadU8("next"), 0xEE);
      // Code 538 has a string but no numbers, so nParam1 is checked only where a number was
      // written.
      if (r.numbers >= 1 && r.kind != 1) {
        EXPECT_EQ(a.nParam1, 0x11111111u);
      }
      if (r.kind == 1 || r.kind == 2) {
        EXPECT_STREQ(a.pStr, "pics/a.bmp");
      }
      if (r.kind == 3) {
        ASSERT_TRUE(a.pExpr);
        ASSERT_EQ(a.pExpr->lConditions.size(), 1u);
        EXPECT_EQ(a.pExpr->lConditions[0].bConditionType, 0x83);
        EXPECT_EQ(a.pExpr->lConditions[0].nValue, 7u);
        EXPECT_EQ(a.Kind(), 2u);
        M_ACTION copy(a);  // a queued copy owns its own expression
        EXPECT_NE(copy.pExpr.get(), a.pExpr.get());
        EXPECT_EQ(copy.pExpr->lConditions[0].nObjUID, 0x500u);
      }
    }
  }
}

TEST(ScriptRecords, AnUnknownActionCodeReadsWithoutParameters) {
  Bytes b;
  b.u16(3);
  // Orders 0, 1 and 2 keep the file order through the sort.
  b.u16(0);
  Action(b, 999, {});
  b.u16(1);
  Action(b, 998, {});
  b.u16(2);
  Action(b, 257, {7, 8, 9});
  b.u8(0xEE);
  RecordArchive ar;
  Open(ar, b);
  // Emptied first so the search below sees only this read's messages.
  plat::ClearDebugLog();
  ActionList list;
  ActionList_Read(&list, ar);
  EXPECT_FALSE(ar.Failed()) << ar.Error();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].sActionType, 999);
  EXPECT_EQ(list[0].nParam1, 0u);
  EXPECT_EQ(list[1].sActionType, 998);
  EXPECT_EQ(list[2].nParam3, 9u);  // the known action after them reads in step
  EXPECT_EQ(ar.ReadU8("next"), 0xEE);
  EXPECT_NE(plat::DebugLog().find("unknown action code 999"), std::string::npos) << plat::DebugLog();
}

TEST(ScriptRecords, AnUnknownCodeWithParametersRunsPastTheDataAndMarksTheFileDamaged) {
  // Code 999 followed by three numbers the reader does not expect: the numbers are
  // taken for the next entries, and the list's count then runs past the data.
  Bytes b;
  // Count 10 and Order 0, for entries the data cannot supply.
  b.u16(10).u16(0);
  Action(b, 999, {1, 2, 3});
  RecordArchive ar;
  Open(ar, b);
  ActionList list;
  ActionList_Read(&list, ar);
  EXPECT_TRUE(ar.Failed());
}

TEST(ScriptRecords, TriggerAndFlag) {
  StoryWorld world;
  Bytes b;
  // Trigger: head 5, UID 0x600, template 3, recurring 1, a tag whose text the reader does not
  // check, then an empty expression.
  b.u8(5).u32(0x600).u16(3).u8(1).str("Renamed tag").u8(1).u16(0);  // empty expression
  b.u16(1).u16(0);
  // The third parameter, 4 | 3 << 16 = 0x00030004, must come back unchanged.
  Action(b, 1283, {30, 0x111, 4 | 3u << 16});
  b.u8(4).str("").u32(0x500).u32(1).u32(2);  // MS_FLAG
  RecordArchive ar;
  Open(ar, b, &world);
  MS_TRIGGER t;
  // Preset to 1 to show that reading resets bFired to 0.
  t.bFired = 1;
  MS_TRIGGER_Read(&t, ar);
  MS_FLAG flag;
  MS_FLAG_Read(&flag, ar);
  ASSERT_FALSE(ar.Failed());
  EXPECT_TRUE(ar.AtEnd());
  EXPECT_EQ(t.UID, 0x600u);
  EXPECT_EQ(t.sTemplateID, 3);
  EXPECT_EQ(t.bCanReoccure, 1);
  EXPECT_EQ(t.bFired, 0);
  EXPECT_TRUE(t.Conditions.lConditions.empty());
  ASSERT_EQ(t.lActions.size(), 1u);
  EXPECT_EQ(t.lActions[0].nParam3, 4u | 3u << 16);
  EXPECT_EQ(flag.UID, 0x500u);
  EXPECT_EQ(flag.nHiValue, 2u);
  // Reading with the world as context registered the flag, so the lookup returns this very object.
  EXPECT_EQ(StoryWorld_FindFlagByUid(&world, 0x500), &flag);
  EXPECT_EQ(StoryWorld_FindByUid(&world, 0x600), nullptr);  // triggers register through the loader
  // The flag lives on the stack; taking it out of the registry keeps the world from holding its
  // address after it goes.
  StoryWorld_Unregister(&world, &flag);
}

Bytes NpcBytes(uint32_t uid, const char* name, uint8_t clothes, int topics) {
  Bytes b;
  // Head 18, UID, display name and internal name, then thirteen look bytes 1 to 13. The test
  // expects Behavior to be the first of these and Head the last.
  b.u8(18).u32(uid).str(name).str("internal");
  for (uint8_t i = 1; i <= 13; ++i) b.u8(i);
  b.u16(static_cast<uint32_t>(topics));
  for (int i = 0; i < topics; ++i) {
    // Topic head 7, the name, two texts and a null next-topics string.
    b.u8(7).str("[main]:Hello").str("Hello").str("Take this letter to the mill.").str(nullptr);
    b.str("Conditions").u8(1).u16(0);
    // Two actions, Order 1 then Order 0, so the read list puts 257 before 521.
    b.u16(2).u16(1);
    Action(b, 521, {0x400, 0});
    b.u16(0);
    Action(b, 257, {0x321, 0, 0});
    // The connected flag UID closes the topic; clothes comes after the whole topic list.
    b.u32(0x500);
  }
  b.u8(clothes);
  return b;
}

TEST(StoryRecords, NpcWithTopicsAndClothesAfterTheList) {
  for (int topics : {0, 1}) {
    SCOPED_TRACE(topics);
    RecordArchive ar;
    Open(ar, NpcBytes(30, "Elder", 0x42, topics));
    M_NPC npc;
    M_NPC_Read(&npc, ar);
    ASSERT_FALSE(ar.Failed());
    EXPECT_TRUE(ar.AtEnd());
    EXPECT_EQ(npc.UID, 30u);
    EXPECT_STREQ(npc.DispName.get(), "Elder");
    EXPECT_EQ(npc.Behavior, 1);
    EXPECT_EQ(npc.Head, 13);
    EXPECT_EQ(npc.Clothes, 0x42);
    ASSERT_EQ(npc.lTopics.size(), static_cast<size_t>(topics));
    if (topics) {
      const M_NPCTOPIC& t = *npc.lTopics[0];
      EXPECT_STREQ(t.pName.get(), "[main]:Hello");
      EXPECT_EQ(t.pNextTopics.get(), nullptr);
      EXPECT_EQ(t.nConnectedFlagUID, 0x500u);
      ASSERT_EQ(t.lActions.size(), 2u);
      EXPECT_EQ(t.lActions[0].sActionType, 257);
      EXPECT_EQ(t.lActions[1].sActionType, 521);
    }
  }
}

Bytes ItemBytes(uint32_t uid, uint32_t price, uint16_t zero) {
  Bytes b;
  // Usage is the third u16 (1000), and the combat message is the string just before the item's own
  // zero-price field.
  b.u8(20).u32(uid).u32(2).u32(price).str("Stick").str("A stick").u32(1).u32(0).u32(0)
      .str(nullptr).u16(3).u16(2).u16(1000).u16(0).u16(0).u16(0).u16(0).u16(0).u32(1)
      .str("hit").u16(zero);
  return b;
}

TEST(StoryRecords, ItemGroupZeroPriceRule) {
  struct Row { uint16_t group_zero; uint16_t item_zero; uint32_t price; uint16_t want_zero; uint32_t want_price; };
  // A group field of 1 forces every item to ZeroPrice 1 and Price 0. With 7 or 0, each item's own
  // 1 is cleared and its price kept.
  Row rows[] = {{1, 0, 10, 1, 0}, {7, 1, 10, 0, 10}, {0, 1, 12, 0, 12}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.group_zero);
    StoryWorld world;
    Bytes b;
    // Group head 5, type 1, UID 0x300, name, two items, then the group's zero-price field after
    // the items.
    b.u8(5).u32(1).u32(0x300).str("Weapons").u16(2).raw(ItemBytes(0x301, r.price, r.item_zero).b)
        .raw(ItemBytes(0x302, r.price, r.item_zero).b).u16(r.group_zero);
    RecordArchive ar;
    Open(ar, b, &world);
    M_ITEMGROUP g;
    M_ITEMGROUP_Read(&g, ar);
    ASSERT_FALSE(ar.Failed());
    EXPECT_TRUE(ar.AtEnd());
    EXPECT_STREQ(g.pName, "Weapons");
    for (auto& it : g.lItems) {
      EXPECT_EQ(it->ZeroPrice, r.want_zero);
      EXPECT_EQ(it->Price, r.want_price);
      EXPECT_EQ(it->Usage, 1000);
      EXPECT_STREQ(it->pCombatMsg, "hit");
    }
    EXPECT_EQ(StoryWorld_FindItemByUid(&world, 0x302), g.lItems[1].get());
    // Reading registered the items; clearing the registry drops those pointers before g and world
    // are destroyed.
    world.UidRegistry.clear();
  }
}

Bytes MonsterBytes(uint32_t uid, int32_t hth, int32_t autostats, const char* sprite, int items,
                   int messages) {
  Bytes b;
  b.u8(40).u32(uid).str("Rat").str("rat").u8(0).u8(0).u8(0).u8(0).u8(0).u32(0).u8(1).u32(20)
      .u32(5).u8(0).u32(0).u32(0).u32(0).u32(0);
  b.u16(2).u16(5);
  Action(b, 259, {10, 0, 0});
  b.u16(1);
  Action(b, 261, {3, 0, 0});
  // hth is the sixth number of this run.
  b.u32(5).u32(5).u32(1).u32(2).u32(1).u32(static_cast<uint32_t>(hth)).u32(1).u32(0).u32(5);
  b.str(sprite);
  b.u16(static_cast<uint32_t>(items));
  for (int i = 0; i < items; ++i) b.u32(0x301);
  b.str(nullptr).str("music/fight.xm").u32(0).u32(10);
  // Message count and messages, which the reader fits to the item count.
  b.u16(static_cast<uint32_t>(messages));
  for (int i = 0; i < messages; ++i) b.str("msg");
  // autostats is the third number of the closing run.
  b.u32(0).u32(2).u32(static_cast<uint32_t>(autostats)).u32(0).u32(1).u32(0).u32(0);
  return b;
}

TEST(StoryRecords, MonsterIsReadAndValidated) {
  // Pairs written values with what the reader keeps. hth 20 stays, 20000 comes back as 100, and 5
  // and -3 come back as 10. A bare crab.spr gains the combat/monsters/ prefix, while rat.spr in
  // the third row and a null sprite both give the backslashed barbar default.
  struct Row {
    int32_t hth, autostats;
    const char* sprite;
    int items, messages;
    int32_t want_hth, want_autostats;
    const char* want_sprite;
  } rows[] = {
      {20, 1, "combat/monsters/rat.spr", 0, 0, 20, 1, "combat/monsters/rat.spr"},
      {20000, 5, "crab.spr", 3, 1, 100, 3, "combat/monsters/crab.spr"},
      {5, 6, "rat.spr", 1, 2, 10, 0, "combat\\monsters\\barbar.spr"},
      {-3, 7, nullptr, 0, 0, 10, 1, "combat\\monsters\\barbar.spr"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hth);
    RecordArchive ar;
    Open(ar, MonsterBytes(0x200, r.hth, r.autostats, r.sprite, r.items, r.messages));
    M_MONSTER m;
    M_MONSTER_Read(&m, ar);
    ASSERT_FALSE(ar.Failed());
    EXPECT_TRUE(ar.AtEnd());
    EXPECT_STREQ(m.DispName, "Rat");
    EXPECT_EQ(m.nHth, r.want_hth);
    EXPECT_EQ(m.nAutoStats, r.want_autostats);
    EXPECT_STREQ(m.pCombatSpriteName, r.want_sprite);
    EXPECT_STREQ(m.pCombatMusic, "music/fight.xm");
    EXPECT_EQ(m.pBaseEffect, nullptr);
    ASSERT_EQ(m.lCombatMessage.size(), static_cast<size_t>(r.items));
    // Three items but one message: the list is padded with empty strings up to three.
    if (r.items == 3) {
      for (auto& msg : m.lCombatMessage) EXPECT_STREQ(msg.get(), "");  // refilled empty
    } else if (r.items == 1) {
      EXPECT_STREQ(m.lCombatMessage[0].get(), "msg");  // the extra one removed
    }
    ASSERT_EQ(m.lKillActions.size(), 2u);
    EXPECT_EQ(m.lKillActions[0].sActionType, 261);  // Order 1 before Order 5
  }
}

TEST(StoryRecords, TruncatedRecordsFailAtEveryCut) {
  // A one-topic NPC, so every cut, including an empty body at cut 0, falls inside some field; each
  // cut must leave the archive failed.
  Bytes full = NpcBytes(30, "Elder", 1, 1);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Bytes part;
    part.b.assign(full.b.begin(), full.b.begin() + static_cast<ptrdiff_t>(cut));
    RecordArchive ar;
    Open(ar, part);
    M_NPC npc;
    M_NPC_Read(&npc, ar);
    EXPECT_TRUE(ar.Failed()) << cut;
  }
}

}  // namespace
