// Stand-in for the game screen until it exists: shows the main menu page of the demo
// layouts and answers keys and taps the way the menu does; "*EXIT" runs the title's outro.
#include "app/standin_game.h"

#include "frame/screen.h"
#include "gfx/font.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "ui/gameframe.h"
#include "ui/pageset.h"
#include "ui/ui_gfx.h"

namespace {

// The "Game" screen builds its scene in Enter and tears it down through Close, both in Leave and
// in the destructor. Close nulls each pointer it frees, so calling it twice does no harm.
class StandinGameScreen : public Screen {
 public:
  StandinGameScreen(Display* display, const char* name) : Screen(display, name) {}
  ~StandinGameScreen() override { Close(); }

  void Enter(intptr_t) override {
    // Update runs on this period, and each call steps the fade.
    update_period = 20;
    scene_ = Screen_CreateScene(this);
    auto* fill = new FillLayer();
    FillLayer_SetColour(fill, 0x0841);
    // Depths stack the scene from the bottom up: fill at 0, menu at 100, band at 150, caption at
    // 160, fade at 1000.
    Scene_AddLayer(scene_, fill, 0);
    layer_ = new SpriteLayer();
    Scene_AddLayer(scene_, layer_, 100);
    set_ = new UiPageSet();
    UiPageSet_Init(set_, layer_, u"menus/main/menu.def");
    UiPageSet_Refresh(set_);
    // A night-tinted band along the bottom with a line of text, and a fade in from black.
    auto* band = new ShadeLayer();
    Scene_AddLayerAt(scene_, band, 0, 227, 320, 13, 150);
    ShadeLayer_SetTint(band, 2, 2, 1);
    auto* caption = new SpriteLayer();
    Scene_AddLayer(scene_, caption, 160);
    font_ = UiGfx_LoadFont(u"font_rpg");
    if (Sprite* text = UiGfx_RenderText(font_, u"Pixel fonts, fades and shades", 300, 1, 0))
      SpriteLayer_Attach(caption, text, 160, 234, 0, 0, GRAB_CENTER, 0);
    fade_ = new ShadeLayer();
    Scene_AddLayer(scene_, fade_, 1000);
    // The fade starts at darkness 32, and each Update lowers it by one.
    ShadeLayer_SetDarkness(fade_, 32);
  }

  void Update() override {
    if (fade_) ShadeLayer_StepDarkness(fade_, -1);
  }

  void Leave() override { Close(); }

  int32_t OnKey(int32_t kind, int32_t game_key, int32_t) override {
    // Only key events of kind 2 reach the menu. Every other kind is swallowed with 1.
    if (!set_ || kind != 2) return 1;  // the menu reacts on key up
    std::u16string target;
    UiPage* page = UiPageSet_CurrentPage(set_);
    int32_t r = UiPageSet_HandleInput(set_, UI_EV_KEY, game_key, &target);
    // A key the menu ignores while nothing has focus moves focus to the first item, so the first
    // keypress only selects.
    if (r == UI_RES_NOTHANDLED && page && page->focus < 0) UiPageSet_FocusFirst(set_);
    if (r == UI_RES_ACTIVATED) Command(target);
    // set_ is checked again after Command, before the refresh.
    if (set_) UiPageSet_Refresh(set_);
    return 1;
  }

  int32_t OnPointer(int32_t kind, int32_t x, int32_t y) override {
    if (!set_) return 1;
    intptr_t p = UiPointParam(x, y);
    // Kinds 3 and 4 only move focus. Kind 5 clears focus first and then taps, and a tap that
    // activates an item runs its target.
    if (kind == 4 || kind == 3) {
      if (UiPageSet_HandleInput(set_, UI_EV_POINTERDOWN, p, nullptr) == UI_RES_FOCUSCHANGED) UiPageSet_Refresh(set_);
      return 1;
    }
    if (kind == 5) {
      UiPageSet_HandleInput(set_, UI_EV_CLEARFOCUS, 0, nullptr);
      std::u16string target;
      if (UiPageSet_HandleInput(set_, UI_EV_TAP, p, &target) == UI_RES_ACTIVATED) Command(target);
      if (set_) UiPageSet_Refresh(set_);
    }
    return 1;
  }

 private:
  // "*EXIT" starts the title screen's outro when a title screen exists. The three back targets
  // return to the MAIN page, and any other target is ignored.
  void Command(const std::u16string& target) {
    if (target == u"*EXIT") {
      if (GameFrameScreen* title = TitleScreen()) GameFrameScreen_StartOutro(title);
      return;
    }
    if (target == u"*MAIN" || target == u"*ENDSETTINGS" || target == u"*BACK") UiPageSet_GoToPage(set_, u"MAIN");
  }

  void Close() {
    if (set_) {
      UiPageSet_Suspend(set_);
      delete set_;
      set_ = nullptr;
    }
    if (scene_) Screen_DeleteScene(this, scene_);
    scene_ = nullptr;
    layer_ = nullptr;
    fade_ = nullptr;
    UiGfx_DeleteFont(font_);
    font_ = nullptr;
  }

  Scene* scene_ = nullptr;
  SpriteLayer* layer_ = nullptr;
  UiPageSet* set_ = nullptr;
  ShadeLayer* fade_ = nullptr;
  Font* font_ = nullptr;
};

}  // namespace

Screen* CreateStandinGameScreen(Display* display) { return new StandinGameScreen(display, "Game"); }
