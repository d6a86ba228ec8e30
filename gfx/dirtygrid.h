// The dirty grid: 32 x 32 cells over an area, one bit per cell, one word per row.
// Marking is a few OR operations; extraction merges identical consecutive rows into
// bands so a moving sprite gives one rectangle.
#pragma once

#include <cstdint>

#include "frame/display.h"  // Rect, RectList, RectList_Add

struct DirtyGrid {
  int32_t cellW = 0;
  int32_t cellH = 0;
  uint32_t rows[32] = {};  // row r, bit c set = cell (c, r) dirty
};

// Cell size from the covered rectangle's right and bottom:
// cellW = ((right + 63) / 64) * 2, cellH = ((bottom + 63) / 64) * 2; all cells clean.
void DirtyGrid_Reset(DirtyGrid* grid, const Rect& rect);
// Marks every cell the rectangle touches, both ends included (a rectangle whose
// exclusive edge lies on a cell boundary also marks the next cell). Clipped to the grid.
void DirtyGrid_MarkRect(DirtyGrid* grid, const Rect& rect);
void DirtyGrid_MarkAll(DirtyGrid* grid);
// Appends the dirty rectangles (band by band from the top, runs left to right), each
// intersected with `clip` (empty intersections are appended too).
void DirtyGrid_ExtractRects(const DirtyGrid* grid, RectList* out, const Rect& clip);
// Number of dirty cells x cellW x cellH.
int64_t DirtyGrid_DirtyArea(const DirtyGrid* grid);
bool DirtyGrid_IsClean(const DirtyGrid* grid);

// Frees the item block; count and capacity become 0.
void RectList_Free(RectList* list);

// Hands the display (frame/) the grid operations it uses during present.
void DirtyGrid_InstallDisplayOps();
