// A scene: a rectangle of the back buffer holding a z-ordered list of layers and a
// dirty grid. Every mark also reaches the owning screen's grid (moved by the scene
// position), which the present reads.
#pragma once

#include <cstdint>

#include "gfx/blittarget.h"
#include "gfx/dirtygrid.h"
#include "gfx/layer.h"

struct Scene {
  ZList<Layer> layers;  // owning, drawn lowest z first
  int32_t x = 0, y = 0;
  int32_t w = 0, h = 0;
  int32_t scrollX = 0, scrollY = 0;
  DirtyGrid grid;                   // scene coordinates
  DirtyGrid* screenGrid = nullptr;  // the owning screen's grid, or none
  void* screen = nullptr;           // the owning screen (opaque here)

  Scene();   // Scene_Init
  ~Scene();  // Scene_Destroy
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
};

void Scene_Init(Scene* scene);
void Scene_Destroy(Scene* scene);
// A scene for a screen: size (w, h) at (0, 0), scroll 0, marks also go to screenGrid.
Scene* Scene_CreateForScreen(void* screen, DirtyGrid* screenGrid, int32_t w, int32_t h);

void Scene_AddLayer(Scene* scene, Layer* layer, int32_t z);
void Scene_AddLayerAt(Scene* scene, Layer* layer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t z);
int Scene_RemoveLayer(Scene* scene, Layer* layer);  // unlinks without deleting
int Scene_DeleteLayer(Scene* scene, Layer* layer);  // unlinks, deletes, marks the whole scene
void Scene_SetPosition(Scene* scene, int32_t x, int32_t y);
void Scene_SetSize(Scene* scene, int32_t w, int32_t h);
void Scene_SetScroll(Scene* scene, int32_t x, int32_t y);
void Scene_AddDirty(Scene* scene, const Rect& rect);
void Scene_InvalidateAll(Scene* scene);
void Scene_ClearDirty(Scene* scene);
// Redraws the dirty parts of every visible layer into `target`, whose pixels are the
// back buffer's origin (the scene's position is applied here). target->clip is used
// as scratch; the back buffer's size bounds every write.
void Scene_Render(Scene* scene, BlitTarget* target, int32_t bufferWidth = 320, int32_t bufferHeight = 240);

// Installs the scene and grid operations the screen base (frame/) and the display's
// present use. Called once at start-up.
void Scene_InstallFrameOps();
