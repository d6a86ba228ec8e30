/*
 * Builds character pictures from bitmaps: walk sheets either loaded from a premade character's
 * bitmap or composed by drawing the body, head and hair bitmaps onto a blank sheet, standing
 * sheets cut from a full sheet, and dialogue head portraits blended from facial layers.
 * WalkSheetSourceOf turns the layer numbers into bitmap names taken from the world's graphics
 * lists, and BuildWalkSheet loads or composes from those names, doing all drawing on the caller's
 * scratch layer. Composed sheets are named in the image and sprite-definition caches under
 * WalkSheetCacheKey, so a later request for the same look and sheet kind loads the shared picture
 * instead of composing it again. Premade sheets are not named in the caches.
 */
#include "world/charpics.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/text.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "story/story_records.h"
#include "story/story_world.h"

namespace {

// A sheet is one picture wide and stacks its pictures vertically, so its height is the picture
// size times the number of pictures.
constexpr int32_t kFullHeight = kWalkPictureSize * kWalkSheetPictures;   // 768
constexpr int32_t kStandHeight = kWalkPictureSize * kStandSheetPictures;  // 256

// A sheet picture of w x h, every pixel transparent, held only by the new sprite.
Sprite* BlankSheet(int32_t height) {
  Sprite* s = new Sprite();
  Sprite_CreateBlank(s, kWalkPictureSize, height);
  Image* image = Sprite_Image(s);
  // The sheet is filled with the key colour so that, once MakeSheet sets TRANS_COLOR, pixels that
  // no part covers stay transparent; without an image or pixels the sprite is returned unfilled.
  if (image && image->pixels)
    for (size_t i = 0, n = static_cast<size_t>(image->width) * image->height; i < n; ++i)
      image->pixels[i] = kKeyColour;
  return s;
}

// The finished sheet: transparent key colour, frames of 32 rows, showing frame 0.
void MakeSheet(Sprite* s) {
  // The sprite and its definition both get TRANS_COLOR, and stripes and frameHeight of 32 split
  // the sheet into one frame per picture, with frame 0 shown first.
  s->flags |= TRANS_COLOR;
  if (s->def) {
    s->def->defFlags |= TRANS_COLOR;
    s->def->stripes = kWalkPictureSize;
  }
  s->frameHeight = kWalkPictureSize;
  s->frame = 0;
  s->frameOffset = 0;
}

void NameInCaches(Sprite* s, const std::string& key) {
  // The image and the definition are named under the same wide key, because BuildWalkSheet reuses
  // a look only when both caches find it.
  const std::u16string wide = NarrowToWide(key);
  if (Image* image = Sprite_Image(s)) ImageCache_SetName(g_imageCache, image, wide.c_str());
  if (s->def) SpriteDefCache_SetName(g_spriteDefCache, s->def, wide.c_str());
}

// The name of list[value mod count], or null for "no layer" (value 0) and for an empty
// list (the layer is then left out).
const std::string* PickLayer(const std::vector<std::string>& list, uint32_t value,
                             const char* what) {
  if (value == 0) return nullptr;
  if (list.empty()) {
    plat::DebugOutput(std::string("gfx.ini: the list ") + what + " is empty; layer " +
                      std::to_string(value) + " left out\n");
    return nullptr;
  }
  // Numbers wrap round the list: value 7 in a list of 3 names picks entry 1.
  return &list[value % list.size()];
}

Sprite* LoadSheetBitmap(const std::string& file, int32_t frame_height) {
  const std::u16string wide = NarrowToWide(file);
  return Sprite_CreateFromBitmap(wide.c_str(), TRANS_COLOR, frame_height);
}

// The standing sheet: the standing picture of each of the 8 sheet directions, in order.
Sprite* StandingFrom(SpriteLayer* layer, Sprite* full) {
  Sprite* stand = BlankSheet(kStandHeight);
  const int32_t frames = Sprite_FrameCount(full);
  for (int32_t d = 0; d < kStandSheetPictures; ++d) {
    // Picture 3d+1 is the middle one of direction d's three walking pictures, so direction 2 takes
    // picture 7.
    const int32_t picture = 3 * d + 1;
    if (picture >= frames) break;  // a premade bitmap shorter than a sheet
    Sprite_SetFrame(full, picture);
    // The chosen frame is drawn at the top of row d of the standing sheet, at y = 32 × d.
    full->x = 0;
    full->y = kWalkPictureSize * d;
    SpriteLayer_RenderSpriteTo(layer, stand, full);
  }
  // The full sheet is consumed here: the caller hands over its ownership and gets back only the
  // standing sheet.
  delete full;
  MakeSheet(stand);
  return stand;
}

}  // namespace

std::string WalkSheetCacheKey(uint32_t body, uint32_t head, uint32_t hair, int full) {
  char key[64];
  // Body 3, head 0, hair 2 and a full sheet give "@npc@3@0@2@1"; 64 bytes hold the prefix plus
  // four numbers of at most 11 characters each.
  std::snprintf(key, sizeof key, "@npc@%d@%d@%d@%d", static_cast<int>(body),
                static_cast<int>(head), static_cast<int>(hair), full);
  return key;
}

WalkSheetSource WalkSheetSourceOf(const StoryWorld* w, uint32_t premade, uint32_t body,
                                  uint32_t head, uint32_t hair) {
  WalkSheetSource src;
  // A look whose three layers are all 0 also counts as premade, and with premade 0 it takes the
  // first premade entry.
  src.premade = premade != 0 || (body == 0 && head == 0 && hair == 0);
  if (src.premade) {
    if (w->npcPremade.empty()) {
      plat::DebugOutput("gfx.ini: the list npcpremade is empty; character " +
                        std::to_string(premade) + " drawn transparent\n");
      // No files are returned, and BuildWalkSheet then makes a transparent sheet.
      return src;
    }
    // Premade numbers count from 1: premade 0 (the all-zero look) and any number past the end of
    // the list take entry 0.
    size_t index = premade == 0 ? 0 : premade - 1;
    if (index >= w->npcPremade.size()) {
      plat::DebugOutput("gfx.ini: npcpremade has no entry " + std::to_string(premade) +
                        "; the first one is used\n");
      index = 0;
    }
    src.files.push_back("npc/walk_full/" + w->npcPremade[index] + ".bmp");
    return src;
  }
  const std::string* names[3] = {PickLayer(w->npcBody, body, "npcbody"),
                                 PickLayer(w->npcHead, head, "npchead"),
                                 PickLayer(w->npcHair, hair, "npchair")};
  // Names stay in body, head, hair order, and BuildWalkSheet draws them in that order, so later
  // layers are drawn after earlier ones.
  for (const std::string* name : names)
    if (name) src.files.push_back("npc/walk_parts/" + *name + ".bmp");
  return src;
}

Sprite* BuildWalkSheet(StoryWorld* w, SpriteLayer* layer, uint32_t premade, uint32_t body,
                       uint32_t head, uint32_t hair, int full) {
  // Normalising full to 0 or 1 keeps the cache key to two forms per look.
  full = full ? 1 : 0;
  const WalkSheetSource src = WalkSheetSourceOf(w, premade, body, head, hair);
  // The bitmaps' names are made of the lists' entries: a stop for one says so.
  const FatalFileOrigin origin(u"gfx.ini");
  if (src.premade) {
    if (src.files.empty()) {
      // An empty premade list gives an all-transparent sheet of the requested height.
      Sprite* blank = BlankSheet(full ? kFullHeight : kStandHeight);
      MakeSheet(blank);
      return blank;
    }
    // Premade bitmaps load split into 32-row frames and are returned as loaded for a full sheet,
    // or cut down for a standing sheet.
    Sprite* sheet = LoadSheetBitmap(src.files[0], kWalkPictureSize);
    if (full) return sheet;
    return StandingFrom(layer, sheet);
  }

  // A composed look: shared through the caches under its key.
  const std::string key = WalkSheetCacheKey(body, head, hair, full);
  const std::u16string wkey = NarrowToWide(key);
  // A shared sprite is loaded only when both the image cache and the definition cache know the
  // key.
  if (ImageCache_Find(g_imageCache, wkey.c_str(), 0) >= 0 &&
      SpriteDefCache_Find(g_spriteDefCache, wkey.c_str(), 0) >= 0) {
    Sprite* shared = new Sprite();
    Sprite_Load(shared, wkey.c_str(), true);
    return shared;
  }
  // Composition always starts from a full 24-picture sheet, even when a standing sheet is wanted,
  // because the standing pictures are cut from it.
  Sprite* sheet = BlankSheet(kFullHeight);
  for (const std::string& file : src.files) {
    // Each part is drawn at the sheet's top-left corner and deleted right after drawing; only the
    // sheet keeps its pixels.
    Sprite* part = LoadSheetBitmap(file, 0);
    part->x = part->y = 0;
    SpriteLayer_RenderSpriteTo(layer, sheet, part);
    delete part;
  }
  MakeSheet(sheet);
  if (full) {
    NameInCaches(sheet, key);
    return sheet;
  }
  // Only the 8-picture result is named, under the key with full 0, so the full and standing sheets
  // of one look are cached apart.
  Sprite* stand = StandingFrom(layer, sheet);
  NameInCaches(stand, key);
  return stand;
}

SpriteGroup* BuildNpcHeadPortrait(void*, SpriteLayer* layer, int32_t x, int32_t y,
                                  const M_NPC* npc) {
  // Builds names such as npc/heads/eyes_4.bmp from a part name and its number.
  auto name = [](const char* part, uint32_t value) {
    return NarrowToWide(std::string("npc/heads/") + part + "_" + std::to_string(value) + ".bmp");
  };
  SpriteGroup* group = new SpriteGroup();
  Sprite* head = SpriteLayer_AddBitmap(layer, name("head", npc->Head).c_str(), x, y, 10);
  // The head gets its own definition before the overlays are blended into its picture.
  Sprite_MakeDefinitionUnique(head);
  const struct {
    const char* part;
    uint32_t value;
    int32_t z;
  } overlays[8] = {{"tatoo", npc->Tatoo, 20},   {"eyes", npc->Eyes, 30},
                   {"eyebrow", npc->Eyebrows, 40}, {"mouth", npc->Mouth, 50},
                   {"nose", npc->Nose, 60},     {"clothes", npc->Clothes, 70},
                   {"hair", npc->Hair, 80},     {"extra", npc->Extra, 90}};
  // Each overlay is added at the same position, blended into the head, then removed again, so the
  // head is the only sprite left on the layer; blending follows array order, tattoo first and
  // extra last.
  for (const auto& o : overlays) {
    Sprite* s = SpriteLayer_AddBitmap(layer, name(o.part, o.value).c_str(), x, y, o.z);
    BlendFrameIntoImage(head, s);
    SpriteLayer_Remove(layer, s);
  }
  SpriteGroup_Add(group, head, 0, 0, 10, 1024);
  return group;
}
