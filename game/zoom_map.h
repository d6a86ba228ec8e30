// The overview map of a level for the state "Zoom": its scale and size, the name of its
// prepared picture file and the file's reading, the sampling of one rendered block into the
// overview and the pass that replaces lone specks by their surroundings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZoomSize {
  int32_t scale = 1;
  int32_t width = 0;
  int32_t height = 0;
};

// The overview of a level of size_x × size_y cells fits into 300 × 190 pixels.
ZoomSize Zoom_Size(uint32_t size_x, uint32_t size_y);

// "zoom/%d.zom" with the level's UID (printed signed), after the table of the five levels
// that show another level's picture.
uint32_t Zoom_PictureUid(uint32_t level_uid);
std::string Zoom_FileName(uint32_t level_uid);

// Largest side of a prepared picture.
constexpr uint32_t kZoomPictureMaxSide = 1024;

// Reads a prepared picture (width u32, height u32, then width × height RGB565 values, all
// little-endian). False, with the reason in `error`, for a file shorter than its header or
// its pixels, or with a side above kZoomPictureMaxSide. Surplus bytes are ignored.
bool Zoom_ParsePicture(const std::vector<uint8_t>& bytes, int32_t* width, int32_t* height,
                       std::vector<uint16_t>* pixels, std::string* error);

// Sum of the absolute differences of the three 8-bit channels (without low-bit fill).
int32_t Rgb565Distance(uint16_t a, uint16_t b);

// Samples one block drawn into a work picture (rows of `stride` pixels, the block's
// block_w × block_h pixels at its top-left) that shows the level from pixel (x0, y0) into
// the overview (width × height). Each overview pixel averages two pixels half a step apart;
// the second stays inside the block, so no seam of the empty picture beside it shows.
void Zoom_SampleBlock(const uint16_t* work, int32_t stride, int32_t block_w, int32_t block_h, int32_t x0,
                      int32_t y0, int32_t scale, uint16_t* overview, int32_t width, int32_t height);

// In place, rows 1 .. height - 2 and columns 1 .. width - 2 from the top left: a pixel far
// from its four neighbours whose neighbours are alike takes the value of the one above.
void Zoom_CleanSpecks(uint16_t* pixels, int32_t width, int32_t height);
