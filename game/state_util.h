#pragma once
// Small helpers the game states share for tearing down their pages and layers and for
// reporting a failure.
#include <cstdio>
#include <string>

#include "gfx/scene.h"
#include "platform/services.h"
#include "ui/pageset.h"

// A failure message to stderr and to the debug output.
inline void Report(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  plat::DebugOutput(text + "\n");
}

// Suspends and frees a page set, leaving the pointer null; null is left alone.
inline void DestroySet(UiPageSet*& set) {
  if (set == nullptr) return;
  UiPageSet_Suspend(set);
  delete set;
  set = nullptr;
}

// Unlinks a layer from its scene and frees it (or just frees one that is in no scene),
// leaving the pointer null; null is left alone.
template <typename L>
void DeleteLayer(L*& layer) {
  if (layer == nullptr) return;
  if (layer->scene != nullptr) Scene_DeleteLayer(layer->scene, layer);
  else delete layer;
  layer = nullptr;
}
