// The state "GameIO": the menu of the seven save slots. Entered with 1 it saves the running
// game into one of the six player slots (asking before it overwrites a used one); entered
// with anything else it loads a slot and continues the game from it. A save is listed in
// "savegame\\io.ini" only after its file was written whole; a save that cannot be written
// or read is reported on screen and changes neither the slot list nor the world.
#include <cstdio>
#include <string>

#include "core/ini.h"
#include "core/text.h"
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
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "story/save_game.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "ui/pageset.h"
#include "world/hero.h"

namespace {

// The Z values set the stacking of the four layers this state builds: the shade at 502, the
// background at 1100, the slot page one above it at 1101, and the dialog at 11002, above all
// three.
constexpr int32_t kBackgroundZ = 1100;
constexpr int32_t kPageZ = 1101;
constexpr int32_t kDialogZ = 11002;
constexpr int32_t kShadeZ = 502;
// Closing lowers the shade's darkness by 2 on every second Update, so 22 reaches 0 after 11 steps,
// that is 22 Update calls after the closing phase begins.
constexpr int32_t kShadeDarkness = 22;
// Update counts a message down with a pre-decrement, so the message stays for 50 Update calls
// before it acts. Loading waits 5 calls in the same way before LoadSlot runs.
constexpr int32_t kMessageSteps = 50;
constexpr int32_t kLoadDelay = 5;

// The same values serve phase_, mode_, after_message_ and confirm_return_. mode_ only ever holds
// PHASE_LOAD_IDLE or PHASE_SAVE_IDLE, and the other two name the phase to go back to.
enum Phase : int32_t {
  PHASE_LOAD_IDLE = 0,
  PHASE_CONFIRM = 1,
  PHASE_SAVE_IDLE = 10,
  PHASE_MESSAGE = 15,
  PHASE_LOADING = 18,
  PHASE_OPENING = 20,
  PHASE_CLOSING = 25,
};

const char16_t* const kSavedText = u"Game Saved.";
const char16_t* const kLoadingText = u"Loading..";
const char16_t* const kSaveFailedText = u"The game could not be saved.";
const char16_t* const kSavedUnconfirmedText = u"Saved; not confirmed on disk.";
const char16_t* const kLoadFailedText = u"This savegame cannot be loaded.";
const char16_t* const kOverwriteText = u"Overwrite savegame ?";

// Returns an empty string when the file cannot be read, so a missing list reads as one with no
// saves. The bytes are copied unchanged into chars.
std::string ReadText(const char* path) {
  std::vector<uint8_t> bytes;
  if (!StoryReadFile(path, bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

// Each byte becomes one char16_t of the same value, so multi-byte sequences are not decoded. A
// null pointer gives an empty string.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* p = text != nullptr ? text : ""; *p != 0; ++p)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

// "*SLOT1" to "*SLOT7": the slot index 0..6, or -1 for any other command.
int32_t SlotOfCommand(const std::u16string& target) {
  const std::u16string prefix = u"*SLOT";
  // The command must be exactly six code units long, so "*SLOT10" (seven) is rejected, as is
  // "*SLOT".
  if (target.size() != prefix.size() + 1 || target.compare(0, prefix.size(), prefix) != 0) return -1;
  const char16_t d = target.back();
  if (d < u'1' || d > u'7') return -1;
  // For example, "*SLOT3" gives '3' - '1' = 2.
  return static_cast<int32_t>(d - u'1');
}

// The state moves from opening, which builds the slot page, to an idle phase chosen by mode_. Slot
// commands lead from there to the confirm dialog, to a timed message, or to loading. After a
// successful save or load, closing lightens the shade and switches to "Walking"; after a failure,
// the message leads back to idle.
class GameIoState : public GameState {
 public:
  ~GameIoState() override { Release(); }

  // Both image caches are purged of unused entries before the menu's layers are built. Everything
  // built here is freed again by Release.
  void Enter(intptr_t param) override {
    if (g_spriteDefCache != nullptr) SpriteDefCache_PurgeUnused(g_spriteDefCache);
    if (g_imageCache != nullptr) ImageCache_PurgeUnused(g_imageCache);
    GameState_Enter(this);
    // A slot list whose last write failed is the one in memory: it lists that save.
    const std::string io_text = unwritten_index_.empty() ? ReadText("savegame\\io.ini") : unwritten_index_;
    const std::string autoio_text = ReadText("savegame\\autoio.ini");
    // Without a scene, no layers are made, so Update never creates slot_set_, and key and pointer
    // input then finds nothing to act on.
    Scene* scene = game != nullptr ? game->scene : nullptr;
    if (scene != nullptr) {
      page_layer_ = new SpriteLayer();
      Scene_AddLayer(scene, page_layer_, kPageZ);
      dialog_layer_ = new SpriteLayer();
      Scene_AddLayer(scene, dialog_layer_, kDialogZ);
      dialog_layer_->SetPosition(0, 0);
      shade_ = new ShadeLayer();
      ShadeLayer_SetColour(shade_, 0);
      ShadeLayer_SetDarkness(shade_, kShadeDarkness);
      Scene_AddLayer(scene, shade_, kShadeZ);
    }
    // A delay of 0 makes the first Update in PHASE_OPENING build the page at once.
    fade_delay_ = 0;
    // Only a param of 1 opens the save menu; any other value, 0 included, opens the load menu.
    mode_ = param == 1 ? PHASE_SAVE_IDLE : PHASE_LOAD_IDLE;
    phase_ = PHASE_OPENING;
    close_step_ = 0;

    // With no hero, or a hero whose character is 0, the character is taken from the autosave list.
    // The section name follows it, e.g. "CHARACTER_3" for character 3.
    int32_t character = hero != nullptr ? static_cast<int32_t>(hero->character) : 0;
    if (character == 0) character = SaveSlots_AutosaveCharacter(autoio_text);
    IniFile chars;
    IniFile_Init(&chars);
    IniFile_Load(&chars, u"characters.ini");
    const std::string section = "CHARACTER_" + std::to_string(character);
    if (scene != nullptr) {
      background_ = new SpriteLayer();
      Scene_AddLayer(scene, background_, kBackgroundZ);
      if (const char16_t* img = IniFile_GetWString(&chars, nullptr, "BackgroundImg", section.c_str(), 0, 0))
        SpriteLayer_AddBitmap(background_, img, 0, 0, 0);
    }
    // When characters.ini has no name for this section, "Anonym" is used, and that name is the one
    // handed to SaveSlots_Read.
    character_name_ = Widen(IniFile_GetString(&chars, "Anonym", "Name", section.c_str(), 0, 0));
    IniFile_Destroy(&chars);
    slots_ = SaveSlots_Read(io_text, autoio_text, character_name_);
    if (game != nullptr) GameScreen_SetPlayTimeCounting(game, 0);
  }

  // Map blocks are unloaded and the map layers invalidated after the menu is gone, so the map is
  // drawn afresh, also where a load has moved the hero.
  void Leave() override {
    Release();
    if (game != nullptr) {
      GameScreen_UnloadAllMapBlocks(game);
      game->InvalidateMapLayers();
    }
  }

  void Update() override {
    switch (phase_) {
      case PHASE_OPENING:
        // In PHASE_OPENING, each Update spends one unit of fade_delay_ before the page is built.
        if (fade_delay_ != 0) {
          --fade_delay_;
          return;
        }
        if (shade_ != nullptr) ShadeLayer_SetDarkness(shade_, kShadeDarkness);
        fade_delay_ = 1;
        if (page_layer_ != nullptr) {
          slot_set_ = new UiPageSet();
          UiPageSet_Init(slot_set_, page_layer_, mode_ == PHASE_SAVE_IDLE ? u"menus/io/save.def" : u"menus/io/load.def");
          UiPageSet_Refresh(slot_set_);
          // In save mode, the page's SUMMARY control shows the region the hero is in now.
          if (mode_ == PHASE_SAVE_IDLE) UiPageSet_SetControlTextW(slot_set_, u"SUMMARY", RegionName().c_str());
        }
        FillSlotTexts();
        // Entering the idle phase that matches the mode is what lets OnKey and OnPointer act.
        phase_ = mode_;
        return;
      case PHASE_LOADING:
        // SlotCommand has already shown "Loading.." with a countdown of 50 and a follow-up of
        // PHASE_CLOSING. Setting PHASE_MESSAGE before LoadSlot lets that countdown run after a
        // good load. A failed load calls ShowMessage again, which restarts the countdown and
        // returns to load idle instead.
        if (--load_delay_ > 0) return;
        phase_ = PHASE_MESSAGE;
        LoadSlot(load_slot_);
        return;
      case PHASE_MESSAGE:
        if (--message_countdown_ > 0) return;
        if (after_message_ == PHASE_CLOSING) {
          phase_ = PHASE_CLOSING;
        } else {
          // A failure was shown: back to the slots as they were.
          DestroySet(dialog_set_);
          if (dialog_layer_ != nullptr) SpriteLayer_Clear(dialog_layer_);
          phase_ = after_message_;
          if (slot_set_ != nullptr) UiPageSet_Refresh(slot_set_);
        }
        return;
      case PHASE_CLOSING:
        DestroySet(slot_set_);
        DeleteLayer(page_layer_);
        // The slot page goes on the first closing call. The shade then lightens by 2 on every even
        // call, and once it is at 0, or missing, saving is allowed again and the state switches to
        // "Walking".
        if (++close_step_ % 2 != 0) return;
        if (shade_ != nullptr && shade_->darkness > 0) ShadeLayer_SetDarkness(shade_, shade_->darkness - 2);
        if (shade_ == nullptr || shade_->darkness <= 0) {
          if (world != nullptr) world->saveAvailable = 1;
          GameScreen_SwitchState(game, "Walking", 3);
        }
        return;
      default:
        return;
    }
  }

  // Game key 8 is treated as 6. Keys 11 and 5 leave for "Menu" for any event kind, so this check
  // comes before the kind filter. Only kind 2 reaches the page sets, while kind 1 plays only the
  // page sound.
  void OnKey(int32_t kind, int32_t game_key, int32_t) override {
    if (phase_ == PHASE_OPENING || game == nullptr) return;
    if (kind == 1) GameScreen_PlayPageSound(game);
    if (game_key == 8) game_key = 6;
    if (game_key == 11 || game_key == 5) {
      GameScreen_SwitchState(game, "Menu", 1);
      return;
    }
    if (kind != 2) return;
    // While the overwrite question is open, it takes every key, and the slot page gets none.
    if (phase_ == PHASE_CONFIRM && dialog_set_ != nullptr) {
      UiPage* page = UiPageSet_CurrentPage(dialog_set_);
      std::u16string target;
      const int32_t r = UiPageSet_HandleInput(dialog_set_, UI_EV_KEY, game_key, &target);
      if (r == UI_RES_NOTHANDLED && page != nullptr && page->focus < 0) UiPageSet_FocusFirst(dialog_set_);
      if (r == UI_RES_ACTIVATED) DialogCommand(target);
      else if (dialog_set_ != nullptr) UiPageSet_Refresh(dialog_set_);
      return;
    }
    if (!Idle() || slot_set_ == nullptr) return;  // nothing to choose while a message shows
    UiPage* page = UiPageSet_CurrentPage(slot_set_);
    std::u16string target;
    const int32_t r = UiPageSet_HandleInput(slot_set_, UI_EV_KEY, game_key, &target);
    // A key the page does not handle while nothing has focus puts focus on the first control, so
    // the next key has something to act on.
    if (r == UI_RES_NOTHANDLED && page != nullptr && page->focus < 0) {
      UiPageSet_FocusFirst(slot_set_);
      UiPageSet_Refresh(slot_set_);
    } else if (r == UI_RES_ACTIVATED) {
      SlotCommand(target);
    } else if (slot_set_ != nullptr) {
      UiPageSet_Refresh(slot_set_);
    }
  }

  // Kinds 3 and 4 are pointer-down, which can move focus, and kind 4 also plays the page sound.
  // Only kind 5, a tap, can run a command, after any focus has been cleared.
  void OnPointer(int32_t kind, int32_t x, int32_t y) override {
    if (phase_ == PHASE_OPENING || game == nullptr) return;
    if (kind == 4) GameScreen_PlayPageSound(game);
    const bool dialog = phase_ == PHASE_CONFIRM && dialog_set_ != nullptr;
    if (!dialog && !Idle()) return;
    UiPageSet* set = dialog ? dialog_set_ : slot_set_;
    if (set == nullptr) return;
    int32_t px = x, py = y;
    // Dialog coordinates are taken relative to the dialog layer. With the layer at (40,30), a tap
    // at (100,80) becomes (60,50).
    if (dialog && dialog_layer_ != nullptr) {
      px -= dialog_layer_->x;
      py -= dialog_layer_->y;
    }
    const intptr_t p = UiPointParam(px, py);
    if (kind == 3 || kind == 4) {
      if (UiPageSet_HandleInput(set, UI_EV_POINTERDOWN, p, nullptr) == UI_RES_FOCUSCHANGED) UiPageSet_Refresh(set);
      return;
    }
    if (kind != 5) return;
    if (UiPageSet_HandleInput(set, UI_EV_CLEARFOCUS, 0, nullptr) == UI_RES_FOCUSCHANGED) UiPageSet_Refresh(set);
    std::u16string target;
    if (UiPageSet_HandleInput(set, UI_EV_TAP, p, &target) != UI_RES_ACTIVATED) return;
    if (dialog) DialogCommand(target);
    else SlotCommand(target);
  }

  // What the tests look at.
  int32_t Phase() const { return phase_; }
  const SaveSlots& Slots() const { return slots_; }
  UiPageSet* SlotSet() const { return slot_set_; }
  UiPageSet* DialogSet() const { return dialog_set_; }

 private:
  bool Idle() const { return phase_ == PHASE_LOAD_IDLE || phase_ == PHASE_SAVE_IDLE; }

  // Gives an empty name when the world, its model or the hero is missing; the name is then passed
  // through SaveSlot_Cut.
  std::u16string RegionName() const {
    const char* name = nullptr;
    if (world != nullptr && world->model != nullptr && hero != nullptr)
      name = world->model->RegionNameOfLevel(*world, Actors_HeroLevelUid(hero));
    return SaveSlot_Cut(Widen(name));
  }

  // Slot i fills the controls "SLOT<i+1>" (the title) and "SLOT<i+1>b" (the detail). For example,
  // slot 0 fills "SLOT1" and "SLOT1b", and only the autosave slot gets the autosave form of the
  // detail.
  void FillSlotTexts() {
    if (slot_set_ == nullptr) return;
    for (int32_t i = 0; i < kSaveSlotCount; ++i) {
      const SaveSlotRecord& s = slots_[static_cast<size_t>(i)];
      const std::u16string title = u"SLOT" + Widen(std::to_string(i + 1).c_str());
      const std::u16string detail = title + u"b";
      UiPageSet_SetControlTextW(slot_set_, title.c_str(), SaveSlot_Title(s).c_str());
      UiPageSet_SetControlTextW(slot_set_, detail.c_str(), SaveSlot_Detail(s, i == kAutosaveSlot).c_str());
    }
    UiPageSet_Refresh(slot_set_);
  }

  void SlotCommand(const std::u16string& target) {
    if (target == u"*CANCEL") {
      GameScreen_SwitchState(game, "Menu", 1);
      return;
    }
    const int32_t slot = SlotOfCommand(target);
    if (slot < 0) return;
    const SaveSlotRecord& s = slots_[static_cast<size_t>(slot)];
    if (mode_ == PHASE_LOAD_IDLE) {
      if (s.play_time == 0) return;  // an empty slot holds nothing to load
      // ShowMessage sets PHASE_MESSAGE, so the phase is overridden to PHASE_LOADING afterwards.
      // The message stays on screen while Update waits out the load delay.
      ShowMessage(kLoadingText, PHASE_CLOSING);
      phase_ = PHASE_LOADING;
      load_slot_ = slot;
      load_delay_ = kLoadDelay;
      return;
    }
    // Refusing only reports; the phase stays in save idle and nothing is written.
    if (slot == kAutosaveSlot) {
      // The autosave slot belongs to the game's own saves, listed in "autoio.ini".
      Report("The autosave slot is written by the game itself: not saved");
      return;
    }
    // An empty slot is written at once; a used one first asks the overwrite question.
    if (s.play_time == 0) {
      SaveSlot(slot);
      return;
    }
    confirm_slot_ = slot;
    confirm_return_ = PHASE_SAVE_IDLE;
    if (dialog_layer_ == nullptr) return;
    DestroySet(dialog_set_);
    dialog_layer_->SetPosition(0, 0);
    dialog_set_ = new UiPageSet();
    UiPageSet_Init(dialog_set_, dialog_layer_, u"menus/io/confirm_reset.def");
    UiPageSet_Refresh(dialog_set_);
    UiPageSet_SetControlTextW(dialog_set_, u"question", kOverwriteText);
    UiPageSet_Refresh(dialog_set_);
    phase_ = PHASE_CONFIRM;
  }

  // On "*YES", the phase goes back to idle before SaveSlot, so a save that returns early does not
  // leave the state in PHASE_CONFIRM. Targets other than *YES and *NO leave the dialog open.
  void DialogCommand(const std::u16string& target) {
    if (target == u"*YES") {
      DestroySet(dialog_set_);
      if (dialog_layer_ != nullptr) SpriteLayer_Clear(dialog_layer_);
      phase_ = confirm_return_;
      SaveSlot(confirm_slot_);
    } else if (target == u"*NO") {
      DestroySet(dialog_set_);
      phase_ = confirm_return_;
      if (dialog_layer_ != nullptr) SpriteLayer_Clear(dialog_layer_);
      if (slot_set_ != nullptr) UiPageSet_Refresh(slot_set_);
      // The slot page is invalidated so that it is drawn again where the dialog covered it.
      if (page_layer_ != nullptr) Layer_Invalidate(page_layer_);
    }
  }

  // Only player slots 0 to kPlayerSlotCount-1 are written. A failed write reports it and shows a
  // message that returns to save idle, with slots_ untouched. An unconfirmed write counts as
  // saved, and the slot record is updated, the page refilled and the whole list written again.
  void SaveSlot(int32_t slot) {
    if (world == nullptr || slot < 0 || slot >= kPlayerSlotCount) return;
    const std::string path = SaveSlot_Path(slot);
    const plat::WriteResult saved = StoryWorld_SaveGame(world, path.c_str());
    if (saved == plat::WriteResult::kFailed) {
      Report("The game could not be saved into " + path + "; the slot keeps what it held");
      SaveFiles_NoteWriteFailure();
      ShowMessage(kSaveFailedText, PHASE_SAVE_IDLE);
      return;
    }
    if (saved == plat::WriteResult::kUnconfirmed) {
      // The new save is in place: it is listed like any other, and the player told.
      Report("The game was saved into " + path + ", but the system could not confirm that it is on disk");
      SaveFiles_NoteWriteFailure();
    }
    SaveSlotRecord& s = slots_[static_cast<size_t>(slot)];
    s.path = path;
    s.location = RegionName();
    s.level_text = Widen(("Level " + std::to_string(hero != nullptr ? hero->nLev : 0)).c_str());
    // 0 would list the slot as empty and hide the save.
    s.play_time = world->playTime != 0 ? world->playTime : 1;
    s.name = character_name_;
    s.time_text = FormatDuration(s.play_time, 3);
    s.difficulty = static_cast<int32_t>(world->nDifficulty);
    FillSlotTexts();
    // The whole slot list is rebuilt from slots_ and written on every save, not just the changed
    // line.
    const std::string text = SaveSlots_IoText(slots_);
    const plat::WriteResult listed = StoryWriteFile("savegame\\io.ini", text.data(), text.size());
    if (listed == plat::WriteResult::kFailed) {
      // The slot menu goes on listing the save, the next save writes the list again, and the
      // next start makes the line again from the save.
      unwritten_index_ = text;
      Report("savegame\\io.ini could not be written; the save in " + path +
             " stays listed, and the list is written again with the next save and rebuilt at the next start");
      SaveFiles_NoteWriteFailure();
    } else {
      // Once the list is on disk, the next Enter reads the file again instead of the in-memory
      // copy.
      unwritten_index_.clear();
      if (listed == plat::WriteResult::kUnconfirmed) {
        Report("savegame\\io.ini was written, but the system could not confirm that it is on disk");
        SaveFiles_NoteWriteFailure();
      }
    }
    // A successful save leads to PHASE_CLOSING, so the state returns to "Walking" after the
    // message.
    ShowMessage(saved == plat::WriteResult::kUnconfirmed ? kSavedUnconfirmedText : kSavedText, PHASE_CLOSING);
  }

  // Any open dialog is replaced by the message. Without a dialog layer, the text is still kept in
  // message_, and the countdown still runs.
  void ShowMessage(const char16_t* text, int32_t after) {
    DestroySet(dialog_set_);
    if (dialog_layer_ != nullptr) {
      SpriteLayer_Clear(dialog_layer_);
      dialog_set_ = new UiPageSet();
      UiPageSet_Init(dialog_set_, dialog_layer_, u"menus/io/message.def");
      UiPageSet_Refresh(dialog_set_);
      UiPageSet_SetControlTextW(dialog_set_, u"message", text);
      UiPageSet_Refresh(dialog_set_);
    }
    message_ = text;
    message_countdown_ = kMessageSteps;
    after_message_ = after;
    phase_ = PHASE_MESSAGE;
  }

  // On a failed load, the message returns to load idle. On success, a suspended conversation is
  // ended, the hero is fetched again from the game screen, the hero's region is stored, the game
  // teleports to the saved level and position, and the hero is detached and attached again.
  void LoadSlot(int32_t slot) {
    if (game == nullptr || world == nullptr) return;
    game->music_lock = 0;
    const SaveSlotRecord& s = slots_[static_cast<size_t>(slot)];
    if (!StoryWorld_LoadGame(world, s.path.c_str())) {
      Report("The savegame " + s.path + " cannot be loaded; the game goes on as it was");
      ShowMessage(kLoadFailedText, mode_);
      return;
    }
    TalkingState_EndSuspended(game);  // a conversation of the tale left behind ends with it
    hero = GameScreen_Hero(game);
    // Without a hero, nothing more is done, and the "Loading.." countdown still leads to closing.
    if (hero == nullptr) return;
    const uint32_t level_uid = Actors_HeroLevelUid(hero);
    const char* region = world->model != nullptr ? world->model->RegionNameOfLevel(*world, level_uid) : nullptr;
    // An unknown region is stored as an empty string, with has_last_region still set.
    game->last_region = region != nullptr ? region : "";
    game->has_last_region = true;
    GameScreen_Teleport(game, level_uid, Actors_HeroX(hero), Actors_HeroY(hero), Actors_HeroDirection(hero));
    Actors_DetachHero(game, hero);
    Actors_AttachHero(game, hero);
  }

  // Both Leave and the destructor call this, so after Leave it runs a second time on members it
  // has already released.
  void Release() {
    DestroySet(slot_set_);
    DestroySet(dialog_set_);
    DeleteLayer(shade_);
    DeleteLayer(page_layer_);
    DeleteLayer(dialog_layer_);
    DeleteLayer(background_);
  }

 public:
  // Holds the text of the last message shown, even after its dialog is gone.
  const std::u16string& Message() const { return message_; }

 private:
  int32_t phase_ = PHASE_OPENING;
  int32_t mode_ = PHASE_LOAD_IDLE;
  int32_t confirm_return_ = PHASE_SAVE_IDLE;
  int32_t confirm_slot_ = 0;
  int32_t load_slot_ = 0;
  int32_t load_delay_ = 0;
  int32_t message_countdown_ = 0;
  int32_t after_message_ = PHASE_CLOSING;
  int32_t fade_delay_ = 0;
  int32_t close_step_ = 0;
  std::u16string message_;
  std::u16string character_name_;
  std::string unwritten_index_;  // the slot list as it should be, while its file is behind
  // Indexed 0 to 6 by SlotOfCommand, with the autosave record at kAutosaveSlot.
  SaveSlots slots_;
  UiPageSet* slot_set_ = nullptr;
  UiPageSet* dialog_set_ = nullptr;
  SpriteLayer* background_ = nullptr;
  SpriteLayer* page_layer_ = nullptr;
  SpriteLayer* dialog_layer_ = nullptr;
  ShadeLayer* shade_ = nullptr;
};

}  // namespace

// The screen argument is not used; the state finds the game through its base class once entered.
GameState* CreateGameIoState(GameScreen*) { return new GameIoState(); }

// Each of these accessors returns -1, an empty string or null when the state is not a GameIoState.
int32_t GameIoState_Phase(ScreenState* state) {
  auto* s = dynamic_cast<GameIoState*>(state);
  return s != nullptr ? s->Phase() : -1;
}

std::u16string GameIoState_Message(ScreenState* state) {
  auto* s = dynamic_cast<GameIoState*>(state);
  return s != nullptr ? s->Message() : std::u16string();
}

UiPageSet* GameIoState_SlotSet(ScreenState* state) {
  auto* s = dynamic_cast<GameIoState*>(state);
  return s != nullptr ? s->SlotSet() : nullptr;
}

UiPageSet* GameIoState_DialogSet(ScreenState* state) {
  auto* s = dynamic_cast<GameIoState*>(state);
  return s != nullptr ? s->DialogSet() : nullptr;
}
