// The state "Zoom": an overview picture of the current level scaled to fit the screen, with
// a blinking marker for the hero and markers for the characters that carry a quest mark.
// The overview comes from a prepared picture "zoom/<level>.zom" when the data has one and
// is otherwise rendered block by block behind a "Loading map..." box; it is kept while the
// hero stays on the level. A key or a tap returns to "Walking" with 99.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "game/states.h"
#include "game/world_adapter.h"
#include "game/zoom_map.h"
#include "game/zoom_state.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "ui/pageset.h"
#include "ui/ui_gfx.h"
#include "world/block_grid.h"
#include "world/hero.h"
#include "world/mapblock.h"
#include "world/region.h"

namespace {

// The map layer sits above the game layers, and the overview, markers, loading box and text are
// ordered inside it by their own z values, from the overview at the bottom to the text on top.
constexpr int32_t kZoomZ = 900;
constexpr int32_t kBoxZ = 10020;
constexpr int32_t kTextZ = 10030;
constexpr int32_t kMarkerZ = 10010;
constexpr int32_t kOverviewZ = 10000;
// The most cells a level may span on one axis; BuildOverview draws only this many cells of a
// larger level along each axis and reports the cut.
constexpr uint32_t kLevelCellsMax = kBlockGridSide * kBlockCells;

// Sends the message both to stderr and to the platform debug output, each with a trailing newline.
void Report(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  plat::DebugOutput(text + "\n");
}

}  // namespace

// The state owns the cached overview; Leave only detaches it, so it is freed here or when Build
// replaces it for another level.
ZoomState::~ZoomState() {
  delete overview_;
  overview_ = nullptr;
}

// Each Enter makes a fresh sprite layer that copies the ground layer's scroll, so sprites placed
// at screen coordinates plus scroll show at those screen coordinates.
void ZoomState::Enter(intptr_t) {
  GameState_Enter(this);
  blink_ = 0;
  box_ = text_ = hero_marker_ = nullptr;
  markers_.clear();
  Scene* scene = game != nullptr ? game->scene : nullptr;
  // Without a scene the layout falls back to 320 by 240.
  const int32_t sw = scene != nullptr ? scene->w : 320, sh = scene != nullptr ? scene->h : 240;
  layer_ = new SpriteLayer();
  if (scene != nullptr) Scene_AddLayer(scene, layer_, kZoomZ);
  if (game != nullptr && game->ground_layer != nullptr)
    layer_->SetScroll(game->ground_layer->scrollX, game->ground_layer->scrollY);
  MS_MAPLEVEL* level = game != nullptr ? GameScreen_CurrentLevel(game) : nullptr;
  // The loading box appears only when the overview must be built; a cached overview for the same
  // level UID goes straight to PHASE_BUILD, which still places the markers.
  if (!has_overview_ || level == nullptr || level->UID != overview_uid_) {
    box_ = SpriteLayer_AddSprite(layer_, u"talk/minibg.spr", sw / 2 + layer_->scrollX, sh / 2 + layer_->scrollY, kBoxZ,
                                 0, GRAB_CENTER | ALPHA_LAYER, 0);
    font_ = UiGfx_LoadFont(u"font1");
    std::string text = "Loading map...";
    // The text wraps at 80% of the box's frame width, or at 240 pixels when the box failed to
    // load.
    const int32_t width = box_ != nullptr ? box_->frameWidth * 8 / 10 : 240;
    text_ = Font_RenderTextA(font_, text.data(), width, 0, 0, 0, 0, -1, 0);
    if (text_ != nullptr && box_ != nullptr)
      SpriteLayer_Attach(layer_, text_, box_->x, box_->y, kTextZ, 0, GRAB_CENTER | ALPHA_LAYER, 0);
    // Box and text start transparent and fade in one alpha step per Update.
    if (box_ != nullptr) Sprite_SetAlpha(box_, 0);
    if (text_ != nullptr) Sprite_SetAlpha(text_, 0);
    phase_ = PHASE_FADE_IN;
  } else {
    phase_ = PHASE_BUILD;
  }
}

void ZoomState::Update() {
  switch (phase_) {
    case PHASE_FADE_IN:
      if (text_ != nullptr) Sprite_SetAlpha(text_, text_->alpha + 1);
      if (box_ != nullptr) Sprite_SetAlpha(box_, box_->alpha + 1);
      // After 28 updates the box alpha reaches 28, which ends the fade; it is pinned at 28, and a
      // missing box ends the fade at once.
      if (box_ == nullptr || box_->alpha > 27) {
        if (box_ != nullptr) Sprite_SetAlpha(box_, 28);
        phase_ = PHASE_BUILD;
      }
      return;
    // Build runs within a single Update, so the box stays on screen while a slow render is in
    // progress.
    case PHASE_BUILD: Build(); return;
    case PHASE_FADE_OUT: {
      if (text_ != nullptr && text_->alpha > 0) Sprite_SetAlpha(text_, text_->alpha - 1);
      // Sprite_FadeAlpha's return value ends the fade when it reports no change.
      const int changed = box_ != nullptr ? Sprite_FadeAlpha(box_, -1) : 0;
      if (changed == 0) phase_ = PHASE_SHOW;
      return;
    }
    case PHASE_SHOW:
      // The blink cycles every 121 frames: blink_ 0 gives |60-0| = 60, capped to 32; at 60 it
      // gives 0; at 90 it gives 30.
      if (hero_marker_ != nullptr) Sprite_SetAlpha(hero_marker_, std::min(32, std::abs(60 - static_cast<int32_t>(blink_ % 121))));
      ++blink_;
      return;
    default: return;
  }
}

// Copies the source sprite so the marker is independent of the actor's own sprite.
Sprite* ZoomState::AddMarker(const Sprite* source, int32_t x, int32_t y) {
  if (source == nullptr || layer_ == nullptr) return nullptr;
  Scene* scene = game->scene;
  const int32_t sw = scene != nullptr ? scene->w : 320, sh = scene != nullptr ? scene->h : 240;
  auto* marker = new Sprite();
  Sprite_CopyFrom(marker, source);
  // Level x is divided by the overview scale and offset to the centred overview, then shifted 8
  // pixels left; with scale 4, x 400, screen 320 and width 200 this gives 100 + 60 - 8 = 152, plus
  // scroll.
  const int32_t mx = x / size_.scale + (sw - size_.width) / 2 - 8 + layer_->scrollX;
  const int32_t my = y / size_.scale + (sh - size_.height) / 2 - 8 + layer_->scrollY;
  SpriteLayer_Attach(layer_, marker, mx, my, kMarkerZ, 0, ALPHA_LAYER, INVISIBLE);
  return marker;
}

void ZoomState::Build() {
  MS_MAPLEVEL* level = game != nullptr ? GameScreen_CurrentLevel(game) : nullptr;
  if (level == nullptr || world == nullptr) {
    Report("Zoom: no level is loaded, so there is no map to show");
    // With no level there is nothing to draw, but the phase still advances so the box fades and
    // input can close the state.
    phase_ = box_ != nullptr ? PHASE_FADE_OUT : PHASE_SHOW;
    return;
  }
  // size_ is recomputed even for a cached overview because AddMarker needs the scale and size of
  // the current level.
  size_ = Zoom_Size(level->SizeX, level->SizeY);
  if (!has_overview_ || level->UID != overview_uid_) {
    delete overview_;
    overview_ = BuildOverview(level);
    overview_uid_ = level->UID;
    has_overview_ = true;
  }
  // Markers are taken from hero and actor positions before the map blocks are unloaded.
  if (hero != nullptr) {
    Actors_AttachHero(game, hero);
    hero_marker_ = AddMarker(hero->sprite, hero->x, hero->y);
    if (hero_marker_ != nullptr) Sprite_SetAlpha(hero_marker_, 0);
  }
  for (WorldObject* o : level->npcs) {
    auto* actor = dynamic_cast<MapActor*>(o);
    // Only map actors whose quest mark is on get a marker.
    if (actor == nullptr || actor->questMarkOn == 0) continue;
    Actors_Attach(game, o);
    if (Sprite* m = AddMarker(actor->sprite, actor->x, actor->y)) markers_.push_back(m);
  }
  // The world's own blocks are dropped and its layers hidden while the overview stands in for
  // them; Leave streams them back.
  GameScreen_UnloadAllMapBlocks(game);
  ResetScreenClocks();
  Scene* scene = game->scene;
  const int32_t sw = scene != nullptr ? scene->w : 320, sh = scene != nullptr ? scene->h : 240;
  if (overview_ != nullptr)
    SpriteLayer_Attach(layer_, overview_, (sw - overview_->frameWidth) / 2 + layer_->scrollX,
                       (sh - overview_->frameHeight) / 2 + layer_->scrollY, kOverviewZ, 0, 0, INVISIBLE);
  for (SpriteLayer* l : {game->ground_layer, game->object_layer}) {
    if (l == nullptr) continue;
    l->Invalidate();
    Layer_SetVisible(l, 0);
  }
  phase_ = box_ != nullptr ? PHASE_FADE_OUT : PHASE_SHOW;
  if (game->hud != nullptr) {
    UiPageSet_GoToPage(game->hud, u"MAP");
    UiPageSet_Refresh(game->hud);
  }
  if (game->hp_red != nullptr) Sprite_Show(game->hp_red, 0);
  if (game->hp_black != nullptr) Sprite_Show(game->hp_black, 0);
  GameScreen_RefreshWalkHud(game);
  // The health bar shows nothing while the map is up.
  if (game->hp_red != nullptr) Sprite_Show(game->hp_red, 0);
  if (game->hp_black != nullptr) Sprite_Show(game->hp_black, 0);
}

// Returns a new sprite the caller owns, or null when the picture or the computed size is empty.
Sprite* ZoomState::BuildOverview(MS_MAPLEVEL* level) {
  const ZoomSize z = Zoom_Size(level->SizeX, level->SizeY);
  const std::string name = Zoom_FileName(level->UID);
  std::vector<uint8_t> bytes;
  if (StoryReadFile(name, bytes)) {
    int32_t w = 0, h = 0;
    std::vector<uint16_t> pixels;
    std::string error;
    if (Zoom_ParsePicture(bytes, &w, &h, &pixels, &error)) {
      // A parsed picture of zero width or height yields no overview, and the level is then not
      // rendered as a fallback.
      if (w == 0 || h == 0) return nullptr;
      auto* sprite = new Sprite();
      Sprite_CreateBlank(sprite, w, h);
      if (Image* image = Sprite_Image(sprite)) std::copy(pixels.begin(), pixels.end(), image->pixels);
      return sprite;
    }
    // Only a damaged file is reported; a missing file falls through to rendering without a
    // message.
    Report("The map picture " + name + " is damaged (" + error + "); the map is drawn from the level instead");
  }
  if (z.width <= 0 || z.height <= 0) return nullptr;
  auto* overview = new Sprite();
  Sprite_CreateBlank(overview, z.width, z.height);
  Image* out = Sprite_Image(overview);
  // Graphics quality is forced to 0 for the whole render and restored at the end.
  const int32_t quality = world->GfxQuality;
  world->GfxQuality = 0;
  GameScreen_UnloadAllMapBlocks(game);
  if (hero != nullptr) Actors_DetachHero(game, hero);
  uint32_t size_x = level->SizeX, size_y = level->SizeY;
  if (size_x > kLevelCellsMax || size_y > kLevelCellsMax) {
    Report("The level is " + std::to_string(size_x) + " x " + std::to_string(size_y) + " cells; its map shows the first " +
           std::to_string(kLevelCellsMax) + " x " + std::to_string(kLevelCellsMax));
    size_x = std::min(size_x, kLevelCellsMax);
    size_y = std::min(size_y, kLevelCellsMax);
  }
  // Each block is drawn on layers of its own, so nothing else on the map moves or shows.
  auto* work = new Sprite();
  Sprite_CreateBlank(work, 320, 240);
  Image* wimg = Sprite_Image(work);
  SpriteLayer ground, objects;
  const int32_t phase = game->tile_phase;
  // The loop bounds compare cell offsets, so a partial last row or column of blocks is still
  // drawn.
  for (uint32_t row = 0; row * kBlockCells < size_y; ++row) {
    for (uint32_t col = 0; col * kBlockCells < size_x; ++col) {
      const int32_t cx = static_cast<int32_t>(col) * kBlockCells, cy = static_cast<int32_t>(row) * kBlockCells;
      // Each cell is 32 pixels, so x0 and y0 are the block's pixel origin on the level.
      const int32_t x0 = cx * 32, y0 = cy * 32;
      if (Sprite* g = RenderMapBlock(world, level, cx, cy)) SpriteLayer_Attach(&ground, g, 0, 0, 0, 0, 0, 0);
      SpriteGroup* o = BuildBlockObjects(world, level, &objects, cx, cy);
      SpriteGroup* a = BuildBlockAnimObjects(world, level, &objects, cx, cy, phase);
      // Object sprites are shifted by the block origin so the block lands at the work image's
      // top-left, where the ground sprite is attached at 0,0.
      for (int32_t i = 0; i < objects.sprites.count(); ++i) Sprite_Move(objects.sprites[i], -x0, -y0);
      if (wimg != nullptr && wimg->pixels != nullptr) {
        // The work image is cleared for each block so nothing from the previous block bleeds into
        // areas this block leaves empty.
        std::fill(wimg->pixels, wimg->pixels + static_cast<size_t>(320) * 240, uint16_t{0});
        SpriteLayer_RenderTo(&ground, work, 0, 0, 320, 240);
        SpriteLayer_RenderTo(&objects, work, 0, 0, 320, 240);
        // The sampled width and height are cut at the level edge, so a block past the last cell
        // contributes only its part inside the level.
        if (out != nullptr && out->pixels != nullptr)
          Zoom_SampleBlock(wimg->pixels, 320, std::min<int32_t>(kBlockPixels, static_cast<int32_t>(size_x) * 32 - x0),
                           std::min<int32_t>(kBlockPixels, static_cast<int32_t>(size_y) * 32 - y0), x0, y0, z.scale,
                           out->pixels, z.width, z.height);
      }
      // The block's groups are removed and both layers emptied so the next block starts from
      // nothing.
      if (o != nullptr) SpriteLayer_RemoveGroup(&objects, o);
      if (a != nullptr) SpriteLayer_RemoveGroup(&objects, a);
      SpriteLayer_Clear(&ground);
      SpriteLayer_Clear(&objects);
    }
  }
  delete work;
  // Specks are cleaned once, over the finished overview, after all blocks have been sampled.
  if (out != nullptr && out->pixels != nullptr) Zoom_CleanSpecks(out->pixels, z.width, z.height);
  world->GfxQuality = quality;
  return overview;
}

void ZoomState::OnKey(int32_t kind, int32_t, int32_t) {
  // Input is ignored until the overview is showing, so a key pressed during the fades does
  // nothing.
  if (phase_ == PHASE_SHOW && kind == 1) Close();
}

void ZoomState::OnPointer(int32_t kind, int32_t, int32_t) {
  if (phase_ == PHASE_SHOW && kind == 5) Close();
}

void ZoomState::Close() {
  GameScreen_PlayPageSound(game);
  GameScreen_SwitchState(game, "Walking", 99);
}

void ZoomState::Leave() {
  if (layer_ != nullptr) {
    // The cached overview is detached before the layer goes, since overview_ still holds it for
    // the next Enter on the same level.
    if (overview_ != nullptr) SpriteLayer_Detach(layer_, overview_);
    if (layer_->scene != nullptr) Scene_DeleteLayer(layer_->scene, layer_);
    else delete layer_;
  }
  layer_ = nullptr;
  // These pointers went with the layer, so they are only cleared here.
  box_ = text_ = hero_marker_ = nullptr;
  markers_.clear();
  if (game != nullptr) {
    for (SpriteLayer* l : {game->ground_layer, game->object_layer})
      if (l != nullptr) Layer_SetVisible(l, 1);
    // Blocks are streamed back around the hero before the layers are invalidated and the hero is
    // reattached, so the walking view is rebuilt at the hero's position.
    if (hero != nullptr) GameScreen_StreamMapBlocks(game, hero->x, hero->y, 0, 0);
    for (SpriteLayer* l : {game->ground_layer, game->object_layer})
      if (l != nullptr) l->Invalidate();
    if (hero != nullptr) {
      Actors_AttachHero(game, hero);
      if (hero->sprite != nullptr) Sprite_Invalidate(hero->sprite);
    }
  }
  if (font_ != nullptr) UiGfx_DeleteFont(font_);
  font_ = nullptr;
  if (game != nullptr) {
    if (game->hud != nullptr) {
      UiPageSet_GoToPage(game->hud, u"MAIN");
      UiPageSet_Refresh(game->hud);
    }
    // The health bar hidden by Build is shown again together with the MAIN page.
    if (game->hp_red != nullptr) Sprite_Show(game->hp_red, 1);
    if (game->hp_black != nullptr) Sprite_Show(game->hp_black, 1);
  }
}

GameState* CreateZoomState(GameScreen*) { return new ZoomState(); }
