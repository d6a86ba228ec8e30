// The state "Story": a longer text shown page by page in a framed box. A two-character
// prefix of the text chooses the look (book, thought, mini, computer, main; otherwise a
// plain story box). Each page fades in; the last page closes the box, which fades out and
// returns to walking.
#include <memory>
#include <string>
#include <vector>

#include "game/game_screen.h"
#include "game/states.h"
#include "game/talk_state.h"
#include "game/talk_text.h"
#include "gfx/font.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"
#include "story/story_world.h"

namespace {

// StoryText_Look splits the prefix off the text and returns the look, whose font, background,
// margins, line count and fade target drive the rest. Enter builds one layer holding the centred
// background and calls ShowPage. ShowPage cuts the next page from text_ at page_pos_, renders it
// inside the margins and resets the layer alpha, so Animate fades it in again. A page_pos_ below
// zero marks the last page; one more key or tap then sets done_, and Animate fades the layer out
// and switches to walking. StoryState_View reports this state to callers that find it by name.
constexpr int32_t kStoryZ = 5000;

class StoryState : public GameState {
 public:
  void Enter(intptr_t param) override {
    font_ = std::make_unique<Font>();
    GameState_Enter(this);
    done_ = false;
    page_pos_ = 0;
    // A zero param is read as an empty text.
    look_ = StoryText_Look(param != 0 ? reinterpret_cast<const char*>(param) : "", &text_);
    Font_Load(font_.get(), look_.font, 0);
    // With no scene, layer_ stays null; the first key or tap then reaches ShowPage, which sets
    // done_, and Animate switches to walking.
    if (game == nullptr || game->scene == nullptr) return;
    Scene* scene = game->scene;
    layer_ = new SpriteLayer();
    Scene_AddLayerAt(scene, layer_, 0, 0, scene->w, scene->h, kStoryZ);
    background_ = SpriteLayer_AddSprite(layer_, look_.background, 0, 0, 0, 0, 0, 0);
    Sprite_SetPosAligned(background_, 0x22, 0, 0);  // centred both ways
    SpriteLayer_AddFlagsAll(layer_, ALPHA_LAYER | ALPHA_AUTO);
    SpriteLayer_SetAlpha(layer_, 0);
    text_sprite_ = nullptr;
    ShowPage();
  }

  void Leave() override {
    delete layer_;
    layer_ = nullptr;
    background_ = text_sprite_ = nullptr;
    if (font_ != nullptr) Font_Unload(font_.get());
    font_.reset();
    text_.clear();
  }

  void Animate() override {
    if (layer_ == nullptr) {
      // Without a layer there is nothing to fade, so closing switches at once.
      if (done_) GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    if (done_) {
      // Switches once the fade-out reports zero.
      if (!SpriteLayer_Fade(layer_, -1)) GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    // Fades in only up to the look's fade_target, which need not be fully opaque.
    if (layer_->alpha < look_.fade_target) SpriteLayer_Fade(layer_, 1);
  }

  void OnKey(int32_t kind, int32_t key, int32_t) override {
    // Kind 1 keys 8 or 6 advance a page; kind 2 keys 5 or 11 close at once from any page.
    if (kind == 1 && (key == 8 || key == 6)) NextPageOrClose();
    else if (kind == 2 && (key == 5 || key == 11)) done_ = true;
  }

  int32_t OnFade(int32_t notice, intptr_t code, intptr_t a, intptr_t b) override {
    // Fade notices are handed on to the overlay, and the state reports 0.
    Overlay_KeepFadeNotice(game, notice, code, a, b);
    return 0;
  }

  void OnPointer(int32_t kind, int32_t, int32_t) override {
    if (kind == 4) NextPageOrClose();
  }

  StoryView View() const {
    StoryView v;
    v.active = layer_ != nullptr;
    v.kind = look_.kind;
    v.page = page_;
    // A negative page position means no page follows the one shown.
    v.last_page = page_pos_ < 0;
    v.alpha = layer_ != nullptr ? layer_->alpha : 0;
    v.fade_target = look_.fade_target;
    return v;
  }

 private:
  void NextPageOrClose() {
    if (done_) return;
    if (page_pos_ < 0) done_ = true;
    else ShowPage();
  }

  void ShowPage() {
    if (layer_ == nullptr) {  // no scene to show it in: the text closes at once
      done_ = true;
      return;
    }
    if (text_sprite_ != nullptr) {
      SpriteLayer_Remove(layer_, text_sprite_);
      text_sprite_ = nullptr;
    }
    const int32_t bw = background_ != nullptr ? background_->frameWidth : 0;
    const int32_t bh = background_ != nullptr ? background_->frameHeight : 0;
    // The text width is the background width less the left and right margins; for example, 300 −
    // 20 − 20 = 260 pixels.
    const int32_t width = bw - look_.left - look_.right;
    page_pos_ = Text_NextPage(font_.get(), text_, page_pos_, width, look_.lines, &page_);
    // The page is rendered from a NUL-terminated buffer of its characters.
    std::vector<char> work(page_.begin(), page_.end());
    work.push_back(0);
    text_sprite_ = Font_RenderTextA(font_.get(), work.data(), width, 0, 0, 0, 0, -1, 0);
    if (text_sprite_ != nullptr) {
      int32_t x = (background_ != nullptr ? background_->x : 0) + look_.left;
      int32_t y = (background_ != nullptr ? background_->y : 0) + look_.top;
      if (look_.centred) {
        // Centring splits the spare room evenly; for example, a 260-wide area and a 200-wide text
        // add 30 to x. The height uses the area between the top and bottom margins.
        x += (width - text_sprite_->frameWidth) / 2;
        y += (bh - look_.top - look_.bottom - text_sprite_->frameHeight) / 2;
      }
      SpriteLayer_Attach(layer_, text_sprite_, x, y, 1, 0, 0, 0);
    }
    SpriteLayer_AddFlagsAll(layer_, ALPHA_LAYER | ALPHA_AUTO);
    // Every page restarts from alpha 0, so it fades in on its own.
    SpriteLayer_SetAlpha(layer_, 0);
  }

  std::unique_ptr<Font> font_;
  SpriteLayer* layer_ = nullptr;
  Sprite* background_ = nullptr;
  Sprite* text_sprite_ = nullptr;
  std::string text_;
  std::string page_;
  int32_t page_pos_ = 0;
  StoryTextLook look_;
  bool done_ = false;
};

}  // namespace

StoryView StoryState_View(GameScreen* game) {
  const auto* s = game != nullptr ? dynamic_cast<const StoryState*>(Screen_FindState(game, "Story")) : nullptr;
  // Without a game, or without a running Story state that is a StoryState, an empty StoryView is
  // returned.
  return s != nullptr ? s->View() : StoryView{};
}

GameState* CreateStoryState(GameScreen*) { return new StoryState(); }
