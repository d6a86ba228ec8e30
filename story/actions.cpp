/*
 * Runs one scripted action, chosen by its numeric code, against the story world, its WorldModel
 * and the game host. ExecuteAction checks the world and builds a one-shot Interpreter, which
 * copies the action's fields and then dispatches in Run, either straight to GameHost calls or to a
 * private helper. Hero values pass through Get and Set on the model; sums are clamped to 32 bits
 * before they are stored. Screen and Model act as guards: when the host or the model is missing
 * they log the gap and the step is skipped, so much of an action can still run against the world
 * alone.
 */
#include "story/actions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/text.h"
#include "frame/shell.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/conditions.h"
#include "story/game_host.h"
#include "story/save_game.h"
#include "story/script_records.h"
#include "story/story_records.h"
#include "story/story_world.h"

GameHost* g_gameHost = nullptr;

void GameHost::PlaySound(const char* name, int32_t volume) {
  if (!name || !g_soundManager) return;
  std::u16string wide = NarrowToWide(name);
  SoundManager_PlaySound(g_soundManager, wide.c_str(), volume);
}

// The :: prefix calls the free function of the same name rather than recursing into this member.
void GameHost::ResetScreenClocks() { ::ResetScreenClocks(); }

// Worked amounts: 937 becomes 900, 473 becomes 470, 123 becomes 120 and 87 becomes 86.
uint32_t RoundGold(uint32_t amount) {
  if (amount > 900) return amount - amount % 50;
  if (amount > 450) return amount - amount % 10;
  if (amount < 91) return amount - amount % 2;
  return amount - amount % 5;
}

namespace {

// Placement coordinate marking a record that carries only a quest mark; QuestMark writes it and
// PlaceCharacter drops such records.
constexpr uint32_t kNotPlaced = 9999;

int32_t ClampToI32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Negative sums become 0 and sums above 4294967295 saturate, so money never wraps around.
uint32_t ClampToU32(int64_t v) {
  if (v < 0) return 0;
  if (v > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// A float truncated toward zero into the 32-bit range.
int32_t TruncToI32(float f) {
  if (std::isnan(f)) return 0;
  // 2^31 is exactly representable as a float, and casting it or anything larger to int32_t would
  // be undefined, so both ends saturate first.
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

// The action's fields, copied at the start: a state switch made by the action may clear
// the queue that holds it.
struct ActionFields {
  explicit ActionFields(const M_ACTION& a)
      : sActionType(a.sActionType), nParam1(a.nParam1), nParam2(a.nParam2),
        nParam3(a.nParam3), pStr(a.pStr), pExpr(a.pExpr.get()) {}
  uint16_t sActionType;
  uint32_t nParam1, nParam2, nParam3;
  const char* pStr;           // arena text: lives until shutdown
  const M_EXPRESSION* pExpr;  // read before any state switch
};

// Lives for a single action. m_ is taken from world->model and may be null; w_ must not be null,
// which ExecuteAction checks.
class Interpreter {
 public:
  Interpreter(GameHost* game, StoryWorld* world, const M_ACTION& a)
      : game_(game), w_(world), m_(world->model), a_(a) {}

  int Run();

 private:
  // The game screen, or false after logging that the action could not reach it.
  bool Screen(const char* what) {
    if (game_) return true;
    Log(std::string("no game screen for ") + what);
    return false;
  }
  // The same guard as Screen, applied to the world model.
  bool Model() {
    if (m_) return true;
    Log("no world model");
    return false;
  }
  void Log(const std::string& text) {
    plat::DebugOutput("action " + std::to_string(a_.sActionType) + ": " + text + "\n");
  }

  // Without a model, Get reads 0 and Set does nothing, so Add also has no effect.
  int64_t Get(HeroField f) { return m_ ? m_->HeroValue(*w_, f) : 0; }
  void Set(HeroField f, int64_t v) {
    if (m_) m_->SetHeroValue(*w_, f, v);
  }
  void Add(HeroField f, int64_t d) { Set(f, Get(f) + d); }

  // False when there is no host or it reports no state name, so a true result also guarantees
  // game_ is non-null.
  bool CurrentIs(const char* name) {
    const char* cur = game_ ? game_->CurrentStateName() : nullptr;
    return cur && std::strcmp(cur, name) == 0;
  }
  void Switch(const char* name, intptr_t argument) {
    if (Screen(name)) game_->SwitchState(name, argument);
  }
  void Popup(uint32_t item_uid, int64_t amount) {
    if (Screen("the item popup")) game_->ShowItemPopup(item_uid, amount);
  }
  void UpdateHpBar() {
    // Health is stored as 64 bits on the model side but the bar takes int32_t, so it is clamped.
    if (Screen("the health bar")) game_->UpdateHpBar(ClampToI32(Get(HeroField::Health)));
  }
  void RefillHealthContainer() {
    if (Model()) m_->HeroRefillHealthContainer(*w_);
  }
  // "Walking" with mode 2 when a conversation is current (it resumes afterwards), else 1.
  void SwitchToWalkingForScript() { Switch("Walking", CurrentIs("Talking") ? 2 : 1); }

  // Uses the loaded level record when there is one, otherwise the stored UID.
  uint32_t CurrentLevelUid() {
    return w_->currentLevel ? w_->currentLevel->UID : w_->currentLevelUID;
  }
  // The cell lies on the level (and so inside the 50 x 50 block grid).
  bool CellOnLevel(StoryRecord* level, uint32_t x, uint32_t y) {
    uint32_t sx = 0, sy = 0;
    bool known = m_ && m_->LevelSize(*w_, level, &sx, &sy);
    // When the model cannot report a size, 250 cells per side are assumed, which is 50 blocks of 5
    // cells (SetCell divides by 5).
    if (!known) sx = sy = 250;
    if (x < sx && y < sy) return true;
    Log("cell (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside level " +
        std::to_string(level->UID));
    return false;
  }
  // An unknown level is logged and nothing happens. packed_cell uses the column + row * 65536
  // layout that Stairs builds.
  void Teleport(uint32_t level_uid, uint32_t packed_cell) {
    if (!StoryWorld_FindLevelByUid(w_, level_uid)) {
      Log("teleport to unknown level " + std::to_string(level_uid));
      return;
    }
    if (Screen("the teleport"))
      game_->SetFade(2, 1, static_cast<intptr_t>(level_uid), static_cast<intptr_t>(packed_cell));
  }

  // Removes every inventory entry the predicate picks; the scan goes on with the entry
  // that moved into the freed place. Returns the sum of their items' prices.
  template <class Pick>
  uint64_t RemoveEntries(Pick pick) {
    // The size is re-read on every pass because each removal shrinks the inventory. Example:
    // entries A and B are picked and C is not; i stays at 0 while A, then B, is removed, and C is
    // kept.
    uint64_t price = 0;
    if (!Model()) return 0;
    size_t i = 0;
    while (i < m_->HeroInventorySize(*w_)) {
      M_ITEM* item = m_->HeroInventoryItem(*w_, i);
      if (item && pick(*item)) {
        price += item->Price;
        m_->HeroRemoveEntry(*w_, i);
      } else {
        ++i;
      }
    }
    return price;
  }
  bool InGroupUid(const M_ITEM& item, uint32_t group_uid) {
    M_ITEMGROUP* g = StoryWorld_FindGroupOfItem(w_, item.UID);
    return g && g->UID == group_uid;
  }

  void GiveItem(uint32_t uid);
  void RandomLoot();
  void RandomGold();
  void PremadeCharacter();
  void HealPercent();
  void DamagePercent();
  void RandomItemOfGroup();
  void QuestMark();
  void Stairs();
  void ScriptedWalk();
  void SetCell();
  void SetSwitch();
  void PlaceCharacter();
  void PlaceMonster();
  void RemoveCharacter();
  void Reskin();

  GameHost* game_;
  StoryWorld* w_;
  WorldModel* m_;
  const ActionFields a_;
};

// Checks the UID first, so an unknown item gives nothing and shows no popup.
void Interpreter::GiveItem(uint32_t uid) {
  if (!StoryWorld_FindItemByUid(w_, uid)) {
    Log("unknown item " + std::to_string(uid));
    return;
  }
  StoryWorld_GiveItem(w_, uid);
  Popup(uid, 1);
}

// Example with HealthMax 100 and draw 3: (53 * 5 * 100) / 100 / 8 = 33, which RoundGold lowers to
// 32. Popup uid 0 is the one every money change in this file uses.
void Interpreter::RandomGold() {
  int64_t draw = plat::Rand() % 25;
  int64_t gold = ((draw + 50) * 5 * Get(HeroField::HealthMax)) / 100 / 8;
  uint32_t rounded = RoundGold(ClampToU32(gold));
  Set(HeroField::Money, ClampToU32(Get(HeroField::Money) + rounded));
  Popup(0, rounded);
}

// Raises the hero level by 40 percent (5 becomes 7) only while IsLootCandidate tests items. It is
// restored before the pick. Groups of Type 3 or 6 are skipped. With no candidates the hero gets
// RandomGold instead.
void Interpreter::RandomLoot() {
  std::vector<uint32_t> candidates;
  if (m_) {
    int64_t level = Get(HeroField::Level);
    Set(HeroField::Level, level * 14 / 10);
    for (auto& g : w_->itemGroups) {
      if (g->Type == 3 || g->Type == 6) continue;
      for (auto& item : g->lItems)
        if (m_->IsLootCandidate(*w_, *item)) candidates.push_back(item->UID);
    }
    Set(HeroField::Level, level);
  }
  if (candidates.empty()) {
    RandomGold();
    return;
  }
  uint32_t pick = candidates[static_cast<size_t>(WorldRandom(w_)) % candidates.size()];
  StoryWorld_GiveItem(w_, pick);
  Popup(pick, 1);
}

// Character 0 stops after the Character field is set. Otherwise the section is "CHARACTER_<n>".
// When the file fails to load, the stats are still written from whatever IniFile_GetInt returns,
// but no items are given or equipped.
void Interpreter::PremadeCharacter() {
  Set(HeroField::Character, a_.nParam1);
  if (a_.nParam1 == 0) return;
  char section[32];
  std::snprintf(section, sizeof section, "CHARACTER_%d", static_cast<int32_t>(a_.nParam1));
  IniFile ini;
  IniFile_Init(&ini);
  bool loaded = IniFile_Load(&ini, u"characters.ini") != 0;
  if (!loaded) Log("characters.ini could not be loaded");
  auto value = [&](const char* key) { return IniFile_GetInt(&ini, 0, key, section, 0, 0); };
  Set(HeroField::Money, static_cast<uint32_t>(value("Money")));
  // Level is always reset to 1, and Health and HealthMax both take the file's Health.
  Set(HeroField::Level, 1);
  Set(HeroField::Exp, value("Experience"));
  int32_t health = value("Health");
  Set(HeroField::Health, health);
  Set(HeroField::HealthMax, health);
  Set(HeroField::Dex, value("Dexterity"));
  Set(HeroField::Str, value("Strength"));
  Set(HeroField::Def, value("Defence"));
  Set(HeroField::Knw, value("Knowledge"));
  Set(HeroField::Res, value("Resistance"));
  if (loaded) {
    // Reads indexed "Item" values until one is missing. Each name is compared exactly against
    // every item in every group, and every match is given.
    for (uint32_t i = 0; IniFile_HasValue(&ini, "Item", section, i, 0); ++i) {
      const char* name = IniFile_GetString(&ini, nullptr, "Item", section, i, 0);
      if (!name) continue;
      for (auto& g : w_->itemGroups)
        for (auto& item : g->lItems)
          if (item->pName && std::strcmp(item->pName, name) == 0)
            StoryWorld_GiveItem(w_, item->UID);
    }
    // Equips only the first weapon entry whose Usage is at least 1000.
    if (m_) {
      for (size_t i = 0; i < m_->HeroInventorySize(*w_); ++i) {
        M_ITEM* item = m_->HeroInventoryItem(*w_, i);
        if (item && item->iGroupId == ITEMGROUP_WEAPON && item->Usage >= 1000) {
          m_->HeroEquipWeapon(*w_, i);
          break;
        }
      }
    }
  }
  IniFile_Destroy(&ini);
}

// Example with HealthMax 120, health 50 and nParam1 25: 0.25 * 120 + 50 = 80. The result is capped
// at the maximum, and exactly 100 also refills the container.
void Interpreter::HealPercent() {
  float max = static_cast<float>(Get(HeroField::HealthMax));
  float h = static_cast<float>(a_.nParam1) * max * 0.01f + static_cast<float>(Get(HeroField::Health));
  Set(HeroField::Health, TruncToI32(std::min(h, max)));
  if (a_.nParam1 == 100) RefillHealthContainer();
  UpdateHpBar();
}

// Example with HealthMax 120, health 100 and nParam1 25: 100 - 30 = 70.
void Interpreter::DamagePercent() {
  float max = static_cast<float>(Get(HeroField::HealthMax));
  float h = static_cast<float>(Get(HeroField::Health)) - max * static_cast<float>(a_.nParam1) * 0.01f;
  Set(HeroField::Health, TruncToI32(h));
  UpdateHpBar();
}

// Picks with plat::Rand, not the world's generator. An unknown or empty group is logged and gives
// nothing.
void Interpreter::RandomItemOfGroup() {
  M_ITEMGROUP* group = nullptr;
  for (auto& g : w_->itemGroups)
    if (g->UID == a_.nParam1) {
      group = g.get();
      break;
    }
  if (!group || group->lItems.empty()) {
    Log("no items in group " + std::to_string(a_.nParam1));
    return;
  }
  uint32_t uid = group->lItems[static_cast<size_t>(plat::Rand()) % group->lItems.size()]->UID;
  StoryWorld_GiveItem(w_, uid);
  Popup(uid, 1);
}

// Sets the mark on every placement record of the UID. When there is none, it adds a record that is
// not placed, on the current level, so the mark is kept until PlaceCharacter inherits it.
void Interpreter::QuestMark() {
  uint8_t on = static_cast<uint8_t>(a_.nParam2);
  bool found = false;
  for (NpcPlacement& p : w_->placements)
    if (p.UID == a_.nParam1) {
      p.bQuestMarkOn = on;
      found = true;
    }
  if (!found) {
    NpcPlacement p;
    p.UID = a_.nParam1;
    p.LevelUID = CurrentLevelUid();
    p.PosX = p.PosY = p.OrigPosX = p.OrigPosY = kNotPlaced;
    p.bQuestMarkOn = on;
    w_->placements.push_back(p);
  }
  // Instances exist only of a character whose definition is loaded.
  if (m_ && StoryWorld_FindByUid(w_, a_.nParam1, RecordKind::Npc))
    m_->SetNpcQuestMarks(*w_, a_.nParam1, a_.nParam2 != 0);
}

// Converts the hero's pixel position to a cell; PosX 100 and PosY 70 give column (116 / 32) = 3
// and row (96 / 32) = 3.
void Interpreter::Stairs() {
  if (!Model()) return;
  StoryRecord* level =
      StoryWorld_FindLevelByUid(w_, static_cast<uint32_t>(Get(HeroField::LevelUID)));
  if (!level) {
    Log("the hero is on no known level");
    return;
  }
  int64_t column = (Get(HeroField::PosX) + 16) / 32;
  int64_t row = (Get(HeroField::PosY) + 26) / 32;
  int offset = m_->StairsOffset(*w_, level, static_cast<uint32_t>(column),
                                static_cast<uint32_t>(row));
  StoryRecord* target = nullptr;
  // A non-zero nParam1 goes to the previous level and mirrors the offset; zero goes to the next
  // level.
  if (a_.nParam1 != 0) {
    target = m_->NeighbourLevel(*w_, level, -1);
    offset = -offset;
  } else {
    target = m_->NeighbourLevel(*w_, level, 1);
  }
  if (!target) return;  // the first level going back, or the last going forward
  // Column in the low 16 bits and row above them: column 3, offset 2 and row 3 give 5 + 3 * 65536
  // = 196613.
  uint32_t packed = static_cast<uint32_t>(column + offset) + static_cast<uint32_t>(row) * 65536u;
  if (Screen("the stairs"))
    game_->SetFade(2, 1, static_cast<intptr_t>(target->UID), static_cast<intptr_t>(packed));
}

// The instance is looked up before any state switch, so a missing character leaves the screen as
// it was. The walker is set after the switch, and the path point follows.
void Interpreter::ScriptedWalk() {
  if (!Model()) return;
  WorldObject* instance = m_->FindNpcInstance(*w_, a_.nParam1, nullptr);
  if (!instance) {
    Log("no instance of character " + std::to_string(a_.nParam1));
    return;
  }
  if (!Screen("the scripted walk")) return;
  SwitchToWalkingForScript();
  game_->SetScriptedWalker(instance);
  m_->AddPathPoint(*w_, instance, a_.nParam2);
}

// nParam2 packs the column (low 16 bits) and the row (high 16 bits); nParam3 packs the layer and
// the value the same way. The model is changed even without a host, and only the redraw is skipped
// then.
void Interpreter::SetCell() {
  StoryRecord* level = StoryWorld_FindLevelByUid(w_, a_.nParam1);
  if (!level) {
    Log("unknown level " + std::to_string(a_.nParam1));
    return;
  }
  if (!Model()) return;
  uint32_t column = a_.nParam2 & 0xFFFF, row = a_.nParam2 >> 16;
  uint32_t layer = a_.nParam3 & 0xFFFF, value = a_.nParam3 >> 16;
  if (!CellOnLevel(level, column, row)) return;
  m_->SetCellValue(*w_, level, column, row, layer, value);
  if (!Screen("the map blocks")) return;
  // Blocks are 5 cells, or 160 pixels, square; cell (12, 7) lies in block (2, 1) and is restreamed
  // at pixel (320, 160).
  uint32_t bc = column / 5, br = row / 5;
  game_->DropMapBlock(bc, br, layer >= 4 && layer <= 7);
  game_->StreamMapBlocks(static_cast<int32_t>(bc * 160), static_cast<int32_t>(br * 160), false,
                         true);
  game_->InvalidateMapLayers();
}

// The column has only 15 bits, and bit 15 picks wall 0 when it is set. 0x00038005 gives column 5,
// row 3 and wall 0. The expression is evaluated before the bounds check, and the level is
// refreshed only when the model reports a change.
void Interpreter::SetSwitch() {
  StoryRecord* level = StoryWorld_FindLevelByUid(w_, a_.nParam1);
  if (!level) {
    Log("unknown level " + std::to_string(a_.nParam1));
    return;
  }
  if (!Model()) return;
  uint32_t column = a_.nParam2 & 0x7FFF, row = a_.nParam2 >> 16;
  int wall = (a_.nParam2 & 0x8000) ? 0 : 1;
  int state = M_EXPRESSION_Holds(a_.pExpr, w_);
  if (!CellOnLevel(level, column, row)) return;
  if (m_->SetSwitch(*w_, level, column, row, wall, state) && Screen("the level refresh"))
    game_->RefreshLevelIfCurrent(level, column, row);
}

// Cell coordinates become pixels, times 32. Among earlier records of this UID, the mark is
// inherited from the last one seen, records that only carry a mark are dropped, and placed ones
// stay. The new record is added even without a model.
void Interpreter::PlaceCharacter() {
  M_NPC* npc = StoryWorld_FindNpcByUid(w_, a_.nParam1);
  StoryRecord* level = StoryWorld_FindLevelByUid(w_, a_.nParam2);
  if (!npc || !level) {
    Log("unknown character " + std::to_string(a_.nParam1) + " or level " +
        std::to_string(a_.nParam2));
    return;
  }
  int32_t x = static_cast<int32_t>((a_.nParam3 & 0x7FFF) * 32);
  int32_t y = static_cast<int32_t>((a_.nParam3 >> 16) * 32);
  NpcPlacement placement;
  placement.UID = a_.nParam1;
  placement.LevelUID = a_.nParam2;
  placement.PosX = placement.OrigPosX = static_cast<uint16_t>(x);
  placement.PosY = placement.OrigPosY = static_cast<uint16_t>(y);
  auto& list = w_->placements;
  for (size_t i = 0; i < list.size();) {
    if (list[i].UID == a_.nParam1) {
      placement.bQuestMarkOn = list[i].bQuestMarkOn;
      if (list[i].OrigPosX == kNotPlaced) {
        list.erase(list.begin() + static_cast<ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
  list.push_back(placement);
  if (!Model()) return;
  WorldObject* instance = m_->PlaceNpc(*w_, npc, level, x, y, placement.bQuestMarkOn);
  // A sprite is attached only when the hero is on the target level.
  if (instance && static_cast<uint32_t>(Get(HeroField::LevelUID)) == a_.nParam2 &&
      Screen("the character's sprite"))
    game_->AttachActorSprite(instance);
}

// Unlike PlaceCharacter, this keeps no placement record; it only creates a model instance.
void Interpreter::PlaceMonster() {
  M_MONSTER* monster = StoryWorld_FindMonsterByUid(w_, a_.nParam1);
  StoryRecord* level = StoryWorld_FindLevelByUid(w_, a_.nParam2);
  if (!monster || !level) {
    Log("unknown monster " + std::to_string(a_.nParam1) + " or level " +
        std::to_string(a_.nParam2));
    return;
  }
  if (!Model()) return;
  int32_t x = static_cast<int32_t>((a_.nParam3 & 0x7FFF) * 32);
  int32_t y = static_cast<int32_t>((a_.nParam3 >> 16) * 32);
  WorldObject* instance = m_->PlaceMonster(*w_, monster, level, x, y);
  if (instance && static_cast<uint32_t>(Get(HeroField::LevelUID)) == a_.nParam2 &&
      Screen("the monster's sprite"))
    game_->AttachActorSprite(instance);
}

// Also drops records that only carry a quest mark, so such a mark is lost as well.
void Interpreter::RemoveCharacter() {
  if (m_) m_->RemoveNpcInstances(*w_, a_.nParam1);
  auto& list = w_->placements;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const NpcPlacement& p) { return p.UID == a_.nParam1; }),
             list.end());
}

// nParam1 0 clears all four appearance values. The old sprite is detached before the values change
// and reattached after, so it is rebuilt from them; an unknown character returns before anything
// is detached.
void Interpreter::Reskin() {
  uint32_t premade = 0, body = 0, head = 0, hair = 0;
  if (a_.nParam1 != 0) {
    M_NPC* npc = StoryWorld_FindNpcByUid(w_, a_.nParam1);
    if (!npc) {
      Log("unknown character " + std::to_string(a_.nParam1));
      return;
    }
    premade = npc->CharPremade;
    body = npc->CharBody;
    head = npc->CharHead;
    hair = npc->CharHair;
  }
  if (game_) game_->DetachHeroSprite();
  Set(HeroField::Premade, premade);
  Set(HeroField::Body, body);
  Set(HeroField::Head, head);
  Set(HeroField::Hair, hair);
  if (Screen("the hero's sprite")) game_->AttachHeroSprite();
}

int Interpreter::Run() {
  // Copied once so each case reads the parameters the same way.
  const uint32_t p1 = a_.nParam1, p2 = a_.nParam2, p3 = a_.nParam3;
  switch (a_.sActionType) {
    case 257: GiveItem(p1); break;
    case 258:
      if (!StoryWorld_FindItemByUid(w_, p1)) {
        Log("unknown item " + std::to_string(p1));
        break;
      }
      StoryWorld_TakeItem(w_, p1);
      Popup(p1, -1);
      break;
    case 259:
      Set(HeroField::Money, ClampToU32(Get(HeroField::Money) + p1));
      Popup(0, p1);
      break;
    case 260: {
      uint32_t money = static_cast<uint32_t>(Get(HeroField::Money));
      // Pays at most what the hero has: 30 gold against 50 gives paid 30, money 0 and a popup of
      // -30.
      uint32_t paid = std::min(p1, money);
      Set(HeroField::Money, money - paid);
      Popup(0, -static_cast<int64_t>(paid));
      break;
    }
    case 261: StoryWorld_AddExperience(w_, p1); break;
    case 513:
      if (!a_.pStr) {
        Log("no text");
        break;
      }
      Switch("Story", reinterpret_cast<intptr_t>(a_.pStr));
      break;
    case 515: {
      M_NPC* npc = StoryWorld_FindNpcByUid(w_, p1);
      if (!npc) {
        Log("unknown character " + std::to_string(p1));
        break;
      }
      Switch("Talking", reinterpret_cast<intptr_t>(npc));
      break;
    }
    case 516:
      // CurrentIs returning true ensures game_ is set; only parts 1 to 9 are passed on.
      if (p1 >= 1 && p1 <= 9 && CurrentIs("Talking")) game_->SetPortraitPart(p1, p2);
      break;
    case 517:
      if (!Screen("the walk target")) break;
      SwitchToWalkingForScript();
      game_->SetWalkTarget(static_cast<int32_t>((p2 & 0xFFFF) * 32),
                           static_cast<int32_t>((p2 >> 16) * 32));
      break;
    case 518: {
      // The cast makes large parameters negative deltas, so 0xFFFFFFF6 removes 10. The result is
      // capped at HealthMax, and 9999 also refills the container.
      int64_t h = Get(HeroField::Health) + static_cast<int32_t>(p1);
      Set(HeroField::Health, ClampToI32(std::min(h, Get(HeroField::HealthMax))));
      if (p1 == 9999) RefillHealthContainer();
      UpdateHpBar();
      break;
    }
    case 519: {
      if (!Screen("the script wait")) break;
      game_->SwitchState("Walking", 1);
      uint32_t period = game_->UpdatePeriod();
      if (period == 0) Log("the game screen has no update period");
      // p1 is divided by the update period; 2000 with a period of 50 waits 40 updates. A period of
      // 0 gives a wait of 0 instead of a division by zero.
      game_->SetScriptWait(period ? p1 / period : 0);
      game_->ResetScreenClocks();
      break;
    }
    case 520: Switch("Sleep", 0); break;
    case 521:
      if (!Model()) break;
      if (p2 != 0) m_->HeroSetQuestDone(*w_, p1);
      else m_->HeroAddQuest(*w_, p1);
      break;
    case 522:
      Set(HeroField::Health, Get(HeroField::HealthMax));
      Add(HeroField::DexPlus, 1);
      Add(HeroField::StrPlus, 1);
      Add(HeroField::KnwPlus, 1);
      Add(HeroField::DefPlus, 1);
      Add(HeroField::ResPlus, 1);
      break;
    // Passes 0, 1 or 2 as the EndOfGame argument.
    case 523: case 524: case 525: Switch("EndOfGame", a_.sActionType - 523); break;
    case 526: Reskin(); break;
    case 527:
      if (Screen("the input lock")) game_->SetInputLock(p1);
      break;
    case 528: RandomLoot(); break;
    case 529: RandomGold(); break;
    case 530: Switch("Stats", 0); break;
    case 531:
      if (!StoryWorld_Autosave(w_)) Log("the autosave could not be written");
      break;
    case 532: PremadeCharacter(); break;
    case 533: HealPercent(); break;
    case 534: DamagePercent(); break;
    case 535: RandomItemOfGroup(); break;
    case 536: QuestMark(); break;
    case 538:
      if (a_.pStr) Switch("ShowBitmap", reinterpret_cast<intptr_t>(a_.pStr));
      break;
    case 539:
      if (Screen("the character selection")) {
        game_->SwitchState("Menu", 0);
        game_->ShowCharacterSelect(0);
      }
      // Returns 1 even when there is no host, matching what ExecuteAction returns for this code
      // without a world.
      return 1;
    case 540: RemoveEntries([&](const M_ITEM& it) { return InGroupUid(it, p1); }); break;
    case 541: RemoveEntries([&](const M_ITEM& it) { return it.iGroupId == p1; }); break;
    case 542: {
      // An empty inventory gives no popup. The summed prices are capped at the uint32_t maximum
      // before being added to money.
      if (!Model() || m_->HeroInventorySize(*w_) == 0) break;
      uint64_t sum = RemoveEntries([&](const M_ITEM& it) { return InGroupUid(it, p1); });
      uint32_t gold = ClampToU32(static_cast<int64_t>(std::min<uint64_t>(sum, UINT32_MAX)));
      Set(HeroField::Money, ClampToU32(Get(HeroField::Money) + gold));
      Popup(0, gold);
      break;
    }
    case 769: {
      MS_FLAG* flag = StoryWorld_FindFlagByUid(w_, p1);
      if (!flag) {
        Log("unknown flag " + std::to_string(p1));
        break;
      }
      // The expression's result becomes the low half, and the high half is cleared.
      flag->nValue = static_cast<uint32_t>(M_EXPRESSION_Holds(a_.pExpr, w_));
      flag->nHiValue = 0;
      break;
    }
    case 770: {
      MS_FLAG* flag = StoryWorld_FindFlagByUid(w_, p1);
      if (!flag) {
        Log("unknown flag " + std::to_string(p1));
        break;
      }
      // Sets both halves, which code 1027 reads back as the level UID and the packed cell.
      flag->nValue = p2;
      flag->nHiValue = p3;
      break;
    }
    case 1025: Stairs(); break;
    case 1026: Teleport(p1, p2); break;
    case 1027: {
      MS_FLAG* flag = StoryWorld_FindFlagByUid(w_, p1);
      if (!flag) {
        Log("unknown flag " + std::to_string(p1));
        break;
      }
      Teleport(flag->nValue, flag->nHiValue);
      break;
    }
    case 1028: ScriptedWalk(); break;
    case 1029: case 1030:
      if (!Screen("the camera")) break;
      // 1029 pans to a cell given in pixels; 1030 pans to (0, 0). Both then step the camera once
      // and return to Walking.
      if (a_.sActionType == 1029)
        game_->SetPanTarget(static_cast<int32_t>((p2 & 0xFFFF) * 32),
                            static_cast<int32_t>((p2 >> 16) * 32));
      else
        game_->SetPanTarget(0, 0);
      game_->SetCameraCountdown(1000);
      game_->StepCamera();
      game_->SwitchState("Walking", 1);
      break;
    case 1031: Set(HeroField::Run, p1); break;
    case 1281: SetCell(); break;
    case 1282: SetSwitch(); break;
    case 1283: PlaceCharacter(); break;
    case 1285: PlaceMonster(); break;
    case 1286: RemoveCharacter(); break;
    case 1287:
      // The weather is rebuilt only when the kind actually changes.
      if (Screen("the weather") && p1 != game_->WeatherKind()) {
        game_->ClearWeather();
        game_->SetWeather(p1);
      }
      break;
    case 1537:
      if (!a_.pStr) {
        Log("no sound name");
        break;
      }
      if (Screen("the sound")) game_->PlaySound(a_.pStr, 256);
      break;
    case 1538: case 1540:
      if (!a_.pStr) {
        Log("no module name");
        break;
      }
      if (!Screen("the music")) break;
      game_->PlayMusic(a_.pStr, p2);
      // 1540 also locks the music; 1541 unlocks it before stopping.
      if (a_.sActionType == 1540) game_->SetMusicLock(true);
      break;
    case 1539:
      if (Screen("the music")) game_->StopMusic();
      break;
    case 1541:
      if (!Screen("the music")) break;
      game_->SetMusicLock(false);
      game_->StopMusic();
      break;
    default:
      break;  // 514, 537, 1284 and codes without an effect
  }
  return 0;
}

}  // namespace

int ExecuteAction(GameHost* game, StoryWorld* world, const M_ACTION* action) {
  if (!action) return 0;
  // Checked before the Interpreter is built, because its constructor reads world->model.
  if (!world) {
    plat::DebugOutput("action " + std::to_string(action->sActionType) + ": no story world\n");
    return action->sActionType == 539 ? 1 : 0;
  }
  return Interpreter(game, world, *action).Run();
}
