// Images in memory: plain RGB565 bitmaps with an optional alpha map, and run-length
// palette images kept packed and decoded while drawn. Readers for Windows bitmaps
// ("BM") and run-length palette images ("RL").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FileHandle;
struct ImageCache;
struct Sprite;

constexpr uint16_t kKeyColour = 0xF81F;  // transparent key (magenta)

// Image format bits.
constexpr uint32_t IMAGE_RLE = 0x1000000;       // run-length palette image
constexpr uint32_t IMAGE_RLE_ALPHA = 0x1;       // its palette carries an alpha table

// Load flags (share the value space of the sprite flags).
constexpr uint32_t LOAD_RGB565 = 0x800;
constexpr uint32_t LOAD_RGB555 = 0x400;
constexpr uint32_t LOAD_RGB444 = 0x200;
constexpr uint32_t LOAD_FORMAT_OTHER = 0x100;   // a format bit for the default rule only
constexpr uint32_t LOAD_FORMAT_MASK = 0xF00;
constexpr uint32_t LOAD_GREY = 0x10000;
constexpr uint32_t LOAD_INVERT = 0x20000;
constexpr uint32_t LOAD_NO_RED = 0x40000;
constexpr uint32_t LOAD_NO_GREEN = 0x80000;
constexpr uint32_t LOAD_NO_BLUE = 0x100000;
constexpr uint32_t LOAD_COLORCORRECT = 0x200000;  // neutral here; still a distinct cache key

// Largest image the readers accept (per side and in pixels).
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = 16 * 1024 * 1024;

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t format = 0;
  // Plain image: width * height RGB565 values, row-major, top row first.
  // Run-length image: the file content after its 12-byte header (colour table,
  // alpha table, row-length table, row codes), packedSize bytes, kept packed.
  uint16_t* pixels = nullptr;
  uint8_t* alphaMap = nullptr;  // plain image: one level 0..32 per pixel, or none
  uint16_t paletteCount = 0;    // run-length image
  // Run-length image: height + 1 entries; row i's codes are the bytes
  // [rowOffsets[i], rowOffsets[i + 1]) of the packed data.
  uint32_t* rowOffsets = nullptr;
  uint32_t packedSize = 0;      // run-length image: bytes of packed data
  // Run-length image: its pixels decoded on first use by the zoom and rotation
  // blitters (key colour where transparent) and the alpha levels; freed with the image.
  uint16_t* decoded = nullptr;
  uint8_t* decodedAlpha = nullptr;

  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();
};

void Image_Init(Image* image);
void Image_Destroy(Image* image);  // frees the row table, the pixels and the alpha map

inline bool Image_IsRunLength(const Image* image) { return (image->format & IMAGE_RLE) != 0; }

// A plain w x h image; its pixels are cleared to 0 (black); no alpha map.
Image* Image_CreatePlain(int32_t width, int32_t height);

// Run-length images. The reader checks every table, row length, code parameter and
// palette index against the data, so drawing code may trust them:
//  - each row's codes lie wholly inside the row (a 254 has its index and count, a 255
//    its count), every palette index is < paletteCount, alpha-table levels are 0..32;
//  - a row may cover fewer pixels than the width (the rest reads as transparent) or
//    more (drawing stops at the width).
inline const uint8_t* RunLengthImage_Data(const Image* image) {
  return reinterpret_cast<const uint8_t*>(image->pixels);
}
inline const uint16_t* RunLengthImage_Palette(const Image* image) { return image->pixels; }
// The palette's alpha table, or null when it has none.
inline const uint8_t* RunLengthImage_AlphaTable(const Image* image) {
  return (image->format & IMAGE_RLE_ALPHA) ? RunLengthImage_Data(image) + 2u * image->paletteCount : nullptr;
}
inline const uint8_t* RunLengthImage_Row(const Image* image, int32_t row, uint32_t* length) {
  *length = image->rowOffsets[row + 1] - image->rowOffsets[row];
  return RunLengthImage_Data(image) + image->rowOffsets[row];
}
// One code of a valid run-length row, read at codes[*i] (which it passes): `count`
// pixels of palette entry `index`, or transparent pixels where `index` is -1.
struct RunLengthRun {
  int32_t index;
  int32_t count;
};
inline RunLengthRun RunLengthImage_NextRun(const uint8_t* codes, uint32_t* i) {
  const uint8_t c = codes[*i];
  if (c == 254) {
    RunLengthRun run{codes[*i + 1], codes[*i + 2]};
    *i += 3;
    return run;
  }
  if (c == 255) {
    RunLengthRun run{-1, codes[*i + 1]};
    *i += 2;
    return run;
  }
  *i += 1;
  return RunLengthRun{c != 0 ? static_cast<int32_t>(c) : -1, 1};
}
// RGB565 value at (x, y), 0xF81F for a transparent pixel, 0 at or beyond the end of the
// row's codes (and for coordinates outside the image).
uint16_t RunLengthImage_GetPixel(const Image* image, int32_t x, int32_t y);

// Colour packing of the bitmap reader (channels 0..255).
uint16_t PackColor(uint32_t flags, int32_t r, int32_t g, int32_t b);

// Reads an open image file (magic "BM" or "RL") through the cache's file system.
// Flags with none of 0x100/0x200/0x400/0x800 get 0x800. Null for an unknown magic or a
// malformed file. The caller closes the file.
Image* LoadImageFile(ImageCache* cache, FileHandle* file, uint32_t flags);
// The same from bytes in memory (the whole file, magic included); `note` as for LoadBmp.
Image* LoadImageFromMemory(const uint8_t* data, size_t size, uint32_t flags, std::string* note = nullptr);
// The readers proper: `data` is the file from its first byte (magic included). `note`,
// when given, learns what is wrong with the file: why there is no picture (null), or why
// the picture is a stand-in (a depth that is not decoded); it is left alone otherwise.
// A bitmap of a depth other than 4, 8, 16, 24 or 32 is not decoded: it loads as a
// transparent picture (key colour) of the header's size.
Image* LoadBmp(const uint8_t* data, size_t size, uint32_t flags, std::string* note = nullptr);
// For a bitmap of a kind LoadBmp refuses (compressed, bit fields, the oldest header),
// what it is; empty for any other data.
std::string BmpUnsupportedReason(const uint8_t* data, size_t size);
Image* RunLengthImage_Load(const uint8_t* data, size_t size, uint32_t flags);

// Deep copy (plain and run-length images).
Image* Image_Clone(const Image* image);
// One outline pass: every key pixel with a non-key neighbour (of up to eight) becomes
// `colour`. The alpha map is dropped. Plain images only.
void OutlineImage(Image* image, uint16_t colour);
// Composites the source sprite's current frame over the destination sprite's current
// frame in the destination's image (character pictures).
void BlendFrameIntoImage(Sprite* dest, Sprite* src);
