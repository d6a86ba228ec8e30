// The state "ShowBitmap": a full-screen picture named by a script, typically an ending.
// When the picture is the hero's character's ending picture, the character's ending text
// scrolls up over the darkened picture first; on every picture but the last ending picture
// small sparks flash at the places the character lists. A key or a tap skips the text and
// ends the state, which fades to black and returns to "Walking".
#include "game/showbitmap_state.h"

#include <string>

#include "core/ini.h"
#include "core/text.h"
#include "game/game_screen.h"
#include "game/state_util.h"
#include "game/states.h"
#include "gfx/font.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "ui/ui_gfx.h"
#include "world/hero.h"

namespace {

// Enter builds three layers in rising order: the picture, a shade above it and, when there is
// ending text, a text layer above that. It then chooses the starting phase. Update walks phase_
// from darken through scroll and brighten to sparks and fade-out. Most steps wait on timer_, which
// TimerRunsOut counts down once per Update. Press serves both keys and taps: during the scroll it
// only sets skip_, which later also ends the sparks phase. Release deletes the layers and runs
// from both Leave and the destructor.
constexpr int32_t kPictureZ = 1500;
constexpr int32_t kShadeZ = 1501;
constexpr int32_t kTextZ = 1502;
constexpr size_t kTextMax = 2047;
constexpr int32_t kTextWidth = 220;
const char* const kLastEnding = "screens/End2.bmp";

}  // namespace

ShowBitmapState::~ShowBitmapState() { Release(); }

void ShowBitmapState::Enter(intptr_t param) {
  GameState_Enter(this);
  // The path belongs to the script action, which is gone once the state runs.
  const char* path = reinterpret_cast<const char*>(param);
  path_ = path != nullptr ? path : "";
  text_.clear();
  timer_ = 0;
  skip_ = false;
  sparks_.clear();
  Scene* scene = game != nullptr ? game->scene : nullptr;
  // Without a scene the layers are built but never added, and 320 by 240 is used only to place the
  // text.
  const int32_t sw = scene != nullptr ? scene->w : 320, sh = scene != nullptr ? scene->h : 240;

  picture_layer_ = new SpriteLayer();
  const std::u16string wide = NarrowToWide(path_);
  SpriteLayer_AddBitmap(picture_layer_, wide.c_str(), 0, 0, 0);
  if (scene != nullptr) Scene_AddLayer(scene, picture_layer_, kPictureZ);

  IniFile chars;
  IniFile_Init(&chars);
  IniFile_Load(&chars, u"characters.ini");
  // For example, character 3 reads section CHARACTER_3; with no hero, section CHARACTER_0 is read.
  const std::string section = "CHARACTER_" + std::to_string(hero != nullptr ? hero->character : 0);
  const char* end_bmp = IniFile_GetString(&chars, "", "EndBmp", section.c_str(), 0, 0);
  // End text is loaded only when the shown path equals the character's EndBmp string exactly;
  // other pictures get no text and go straight to sparks.
  if (end_bmp != nullptr && path_ == end_bmp) {
    const char* text = IniFile_GetString(&chars, "", "EndText", section.c_str(), 0, 0);
    text_ = text != nullptr ? text : "";
    // Long texts are cut to kTextMax characters, 2047, before rendering.
    if (text_.size() > kTextMax) text_.resize(kTextMax);
  }

  shade_ = new ShadeLayer();
  ShadeLayer_SetColour(shade_, 0);
  ShadeLayer_SetDarkness(shade_, 0);
  if (scene != nullptr) Scene_AddLayer(scene, shade_, kShadeZ);

  if (path_ != kLastEnding) {
    // Reads each indexed "spark" value of the section until HasValue fails; item 0 is x and item 1
    // is y, both -100 when missing. Sparks start INVISIBLE and are shown only by the sparks phase.
    for (uint32_t i = 0; IniFile_HasValue(&chars, "spark", section.c_str(), i, 0); ++i) {
      const int32_t x = IniFile_GetInt(&chars, -100, "spark", section.c_str(), i, 0);
      const int32_t y = IniFile_GetInt(&chars, -100, "spark", section.c_str(), i, 1);
      if (Sprite* s = SpriteLayer_AddSprite(picture_layer_, u"gfx/spark_yellow.spr", x, y, 10, 0, INVISIBLE, 0))
        sparks_.push_back(s);
    }
  }
  IniFile_Destroy(&chars);

  // The first spark flashes 300 updates after the sparks phase begins.
  spark_countdown_ = 300;
  if (!text_.empty()) {
    text_layer_ = new SpriteLayer();
    if (scene != nullptr) Scene_AddLayer(scene, text_layer_, kTextZ);
    font_ = UiGfx_LoadFont(u"font_rpg");
    std::string copy = text_;
    text_sprite_ = Font_RenderTextA(font_, copy.data(), kTextWidth, 0, 0, 0, 0, -1, 0);
    if (text_sprite_ != nullptr)
      SpriteLayer_Attach(text_layer_, text_sprite_, sw / 2 - text_sprite_->frameWidth / 2, sh + 20, 0, 0,
                         ALPHA_LAYER, 0);
    phase_ = PHASE_DARKEN;
    // The first darkening step comes after 200 updates, then one step every 5 updates until
    // darkness 15: 200 + 14 × 5 = 270 updates in all.
    timer_ = 200;
  } else {
    phase_ = PHASE_SPARKS;
    timer_ = 1;
  }
}

void ShowBitmapState::Release() {
  DeleteLayer(picture_layer_);
  DeleteLayer(shade_);
  sparks_.clear();
  DeleteLayer(text_layer_);
  text_sprite_ = nullptr;
  if (font_ != nullptr) UiGfx_DeleteFont(font_);
  // Nulling font_ lets Release run twice, from Leave and then from the destructor, without
  // deleting the font again.
  font_ = nullptr;
}

void ShowBitmapState::Leave() { Release(); }

// Decrements a positive timer_ and reports true when it reaches zero, so 5 gives true on the fifth
// call; a timer already at zero reports true on every call.
bool ShowBitmapState::TimerRunsOut() {
  if (timer_ > 0) --timer_;
  return timer_ == 0;
}

void ShowBitmapState::Update() {
  switch (phase_) {
    case PHASE_DARKEN:
      if (!TimerRunsOut()) return;
      ShadeLayer_StepDarkness(shade_, 1);
      timer_ = 5;
      if (shade_->darkness >= 15) {
        phase_ = PHASE_SCROLL;
        timer_ = 1;
      }
      return;
    case PHASE_SCROLL: {
      if (!TimerRunsOut()) return;
      timer_ = 5;
      // Without a rendered sprite there is nothing to scroll, so the picture brightens at once.
      if (text_sprite_ == nullptr) {
        phase_ = PHASE_BRIGHTEN;
        timer_ = 1;
        return;
      }
      // Moves up one pixel every 5 updates. A 100-pixel-high text starting at y 260 needs 361
      // steps to pass -100, about 1805 updates.
      Sprite_SetPos(text_sprite_, text_sprite_->x, text_sprite_->y - 1, text_sprite_->z);
      // After a press the alpha also drops by one per step, so the scroll ends early once alpha
      // reaches zero.
      if (skip_ && text_sprite_->alpha > 0) Sprite_SetAlpha(text_sprite_, text_sprite_->alpha - 1);
      if (text_sprite_->y < -text_sprite_->frameHeight || text_sprite_->alpha == 0) {
        phase_ = PHASE_BRIGHTEN;
        timer_ = 1;
      }
      return;
    }
    case PHASE_BRIGHTEN:
      if (!TimerRunsOut()) return;
      ShadeLayer_StepDarkness(shade_, -1);
      timer_ = 5;
      if (shade_->darkness <= 0) {
        phase_ = PHASE_SPARKS;
        timer_ = 1;
      }
      return;
    case PHASE_SPARKS:
      for (Sprite* s : sparks_) {
        // Hidden sparks are skipped; a shown spark is ticked until its animation reads -1, and is
        // then hidden again.
        if ((s->flags & INVISIBLE) != 0) continue;
        Sprite_AnimationTick(s);
        if (s->animation == -1) Sprite_Show(s, 0);
      }
      if (spark_countdown_ > 0) --spark_countdown_;
      if (spark_countdown_ == 0) {
        // With a non-negative Rand the next flash comes after 130 to 279 updates; one random spark
        // is shown and plays "Anim".
        spark_countdown_ = plat::Rand() % 150 + 130;
        if (!sparks_.empty()) {
          Sprite* s = sparks_[static_cast<size_t>(plat::Rand()) % sparks_.size()];
          Sprite_Show(s, 1);
          Sprite_PlayAnimation(s, "Anim");
        }
      }
      // skip_ set during the scroll carries over, so the same press that hurried the text also
      // starts the fade-out here.
      if (skip_) {
        phase_ = PHASE_FADEOUT;
        timer_ = 20;
      }
      return;
    case PHASE_FADEOUT:
      if (!TimerRunsOut()) return;
      ShadeLayer_StepDarkness(shade_, 1);
      timer_ = 2;
      // After a 20-update wait comes one darkening step every 2 updates; from darkness 0 that is
      // 20 + 31 × 2 = 82 updates to reach 32, where the state switches to "Walking".
      if (shade_->darkness >= 32) {
        phase_ = PHASE_DONE;
        if (game != nullptr) GameScreen_SwitchState(game, "Walking", 0);
      }
      return;
    default: return;
  }
}

void ShowBitmapState::Press() {
  // Presses during darkening and brightening are ignored; during the scroll they only set skip_.
  if (phase_ == PHASE_SCROLL) {
    skip_ = true;
  } else if (phase_ == PHASE_SPARKS) {
    phase_ = PHASE_FADEOUT;
    timer_ = 20;
  }
}

void ShowBitmapState::OnKey(int32_t, int32_t, int32_t) { Press(); }

void ShowBitmapState::OnPointer(int32_t kind, int32_t, int32_t) {
  // Only pointer kind 4 counts as a press.
  if (kind == 4) Press();
}

GameState* CreateShowBitmapState(GameScreen*) { return new ShowBitmapState(); }
