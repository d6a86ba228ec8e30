// The state "Item": a small panel over the map telling that the hero took or gave an item
// or some gold, with the item's icon. It fades in, waits for a key or a tap, fades out and
// returns to the state that was current when the popup was asked for.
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
#include "world/tiles.h"

namespace {

constexpr int32_t kPopupZ = 1500;
constexpr int32_t kGoldIcon = 86;
constexpr int32_t kItemIconKind = 10;

class ItemPopupState : public GameState {
 public:
  void Enter(intptr_t param) override {
    GameState_Enter(this);
    dismissed_ = false;
    record_.reset();
    if (param != 0) record_ = std::make_unique<ItemPopupRecord>(*reinterpret_cast<const ItemPopupRecord*>(param));
    if (record_ == nullptr) {
      // Nothing to show: back to walking rather than a popup that cannot end.
      GameScreen_SwitchState(game, "Walking", 0);
      return;
    }
    if (game == nullptr || game->scene == nullptr) return;
    Scene* scene = game->scene;
    layer_ = new SpriteLayer();
    Scene_AddLayerAt(scene, layer_, 0, 0, scene->w, scene->h, kPopupZ);
    background_ = SpriteLayer_AddSprite(layer_, u"talk/itembg.spr", 0, 0, 0, 0, 0, 0);
    Sprite_SetPosAligned(background_, 0x42, 0, 0);  // centred, at the bottom
    SpriteLayer_AddFlagsAll(layer_, ALPHA_LAYER | ALPHA_AUTO);
    SpriteLayer_SetAlpha(layer_, 0);
    Sprite_RemoveFlags(background_, ALPHA_AUTO);
    Sprite_SetAlpha(background_, 0);

    const std::string text = ItemPopup_Text(world, record_->item_uid, record_->amount);
    int32_t icon_frame = kGoldIcon;
    if (record_->item_uid != 0) {
      const M_ITEM* item = world != nullptr ? StoryWorld_FindItemByUid(world, record_->item_uid) : nullptr;
      icon_frame = item != nullptr ? static_cast<int32_t>(item->IconPhase) : -1;
    }
    Font* font = world != nullptr ? world->fonts[0] : nullptr;
    if (font != nullptr) {
      std::vector<char> work(text.begin(), text.end());
      work.push_back(0);
      text_ = Font_RenderTextA(font, work.data(), background_->frameWidth - 20, 0, 0, 0, 0, -1, 1);
      if (text_ != nullptr) {
        const int32_t mid = (background_->y + 240) / 2;
        SpriteLayer_Attach(layer_, text_, 170 - text_->frameWidth / 2, mid - text_->frameHeight / 2, 2, 0,
                           ALPHA_LAYER | ALPHA_AUTO, 0);
        Sprite_SetAlpha(text_, 0);
      }
    }
    if (icon_frame >= 0)
      icon_ = CreateTileSprite(world, kItemIconKind, layer_, background_->x + 10, background_->y + 10, 1, icon_frame);
    if (icon_ != nullptr) {
      Sprite_AddFlags(icon_, ALPHA_LAYER | ALPHA_AUTO);
      Sprite_SetAlpha(icon_, 0);
    }
  }

  void Leave() override {
    delete layer_;
    layer_ = nullptr;
    background_ = text_ = icon_ = nullptr;
    record_.reset();
  }

  void Update() override {
    if (record_ == nullptr) return;
    const int changed = layer_ != nullptr ? SpriteLayer_Fade(layer_, dismissed_ ? -2 : 2) : 0;
    if (changed && background_ != nullptr) {
      const int32_t alpha = text_ != nullptr ? text_->alpha : layer_->alpha;
      Sprite_SetAlpha(background_, alpha * 4 / 5);
    }
    if (dismissed_ && !changed) {
      // A record naming no state returns to walking, never leaves the popup stuck.
      std::string back = record_->return_state;
      if (GameState_NumberOfName(back.c_str()) == STATE_NONE || back == "Item") back = "Walking";
      record_.reset();
      GameScreen_SwitchState(game, back.c_str(), 0);
    }
  }

  void OnKey(int32_t kind, int32_t, int32_t) override {
    if (kind == 1) dismissed_ = true;
  }
  int32_t OnFade(int32_t notice, intptr_t code, intptr_t a, intptr_t b) override {
    Overlay_KeepFadeNotice(game, notice, code, a, b);
    return 0;
  }

  void OnPointer(int32_t kind, int32_t, int32_t) override {
    if (kind == 4) dismissed_ = true;
  }

 private:
  std::unique_ptr<ItemPopupRecord> record_;
  SpriteLayer* layer_ = nullptr;
  Sprite* background_ = nullptr;
  Sprite* text_ = nullptr;
  Sprite* icon_ = nullptr;
  bool dismissed_ = false;
};

}  // namespace

GameState* CreateItemState(GameScreen*) { return new ItemPopupState(); }
