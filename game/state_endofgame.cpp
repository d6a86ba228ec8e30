// The state "EndOfGame": the picture of the hero's death or of an ending, until a key or a
// tap; then the title music and the load menu (after a game over) or the main menu (after
// an ending). Walking and fighting enter it with kEndingHeroDied when the hero has died (the
// death sound, the game-over picture); a script enters it with the ending kind 0 (game
// over), 1 or 2, each with the sleep sound.
#include <string>

#include "frame/shell.h"
#include "game/combat_screens.h"
#include "game/game_screen.h"
#include "game/states.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "sound/sound_manager.h"
#include "story/story_world.h"

namespace {

const char16_t* PictureOf(intptr_t kind) {
  switch (kind) {
    case 0: return u"screens\\gameover.bmp";
    case 1: return u"screens\\end1.bmp";
    case 2: return u"screens\\end2.bmp";
    default: return nullptr;
  }
}

}  // namespace

EndOfGameState::~EndOfGameState() { Close(); }

void EndOfGameState::Enter(intptr_t param) {
  GameState_Enter(this);
  Close();
  done = false;
  finished = false;
  died = param == kEndingHeroDied;
  kind = died ? 0 : param;
  channel = -1;
  if (game == nullptr) return;
  game->music_resume_order = 0;
  game->music_lock = 0;
  GameScreen_StopMusic(game);
  if (g_soundManager != nullptr)
    channel = SoundManager_PlaySound(g_soundManager, died ? u"sfx\\death.wav" : u"sfx\\sleep.wav", 255);
  if (game->scene == nullptr) return;
  picture_layer = new SpriteLayer();
  Scene_AddLayer(game->scene, picture_layer, Z_ENDING_PICTURE);
  fill = new FillLayer();
  FillLayer_SetColour(fill, 0);
  Scene_AddLayer(game->scene, fill, Z_ENDING_FILL);
  if (const char16_t* name = PictureOf(kind)) picture = SpriteLayer_AddBitmap(picture_layer, name, 0, 0, 100);
  SpriteLayer_AddFlagsAll(picture_layer, ALPHA_LAYER | ALPHA_AUTO);
  SpriteLayer_SetAlpha(picture_layer, 0);
  if (game->ground_layer != nullptr) Layer_SetVisible(game->ground_layer, 0);
  if (game->object_layer != nullptr) Layer_SetVisible(game->object_layer, 0);
}

void EndOfGameState::Leave() {
  Close();
  if (game == nullptr) return;
  if (game->ground_layer != nullptr) Layer_SetVisible(game->ground_layer, 1);
  if (game->object_layer != nullptr) Layer_SetVisible(game->object_layer, 1);
}

void EndOfGameState::Update() {
  if (game == nullptr || finished) return;
  const int changed = picture_layer != nullptr ? SpriteLayer_Fade(picture_layer, done ? -1 : 1) : 0;
  if (!done || changed) return;
  finished = true;
  if (kind == 0) game->music_resume_order = 0;
  GameScreen_PlayMusic(game, "music\\title-ending.xm", 0);
  if (world != nullptr) {
    world->autosaveAtExit = 0;
    world->saveAvailable = 0;
  }
  GameScreen_SwitchState(game, kind == 0 ? "GameIO" : "Menu", 0);
}

void EndOfGameState::OnKey(int32_t event, int32_t, int32_t) {
  if (event == 1) Dismiss();
}

void EndOfGameState::OnPointer(int32_t event, int32_t, int32_t) {
  if (event == 4) Dismiss();
}

void EndOfGameState::Dismiss() {
  if (done) return;
  done = true;
  if (g_soundManager != nullptr && channel >= 0) SoundManager_StopChannel(g_soundManager, channel);
  channel = -1;
}

void EndOfGameState::Close() {
  picture = nullptr;
  if (fill != nullptr) {
    if (fill->scene != nullptr) Scene_DeleteLayer(fill->scene, fill);
    else delete fill;
    fill = nullptr;
  }
  if (picture_layer != nullptr) {
    if (picture_layer->scene != nullptr) Scene_DeleteLayer(picture_layer->scene, picture_layer);
    else delete picture_layer;
    picture_layer = nullptr;
  }
}

GameState* CreateEndOfGameState(GameScreen*) { return new EndOfGameState(); }
