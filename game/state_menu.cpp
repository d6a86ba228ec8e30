// Placeholder for the state "Menu" until it is built: the main menu pages of the layouts
// over the map, answering keys and taps the way the menu does. "*EXIT" runs the title's
// outro, "*CHARSEL" and "*CHARSEL_n" open the character pages, "*STARTGAMEn" starts a new
// game and "*CONT" goes back to walking.
#include <string>

#include "game/game_screen.h"
#include "game/states.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "ui/gameframe.h"
#include "ui/pageset.h"
#include "game/world_adapter.h"

namespace {

constexpr int32_t kMenuZ = 1500;

class MenuState : public GameState {
 public:
  ~MenuState() override { Close(); }

  void Enter(intptr_t) override {
    GameState_Enter(this);
    if (game == nullptr || game->scene == nullptr) return;
    layer_ = new SpriteLayer();
    Scene_AddLayer(game->scene, layer_, kMenuZ);
    set_ = new UiPageSet();
    UiPageSet_Init(set_, layer_, u"menus/main/menu.def");
    UiPageSet_Refresh(set_);
  }

  void Leave() override { Close(); }

  void OnKey(int32_t kind, int32_t game_key, int32_t) override {
    if (set_ == nullptr || kind != 2) return;  // the menu reacts on key up
    std::u16string target;
    UiPage* page = UiPageSet_CurrentPage(set_);
    const int32_t r = UiPageSet_HandleInput(set_, UI_EV_KEY, game_key, &target);
    if (r == UI_RES_NOTHANDLED && page != nullptr && page->focus < 0) UiPageSet_FocusFirst(set_);
    if (r == UI_RES_ACTIVATED) Command(target);
    if (set_ != nullptr) UiPageSet_Refresh(set_);
  }

  void OnPointer(int32_t kind, int32_t x, int32_t y) override {
    if (set_ == nullptr) return;
    const intptr_t p = UiPointParam(x, y);
    if (kind == 4 || kind == 3) {
      if (UiPageSet_HandleInput(set_, UI_EV_POINTERDOWN, p, nullptr) == UI_RES_FOCUSCHANGED) UiPageSet_Refresh(set_);
      return;
    }
    if (kind == 5) {
      UiPageSet_HandleInput(set_, UI_EV_CLEARFOCUS, 0, nullptr);
      std::u16string target;
      if (UiPageSet_HandleInput(set_, UI_EV_TAP, p, &target) == UI_RES_ACTIVATED) Command(target);
      if (set_ != nullptr) UiPageSet_Refresh(set_);
    }
  }

 private:
  void Command(const std::u16string& target) {
    if (target == u"*EXIT") {
      if (GameFrameScreen* title = TitleScreen()) GameFrameScreen_StartOutro(title);
      return;
    }
    if (target == u"*MAIN" || target == u"*ENDSETTINGS" || target == u"*BACK") {
      UiPageSet_GoToPage(set_, u"MAIN");
      return;
    }
    if (target.rfind(u"*STARTGAME", 0) == 0) {
      if (world != nullptr && StoryWorld_LoadNewGame(world) && hero != nullptr)
        GameScreen_Teleport(game, Actors_HeroLevelUid(hero), Actors_HeroX(hero), Actors_HeroY(hero),
                            Actors_HeroDirection(hero));
      GameScreen_SwitchState(game, "Walking", 1);
      return;
    }
    if (target == u"*CONT") {
      GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    // The character pages: "*CHARSEL" opens the selection, "*CHARSEL_n" a character's page.
    if (UiPageSet_GoToPage(set_, target) < 0) UiPageSet_GoToPage(set_, std::u16string_view(target).substr(1));
  }

  void Close() {
    if (set_ != nullptr) {
      UiPageSet_Suspend(set_);
      delete set_;
      set_ = nullptr;
    }
    if (layer_ != nullptr && layer_->scene != nullptr) Scene_DeleteLayer(layer_->scene, layer_);
    else delete layer_;
    layer_ = nullptr;
  }

  SpriteLayer* layer_ = nullptr;
  UiPageSet* set_ = nullptr;
};

}  // namespace

GameState* CreateMenuState(GameScreen*) { return new MenuState(); }
