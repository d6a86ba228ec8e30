// Map blocks: tile parameters, block ground images, block object groups.
#include "world/mapblock.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/fixed.h"
#include "core/ini.h"
#include "core/notice.h"
#include "core/text.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "story/story_world.h"
#include "world/block_grid.h"
#include "world/region.h"
#include "world/tiles.h"

// Reset at the start of every TileParams_Load.
TileParams g_tileParams;

// ---------------------------------------------------------------------------------------
// Tile parameters.

void TileParams_LoadTable(IniFile* ini, const char* section, int8_t* table, int32_t size) {
  for (int32_t i = 0; i < size; ++i) {
    const int32_t v = IniFile_GetInt(ini, 0, "Param", section, static_cast<uint32_t>(i / 10),
                                     static_cast<uint32_t>(i % 10));
    table[i] = static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
  }
}

bool TileParams_Load(StoryWorld* world) {
  // Clearing first means a missing file leaves zeros, not the previous story's tables.
  g_tileParams = TileParams{};
  IniFile ini;
  IniFile_Init(&ini);
  if (!IniFile_Load(&ini, u"Story\\tileparams.ini")) {
    plat::DebugOutput("Story\\tileparams.ini not found: every tile blocks\n");
    IniFile_Destroy(&ini);
    return false;
  }
  // A file that loads but gives no values still counts as loaded; only a notice is raised.
  NoticeIfEmptyIni(&ini, u"Story\\tileparams.ini",
                   "every tile parameter is 0, so every ground cell blocks and every wall, object and tree "
                   "is an obstacle");
  TileParams& t = g_tileParams;
  TileParams_LoadTable(&ini, "AnimObjs", t.AnimObjs, TileParams::kAnimObjs);
  TileParams_LoadTable(&ini, "Objs", t.Objs, TileParams::kObjs);
  TileParams_LoadTable(&ini, "Walls", t.Walls, TileParams::kWalls);
  TileParams_LoadTable(&ini, "Trees", t.Trees, TileParams::kTrees);
  TileParams_LoadTable(&ini, "TileDecors", t.TileDecors, TileParams::kTileDecors);
  TileParams_LoadTable(&ini, "Tiles", t.Tiles, TileParams::kTiles);
  TileParams_LoadTable(&ini, "Backgr", t.Backgr, TileParams::kBackgr);
  TileParams_LoadTable(&ini, "Walls16", t.Walls16, TileParams::kWalls16);
  IniFile_Destroy(&ini);
  return true;
}

// ---------------------------------------------------------------------------------------
// Drawing rules.

TileRule TileRule_Wall(int8_t value, int32_t y) {
  // z is the cell's top pixel plus 1002. For y = 64: value 0 gives 1066 with an obstacle, value 2
  // gives 1034, and value 4 gives 11066. Value 1 adds a pixel-exact hit test.
  switch (value) {
    case 0: return {y + 1002, SPRITE_OBSTACLE};
    case 1: return {y + 1002, SPRITE_OBSTACLE | SPRITE_HITPIXEL};
    case 2: return {y - 32 + 1002, 0};
    case 4: return {y + 10000 + 1002, 0};
    default: return {y + 1002, 0};
  }
}

TileRule TileRule_Object(int8_t value, int32_t y) {
  // Value 2 uses a fixed z of 1002 whatever the row. Value 1, and every value not listed (negative
  // ones included), is an obstacle with a pixel hit test.
  switch (value) {
    case 0: return {y + 1002, SPRITE_OBSTACLE};
    case 2: return {1002, 0};
    case 3: return {y + 1002, SPRITE_HITDIAMOND};
    case 4: return {y + 11002, 0};
    default: return {y + 1002, SPRITE_OBSTACLE | SPRITE_HITPIXEL};
  }
}

TileRule TileRule_AnimObject(int8_t value, int32_t y) {
  // Value 2 gives a fixed z of 999, one below the fixed z of a plain object.
  if (value == 2) return {999, 0};
  return TileRule_Object(value, y);
}

int32_t TreeFootOffset(uint32_t treeValue) {
  static const int8_t kFoot[32] = {0, 3, 3,  1, 2,  1,  1, 6, 5, 3, 2, 16, 6, 10, 32, 7,
                                   3, 4, 5,  2, 0,  8,  3, 0, 0, 0, 0, 0,  0, 0,  0,  0};
  // The result is subtracted from a tree's z in BuildTrees.
  return treeValue < 32 ? kFoot[treeValue] : 0;
}

namespace {

void Reseed(int32_t column, int32_t row, int32_t pass) {
  // The seed depends only on the cell and the pass, so a cell's random draws repeat on every
  // render, whatever was drawn before it. Example: column 2, row 1, pass 0 gives seed 73 + 262 =
  // 335.
  plat::Srand(static_cast<uint32_t>(row * 73 + pass * 51 + column * 131));
}

// The cells of the block that lie on the level: [x0, x1) x [y0, y1).
struct BlockSpan {
  int32_t x0, y0, x1, y1;
};
// Only the first cell must lie on the level; the far edges are clipped. With SizeX 12 and x0 10,
// x1 is 12, two cells wide.
bool SpanOf(const MS_MAPLEVEL* level, int32_t x0, int32_t y0, BlockSpan* out) {
  const int32_t sx = static_cast<int32_t>(level->SizeX), sy = static_cast<int32_t>(level->SizeY);
  if (x0 < 0 || y0 < 0 || x0 >= sx || y0 >= sy) return false;
  *out = BlockSpan{x0, y0, std::min(x0 + kBlockCells, sx), std::min(y0 + kBlockCells, sy)};
  return true;
}

uint8_t BackgroundAt(MS_MAPLEVEL* level, int32_t x, int32_t y) {
  const int32_t sx = static_cast<int32_t>(level->SizeX), sy = static_cast<int32_t>(level->SizeY);
  // Clamping makes a neighbour outside the level repeat the nearest edge cell.
  x = std::clamp(x, 0, sx - 1);
  y = std::clamp(y, 0, sy - 1);
  return level->Cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y))->background;
}

// Pass 0 for one cell at (px, py) of the block image.
void DrawBackground(StoryWorld* world, SpriteLayer* layer, MS_MAPLEVEL* level, int32_t col,
                    int32_t row, int32_t px, int32_t py) {
  // Ground 0 draws nothing.
  const int32_t b = BackgroundAt(level, col, row);
  if (b == 0) return;
  int differ = 0;
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (BackgroundAt(level, col + dx, row + dy) != b) ++differ;
  // The cell itself never differs, so differ counts 0..8 neighbours. With at most three differing,
  // five copies of its own ground are drawn at the centre and the four diagonals, 10 px out. Each
  // copy takes its variant from r % 3, then r /= 4 moves on to fresh bits.
  if (differ <= 3) {
    static const int32_t kOffsets[5][2] = {{-10, -10}, {-10, 10}, {0, 0}, {10, -10}, {10, 10}};
    int32_t r = plat::Rand();
    for (const auto& o : kOffsets) {
      CreateTileSprite(world, TILE_BACKGROUND, layer, px + o[0], py + o[1], b + 101,
                       (b - 1) * 3 + r % 3);
      r /= 4;
    }
    return;
  }
  // Otherwise a 3 x 3 patch at 10 px spacing is drawn. A neighbour with the same ground gets the
  // cell's own image, and a different nonzero ground gets transition image 100 using the lower
  // ground's frames. One random value serves each column. Example: b 4, n 2, r % 3 = 1 gives frame
  // 4.
  for (int32_t ix = -1; ix <= 1; ++ix) {
    int32_t r = plat::Rand();
    for (int32_t iy = -1; iy <= 1; ++iy) {
      const int32_t n = BackgroundAt(level, col + ix, row + iy);
      if (n == b) {
        CreateTileSprite(world, TILE_BACKGROUND, layer, px + 10 * ix, py + 10 * iy, b + 101,
                         (b - 1) * 3 + r % 3);
      } else if (n != 0) {
        CreateTileSprite(world, TILE_BACKGROUND, layer, px + 10 * ix, py + 10 * iy, 100,
                         (std::min(b, n) - 1) * 3 + r % 3);
      }
      r /= 4;
    }
  }
}

// Amplitude and offset of the light pattern per shading mode.
struct LightMode {
  int32_t amplitude, offset;
};
// Indexed by ShadingMode; modes 0..2 add to the colour and 3..5 scale it.
constexpr LightMode kLightModes[6] = {{250, 150}, {350, 270}, {100, 50},
                                      {32, 16},   {48, 28},   {92, 50}};

int32_t Channel(int32_t v) { return std::clamp(v, 0, 255); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Ground.

void ApplyLightPattern(MS_MAPLEVEL* level, Sprite* block, int32_t x0, int32_t y0) {
  // Only a plain pixel buffer can be edited, so run-length images are skipped.
  Image* image = block ? Sprite_Image(block) : nullptr;
  if (!level || !image || !image->pixels || Image_IsRunLength(image)) return;
  const uint32_t mode = level->ShadingMode;
  if (mode > 5) return;
  const bool additive = mode <= 2;
  const int32_t period = additive ? 12 : 10;
  const LightMode lm = kLightModes[mode];

  // Seeding with the level's UID gives every block of the level the same four coefficients.
  plat::Srand(level->UID);
  int32_t k[4];
  for (int32_t& c : k) {
    // Magnitude 40000..70000 in steps of 3000 (0 gives 40000, 10 gives 70000), with a random sign.
    c = (plat::Rand() % 11) * 3000 + 40000;
    if (plat::Rand() & 1) c = -c;
  }
  const int32_t w = image->width, h = image->height;
  for (int32_t row = 0; row < h; ++row) {
    const int64_t py = 32 * static_cast<int64_t>(y0) + row;
    const int32_t p = plat::Rand() % period;
    int32_t delta = 0;
    // Delta is recomputed every period columns. With period 12 and p 5, next is 7 and
    // recomputation happens at columns 0, 7, 19 and 31.
    int32_t next = period - p;  // the first column after 0 where (column + p) % period is 0
    uint16_t* line = image->pixels + static_cast<size_t>(row) * w;
    for (int32_t col = 0; col < w; ++col) {
      if (col == 0 || col == next) {
        if (col == next) next += period;
        // The sine arguments use level pixel coordinates (32 * x0 + col), not block-local ones.
        const int64_t px = 32 * static_cast<int64_t>(x0) + col;
        // The cast keeps the low 32 bits, so the argument wraps instead of overflowing.
        const int32_t a1 = static_cast<int32_t>(static_cast<uint32_t>(k[0] * py + k[1] * px));
        const int32_t a2 =
            static_cast<int32_t>(static_cast<uint32_t>(k[2] * py + k[3] * px + 90 * 65536));
        const int32_t s1 = FixSin(a1), s2 = FixSin(a2);
        const int32_t v = ((s1 - s2) / 2) * lm.amplitude - lm.offset;
        // A random jitter is added: ±20 in additive modes and ±5 in scaling modes.
        delta = v / 65536 + (additive ? plat::Rand() % 41 - 20 : plat::Rand() % 11 - 5);
      }
      if (delta == 0) continue;
      // A checkerboard: odd pixels get an extra 32 (additive) or 16/256 (scaling).
      const int32_t odd = (row + col) & 1;
      const uint16_t pixel = line[col];
      // RGB565 widened to 8 bits per channel, so 0xFFFF becomes 248, 252, 248.
      int32_t r8 = (pixel >> 11) << 3, g8 = ((pixel >> 5) & 63) << 2, b8 = (pixel & 31) << 3;
      if (additive) {
        const int32_t d = odd * 32 + delta;
        // Example: d = 16 adds 3 to red, 4 to green and 2 to blue.
        r8 = Channel(r8 + (d + 9) / 8);
        g8 = Channel(g8 + (d + 18) / 8);
        b8 = Channel(b8 + d / 8);
      } else {
        // Example: delta -20 on an odd pixel gives f = 252, about 98% of the colour.
        const int32_t f = odd * 16 + delta + 256;
        r8 = Channel((r8 * f) >> 8);
        g8 = Channel((g8 * f) >> 8);
        b8 = Channel((b8 * f) >> 8);
      }
      // Packed back to RGB565; the low bits added by widening are dropped.
      line[col] = static_cast<uint16_t>((r8 >> 3) << 11 | (g8 >> 2) << 5 | (b8 >> 3));
    }
  }
}

Sprite* RenderMapBlock(StoryWorld* world, MS_MAPLEVEL* level, int32_t x0, int32_t y0) {
  BlockSpan span;
  if (!level || !level->CellsLoaded() || !SpanOf(level, x0, y0, &span)) return nullptr;
  // With SizeX 12 and x0 10 the image is 64 pixels wide.
  const int32_t w = (span.x1 - x0) * 32, h = (span.y1 - y0) * 32;
  SpriteLayer* layer = new SpriteLayer();
  layer->SetSize(w, h);
  Sprite* block = new Sprite();
  Sprite_CreateBlank(block, w, h);  // starts black: uncovered ground never shows stale memory

  const int32_t sx = static_cast<int32_t>(level->SizeX), sy = static_cast<int32_t>(level->SizeY);
  // Four passes in order: ground, tiles, decor, shade. They share the one layer, and everything is
  // rendered into the image at the end.
  for (int32_t pass = 0; pass <= 3; ++pass) {
    // Only the ground pass also visits a one-cell ring around the block, so pieces from bordering
    // cells that reach into the block cover its edges.
    const int32_t ring = pass == 0 ? 1 : 0;
    const int32_t r0 = std::max(y0 - ring, 0), r1 = std::min(span.y1 + ring, sy);
    const int32_t c0 = std::max(x0 - ring, 0), c1 = std::min(span.x1 + ring, sx);
    for (int32_t row = r0; row < r1; ++row) {
      for (int32_t col = c0; col < c1; ++col) {
        Reseed(col, row, pass);
        const MapCell& c = *level->Cell(static_cast<uint32_t>(col), static_cast<uint32_t>(row));
        const int32_t px = (col - x0) * 32, py = (row - y0) * 32;
        switch (pass) {
          case 0:
            DrawBackground(world, layer, level, col, row, px, py);
            break;
          case 1:
            if (c.tile) CreateTileSprite(world, TILE_TILE, layer, px, py, 200, c.tile - 1);
            break;
          case 2:
            if (c.decor) CreateTileSprite(world, TILE_DECOR, layer, px, py, 201, c.decor - 1);
            break;
          default:
            // The low six bits hold the shade image (1-based), and the top two bits pick the blend
            // and alpha. Example: 0x85 gives image 4, darkened at alpha 6.
            if (c.shade & 63) {
              Sprite* s = CreateTileSprite(world, TILE_SHADE, layer, px, py, 250,
                                           (c.shade & 63) - 1);
              static const uint32_t kFlags[4] = {BLT_LIGHTEN, BLT_LIGHTEN, BLT_DARKEN,
                                                 BLT_DARKEN};
              static const int32_t kAlpha[4] = {12, 6, 6, 12};
              if (s) {
                s->flags |= kFlags[c.shade >> 6] | ALPHA_LAYER;
                s->alpha = static_cast<uint8_t>(kAlpha[c.shade >> 6]);
              }
            }
            break;
        }
      }
    }
  }
  SpriteLayer_RenderTo(layer, block, 0, 0, w, h);
  // Sprites are cleared from the layer before it is deleted; only the block image is kept.
  SpriteLayer_Clear(layer);
  // Applied after rendering, and only when GfxQuality is nonzero.
  if (world && world->GfxQuality) ApplyLightPattern(level, block, x0, y0);
  delete layer;

  // For block (5, 10) the key is "@block@5@10@".
  const std::string key = "@block@" + std::to_string(x0) + "@" + std::to_string(y0) + "@";
  const std::u16string wkey = NarrowToWide(key);
  ImageCache_SetName(g_imageCache, Sprite_Image(block), wkey.c_str());
  SpriteDefCache_SetName(g_spriteDefCache, block->def, wkey.c_str());
  return block;
}

// ---------------------------------------------------------------------------------------
// Objects.

namespace {

void AddToGroup(SpriteGroup* group, Sprite* sprite, uint32_t flags) {
  // A failed sprite creation is skipped here.
  if (!sprite) return;
  if (flags) Sprite_AddFlags(sprite, flags);
  SpriteGroup_Add(group, sprite, 0, 0, 0, 1024);
}

void BuildTrees(StoryWorld* world, SpriteLayer* layer, SpriteGroup* group, const MapCell& c,
                int32_t col, int32_t row) {
  // Bits 6-7 give the count (0..3) and bits 0-4 the kind; bit 5 is not read. Example: 0x83 draws
  // two trees of kind 3.
  const uint32_t count = c.trees >> 6, kind = c.trees & 31u;
  if (c.trees == 0 || kind == 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    // Three draws per tree: r3 shifts x and r1 shifts y, each by -16..15, and r2 picks one of the
    // kind's four variants.
    const int32_t r1 = plat::Rand(), r2 = plat::Rand(), r3 = plat::Rand();
    const int32_t x = 32 * col - 16 + r3 % 32, y = 32 * row - 16 + r1 % 32;
    const int32_t z = y - TreeFootOffset(kind) + 1000;
    Sprite* s = CreateTileSprite(world, TILE_TREES, layer, x, y, z,
                                 static_cast<int32_t>(kind - 1) * 4 + r2 % 4);
    // A tree is an obstacle when its table entry is 0.
    AddToGroup(group, s, g_tileParams.Tree(kind) == 0 ? SPRITE_OBSTACLE : 0);
  }
}

void BuildWall(StoryWorld* world, SpriteLayer* layer, SpriteGroup* group, const MapCell& c,
               int32_t col, int32_t row) {
  const int32_t x = 32 * col, y = 32 * row;
  // The top two bits select the form. Form 0 is one whole wall image, form 2 is four 16-pixel
  // quarters, and forms 1 and 3 draw nothing.
  const uint32_t form = c.wall >> 30;
  if (form == 0 && c.wall != 0) {
    const TileRule rule = TileRule_Wall(g_tileParams.Wall(c.wall), y);
    Sprite* s = CreateTileSprite(world, TILE_WALLS, layer, x, y, rule.z,
                                 static_cast<int32_t>(c.wall - 1));
    AddToGroup(group, s, rule.flags);
  } else if (form == 2) {
    const int32_t set = static_cast<int32_t>((c.wall >> 24) & 63);
    if (set == 0) return;  // no piece set: nothing to draw
    for (int32_t q = 0; q < 4; ++q) {
      // Quarter q takes a 5-bit piece from bits 6q, and the set comes from bits 24-29. Example:
      // set 2, piece 5 gives frame 34.
      const int32_t piece = static_cast<int32_t>((c.wall >> (6 * q)) & 31);
      if (piece == 0) continue;
      // Pieces 1..15 are low, with z y + 1001, and always obstacles. Higher pieces take z y +
      // 10000 and block only in the upper quarters, or in a lower quarter whose upper quarter is
      // filled.
      const bool low = piece - 1 < 15;
      const bool upper = q < 2;
      const bool aboveFilled = !upper && ((c.wall >> (6 * (q - 2))) & 31) != 0;
      const int32_t z = low ? y + 1001 : y + 10000;
      Sprite* s = CreateTileSprite(world, TILE_WALLS16, layer, x + 16 * (q & 1), y + 16 * (q >> 1),
                                   z, (piece - 1) + (set - 1) * 30);
      AddToGroup(group, s, (low || upper || aboveFilled) ? SPRITE_OBSTACLE : 0);
    }
  }
}

}  // namespace

SpriteGroup* BuildBlockObjects(StoryWorld* world, MS_MAPLEVEL* level, SpriteLayer* layer,
                               int32_t x0, int32_t y0) {
  BlockSpan span;
  if (!level || !level->CellsLoaded() || !layer || !SpanOf(level, x0, y0, &span)) return nullptr;
  SpriteGroup* group = new SpriteGroup();
  // Trees are seeded with pass 3 and walls and objects with pass 4, so their random draws repeat
  // between builds.
  for (int32_t pass = 3; pass <= 6; ++pass) {
    for (int32_t row = y0; row < span.y1; ++row) {
      for (int32_t col = x0; col < span.x1; ++col) {
        Reseed(col, row, pass);
        const MapCell& c = *level->Cell(static_cast<uint32_t>(col), static_cast<uint32_t>(row));
        if (pass == 3) {
          BuildTrees(world, layer, group, c, col, row);
        } else if (pass == 4) {
          BuildWall(world, layer, group, c, col, row);
          if (c.object) {
            // The z comes from the cell's top pixel row, 32 * row.
            const TileRule rule = TileRule_Object(g_tileParams.Object(c.object), 32 * row);
            Sprite* s = CreateTileSprite(world, TILE_OBJECTS, layer, 32 * col, 32 * row, rule.z,
                                         c.object - 1);
            AddToGroup(group, s, rule.flags);
          }
        }
      }
    }
  }
  return group;
}

SpriteGroup* BuildBlockAnimObjects(StoryWorld* world, MS_MAPLEVEL* level, SpriteLayer* layer,
                                   int32_t x0, int32_t y0, int32_t phase) {
  BlockSpan span;
  if (!level || !level->CellsLoaded() || !layer || !SpanOf(level, x0, y0, &span)) return nullptr;
  SpriteGroup* group = new SpriteGroup();
  for (int32_t row = y0; row < span.y1; ++row) {
    for (int32_t col = x0; col < span.x1; ++col) {
      Reseed(col, row, 6);
      const MapCell& c = *level->Cell(static_cast<uint32_t>(col), static_cast<uint32_t>(row));
      if (c.animObject == 0) continue;
      const TileRule rule = TileRule_AnimObject(g_tileParams.AnimObject(c.animObject), 32 * row);
      // Animated objects have eight frames each, so object 3 at phase 5 uses frame 21.
      Sprite* s = CreateTileSprite(world, TILE_ANIMOBJECTS, layer, 32 * col, 32 * row, rule.z,
                                   (c.animObject - 1) * 8 + phase);
      AddToGroup(group, s, rule.flags);
    }
  }
  return group;
}

void SpriteGroup_SetFrame(SpriteGroup* group, int32_t frame) {
  if (!group) return;
  // Empty records are skipped; every sprite gets the same frame.
  for (int32_t i = 0; i < group->records.count; ++i)
    if (Sprite* s = group->records.items[i].sprite) Sprite_SetFrame(s, frame);
}
