/*
 * Keeps a scene's z-ordered layers and its dirty grid in step, and draws only what is dirty.
 * Scene_AddDirty marks the scene grid and also the owning screen's grid, shifted by the scene
 * position. Scene_Render first lets every visible layer report its changes, then extracts the
 * dirty rectangles and redraws each visible layer clipped to each rectangle and to the back
 * buffer. While it draws, the target's pixel pointer is moved to the scene origin, and sprite
 * layers get all their rectangles in one call. The unnamed wrappers at the end adapt these
 * functions to the screen's operation table.
 */
#include "gfx/scene.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "frame/screen.h"
#include "gfx/spritelayer.h"
#include "gfx/spritelayer_draw.h"

namespace {

// The result may be inverted, with right below left, when a and b do not meet; IsEmpty catches
// that case.
Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

Scene::Scene() { Scene_Init(this); }
Scene::~Scene() { Scene_Destroy(this); }

void Scene_Init(Scene* scene) {
  // The list owns its layers: Scene_Destroy deletes them through ZList_DeleteAll.
  scene->layers.owned = 1;
  scene->x = scene->y = scene->w = scene->h = 0;
  scene->scrollX = scene->scrollY = 0;
  DirtyGrid_Reset(&scene->grid, Rect{0, 0, 0, 0});
  scene->screenGrid = nullptr;
  scene->screen = nullptr;
}

void Scene_Destroy(Scene* scene) {
  // Each layer's back pointer is cleared before the list deletes the layer.
  for (int32_t i = 0; i < scene->layers.count(); ++i) {
    Layer* layer = scene->layers[i];
    if (layer) layer->scene = nullptr;
  }
  ZList_DeleteAll(&scene->layers);
  scene->layers.pairs.Free();
}

Scene* Scene_CreateForScreen(void* screen, DirtyGrid* screenGrid, int32_t w, int32_t h) {
  Scene* scene = new Scene();
  scene->screen = screen;
  scene->screenGrid = screenGrid;
  scene->w = w;
  scene->h = h;
  DirtyGrid_Reset(&scene->grid, Rect{0, 0, w, h});
  return scene;
}

void Scene_AddLayer(Scene* scene, Layer* layer, int32_t z) {
  Scene_AddLayerAt(scene, layer, 0, 0, scene->w, scene->h, z);
}

void Scene_AddLayerAt(Scene* scene, Layer* layer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t z) {
  // A layer is first taken out of any other scene. Re-adding a layer to the same scene removes it
  // first, so it is inserted once, at the new z.
  if (layer->scene && layer->scene != scene) Scene_RemoveLayer(layer->scene, layer);
  if (layer->scene == scene) ZList_Remove(&scene->layers, layer);
  layer->scene = scene;
  ZList_Insert(&scene->layers, layer, static_cast<uint32_t>(z));
  layer->SetPosition(x, y);
  // Layers flagged LAYER_SCENE_SIZE take w and h, which Scene_AddLayer passes as the scene size.
  // Layers flagged LAYER_SCENE_SCROLL take the current scroll.
  if (layer->flags & LAYER_SCENE_SIZE) layer->SetSize(w, h);
  if (layer->flags & LAYER_SCENE_SCROLL) layer->SetScroll(scene->scrollX, scene->scrollY);
  // A layer that arrives unchanged (same place and size) is still drawn once.
  layer->Invalidate();
}

// Returns what ZList_Remove reports. The back pointer is cleared only when it names this scene.
int Scene_RemoveLayer(Scene* scene, Layer* layer) {
  if (!layer) return 0;
  int found = ZList_Remove(&scene->layers, layer);
  if (layer->scene == scene) layer->scene = nullptr;
  return found;
}

int Scene_DeleteLayer(Scene* scene, Layer* layer) {
  // A layer that is not in this list is neither deleted nor marked, and 0 is returned.
  if (!layer || !ZList_Remove(&scene->layers, layer)) return 0;
  layer->scene = nullptr;
  delete layer;
  // Marks the whole scene, since the space the deleted layer covered must be redrawn by what lies
  // beneath it.
  Scene_AddDirty(scene, Rect{0, 0, scene->w, scene->h});
  return 1;
}

void Scene_SetPosition(Scene* scene, int32_t x, int32_t y) {
  scene->x = x;
  scene->y = y;
  // Resetting drops any marks not yet rendered; the screen grid is not marked here.
  DirtyGrid_Reset(&scene->grid, Rect{x, y, x + scene->w, y + scene->h});
}

void Scene_SetSize(Scene* scene, int32_t w, int32_t h) {
  scene->w = w;
  scene->h = h;
  DirtyGrid_Reset(&scene->grid, Rect{scene->x, scene->y, scene->x + w, scene->y + h});
  for (int32_t i = 0; i < scene->layers.count(); ++i) {
    Layer* layer = scene->layers[i];
    if (layer->flags & LAYER_SCENE_SIZE) layer->SetSize(w, h);
  }
}

// Marks nothing itself; only layers flagged LAYER_SCENE_SCROLL receive the new scroll.
void Scene_SetScroll(Scene* scene, int32_t x, int32_t y) {
  scene->scrollX = x;
  scene->scrollY = y;
  for (int32_t i = 0; i < scene->layers.count(); ++i) {
    Layer* layer = scene->layers[i];
    if (layer->flags & LAYER_SCENE_SCROLL) layer->SetScroll(x, y);
  }
}

void Scene_AddDirty(Scene* scene, const Rect& rect) {
  DirtyGrid_MarkRect(&scene->grid, rect);
  // For example, a scene at (10, 20) marking rect {0, 0, 5, 5} marks {10, 20, 15, 25} in the
  // screen grid.
  if (scene->screenGrid)
    DirtyGrid_MarkRect(scene->screenGrid,
                       Rect{rect.left + scene->x, rect.top + scene->y, rect.right + scene->x, rect.bottom + scene->y});
}

void Scene_InvalidateAll(Scene* scene) { Scene_AddDirty(scene, Rect{0, 0, scene->w, scene->h}); }

void Scene_ClearDirty(Scene* scene) {
  DirtyGrid_Reset(&scene->grid, Rect{scene->x, scene->y, scene->x + scene->w, scene->y + scene->h});
}

void Scene_Render(Scene* scene, BlitTarget* target, int32_t bufferWidth, int32_t bufferHeight) {
  for (int32_t i = 0; i < scene->layers.count(); ++i) {
    Layer* layer = scene->layers[i];
    // Visible layers report their changes before extraction, so those marks are part of this
    // frame's rectangles.
    if (layer->IsVisible()) layer->CollectDirty();
  }
  RectList rects;
  DirtyGrid_ExtractRects(&scene->grid, &rects, Rect{0, 0, scene->w, scene->h});
  // With nothing dirty, the target is left untouched.
  if (rects.count == 0) {
    RectList_Free(&rects);
    return;
  }
  // Layers draw in scene coordinates; nothing may land outside the back buffer.
  uint8_t* origin = target->pixels;
  const Rect saved = target->clip;
  // For example, a scene at (16, 8) with stride 640 and 2 bytes per pixel moves the pointer by 8 *
  // 640 + 16 * 2 = 5152 bytes.
  target->pixels = origin + static_cast<intptr_t>(scene->y) * target->stride +
                   static_cast<intptr_t>(scene->x) * target->bytesPerPixel;
  // The back buffer in scene coordinates: scene x 16 and buffer width 320 give left -16 and right
  // 304.
  const Rect buffer{-scene->x, -scene->y, bufferWidth - scene->x, bufferHeight - scene->y};
  // Reused across calls on each thread, so its storage is kept between frames.
  thread_local std::vector<Rect> clips;
  for (int32_t i = 0; i < scene->layers.count(); ++i) {
    Layer* layer = scene->layers[i];
    if (!layer->IsVisible()) continue;
    const Rect layerRect = Intersect(Rect{layer->x, layer->y, layer->x + layer->w, layer->y + layer->h}, buffer);
    // Matches the exact type only, so a class derived from SpriteLayer takes the per-rectangle
    // path below.
    if (typeid(*layer) == typeid(SpriteLayer)) {
      // One pass over the sprites for all the rectangles.
      clips.clear();
      for (const Rect& r : rects) {
        const Rect clip = Intersect(layerRect, r);
        if (!IsEmpty(clip)) clips.push_back(clip);
      }
      if (clips.empty()) continue;
      target->clip = clips.back();
      SpriteLayer_DrawRects(static_cast<SpriteLayer*>(layer), target, clips.data(), static_cast<int32_t>(clips.size()));
      continue;
    }
    for (const Rect& r : rects) {
      Rect clip = Intersect(layerRect, r);
      if (IsEmpty(clip)) continue;
      target->clip = clip;
      layer->Draw(target);
    }
  }
  // Pointer and clip are restored, leaving the caller's target as it was given.
  target->pixels = origin;
  target->clip = saved;
  RectList_Free(&rects);
}

namespace {

// A new grid starts fully marked.
DirtyGrid* GridCreate(int32_t width, int32_t height) {
  DirtyGrid* grid = new DirtyGrid();
  DirtyGrid_Reset(grid, Rect{0, 0, width, height});
  DirtyGrid_MarkAll(grid);
  return grid;
}
void GridDestroy(DirtyGrid* grid) { delete grid; }
void GridMarkAll(DirtyGrid* grid) { DirtyGrid_MarkAll(grid); }
void GridReset(DirtyGrid* grid, int32_t width, int32_t height) { DirtyGrid_Reset(grid, Rect{0, 0, width, height}); }
Scene* SceneCreate(Screen* owner, DirtyGrid* screenGrid, int32_t width, int32_t height) {
  return Scene_CreateForScreen(owner, screenGrid, width, height);
}
void SceneDestroy(Scene* scene) { delete scene; }
void SceneRender(Scene* scene, uint16_t* pixels, int32_t strideBytes, int32_t width, int32_t height) {
  BlitTarget target;
  target.stride = strideBytes;
  target.pixels = reinterpret_cast<uint8_t*>(pixels);
  target.clip = Rect{0, 0, width, height};
  Scene_Render(scene, &target, width, height);
}

}  // namespace

// Fills the operation table with the wrappers above and the scene functions, hands the table to
// the screen, then installs the grid's display operations.
void Scene_InstallFrameOps() {
  ScreenGfxOps ops;
  ops.grid_create = GridCreate;
  ops.grid_destroy = GridDestroy;
  ops.grid_mark_all = GridMarkAll;
  ops.grid_reset = GridReset;
  ops.scene_create = SceneCreate;
  ops.scene_destroy = SceneDestroy;
  ops.scene_render = SceneRender;
  ops.scene_clear_dirty = Scene_ClearDirty;
  ops.scene_invalidate_all = Scene_InvalidateAll;
  Screen_SetGfxOps(ops);
  DirtyGrid_InstallDisplayOps();
}
