// Character pictures: walk sheets of 24 pictures (8 directions x 3 walking pictures) taken
// from a premade character's bitmap or composed from body, head and hair layers, the reduced
// standing sheets of 8 pictures, and the dialogue head portraits composed from a head and
// eight facial layers. The names the layer numbers select come from the graphics lists of
// "gfx.ini" (world/gfxlists.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StoryWorld;
struct M_NPC;
struct Sprite;
struct SpriteGroup;
struct SpriteLayer;

constexpr int32_t kWalkPictureSize = 32;
constexpr int32_t kWalkSheetPictures = 24;
constexpr int32_t kStandSheetPictures = 8;

// The bitmaps a look is drawn from: a premade character's sheet ("npc/walk_full/%s.bmp"),
// or the body, head and hair layers that are not 0 ("npc/walk_parts/%s.bmp", in drawing
// order). Numbers outside a list wrap round it (a premade number outside its list takes the
// first entry); a list that is empty gives nothing for its layer.
struct WalkSheetSource {
  bool premade = false;
  std::vector<std::string> files;
};
WalkSheetSource WalkSheetSourceOf(const StoryWorld* world, uint32_t premade, uint32_t body,
                                  uint32_t head, uint32_t hair);

// "@npc@%d@%d@%d@%d": body, head, hair and the full-sheet flag.
std::string WalkSheetCacheKey(uint32_t body, uint32_t head, uint32_t hair, int full);

// The character's walk sheet (full 1) or standing sheet (full 0); the caller owns the sprite.
// `layer` is a scratch layer the caller deletes afterwards. A missing bitmap is fatal; a list
// the look needs that is empty gives a sheet of transparent pictures.
Sprite* BuildWalkSheet(StoryWorld* world, SpriteLayer* layer, uint32_t premade, uint32_t body,
                       uint32_t head, uint32_t hair, int full);

// The composed head portrait of the character as a sprite of the layer at (x, y), z 10,
// returned in a new group (remove it with SpriteLayer_RemoveGroup).
SpriteGroup* BuildNpcHeadPortrait(void* ignored, SpriteLayer* layer, int32_t x, int32_t y,
                                  const M_NPC* npc);
