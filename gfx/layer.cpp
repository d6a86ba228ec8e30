/*
 * Implements the base Layer's geometry and visibility changes. Each setter clamps its input with
 * Bound and returns early when nothing changes; otherwise Invalidate marks the layer rectangle
 * dirty in its scene, before and after the move or resize. Invalidate does nothing outside a
 * scene, and the destructor removes the layer from its scene.
 */
#include "gfx/layer.h"

#include <algorithm>

#include "gfx/scene.h"

namespace {
int32_t Bound(int32_t v) { return std::clamp(v, -kMaxLayerCoordinate, kMaxLayerCoordinate); }
}  // namespace

Layer::~Layer() {
  if (scene) Scene_RemoveLayer(scene, this);
}

void Layer::SetPosition(int32_t nx, int32_t ny) {
  nx = Bound(nx);
  ny = Bound(ny);
  if (nx == x && ny == y) return;
  Invalidate();
  x = nx;
  y = ny;
  Invalidate();
}

void Layer::SetSize(int32_t nw, int32_t nh) {
  nw = Bound(nw);
  nh = Bound(nh);
  if (nw == w && nh == h) return;
  Invalidate();
  w = nw;
  h = nh;
  Invalidate();
}

void Layer::SetScroll(int32_t sx, int32_t sy) {
  sx = Bound(sx);
  sy = Bound(sy);
  if (sx == scrollX && sy == scrollY) return;
  scrollX = sx;
  scrollY = sy;
  if (flags & LAYER_SCROLL_INVALIDATES) Invalidate();
}

void Layer::Draw(BlitTarget*) {}

void Layer::CollectDirty() {}

void Layer::Invalidate() {
  // Only a mark really made counts as "wholly invalid": a layer outside a scene keeps
  // its sprites' own pending marks.
  if (!scene) return;
  Scene_AddDirty(scene, Rect{x, y, x + w, y + h});
  wholeInvalid = 1;
}

void Layer_SetVisible(Layer* layer, int visible) {
  const uint32_t bit = visible ? 1u : 0u;
  if ((layer->visibility & 1u) == bit) return;
  // The rectangle is marked whether the layer is being shown or hidden, because Invalidate does
  // not look at the visibility bit.
  layer->Invalidate();
  layer->visibility = (layer->visibility & ~1u) | bit;
}
