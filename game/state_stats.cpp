// The state "Stats": the level-up page. Entering it charges a training fee and takes back
// the hero's points of dexterity, strength and knowledge; the player hands them out again
// one at a time (a key or a tap each), and the page fades out and returns to walking by
// itself once every point is spent.
#include <algorithm>
#include <string>

#include "core/ini.h"
#include "core/mem.h"
#include "frame/shell.h"
#include "game/action_player.h"
#include "game/combat_rules.h"
#include "game/combat_screens.h"
#include "game/game_screen.h"
#include "game/state_util.h"
#include "game/states.h"
#include "gfx/imagecache.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "sound/sound_manager.h"
#include "story/story_world.h"
#include "ui/controls.h"
#include "ui/pageset.h"
#include "world/hero.h"
#include "world/tiles.h"

namespace {

// Enter builds four layers and a page set, then charges the fee. It pools the hero's dexterity,
// strength and knowledge above one each into points and resets all three stats to one. FillTexts
// rewrites every field and both item icons after each change. Keys and taps reach AddPoint only
// while Ready holds, that is once the page has faded in to alpha 32 and before done is set. When
// FillTexts finds no points left it sets done, and Update fades both layers until the page layer
// reports zero, then switches to "Walking". Close tears everything down on entry, on leave and in
// the destructor.
constexpr int32_t kItemIconKind = 10;
constexpr uint32_t kFadeFlags = ALPHA_LAYER | ALPHA_AUTO;

// Formats a current and maximum pair; for example, 12 and 20 become "12 : 20".
std::string Pair(int32_t a, int32_t b) { return std::to_string(a) + " : " + std::to_string(b); }

void Click() {
  if (g_soundManager != nullptr) SoundManager_PlaySound(g_soundManager, u"sfx\\switchon.wav", 190);
}

}  // namespace

StatsState::~StatsState() { Close(); }

void StatsState::Enter(intptr_t) {
  GameState_Enter(this);
  // Clears anything left from an earlier entry before building anew.
  Close();
  done = false;
  points = 0;
  // Without a game, scene, hero or world there is nothing to show, so the state hands straight
  // back to walking.
  active = game != nullptr && game->scene != nullptr && hero != nullptr && world != nullptr;
  if (!active) {
    if (game != nullptr) GameScreen_SwitchState(game, "Walking", 0);
    return;
  }
  Scene* scene = game->scene;
  cover = new SpriteLayer();
  Scene_AddLayer(scene, cover, Z_STATS_COVER);
  page_layer = new SpriteLayer();
  Scene_AddLayerAt(scene, page_layer, 0, 0, scene->w, scene->h, Z_STATS_PAGE);
  spare = new SpriteLayer();
  Scene_AddLayer(scene, spare, Z_STATS_SPARE);
  icon_layer = new SpriteLayer();
  Scene_AddLayerAt(scene, icon_layer, 0, 0, scene->w, scene->h, Z_STATS_ICONS);
  if (game->action_player != nullptr) ActionPlayer_DeleteEffectLayer(game->action_player);
  pages = new UiPageSet();
  UiPageSet_Init(pages, page_layer, u"menus/level/level.def");

  IniFile chars;
  IniFile_Init(&chars);
  IniFile_Load(&chars, u"characters.ini");
  const std::string section = "CHARACTER_" + std::to_string(hero->character);
  // The HEAD picture shows the character's InvPhase frame; the control is used only when it is a
  // UiBitmap with a phase variable.
  if (auto* head = dynamic_cast<UiBitmap*>(UiPageSet_FindControl(pages, u"HEAD")); head != nullptr && head->phase_var)
    *head->phase_var = IniFile_GetInt(&chars, 0, "InvPhase", section.c_str(), 0, 0);
  UiPageSet_Refresh(pages);
  UiPageSet_SetControlText(pages, u"NAME", IniFile_GetString(&chars, "", "Name", section.c_str(), 0, 0));

  armour_icon = shield_icon = nullptr;
  // The training fee: ten gold per level, at most what the purse holds.
  MapHero_PayMoney(hero, static_cast<uint64_t>(std::max<int64_t>(0, int64_t{10} * hero->nLev)));
  // For example, dexterity 4, strength 3 and knowledge 2 give 4 + 3 + 2 − 3 = 6 points, and each
  // stat restarts at 1.
  points = int64_t{hero->nDex} + hero->nStr + hero->nKnw - 3;
  hero->nDex = hero->nStr = hero->nKnw = 1;
  FillTexts();
  // Both layers start transparent and fade in through Update; input waits in Ready until alpha
  // reaches 32.
  SpriteLayer_AddFlagsAll(page_layer, kFadeFlags);
  SpriteLayer_SetAlpha(page_layer, 0);
  SpriteLayer_SetAlpha(icon_layer, 0);
  // Hides the map while the page is up; Leave clears this again.
  game->map_hidden = 1;
}

void StatsState::Leave() {
  active = false;
  Close();
  if (game != nullptr) game->map_hidden = 0;
}

void StatsState::Update() {
  if (game == nullptr) return;
  // Actions keep running on every update, even before the page is ready or after it has gone.
  if (game->action_player != nullptr) ActionPlayer_UpdateActions(game->action_player);
  if (!active) return;
  if (!done) {
    SpriteLayer_Fade(page_layer, 1);
    SpriteLayer_Fade(icon_layer, 1);
    return;
  }
  SpriteLayer_Fade(icon_layer, -1);
  // The fade-out ends when the page layer's fade reports zero; active is cleared first so later
  // updates do nothing.
  if (SpriteLayer_Fade(page_layer, -1) == 0) {
    active = false;
    GameScreen_SwitchState(game, "Walking", 0);
  }
}

// Alpha 32 is the input threshold; FillTexts also sets the page to 32 when done, and it fades out
// from there.
bool StatsState::Ready() const { return active && !done && page_layer != nullptr && page_layer->alpha >= 32; }

void StatsState::OnKey(int32_t kind, int32_t game_key, int32_t) {
  if (kind != 1 || !Ready()) return;
  Click();
  // Game keys 8, 9 and 10 raise dexterity, strength and knowledge; other keys only click.
  if (game_key == 8) AddPoint(&hero->nDex);
  else if (game_key == 9) AddPoint(&hero->nStr);
  else if (game_key == 10) AddPoint(&hero->nKnw);
}

void StatsState::OnPointer(int32_t kind, int32_t x, int32_t y) {
  if (kind != 4 || !Ready()) return;
  Click();
  std::u16string target;
  // Converts the scene position into page-layer coordinates before hit-testing.
  const intptr_t p = UiPointParam(x - page_layer->x, y - page_layer->y);
  if (UiPageSet_HandleInput(pages, UI_EV_TAP, p, &target) != UI_RES_ACTIVATED) return;
  if (target == u"*INCDEX") AddPoint(&hero->nDex);
  else if (target == u"*INCSTR") AddPoint(&hero->nStr);
  else if (target == u"*INCKNW") AddPoint(&hero->nKnw);
}

void StatsState::AddPoint(int32_t* stat) {
  *stat = Combat_AddClamped(*stat, 1);
  --points;
  FillTexts();
}

Sprite* StatsState::Icon(InventoryEntry* entry, const char* key, const char16_t* text_name, Sprite* icon) {
  // With no item in the slot, the count text is blanked and the existing icon, if any, is returned
  // unchanged.
  if (entry == nullptr || entry->item == nullptr) {
    UiPageSet_SetControlText(pages, text_name, "");
    return icon;
  }
  // The icon sprite is created once and reused; later calls only update its count text.
  if (icon == nullptr) {
    IniFile* layout = world->layout;
    int32_t x = -5, y = 0;
    if (layout != nullptr) {
      // Summed wide and bounded like every layout position: extreme values cannot overflow.
      auto value = [&](const char* k, uint32_t i) { return int64_t{IniFile_GetInt(layout, 0, k, "inv", 0, i)}; };
      auto bound = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxLayerCoordinate, kMaxLayerCoordinate));
      };
      // The position is the inventory origin plus the slot offset from the layout, shifted 5 left;
      // for example, itemx 20 and armor x 30 give x 45. Without a layout the icon sits at (-5, 0).
      x = bound(value("itemx", 0) + value(key, 0) - 5);
      y = bound(value("itemy", 0) + value(key, 1));
    }
    icon = CreateTileSprite(world, kItemIconKind, icon_layer, x, y, 10, static_cast<int32_t>(entry->item->IconPhase));
    if (icon != nullptr) {
      Sprite_AddFlags(icon, kFadeFlags);
      // Takes the layer's current alpha, so an icon created late fades together with what is
      // already shown.
      Sprite_SetAlpha(icon, icon_layer->alpha);
    }
  }
  // The count shown is the entry's usage.
  UiPageSet_SetControlText(pages, text_name, std::to_string(entry->usage).c_str());
  return icon;
}

void StatsState::FillTexts() {
  auto text = [&](const char16_t* name, const std::string& value) { UiPageSet_SetControlText(pages, name, value.c_str()); };
  text(u"HTH", Pair(hero->nHth, hero->nHthMax));
  text(u"LEV", std::to_string(hero->nLev));
  text(u"EXP", Pair(hero->nExp, CombatRules_NextLevelExperience(hero->nLev)));
  text(u"DEX", std::to_string(hero->nDex));
  text(u"STR", std::to_string(hero->nStr));
  text(u"DEF", std::to_string(hero->nDef));
  text(u"KNW", std::to_string(hero->nKnw));
  text(u"RES", std::to_string(hero->nRes));
  text(u"GOLD", std::to_string(hero->nMoney));
  // For example, 6 points give "Select stat, you have 6 points.".
  text(u"MESSAGE", "Select stat, you have " + std::to_string(points) + " points.");
  armour_icon = Icon(hero->armor, "armor", u"ARMORIDX", armour_icon);
  shield_icon = Icon(hero->shield, "shield", u"SHIELDIDX", shield_icon);
  UiPageSet_Refresh(pages);
  // A page with nothing left to hand out closes, also when the stats were below one each
  // and the count went negative.
  if (points <= 0) {
    SpriteLayer_AddFlagsAll(page_layer, kFadeFlags);
    // Alpha 32 together with done makes Ready fail, and Update fades the page out from there.
    SpriteLayer_SetAlpha(page_layer, 32);
    done = true;
  }
}

void StatsState::Close() {
  if (icon_layer != nullptr) {
    // Icons are removed from their layer before that layer is deleted.
    if (armour_icon != nullptr) SpriteLayer_Remove(icon_layer, armour_icon);
    if (shield_icon != nullptr) SpriteLayer_Remove(icon_layer, shield_icon);
  }
  armour_icon = shield_icon = nullptr;
  // Records whether a page was open, so the cache purge runs only after a real page and not when
  // Close finds nothing open.
  const bool had_pages = pages != nullptr;
  if (pages != nullptr) {
    UiPageSet_Suspend(pages);
    delete pages;
    pages = nullptr;
  }
  DeleteLayer(spare);
  DeleteLayer(cover);
  DeleteLayer(icon_layer);
  DeleteLayer(page_layer);
  // Below 3 MB of free memory, unused sprite definitions and images are purged.
  if (had_pages && GetFreeMemoryMB() < 3) {
    if (g_spriteDefCache != nullptr) SpriteDefCache_PurgeUnused(g_spriteDefCache);
    if (g_imageCache != nullptr) ImageCache_PurgeUnused(g_imageCache);
  }
}

GameState* CreateStatsState(GameScreen*) { return new StatsState(); }
