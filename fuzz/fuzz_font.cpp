// Fonts from outside data: a font description, characters file and glyph image made
// from the input, loaded, then texts laid out and rendered with several settings.
// Input: mode, char distance (signed), DoColor, stripes, character count n, n bytes of
// characters, then the glyph image file ("BM" or "RL").
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memsource.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int mode = data[0] % 6;
  const int charDist = static_cast<int8_t>(data[1]) % 8;
  const int doColor = data[2] & 1;
  const int stripes = data[3] % 40;
  const size_t n = data[4];
  if (size < 5 + n) return 0;
  const std::string chars(reinterpret_cast<const char*>(data + 5), n);
  const uint8_t* image = data + 5 + n;
  const size_t imageSize = size - 5 - n;
  // A glyph image the readers refuse would end the program (a required picture).
  Image* probe = LoadImageFromMemory(image, imageSize, 0);
  if (!probe) return 0;
  delete probe;

  MemoryFileSystem mfs;
  mfs.Add(u"fonts/f.bmp", image, imageSize);
  mfs.Add(u"fonts/f.spr", "bmp = \"fonts/f.bmp\"\nDefFlags = TRANS_COLOR\nStripes = " + std::to_string(stripes) + "\n");
  mfs.Add(u"fonts/f.txt", chars);
  mfs.Add(u"fonts/f.fnt", "Chars = \"fonts/f.txt\"\nSprite = \"fonts/f.spr\"\nMode = " + std::to_string(mode) +
                              "\nCharDist = " + std::to_string(charDist) + "\nDoColor = " + std::to_string(doColor) +
                              "\nColor = 0x07E0\n");
  Caches_Create(&mfs.fs);
  {
    Font font;
    Font_Load(&font, u"f", 0);
    std::u16string texts[] = {u"Hello world, this is a longer text that wraps.\nSecond\rthird line",
                              std::u16string(chars.begin(), chars.end()), u"", u"    ", u"\x00e9\x00ff\x0100 a"};
    int k = 0;
    for (auto& t : texts) {
      for (int align = 0; align < 3; ++align) {
        std::u16string copy = t;
        Sprite* s = Font_RenderText(&font, copy.data(), 5 + 37 * (k % 4), k & 1, 0x00FF8040, (k + align) % 4, align,
                                    (k % 3) - 1, k & 1);
        delete s;
        ++k;
      }
    }
    std::string narrow = chars;
    delete Font_RenderTextA(&font, narrow.data(), 30, 0, 0, 3, 2, -1, 1);
  }
  Caches_Destroy();
  return 0;
}
