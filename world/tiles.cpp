// Tile kinds, the world's template cache and tile sprites.
#include "world/tiles.h"

#include <set>
#include <string>

#include "core/text.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "story/story_world.h"
#include "world/region.h"

namespace {

// One row per tile kind: where its bitmaps are found, how pictures are stacked in them and whether
// the template gets TRANS_COLOR.
struct KindInfo {
  const char* pattern;  // bitmap name before the number
  // Pictures stacked in one bitmap: picture index / frames picks the bitmap and index % frames the
  // frame within it, e.g. trees (4) index 9 is bitmap 2, frame 1.
  int32_t frames;
  int32_t frameHeight;
  bool transparent;     // TRANS_COLOR on the template
};

// Indexed directly by the kind value; row 0 is an empty placeholder that ValidKind never lets
// through.
const KindInfo kKinds[kTileKindLists] = {
    {nullptr, 0, 0, false},
    {"tiles/background_", 3, 32, true},
    {"tiles/tiles_", 4, 32, true},
    {"tiles/tiledecors_", 2, 32, true},
    {"tiles/shade_", 1, 32, false},
    {"tiles/trees_", 4, 32, true},
    {"tiles/walls_", 4, 32, true},
    {"tiles/walls16_", 15, 16, false},
    {"tiles/objects_", 1, 32, true},
    {"tiles/animobjects_", 8, 32, true},
    {"tiles/item_", 1, 32, true},
};

// Kind 0 and anything at or beyond kTileKindLists are rejected, so the kKinds lookups below never
// read the placeholder or past the table.
bool ValidKind(int32_t kind) { return kind >= 1 && kind < kTileKindLists; }

}  // namespace

int32_t TileKind_Frames(int32_t kind) { return ValidKind(kind) ? kKinds[kind].frames : 0; }

int32_t TileKind_FrameHeight(int32_t kind) {
  return ValidKind(kind) ? kKinds[kind].frameHeight : 0;
}

bool TileKind_OneBitmapPerPicture(int32_t kind) {
  return kind == TILE_SHADE || kind == TILE_OBJECTS || kind == TILE_ITEM;
}

// Example: walls16 (15 frames), picture 31 lies in bitmap 2; for shade, objects and item the
// picture index is the bitmap number.
int32_t TileKind_BitmapOf(int32_t kind, int32_t index) {
  if (!ValidKind(kind) || TileKind_OneBitmapPerPicture(kind)) return index;
  return index / kKinds[kind].frames;
}

// Kind 5, bitmap 3 gives "tiles/trees_3.bmp", widened to UTF-16.
std::u16string TileKind_BitmapName(int32_t kind, int32_t bitmap) {
  if (!ValidKind(kind)) return {};
  std::string name = kKinds[kind].pattern;
  name += std::to_string(bitmap);
  name += ".bmp";
  return NarrowToWide(name);
}

TileCache::~TileCache() {
  for (auto& list : lists)
    for (TileCacheEntry& e : list) delete e.sprite;
}

// The cache is made lazily and kept in the world; the cast relies on tileCache only ever holding a
// TileCache made here.
TileCache* StoryWorld_TileCache(StoryWorld* world) {
  if (!world) return nullptr;
  if (!world->tileCache) world->tileCache = std::make_unique<TileCache>();
  return static_cast<TileCache*>(world->tileCache.get());
}

// Linear search of the kind's list; it never creates the cache, so it returns null before the
// first add. With duplicate bitmaps the earliest entry wins.
Sprite* TileCache_Find(StoryWorld* world, int32_t kind, int32_t bitmap) {
  if (!ValidKind(kind) || !world || !world->tileCache) return nullptr;
  for (const TileCacheEntry& e : static_cast<TileCache*>(world->tileCache.get())->lists[kind])
    if (e.bitmap == bitmap) return e.sprite;
  return nullptr;
}

// Ownership of templ passes here on every path: stored on success, deleted on failure. Duplicates
// are not checked.
void TileCache_Add(StoryWorld* world, Sprite* templ, int32_t kind, int32_t bitmap) {
  TileCache* cache = StoryWorld_TileCache(world);
  if (!cache || !ValidKind(kind)) {
    plat::DebugOutput("TileCache_Add: no world or unknown tile kind; template dropped\n");
    delete templ;
    return;
  }
  cache->lists[kind].push_back(TileCacheEntry{templ, bitmap});
}

// Resetting runs ~TileCache, deleting every template; the next StoryWorld_TileCache call starts an
// empty cache.
void ClearTileCache(StoryWorld* world) {
  if (world) world->tileCache.reset();
}

Sprite* CreateTileSprite(StoryWorld* world, int32_t kind, SpriteLayer* layer, int32_t x,
                         int32_t y, int32_t z, int32_t index) {
  if (!world || !layer || !ValidKind(kind) || index < 0) {
    plat::DebugOutput("CreateTileSprite: no world or layer, or an unknown tile kind or picture\n");
    return nullptr;
  }
  const KindInfo& info = kKinds[kind];
  const bool onePerPicture = TileKind_OneBitmapPerPicture(kind);
  // Example: tiles (4 frames), picture 6 needs bitmap 1 and, below, frame 2.
  const int32_t bitmap = onePerPicture ? index : index / info.frames;
  Sprite* templ = TileCache_Find(world, kind, bitmap);
  if (!templ) {
    const std::u16string name = TileKind_BitmapName(kind, bitmap);
    templ = SpriteLayer_AddBitmap(layer, name.c_str(), x, y, z);  // a missing file is fatal
    // Frame height goes into the shared definition, as do the flags, so every copy made from this
    // template cuts and draws frames the same way.
    templ->def->stripes = info.frameHeight;
    templ->frameHeight = info.frameHeight;
    if (info.transparent) templ->flags |= TRANS_COLOR;
    templ->def->defFlags = templ->flags;
    SpriteLayer_Unlink(layer, templ);  // a template is drawn by no layer
    templ->layer = nullptr;
    // Later calls for the same kind and bitmap find this template and only make copies.
    TileCache_Add(world, templ, kind, bitmap);
  }
  Sprite* sprite = SpriteLayer_AddCopy(layer, templ, x, y, z, 0, 0, 0);
  if (!onePerPicture) Sprite_SetFrame(sprite, index % info.frames);
  return sprite;
}

// The temporary layer exists only to drive the preload calls; the per-kind sets make each bitmap
// load at most once per call.
void PreloadLevelImages(StoryWorld* world, MS_MAPLEVEL* level) {
  if (!level || !level->CellsLoaded()) return;
  SpriteLayer temp;
  std::set<int32_t> done[kTileKindLists];
  auto preload = [&](int32_t kind, int32_t bitmap, bool skipCached) {
    if (bitmap < 0 || !done[kind].insert(bitmap).second) return;
    // Only background and whole-cell wall requests consult the template cache; the other kinds are
    // preloaded even when cached.
    if (skipCached && TileCache_Find(world, kind, bitmap)) return;
    SpriteLayer_PreloadImage(&temp, TileKind_BitmapName(kind, bitmap).c_str());
  };
  auto each = [&](auto&& f) {
    for (uint32_t y = 0; y < level->SizeY; ++y)
      for (uint32_t x = 0; x < level->SizeX; ++x) f(*level->Cell(x, y));
  };
  each([&](const MapCell& c) {
    // Cell values are 1-based with 0 meaning empty; here the value minus one is used as the bitmap
    // number.
    if (c.background) preload(TILE_BACKGROUND, c.background - 1, true);
  });
  each([&](const MapCell& c) {
    // Tile values are 1-based pictures; tile 9 is picture 8, bitmap 2.
    if (c.tile) preload(TILE_TILE, (c.tile - 1) / 4, false);
  });
  each([&](const MapCell& c) {
    if (c.decor) preload(TILE_DECOR, (c.decor - 1) / 2, false);
  });
  each([&](const MapCell& c) {
    // Only the low six bits of shade, and the low five of trees below, hold the picture.
    if (c.shade & 63) preload(TILE_SHADE, (c.shade & 63) - 1, false);
  });
  each([&](const MapCell& c) {
    if (c.trees & 31) preload(TILE_TREES, (c.trees & 31) - 1, false);
  });
  each([&](const MapCell& c) {
    // The top two bits pick the wall form: 0 is a whole-cell 1-based picture, 2 a composite set in
    // bits 24..29.
    const uint32_t form = c.wall >> 30;
    if (form == 0 && c.wall != 0) {
      preload(TILE_WALLS, static_cast<int32_t>((c.wall - 1) / 4), true);
    } else if (form == 2) {
      const int32_t set = static_cast<int32_t>((c.wall >> 24) & 63);
      if (set >= 1) {
        // Each composite set uses two walls16 bitmaps: set 3 needs bitmaps 4 and 5.
        preload(TILE_WALLS16, 2 * set - 2, false);
        preload(TILE_WALLS16, 2 * set - 1, false);
      }
    }
  });
  each([&](const MapCell& c) {
    if (c.object) preload(TILE_OBJECTS, c.object - 1, false);
  });
}
