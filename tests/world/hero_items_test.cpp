/*
 * Tests the hero's inventory, equipment, fighting values, damage, quest log and loot choice, using
 * a fresh world's hero and test items registered under the UIDs 0x10 to 0x16. Each test gets a new
 * fixture, so the hero starts with an empty inventory and nothing equipped. Entries come from
 * MapHero_AddItemByUid or StoryWorld_GiveItem. The weapon, armor, shield and itemInUse pointers
 * point at inventory entries, so the tests check which of them are cleared or kept when an entry
 * is removed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "world/actors_fixture.h"

namespace {

// Members initialise in declaration order, so the world exists before the hero is fetched from it
// and before the items are registered in it.
struct HeroItems : ::testing::Test {
  StoryWorld world{0, RegionWorldModel()};
  TestItems items;
  MapHero* hero = StoryWorld_Hero(&world);
  M_ITEM* sword = items.Add(&world, 0x10, ITEM_GROUP_WEAPON, 1000, 6);
  M_ITEM* axe = items.Add(&world, 0x11, ITEM_GROUP_WEAPON, 1000, 9);
  M_ITEM* wand = items.Add(&world, 0x12, ITEM_GROUP_WAND, 4, 0);
  M_ITEM* potion = items.Add(&world, 0x13, ITEM_GROUP_ITEM, 3, 0);
  M_ITEM* mail = items.Add(&world, 0x14, ITEM_GROUP_ARMOR, 20, 5);
  M_ITEM* plate = items.Add(&world, 0x15, ITEM_GROUP_ARMOR, 20, 5);
  M_ITEM* buckler = items.Add(&world, 0x16, ITEM_GROUP_SHIELD, 20, 2);
};

TEST_F(HeroItems, ANewHeroLooksAndCollidesAsTheHero) {
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->premade, 0u);
  EXPECT_EQ(hero->body, 21u);
  EXPECT_EQ(hero->collisionMode, 0);
  EXPECT_EQ(hero->direction, 30);
  EXPECT_TRUE(hero->inventory.empty());
  EXPECT_TRUE(hero->questLog.empty());
  EXPECT_EQ(hero->world, &world);
  hero->Think();  // the player steers the hero: nothing happens
  EXPECT_EQ(hero->ticks, 0u);
}

TEST_F(HeroItems, UsingItems) {
  const struct {
    uint32_t usage;
    int used_up;
    uint32_t after;
  } cases[] = {{1000, 0, 1000}, {5000, 0, 5000}, {5, 0, 4}, {2, 0, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    InventoryEntry* e = MapHero_AddItemByUid(hero, 0x13);
    ASSERT_NE(e, nullptr);
    e->usage = c.usage;
    EXPECT_EQ(hero->UseItem(e), c.used_up) << c.usage;
    EXPECT_EQ(e->usage, c.after) << c.usage;
  }
  // A null entry is refused with 0.
  EXPECT_EQ(hero->UseItem(nullptr), 0);
  EXPECT_EQ(hero->inventory.size(), 5u);
}

TEST_F(HeroItems, AUsedUpEntryLeavesTheInventoryAndTheEquipment) {
  InventoryEntry* first = MapHero_AddItemByUid(hero, 0x10);
  InventoryEntry* e = MapHero_AddItemByUid(hero, 0x11);
  InventoryEntry* last = MapHero_AddItemByUid(hero, 0x13);
  // With one use left the entry is used up: UseItem returns 1, removes it, keeps the rest in order
  // and records its UID.
  e->usage = 1;
  hero->weapon = e;
  hero->itemInUse = e;
  EXPECT_EQ(hero->UseItem(e), 1);
  EXPECT_EQ(hero->lastUsedUpUid, 0x11u);
  ASSERT_EQ(hero->inventory.size(), 2u);
  EXPECT_EQ(hero->inventory[0].get(), first);  // the others keep their order
  EXPECT_EQ(hero->inventory[1].get(), last);
  EXPECT_EQ(hero->weapon, nullptr);
  // The combat action using it can still read it until the next entry is used up.
  EXPECT_EQ(hero->itemInUse, e);
  EXPECT_EQ(hero->itemInUse->item, axe);
  // The removed entry can no longer be found in the inventory.
  EXPECT_EQ(MapHero_IndexOfEntry(hero, e), -1);
  last->usage = 1;
  EXPECT_EQ(hero->UseItem(last), 1);
  // Using up a later entry drops the old in-use pointer.
  EXPECT_EQ(hero->itemInUse, nullptr);
  EXPECT_EQ(hero->lastUsedUpUid, 0x13u);
}

TEST_F(HeroItems, TheInventoryHoldsAtMostAThousandEntriesOnEveryPath) {
  // 999 potions plus the sword given next fill the inventory to exactly 1000.
  for (int i = 0; i < 999; ++i) ASSERT_NE(MapHero_AddItemByUid(hero, 0x13), nullptr);
  StoryWorld_GiveItem(&world, 0x10);
  EXPECT_EQ(hero->inventory.size(), 1000u);
  // Giving a weapon equips the entry just added, here the last one.
  EXPECT_EQ(hero->weapon, hero->inventory.back().get());
  EXPECT_EQ(MapHero_AddItemByUid(hero, 0x13), nullptr);
  StoryWorld_GiveItem(&world, 0x11);
  EXPECT_EQ(hero->inventory.size(), 1000u);
  EXPECT_EQ(hero->weapon->item, sword);  // the refused axe is not equipped
  EXPECT_EQ(MapHero_AddItemByUid(hero, 0x999), nullptr);  // unknown
}

TEST_F(HeroItems, GivingEquipsWeaponsAndArmourTakingClearsThem) {
  StoryWorld_GiveItem(&world, 0x10);
  StoryWorld_GiveItem(&world, 0x14);
  StoryWorld_GiveItem(&world, 0x16);
  EXPECT_EQ(hero->weapon->item, sword);
  EXPECT_EQ(hero->armor->item, mail);
  EXPECT_EQ(hero->shield, nullptr);  // a shield is not put on by giving
  StoryWorld_GiveItem(&world, 0x13);
  StoryWorld_GiveItem(&world, 0x13);
  // Entries 3 and 4 are the two potions, since the sword, mail and buckler were given first.
  hero->inventory[3]->usage = 3;
  hero->inventory[4]->usage = 1;
  hero->itemInUse = hero->inventory[4].get();
  StoryWorld_TakeItem(&world, 0x13);  // the one with the fewest uses
  ASSERT_EQ(hero->inventory.size(), 4u);
  EXPECT_EQ(hero->inventory[3]->usage, 3u);
  // Removing the entry that was in use clears itemInUse.
  EXPECT_EQ(hero->itemInUse, nullptr);
  StoryWorld_TakeItem(&world, 0x10);
  EXPECT_EQ(hero->weapon, nullptr);
  EXPECT_FALSE(MapHero_HasItem(hero, 0x10));
  EXPECT_TRUE(MapHero_HasItem(hero, 0x14));
  StoryWorld_TakeItem(&world, 0x10);  // none left: nothing happens
  EXPECT_EQ(hero->inventory.size(), 3u);
}

TEST_F(HeroItems, BestOfGroupWornGearAndTheHealthContainer) {
  EXPECT_EQ(MapHero_FindBestOfGroup(hero, ITEM_GROUP_ARMOR), nullptr);
  EXPECT_EQ(MapHero_FindHealthContainer(hero), nullptr);
  InventoryEntry* m = MapHero_AddItemByUid(hero, 0x14);
  MapHero_AddItemByUid(hero, 0x15);  // as good as the mail: the first one wins
  InventoryEntry* b = MapHero_AddItemByUid(hero, 0x16);
  MapHero_AddItemByUid(hero, 0x10);
  InventoryEntry* a = MapHero_AddItemByUid(hero, 0x11);
  InventoryEntry* p = MapHero_AddItemByUid(hero, 0x13);
  MapHero_AddItemByUid(hero, 0x13);
  EXPECT_EQ(MapHero_FindBestOfGroup(hero, ITEM_GROUP_ARMOR), m);
  EXPECT_EQ(MapHero_FindBestOfGroup(hero, ITEM_GROUP_WEAPON), a);
  // Of the two equal potions, the first one added is returned.
  EXPECT_EQ(MapHero_FindHealthContainer(hero), p);

  MapHero_ReplaceWornGear(hero);  // nothing worn out: nothing changes
  EXPECT_EQ(hero->armor, nullptr);
  // ReplaceWornGear acts only when a worn-out flag is set; it then puts on the best armour and
  // shield held, taking the mail over the equal plate.
  hero->armorWornOut = 1;
  hero->shieldWornOut = 1;
  MapHero_ReplaceWornGear(hero);
  EXPECT_EQ(hero->armor, m);
  EXPECT_EQ(hero->shield, b);
  EXPECT_EQ(hero->armorWornOut, 1);  // the flags stay for their owners to clear
}

TEST_F(HeroItems, TheItemInUseChangesTheFightingValues) {
  hero->combat.str = 5;
  hero->nStrPlus = 2;
  hero->combat.knw = 4;
  hero->nKnwPlus = 1;
  hero->nMagic = 1;
  EXPECT_EQ(hero->GetStrength(), 7);
  EXPECT_EQ(hero->GetKnowledge(), 5);
  EXPECT_EQ(hero->GetMagicKind(), 1);
  InventoryEntry* w = MapHero_AddItemByUid(hero, 0x12);
  wand->Elemental = 2;
  hero->itemInUse = w;  // an Effect of 0 caps the strength at 3
  EXPECT_EQ(hero->GetStrength(), 3);
  EXPECT_EQ(hero->GetKnowledge(), 5);
  // With the wand in use, knowledge is untouched and the magic kind comes from the wand's
  // Elemental instead of nMagic.
  EXPECT_EQ(hero->GetMagicKind(), 2);
  hero->itemInUse = MapHero_AddItemByUid(hero, 0x11);
  // The axe's last Add argument, 9, is added to both values: 7 + 9 = 16 and 5 + 9 = 14.
  EXPECT_EQ(hero->GetStrength(), 16);
  EXPECT_EQ(hero->GetKnowledge(), 14);
  EXPECT_EQ(hero->GetMagicKind(), 1);  // not a wand

  wand->Knowledge = 5;
  // The wand can be used while its Knowledge does not exceed the hero's knowledge of 5.
  EXPECT_EQ(hero->CanUseItem(w), 1);
  wand->Knowledge = 6;
  EXPECT_EQ(hero->CanUseItem(w), 0);

  hero->combat.dex = 3; hero->nDexPlus = 1;
  hero->combat.def = 4; hero->nDefPlus = 2;
  hero->combat.res = 5; hero->nResPlus = 3;
  hero->dexBonus = 50;  // the map bonuses do not count in a fight
  // Each value is the base plus its Plus field: 3 + 1, 4 + 2 and 5 + 3.
  EXPECT_EQ(hero->GetDexterity(), 4);
  EXPECT_EQ(hero->GetDefense(), 6);
  EXPECT_EQ(hero->GetResistance(), 8);
  // These shift the Plus part, so dexterity becomes 4 + 2 = 6 and defence 6 - 1 = 5.
  hero->AddDexterity(2);
  hero->AddDefense(-1);
  EXPECT_EQ(hero->GetDexterity(), 6);
  EXPECT_EQ(hero->GetDefense(), 5);
}

TEST_F(HeroItems, DamageAndHealing) {
  hero->nHth = 50;
  hero->nHthMax = 60;
  // The second argument picks the tally: 1 adds to nLevDamPhy and 0 to nLevDamMag. Health drops by
  // both amounts, 50 - 20 - 5 = 25.
  EXPECT_EQ(hero->TakeDamage(20, 1), 1);
  EXPECT_EQ(hero->TakeDamage(5, 0), 1);
  EXPECT_EQ(hero->nHth, 25);
  EXPECT_EQ(hero->nLevDamPhy, 20);
  EXPECT_EQ(hero->nLevDamMag, 5);
  EXPECT_EQ(hero->hit, 1);
  // Healing stops at nHthMax.
  hero->Heal(100);
  EXPECT_EQ(hero->nHth, 60);
  hero->TakeDamage(70, 1);
  EXPECT_EQ(hero->nHth, -10);  // below 0 is for the walking state to notice
}

TEST_F(HeroItems, QuestLog) {
  auto quest = std::make_unique<M_QUEST>();
  UidRegistry_Register(&world, quest.get(), 0x40, RecordKind::Quest);
  // Adding a quest that is already in the log, or an unknown UID, adds nothing.
  MapHero_AddQuestByUid(hero, 0x40);
  MapHero_AddQuestByUid(hero, 0x40);
  MapHero_AddQuestByUid(hero, 0x41);  // unknown
  ASSERT_EQ(hero->questLog.size(), 1u);
  EXPECT_EQ(hero->questLog[0].quest, quest.get());
  EXPECT_EQ(hero->questLog[0].done, 0u);
  hero->questLog.push_back({quest.get(), 0});  // a second entry of the same quest
  // Marking a quest done updates every log entry of that quest, not only the first.
  MapHero_SetQuestDoneByUid(hero, 0x40);
  EXPECT_EQ(hero->questLog[0].done, 1u);
  EXPECT_EQ(hero->questLog[1].done, 1u);
}

TEST_F(HeroItems, LootCandidates) {
  auto item = [](uint32_t group, uint16_t zero_price, uint32_t level) {
    M_ITEM i;
    i.iGroupId = group;
    i.ZeroPrice = zero_price;
    i.Level = level;
    return i;
  };
  hero->nLev = 3;
  const struct {
    uint32_t group;
    uint16_t zero_price;
    uint32_t level;
    int want;
  } cases[] = {{1, 0, 1, 1}, {5, 0, 3, 1}, {4, 0, 4, 0}, {6, 0, 1, 0},
               {0, 0, 1, 0}, {2, 1, 1, 0}, {3, 0, 0, 1}};
  for (const auto& c : cases) {
    M_ITEM i = item(c.group, c.zero_price, c.level);
    EXPECT_EQ(MapHero_IsLootCandidate(hero, &i), c.want) << c.group << "/" << c.level;
    // The world model's own check gives the same answer as a bool.
    EXPECT_EQ(world.model->IsLootCandidate(world, i), c.want == 1);
  }
}

}  // namespace
