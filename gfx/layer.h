// Layers: the drawable planes of a scene (sprite, fill, shade and lens layers), and
// the z-sorted list in which scenes keep their layers and sprite layers their sprites.
#pragma once

#include <cstdint>

#include "core/mem.h"
#include "gfx/blittarget.h"

struct Scene;

// A sorted array of {item, key} pairs; keys are z values compared unsigned, so a
// negative z sorts after every non-negative z. Equal keys keep insertion order.
// An owning list deletes its items (their virtual destructors) in ZList_DeleteAll.
template <class T>
struct ZPair {
  T* item;
  uint32_t key;
};
template <class T>
struct ZList {
  DynArray<ZPair<T>> pairs;  // records by value
  int32_t owned = 1;

  ZList() = default;
  ZList(const ZList&) = delete;
  ZList& operator=(const ZList&) = delete;
  ~ZList() { pairs.Free(); }  // items are deleted only through ZList_DeleteAll

  int32_t count() const { return pairs.count; }
  T* operator[](int32_t i) const { return pairs.items[i].item; }
};

// Inserts after every pair whose key is <= key.
template <class T>
void ZList_Insert(ZList<T>* list, T* item, uint32_t key) {
  int32_t n = list->pairs.count;
  ZPair<T> pair{item, key};
  if (n == 0 || key >= list->pairs.items[n - 1].key) {
    list->pairs.Append(pair);
    return;
  }
  int32_t lo = 0, hi = n;  // first pair whose key is greater
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (list->pairs.items[mid].key > key) hi = mid; else lo = mid + 1;
  }
  list->pairs.Append(pair);
  std::memmove(static_cast<void*>(&list->pairs.items[lo + 1]), &list->pairs.items[lo],
               sizeof(ZPair<T>) * static_cast<size_t>(n - lo));
  list->pairs.items[lo] = pair;
}
// Removes the first pair holding item; 1 / 0.
template <class T>
int ZList_Remove(ZList<T>* list, T* item) {
  for (int32_t i = 0; i < list->pairs.count; ++i) {
    if (list->pairs.items[i].item == item) {
      list->pairs.RemoveAtNoDelete(i);
      return 1;
    }
  }
  return 0;
}
// When owned, deletes every non-null item; count becomes 0, the block is kept. The
// list is emptied before the first delete, so a destructor that looks for its item
// in the list finds nothing.
template <class T>
void ZList_DeleteAll(ZList<T>* list) {
  int32_t n = list->pairs.count;
  list->pairs.count = 0;
  if (!list->owned || n <= 0) return;
  // Copy the pairs out: a destructor may insert into or remove from the list.
  ZPair<T>* old = static_cast<ZPair<T>*>(MemAlloc(sizeof(ZPair<T>) * static_cast<size_t>(n)));
  std::memcpy(static_cast<void*>(old), list->pairs.items, sizeof(ZPair<T>) * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) delete old[i].item;
  MemFree(old);
}

// Layer behaviour bits.
constexpr uint32_t LAYER_SCROLL_INVALIDATES = 8;
constexpr uint32_t LAYER_SCENE_SIZE = 32;
constexpr uint32_t LAYER_SCENE_SCROLL = 64;

constexpr int32_t kMaxLayerCoordinate = 1 << 20;

struct Layer {
  uint32_t flags = 0;
  Scene* scene = nullptr;
  int32_t wholeInvalid = 1;  // the whole layer rectangle is marked; single sprites are not
  uint32_t visibility = 1;   // bit 0: visible
  // Set through SetPosition, SetSize and SetScroll, which bound each value to
  // +-kMaxLayerCoordinate: far beyond any screen, and sums of a few of them with sprite
  // positions stay in range.
  int32_t x = 0, y = 0;
  int32_t w = 0, h = 0;
  int32_t scrollX = 0, scrollY = 0;

  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  // Removes the layer from its scene (no invalidation).
  virtual ~Layer();
  // Nothing when unchanged; else Invalidate, store, Invalidate.
  virtual void SetPosition(int32_t nx, int32_t ny);
  virtual void SetSize(int32_t nw, int32_t nh);
  // Nothing when unchanged; else store, Invalidate only with LAYER_SCROLL_INVALIDATES.
  virtual void SetScroll(int32_t sx, int32_t sy);
  // Draws inside target->clip (scene coordinates). Base: nothing.
  virtual void Draw(BlitTarget* target);
  // Marks changed parts before a render. Base: nothing.
  virtual void CollectDirty();
  // When in a scene: marks (x, y, x + w, y + h) dirty and sets wholeInvalid.
  virtual void Invalidate();

  bool IsVisible() const { return (visibility & 1) != 0; }
};

// When bit 0 changes: Invalidate first, then set or clear it.
void Layer_SetVisible(Layer* layer, int visible);
inline void Layer_Invalidate(Layer* layer) { layer->Invalidate(); }

// A layer that paints one RGB565 colour over everything it covers. Follows the scene's
// size and scroll.
struct FillLayer : public Layer {
  uint16_t colour = 0;

  FillLayer();  // FillLayer_Init
  void Draw(BlitTarget* target) override;
};
void FillLayer_Init(FillLayer* layer);
void FillLayer_SetColour(FillLayer* layer, uint16_t rgb565);
