// The state "Menu": the main menu over the dimmed map. From it the player continues the
// running game, chooses one of the five premade characters for a new game (whose opening
// conversation then plays by itself), opens the load and save menus, changes and keeps the
// settings, turns the screen, reads the about pages or quits.
#include <cstdio>
#include <string>

#include "core/ini.h"
#include "core/mem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "game/menu_io.h"
#include "game/save_slots.h"
#include "game/state_util.h"
#include "game/states.h"
#include "game/talk_state.h"
#include "game/world_adapter.h"
#include "gfx/imagecache.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/save_game.h"
#include "story/script_records.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "ui/controls.h"
#include "ui/gameframe.h"
#include "ui/pageset.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

constexpr int32_t kDimZ = 1000;
constexpr int32_t kBackgroundZ = 1001;
constexpr int32_t kPageZ = 1002;
constexpr int32_t kDimAlpha = 24;
constexpr int32_t kAboutPages = 13;
constexpr int32_t kAboutSteps = 350;
// Each waiting loop of the scripted opening ends after this many steps at most, so an
// opening that never ends its talk or never fades in cannot hang the game.
constexpr int32_t kOpeningWaitLimit = 1000;

enum Phase : int32_t {
  PHASE_MAIN = 0,
  PHASE_CONTINUE = 1,
  PHASE_NEWGAME = 2,
  PHASE_LOAD = 3,
  PHASE_SAVE = 4,
  PHASE_ABOUT = 6,
  PHASE_CHARSEL = 8,
};

const char16_t* const kAutosaveUnreadableText = u"This savegame cannot be loaded.";

// The five played flags, found by their fixed UIDs.
constexpr uint32_t kPlayedFlag[5] = {1217368293u, 214375366u, 470381861u, 500012104u, 1711500062u};

// Per selection n = 1..5: the start kind, the played flag (1..5) that blocks the selection
// (the fifth needs its flag set instead) and the base frame of "CHARNAME<n>".
struct Selection {
  int32_t kind;
  int32_t gate_flag;
  int32_t name_frame;
};
// Selection n uses entry n-1. For example, selection 3 is {1, 1, 2}: it starts kind 1, is blocked
// once played flag 1 is set, and shows frame 2 of "CHARNAME3". Selection 5 is {5, 5, 0}: it starts
// kind 5 and is offered only when played flag 5 is set.
constexpr Selection kSelections[5] = {{4, 4, 1}, {2, 2, 3}, {1, 1, 2}, {3, 3, 4}, {5, 5, 0}};
// The character (section "CHARACTER_%d" of "characters.ini") of each start kind 1..5.
constexpr int32_t kCharacterOfKind[6] = {0, 1, 3, 2, 4, 5};

// The number 1..5 after a prefix ("*CHARSEL_3" -> 3), or 0.
int32_t NumberAfter(const std::u16string& target, const std::u16string& prefix) {
  // The target must be exactly the prefix plus one character. "*CHARSEL_12" fails the size test
  // and "*CHARSEL_6" fails the digit test, so both give 0. Callers treat 0 as "no match".
  if (target.size() != prefix.size() + 1 || target.compare(0, prefix.size(), prefix) != 0) return 0;
  const char16_t d = target.back();
  return d >= u'1' && d <= u'5' ? static_cast<int32_t>(d - u'0') : 0;
}

// The decimal digits are widened one by one, so ("ABOUT", 13) gives u"ABOUT13".
std::u16string Numbered(const char16_t* prefix, int32_t n) {
  std::u16string s = prefix;
  for (char c : std::to_string(n)) s.push_back(static_cast<char16_t>(c));
  return s;
}

// Enter creates the page set and the three sprite layers (dim, settings picture, pages). Close
// frees them, and both Leave and the destructor call Close.
class MenuState : public GameState {
 public:
  ~MenuState() override { Close(); }

  // A non-zero param shows the dim sheet at full strength at once. Zero makes Update fade it in
  // from 0 to 24 in 12 steps of 2. The map blocks and level sprites unloaded here are reloaded by
  // Leave.
  void Enter(intptr_t param) override {
    GameState_Enter(this);
    if (game != nullptr) {
      GameScreen_UnloadAllMapBlocks(game);
      GameScreen_UnloadLevelSprites(game);
    }
    // Enter may run again on the same object, so the phase and the leaving flag are reset here.
    // first_continue_ and input_ are not reset.
    leaving_ = false;
    phase_ = PHASE_MAIN;
    Scene* scene = game != nullptr ? game->scene : nullptr;
    if (scene != nullptr) {
      dim_layer_ = new SpriteLayer();
      Scene_AddLayer(scene, dim_layer_, kDimZ);
      dim_ = new Sprite();
      Sprite_CreateBlank(dim_, scene->w, scene->h);
      SpriteLayer_Attach(dim_layer_, dim_, 0, 0, kDimZ, 0, ALPHA_LAYER, 0);
      Sprite_SetAlpha(dim_, param != 0 ? kDimAlpha : 0);
      background_ = new SpriteLayer();
      Scene_AddLayer(scene, background_, kBackgroundZ);
    }
    // Only the "*CHARSEL" command sets this flag. While it is set, Played reports every flag as
    // clear, and StartGame loads a fresh game.
    from_menu_ = false;
    back_visible_ = true;
    if (scene != nullptr) {
      page_layer_ = new SpriteLayer();
      Scene_AddLayer(scene, page_layer_, kPageZ);
      set_ = new UiPageSet();
      UiPageSet_Init(set_, page_layer_, u"menus/main/menu.def");
      UiPageSet_Refresh(set_);
    }
    if (set_ != nullptr && world != nullptr) {
      // The page variables mirror the world's settings, so the controls open on the current
      // values. ApplySettings later copies these variables back into the world.
      UiPageSet_SetVar(set_, u"EasyCombat", world->CombatHelp);
      UiPageSet_SetVar(set_, u"SndQuality", world->SndQuality);
      UiPageSet_SetVar(set_, u"SoundVol", world->SoundVol);
      UiPageSet_SetVar(set_, u"MusicVol", world->MusicVol);
      UiPageSet_SetVar(set_, u"Weather", world->WeatherFx);
      UiPageSet_SetVar(set_, u"AutoHeal", world->AutoHeal);
      UiPageSet_SetVar(set_, u"AutoEquip", world->AutoEquip);
      if (GameManager* gm = game->game_manager) {
        // Flipscreen is 0 when the screen is turned and 1 when it is normal. Any other orientation
        // leaves the variable as the definition set it.
        if (gm->orientation == ORIENT_TURNED) UiPageSet_SetVar(set_, u"Flipscreen", 0);
        else if (gm->orientation == ORIENT_NORMAL) UiPageSet_SetVar(set_, u"Flipscreen", 1);
      }
      const bool alive = Actors_HeroHealth(hero) > 0;
      if (UiPage* page = UiPageSet_CurrentPage(set_)) {
        // An autosave that cannot be read keeps "Continue" offered, which then says so.
        if (UiControl* c = UiPage_FindControl(page, u"CONT"))
          c->enabled = (world->autosaveAtExit || world->autosaveUnreadable) && alive ? 1 : 0;
        if (UiControl* c = UiPage_FindControl(page, u"LOAD")) c->enabled = world->loadAvailable ? 1 : 0;
        if (UiControl* c = UiPage_FindControl(page, u"SAVE")) c->enabled = world->saveAvailable && alive ? 1 : 0;
      }
      Draw();
    }
    // Play time stops counting while the menu is shown.
    if (game != nullptr) GameScreen_SetPlayTimeCounting(game, 0);
  }

  // Leave undoes Enter. It shows the map layers again, frees cached sprites and images when less
  // than 6 MB is free, and reloads the level sprites that Enter unloaded.
  void Leave() override {
    Close();
    if (game == nullptr) return;
    if (game->ground_layer != nullptr) Layer_SetVisible(game->ground_layer, 1);
    if (game->object_layer != nullptr) Layer_SetVisible(game->object_layer, 1);
    game->InvalidateMapLayers();
    if (GetFreeMemoryMB() < 6) {
      if (g_spriteDefCache != nullptr) SpriteDefCache_PurgeUnused(g_spriteDefCache);
      if (g_imageCache != nullptr) ImageCache_PurgeUnused(g_imageCache);
    }
    GameScreen_ReloadLevelSprites(game);
  }

  void Update() override {
    // Pointer events are ignored until the first Update of this object has run.
    input_ = true;
    if (!leaving_) {
      if (dim_ != nullptr && dim_->alpha < kDimAlpha) Sprite_SetAlpha(dim_, dim_->alpha + 2);
    } else {
      bool changed = false;
      if (page_layer_ != nullptr) {
        // While leaving, the pages fade in steps of 2. The state switches only once a fade step
        // reports no change.
        SpriteLayer_AddFlagsAll(page_layer_, ALPHA_LAYER | ALPHA_AUTO);
        changed = SpriteLayer_Fade(page_layer_, -2) != 0;
      }
      if (!changed) {
        if (phase_ == PHASE_NEWGAME) {
          GameScreen_SwitchState(game, "Walking", 1);
          return;
        }
        if (phase_ == PHASE_CONTINUE) {
          // Only the first continue in this object's life passes 3 to Walking; every later
          // continue passes 0.
          const intptr_t arg = first_continue_ ? 3 : 0;
          first_continue_ = false;
          GameScreen_SwitchState(game, "Walking", arg);
          return;
        }
      }
    }
    // Each page stays for 350 Updates: the timer counts from 350 down to 0 and then turns the
    // page.
    if (phase_ == PHASE_ABOUT && --about_timer_ < 1) Command(u"*NEXTABOUT");
  }

  void OnKey(int32_t kind, int32_t game_key, int32_t) override {
    if (game == nullptr || set_ == nullptr || leaving_) return;
    if (kind == 1) {
      GameScreen_PlayPageSound(game);
      // The continue shortcut, while a game runs; not while a finished tale makes the
      // player choose the next character.
      const bool forced_choice = phase_ == PHASE_CHARSEL && !back_visible_;
      // Game key 11 continues the running game when a character is set and the hero has at least 1
      // health. This check comes before the key 8 mapping and the page set.
      if (game_key == 11 && !forced_choice && hero != nullptr && hero->character != 0 &&
          Actors_HeroHealth(hero) >= 1) {
        Continue();
        return;
      }
    }
    // Game key 8 is handled as game key 6 from here on.
    if (game_key == 8) game_key = 6;
    if (kind == 1) {
      // Kind 1 events never reach the page set. They only leave the about pages, or run
      // "*ENDSETTINGS" from the main page on keys 11 or 5.
      if (phase_ == PHASE_ABOUT) Command(u"*MAIN");
      else if (phase_ == PHASE_MAIN && (game_key == 11 || game_key == 5)) Command(u"*ENDSETTINGS");
      return;
    }
    if (kind != 2) return;
    UiPage* page = UiPageSet_CurrentPage(set_);
    std::u16string target;
    const int32_t r = UiPageSet_HandleInput(set_, UI_EV_KEY, game_key, &target);
    // When a page has no focus, an unhandled key focuses its first control instead of acting.
    if (r == UI_RES_NOTHANDLED && page != nullptr && page->focus < 0) {
      UiPageSet_FocusFirst(set_);
      Draw();
      return;
    }
    // Activated targets are filtered by phase: the character selection accepts only its own
    // commands, and every other page accepts the key list.
    if (r == UI_RES_ACTIVATED) {
      if (phase_ == PHASE_CHARSEL) {
        if (IsSelectionCommand(target)) Command(target);
      } else if (IsKeyCommand(target)) {
        Command(target);
      }
    }
    // A command may have switched state, and Leave then closes the page set, so drawing is skipped
    // in that case.
    if (set_ != nullptr && !Gone()) Draw();
  }

  void OnPointer(int32_t kind, int32_t x, int32_t y) override {
    if (!input_ || game == nullptr || set_ == nullptr || leaving_) return;
    if (kind == 4) GameScreen_PlayPageSound(game);
    const intptr_t p = UiPointParam(x, y);
    // Kinds 3 and 4 only move the focus, and kind 4 also plays the page sound. Only kind 5 can
    // activate a control.
    if (kind == 3 || kind == 4) {
      if (UiPageSet_HandleInput(set_, UI_EV_POINTERDOWN, p, nullptr) == UI_RES_FOCUSCHANGED) Draw();
      return;
    }
    if (kind != 5) return;
    if (UiPageSet_HandleInput(set_, UI_EV_CLEARFOCUS, 0, nullptr) == UI_RES_FOCUSCHANGED) Draw();
    std::u16string target;
    if (UiPageSet_HandleInput(set_, UI_EV_TAP, p, &target) != UI_RES_ACTIVATED) return;
    // Outside the selection, "*CHARSEL" is accepted by tap even though the tap list lacks it.
    const bool accepted = phase_ == PHASE_CHARSEL ? IsSelectionCommand(target) || IsTapCommand(target)
                                                  : target == u"*CHARSEL" || IsTapCommand(target);
    if (!accepted) return;
    Command(target);
    if (set_ != nullptr && !Gone()) Draw();
  }

  // A back_visible of 0 hides BACK. It also makes OnKey ignore the continue shortcut, so the
  // player must pick a character.
  void ShowCharacterSelect(int32_t back_visible) override {
    if (set_ == nullptr) return;
    phase_ = PHASE_CHARSEL;
    back_visible_ = back_visible != 0;
    auto mark = [&](int32_t n, int32_t frame) {
      if (auto* b = dynamic_cast<UiBitmap*>(UiPageSet_FindControlInPage(set_, u"CHARSEL", Numbered(u"PLAYED", n))))
        b->basephase = frame;
    };
    // Played reports false while from_menu_ is set, so this branch gives the frames the other
    // branch would also give.
    if (from_menu_) {
      for (int32_t n = 1; n <= 4; ++n) mark(n, 0);
      mark(5, 2);
    } else {
      // The marks read the flags in the order 4, 3, 2, 1.
      for (int32_t n = 1; n <= 4; ++n) mark(n, Played(5 - n) ? 1 : 0);
      mark(5, Played(5) ? 0 : 2);
    }
    // BACK exists only on the "CHARSEL" page, so it is looked up there.
    if (UiControl* back = UiPageSet_FindControlInPage(set_, u"CHARSEL", u"BACK")) back->visible = back_visible_ ? 1 : 0;
    UiPageSet_GoToPage(set_, u"CHARSEL");
    Draw();
  }

  int32_t Phase() const { return phase_; }
  // This returns -1 when Enter had no scene and so created no dim sprite.
  int32_t DimAlpha() const { return dim_ != nullptr ? dim_->alpha : -1; }
  int32_t AboutPage() const { return about_page_; }
  UiPageSet* PageSet() const { return set_; }

 private:
  static bool IsSelectionCommand(const std::u16string& t) {
    return NumberAfter(t, u"*CHARSEL_") != 0 || NumberAfter(t, u"*STARTGAME") != 0 || t == u"*BACK";
  }
  // The key list lacks "*NEXTABOUT", "*MAIN" and the volume commands. Keys reach the about pages
  // through OnKey's kind 1 branch instead.
  static bool IsKeyCommand(const std::u16string& t) {
    for (const char16_t* c : {u"*CONT", u"*NEW", u"*ABOUT", u"*LOAD", u"*SAVE", u"*EXIT", u"*ENDSETTINGS",
                              u"*UPDATE", u"*FLIPSCREEN", u"*CHARSEL", u"SETTINGS"})
      if (t == c) return true;
    return false;
  }
  static bool IsTapCommand(const std::u16string& t) {
    for (const char16_t* c : {u"*CONT", u"*NEW", u"*LOAD", u"*SAVE", u"*ABOUT", u"*NEXTABOUT", u"*MAIN", u"*EXIT",
                              u"SETTINGS", u"*ENDSETTINGS", u"*FLIPSCREEN", u"*UPDATE", u"*PLUSMUSIC",
                              u"*MINUSMUSIC", u"*PLUSSOUND", u"*MINUSSOUND"})
      if (t == c) return true;
    return false;
  }

  // Whether this state is no longer the current one (a command switched away).
  bool Gone() const { return game == nullptr || game->current_state != this; }

  // Each redraw sets the page layer's alpha back to 32, and the leaving fade in Update starts from
  // there.
  void Draw() {
    if (set_ == nullptr) return;
    UiPageSet_Refresh(set_);
    if (page_layer_ != nullptr) {
      SpriteLayer_AddFlagsAll(page_layer_, ALPHA_LAYER | ALPHA_AUTO);
      SpriteLayer_SetAlpha(page_layer_, 32);
    }
  }

  void GoTo(const char16_t* page) {
    UiPageSet_GoToPage(set_, page);
    Draw();
  }

  // A played flag 1..5: set when its value is not 0; a missing flag, or any flag while the
  // selection was opened from the menu, counts as not set.
  bool Played(int32_t n) const {
    // A flag counts as set only when its value is not 0; n outside 1..5 gives false.
    if (from_menu_ || world == nullptr || n < 1 || n > 5) return false;
    MS_FLAG* f = StoryWorld_FindFlagByUid(world, kPlayedFlag[n - 1]);
    return f != nullptr && f->nValue != 0;
  }

  void Continue() {
    // Nothing of a game was chosen since the start, and the autosave to go on from is
    // damaged: going on would be the new-game state under the player's name.
    if (world != nullptr && world->autosaveUnreadable && !world->autosaveAtExit) {
      plat::DebugOutput("Continue: savegame\\autosave.gam cannot be loaded\n");
      plat::MessageBox(kAutosaveUnreadableText, kWindowTitle, plat::MB_OK_ | plat::MB_ICONEXCLAMATION_);
      return;
    }
    // Update sees leaving_, fades the pages and then switches to Walking.
    phase_ = PHASE_CONTINUE;
    leaving_ = true;
    if (world != nullptr) world->saveAvailable = 1;
  }

  void Command(const std::u16string& t) {
    if (set_ == nullptr) return;
    if (t == u"*CONT") {
      Continue();
    } else if (t == u"*NEW") {
      // The new game starts from the character selection.
    } else if (t == u"*LOAD") {
      // GameIO gets 0 for loading and 1 for saving.
      phase_ = PHASE_LOAD;
      GameScreen_SwitchState(game, "GameIO", 0);
    } else if (t == u"*SAVE") {
      phase_ = PHASE_SAVE;
      GameScreen_SwitchState(game, "GameIO", 1);
    } else if (t == u"*ABOUT") {
      phase_ = PHASE_ABOUT;
      about_page_ = 1;
      about_timer_ = kAboutSteps;
      GoTo(u"ABOUT1");
    } else if (t == u"*NEXTABOUT") {
      // After page 13 the about pages return to MAIN instead of going on to page 14.
      if (about_page_ >= kAboutPages) {
        Command(u"*MAIN");
        return;
      }
      ++about_page_;
      about_timer_ = kAboutSteps;
      GoTo(Numbered(u"ABOUT", about_page_).c_str());
    } else if (t == u"*MAIN") {
      phase_ = PHASE_MAIN;
      about_page_ = 1;
      about_timer_ = kAboutSteps;
      GoTo(u"MAIN");
    } else if (t == u"*EXIT") {
      // The game closes through the title screen's outro; without a title screen, only a report is
      // made.
      if (GameFrameScreen* title = TitleScreen()) GameFrameScreen_StartOutro(title);
      else Report("No title screen to close the game through");
    } else if (t == u"SETTINGS") {
      ShowSettingsPicture();
    } else if (t == u"*ENDSETTINGS") {
      // The settings picture goes whether the page was left by a key or a tap.
      if (background_ != nullptr) SpriteLayer_Clear(background_);
      // The settings are written to file only when the settings page ends, not on each change.
      if (world != nullptr)
        SaveFiles_ReportWrite(StoryWorld_SaveSettings(world), "The settings could not be written to settings.ini.",
                              "settings.ini was written");
      GoTo(u"MAIN");
    } else if (t == u"*UPDATE") {
      ApplySettings();
    } else if (t == u"*FLIPSCREEN") {
      if (game->game_manager != nullptr)
        SaveFiles_ReportWrite(GameManager_ToggleOrientation(game->game_manager, game->scene),
                              "The screen orientation could not be written to orient.dat.", "orient.dat was written");
    } else if (t == u"*PLUSMUSIC" || t == u"*MINUSMUSIC" || t == u"*PLUSSOUND" || t == u"*MINUSSOUND") {
      const bool music = t == u"*PLUSMUSIC" || t == u"*MINUSMUSIC";
      auto* slider = dynamic_cast<UiSlider*>(UiPageSet_FindControl(set_, music ? u"MUSICSLIDER" : u"SOUNDSLIDER"));
      if (slider == nullptr) return;
      // The second character tells the direction: 'P' in "*PLUSMUSIC", 'M' in "*MINUSSOUND".
      if (t[1] == u'P') UiSlider_StepUp(slider);
      else UiSlider_StepDown(slider);
      ApplySettings();
      Draw();
    } else if (t == u"*CHARSEL") {
      // With from_menu_ set, Played reports false. So selections 1 to 4 are all allowed, and
      // selection 5, which needs its flag set, is blocked.
      from_menu_ = true;
      ShowCharacterSelect(1);
    } else if (const int32_t n = NumberAfter(t, u"*CHARSEL_"); n != 0) {
      if (phase_ != PHASE_CHARSEL) return;
      const Selection& s = kSelections[n - 1];
      const bool allowed = n == 5 ? Played(5) : !Played(s.gate_flag);
      if (!allowed) return;
      // The page is named like the target, e.g. "*CHARSEL_3".
      const std::u16string page = u"*CHARSEL_" + std::u16string(1, t.back());
      if (auto* b = dynamic_cast<UiBitmap*>(UiPageSet_FindControlInPage(set_, page, Numbered(u"CHARNAME", n))))
        b->basephase = s.name_frame;
      GoTo(page.c_str());
    } else if (const int32_t m = NumberAfter(t, u"*STARTGAME"); m != 0) {
      if (phase_ != PHASE_CHARSEL) return;
      // For example, "*STARTGAME2" uses kSelections[1] and starts kind 2.
      StartGame(kSelections[m - 1].kind);
    } else if (t == u"*BACK") {
      if (phase_ != PHASE_CHARSEL) return;
      // Leaving the selection clears the from-menu mode and shows BACK again for next time.
      phase_ = PHASE_MAIN;
      from_menu_ = false;
      back_visible_ = true;
      GoTo(u"MAIN");
    }
  }

  void ShowSettingsPicture() {
    if (background_ == nullptr) return;
    SpriteLayer_Clear(background_);
    int32_t character = 0;
    std::vector<uint8_t> autoio;
    // Without "autoio.ini" the character stays 0, and section "CHARACTER_0" supplies the picture.
    // With the file, the hero's character is used, or the autosave's character when the hero has
    // none.
    if (StoryReadFile("savegame\\autoio.ini", autoio)) {
      character = hero != nullptr ? static_cast<int32_t>(hero->character) : 0;
      if (character == 0) character = SaveSlots_AutosaveCharacter(std::string(autoio.begin(), autoio.end()));
    }
    IniFile chars;
    IniFile_Init(&chars);
    IniFile_Load(&chars, u"characters.ini");
    const std::string section = "CHARACTER_" + std::to_string(character);
    if (const char16_t* img = IniFile_GetWString(&chars, nullptr, "BackgroundImg", section.c_str(), 0, 0))
      SpriteLayer_AddBitmap(background_, img, 0, 0, 0);
    IniFile_Destroy(&chars);
  }

  void ApplySettings() {
    if (world == nullptr || set_ == nullptr) return;
    // This is read before the new volumes are taken. When both were 0, the sound manager gets one
    // SetConfig call instead of the three setters.
    const bool both_silent = world->MusicVol == 0 && world->SoundVol == 0;
    world->MusicVol = UiPageSet_GetVar(set_, u"MusicVol");
    world->SoundVol = UiPageSet_GetVar(set_, u"SoundVol");
    world->SndQuality = UiPageSet_GetVar(set_, u"SndQuality");
    world->WeatherFx = UiPageSet_GetVar(set_, u"Weather");
    MS_MAPLEVEL* level = GameScreen_CurrentLevel(game);
    // The weather is that of the current level, and only when weather effects are on.
    GameScreen_SetWeather(game, world->WeatherFx && level != nullptr ? level->WeatherKind : 0);
    world->AutoHeal = UiPageSet_GetVar(set_, u"AutoHeal");
    world->AutoEquip = UiPageSet_GetVar(set_, u"AutoEquip");
    world->CombatHelp = UiPageSet_GetVar(set_, u"EasyCombat");
    world->GfxQuality = 1;
    if (game->hud != nullptr) UiPageSet_GoToPage(game->hud, u"MAIN");
    GameScreen_UnloadAllMapBlocks(game);
    GameScreen_RefreshWalkHud(game);
    const int32_t q = world->SndQuality;
    // Sound quality 1 maps to 2 and 2 maps to 4; any other value passes unchanged. Volumes are
    // scaled by 64, so volume 4 gives 256.
    const int32_t index = q == 1 ? 2 : q == 2 ? 4 : q;
    if (g_soundManager == nullptr) return;
    if (!both_silent) {
      SoundManager_SetQuality(g_soundManager, index, 0);
      SoundManager_SetMusicVolume(g_soundManager, world->MusicVol * 64);
      SoundManager_SetEffectVolume(g_soundManager, world->SoundVol * 64);
    } else {
      SoundManager_SetConfig(g_soundManager, index, world->MusicVol * 64, world->SoundVol * 64);
    }
  }

  void StartGame(int32_t kind) {
    if (world == nullptr || game == nullptr || kind < 1 || kind > 5) return;
    phase_ = PHASE_NEWGAME;
    TalkingState_EndSuspended(game);  // the last tale's conversation ends with it
    game->music_lock = 0;
    // The character comes from the start kind; for example, kind 2 gives character 3.
    const uint32_t character = static_cast<uint32_t>(kCharacterOfKind[kind]);
    if (hero != nullptr) hero->character = character;
    const bool any_played = Played(5) || Played(1) || Played(2) || Played(3) || Played(4);
    // When a tale was played and the selection was not opened from the menu, the world goes on.
    // Health is refilled and the armor and weapon are dropped.
    if (!from_menu_ && any_played) {
      // The next tale goes on in the running world.
      if (hero != nullptr) {
        hero->nHth = hero->nHthMax;
        hero->armor = nullptr;
        hero->weapon = nullptr;
      }
    } else {
      if (!StoryWorld_LoadNewGame(world)) Report("The new game could not be read: the running world goes on");
      // The hero is fetched again after loading, and its character set again, because loading may
      // replace the hero.
      hero = GameScreen_Hero(game);
      // The new game's save was made before a character was chosen.
      if (hero != nullptr) hero->character = character;
      if (hero != nullptr) {
        const uint32_t level_uid = Actors_HeroLevelUid(hero);
        const char* region = world->model != nullptr ? world->model->RegionNameOfLevel(*world, level_uid) : nullptr;
        game->last_region = region != nullptr ? region : "";
        game->has_last_region = true;
        // The new game's first level is entered at the hero's saved position and direction.
        GameScreen_Teleport(game, level_uid, Actors_HeroX(hero), Actors_HeroY(hero), Actors_HeroDirection(hero));
      }
    }
    game->music_resume_order = 0;
    game->input_lock = 0;
    if (game->hud != nullptr) {
      UiPageSet_GoToPage(game->hud, u"MAIN2");
      UiPageSet_Refresh(game->hud);
    }
    leaving_ = true;
    world->saveAvailable = 1;
    world->loadAvailable = 1;
    // Kind 5 plays no scripted opening; Update fades the page out and switches to Walking.
    if (kind == 5) return;  // Update fades the page and walks on
    PlayOpening(kind);
  }

  // The scripted opening: the first conversation is played on the player's behalf by key
  // presses sent to whichever state is current, then the game waits for the talk to end
  // and for the fade into the first level.
  void PlayOpening(int32_t kind) {
    const bool f1 = Played(1), f2 = Played(2), f3 = Played(3);
    int32_t downs = 0;
    // Each played flag cuts a key press from the opening. Kind 4 with no flags needs 3 presses of
    // key 3; with flags 1 and 3 set it needs 1.
    if (kind == 3) downs = f1 ? 0 : 1;
    else if (kind == 2) downs = 2 - (f1 ? 1 : 0) - (f3 ? 1 : 0);
    else if (kind == 4) downs = 3 - (f1 ? 1 : 0) - (f3 ? 1 : 0) - (f2 ? 1 : 0);
    const int32_t extra = kind == 1 ? 10 : 0;
    GameScreen* const g = game;
    GameScreen_SwitchState(g, "Walking", 1);
    // From here on this state has left: only the screen is used.
    const int32_t steps = extra + (downs + 5) * 10;
    const int32_t last_down = 10 * (downs + 1);
    // When the game screen is replaced, this yields null and every loop below stops.
    auto current = [g]() -> ScreenState* { return g_gameScreen == g ? g->current_state : nullptr; };
    for (int32_t i = 0; i < steps; ++i) {
      if (ScreenState* s = current()) s->Update();
      if (i % 10 != 0 || i == 0) continue;
      if (i == 10 || i > last_down) {
        plat::Sleep(250);
        if (ScreenState* s = current()) s->OnKey(1, 6, 0);
      } else if (i <= last_down) {
        if (ScreenState* s = current()) s->OnKey(1, 3, 0);
      }
    }
    if (current() == nullptr) return;
    // Updates run while the talk is suspended, capped at 1000.
    for (int32_t n = 0; n < kOpeningWaitLimit && current() != nullptr && TalkingState_IsSuspended(g); ++n)
      if (ScreenState* s = current()) s->Update();
    if (ScreenState* s = current()) s->Update();
    auto step = [&]() {
      if (ScreenState* s = current()) s->Update();
      if (g_gameScreen == g) g->Animate();
    };
    auto dark = [g]() { return g->fade_layer != nullptr ? g->fade_layer->darkness : 0; };
    // A fade in comes only from a fade or an action still pending: an opening that stays on
    // its level has none, and nothing to wait for (each wasted step would count as play time).
    auto fade_may_come = [g]() { return g->fade.kind != FADE_NONE || GameScreen_PeekAction(g) != nullptr; };
    // The wait ends when a fade in reaches darkness 30, when no fade or action is pending, or at
    // the step limit.
    for (int32_t n = 0; n < kOpeningWaitLimit && current() != nullptr && !(g->fade.kind == FADE_IN && dark() >= 30) &&
                         fade_may_come();
         ++n)
      step();
    // Then it waits for the fade to clear completely.
    for (int32_t n = 0; n < kOpeningWaitLimit && current() != nullptr && dark() != 0; ++n) step();
    if (ScreenState* s = current()) s->Update();
  }

  // The page set is suspended before it is deleted. dim_ is cleared with its layer because the
  // layer owns it.
  void Close() {
    if (set_ != nullptr) {
      UiPageSet_Suspend(set_);
      delete set_;
      set_ = nullptr;
    }
    DeleteLayer(background_);
    DeleteLayer(dim_layer_);
    dim_ = nullptr;
    DeleteLayer(page_layer_);
  }

  // The phase decides what Update finishes, whether the about timer runs, and which commands are
  // accepted.
  int32_t phase_ = PHASE_MAIN;
  bool leaving_ = false;
  int32_t about_page_ = 1;
  int32_t about_timer_ = kAboutSteps;
  UiPageSet* set_ = nullptr;
  SpriteLayer* dim_layer_ = nullptr;
  Sprite* dim_ = nullptr;
  SpriteLayer* background_ = nullptr;
  SpriteLayer* page_layer_ = nullptr;
  bool from_menu_ = false;
  bool back_visible_ = true;
  // Only the first continue passes 3 to Walking.
  bool first_continue_ = true;
  bool input_ = false;
};

}  // namespace

GameState* CreateMenuState(GameScreen*) { return new MenuState(); }

// Each accessor returns -1, or null for the page set, when the state is not a menu state.
int32_t MenuState_Phase(ScreenState* state) {
  auto* s = dynamic_cast<MenuState*>(state);
  return s != nullptr ? s->Phase() : -1;
}

int32_t MenuState_DimAlpha(ScreenState* state) {
  auto* s = dynamic_cast<MenuState*>(state);
  return s != nullptr ? s->DimAlpha() : -1;
}

int32_t MenuState_AboutPage(ScreenState* state) {
  auto* s = dynamic_cast<MenuState*>(state);
  return s != nullptr ? s->AboutPage() : -1;
}

UiPageSet* MenuState_PageSet(ScreenState* state) {
  auto* s = dynamic_cast<MenuState*>(state);
  return s != nullptr ? s->PageSet() : nullptr;
}
