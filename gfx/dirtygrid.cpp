/*
 * Tracks changed screen areas on a fixed grid of 32 rows of 32 cells, one bit per cell, where each
 * row is a 32-bit word. DirtyGrid_Reset sizes the cells to the area and clears them, the mark
 * calls set bits, and DirtyGrid_ExtractRects turns the set bits back into clipped rectangles. The
 * install call hands the extract, area and mark-all operations to the display.
 */
#include "gfx/dirtygrid.h"

#include <algorithm>
#include <bit>

void DirtyGrid_Reset(DirtyGrid* grid, const Rect& rect) {
  // Cells are sized so 32 of them cover the area, rounded up to an even width. For example, right
  // 640 gives (703 / 64) * 2 = 20 pixels, and 32 * 20 = 640.
  grid->cellW = ((rect.right + 63) / 64) * 2;
  grid->cellH = ((rect.bottom + 63) / 64) * 2;
  for (uint32_t& row : grid->rows) row = 0;
}

void DirtyGrid_MarkRect(DirtyGrid* grid, const Rect& rect) {
  // Intersect with (0, 0, 32 * cellW - 1, 32 * cellH - 1); a grid without cells (reset
  // over an empty area) has an empty clip and is never divided by.
  const int32_t left = std::max(rect.left, 0);
  const int32_t top = std::max(rect.top, 0);
  const int32_t right = std::min(rect.right, 32 * grid->cellW - 1);
  const int32_t bottom = std::min(rect.bottom, 32 * grid->cellH - 1);
  if (right <= left || bottom <= top || grid->cellW <= 0 || grid->cellH <= 0) return;
  const int32_t c0 = left / grid->cellW, c1 = right / grid->cellW;
  const int32_t r0 = top / grid->cellH, r1 = bottom / grid->cellH;
  // Bits c0 through c1 are set, with c1 of 31 or more taking all high bits. For example, cellW 20,
  // left 30 and right 100 give c0 1 and c1 5, so bits = 0x3F & ~0x1 = 0x3E.
  const uint32_t bits = (c1 >= 31 ? 0xFFFFFFFFu : ((1u << (c1 + 1)) - 1)) & ~((1u << c0) - 1);
  for (int32_t r = r0; r <= r1; ++r) grid->rows[r] |= bits;
}

void DirtyGrid_MarkAll(DirtyGrid* grid) {
  for (uint32_t& row : grid->rows) row = 0xFFFFFFFFu;
}

bool DirtyGrid_IsClean(const DirtyGrid* grid) {
  for (uint32_t row : grid->rows)
    if (row) return false;
  return true;
}

void DirtyGrid_ExtractRects(const DirtyGrid* grid, RectList* out, const Rect& clip) {
  int32_t bandStart = -1;
  for (int32_t r = 0; r < 32; ++r) {
    // Rows equal to the next one are merged into one band, so identical rows yield a single taller
    // rectangle. Clean rows form bands too, but they add nothing.
    if (r < 31 && grid->rows[r] == grid->rows[r + 1]) {
      if (bandStart < 0) bandStart = r;
      continue;
    }
    uint32_t bits = grid->rows[r];
    const int32_t top = (bandStart >= 0 ? bandStart : r) * grid->cellH;
    const int32_t bottom = (r + 1) * grid->cellH;
    int32_t c = 0;
    while (c < 32) {
      // The guard keeps the shift count below 32, since shifting a 32-bit value by 32 is
      // undefined.
      uint32_t rest = c < 32 ? bits >> c : 0;
      if (rest == 0) break;
      c += std::countr_zero(rest);
      int32_t c0 = c;
      uint32_t run = bits >> c0;
      // Each run of set bits from c0 becomes one rectangle, and then the scan resumes after it.
      int32_t len = (run == 0xFFFFFFFFu) ? 32 : std::countr_one(run);
      int32_t c1 = std::min(c0 + len, 32);
      Rect rect{c0 * grid->cellW, top, c1 * grid->cellW, bottom};
      rect.left = std::max(rect.left, clip.left);
      rect.top = std::max(rect.top, clip.top);
      rect.right = std::min(rect.right, clip.right);
      rect.bottom = std::min(rect.bottom, clip.bottom);
      RectList_Add(out, rect);
      c = c1;
    }
    bandStart = -1;
  }
}

int64_t DirtyGrid_DirtyArea(const DirtyGrid* grid) {
  int64_t cells = 0;
  for (uint32_t row : grid->rows) cells += std::popcount(row);
  // Counts whole cells, so the result can exceed the area the marked rectangles actually cover.
  return cells * grid->cellW * grid->cellH;
}

void RectList_Free(RectList* list) { list->Free(); }

namespace {
// These adapters give the grid calls the pointer-taking signatures that DirtyGridOps holds.
void ExtractOp(DirtyGrid* grid, RectList* out, const Rect* clip) { DirtyGrid_ExtractRects(grid, out, *clip); }
int64_t AreaOp(DirtyGrid* grid) { return DirtyGrid_DirtyArea(grid); }
void MarkAllOp(DirtyGrid* grid) { DirtyGrid_MarkAll(grid); }
}  // namespace

void DirtyGrid_InstallDisplayOps() {
  DirtyGridOps ops;
  ops.extract_rects = ExtractOp;
  ops.dirty_area = AreaOp;
  ops.mark_all = MarkAllOp;
  Display_SetDirtyGridOps(ops);
}
