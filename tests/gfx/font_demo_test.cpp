// The demo data's fonts load and render with the font reader (the generator and the
// reader agree on the format).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/filesystem.h"
#include "core/text.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "platform/files.h"

namespace {

TEST(DemoFonts, EveryFontLoadsAndRenders) {
  const std::string zip = std::string(DEMO_DIR) + "/data.zip";
  // Without the generated archive there is nothing to check, so the test is skipped rather than
  // failed.
  if (!std::filesystem::exists(zip)) GTEST_SKIP() << "no demo data at " << zip;
  // The program folder, file system and cache globals are switched to the demo data here and put
  // back in reverse order at the end, so later tests see their own setup again.
  const std::string savedFolder = plat::ProgramFolder();
  plat::SetProgramFolder(DEMO_DIR);
  FileSystem fs;
  auto* pack = new ZipPackSource();
  ASSERT_EQ(pack->Mount(0), 0);
  FileSystem_AddSource(&fs, pack);
  FileSystem* savedFs = g_fileSystem;
  ImageCache* savedImages = g_imageCache;
  SpriteDefCache* savedDefs = g_spriteDefCache;
  g_fileSystem = &fs;
  Caches_Create(&fs);
  for (const char16_t* name : {u"font1", u"gf_version", u"font_rpg", u"font_rpg_blk", u"comp", u"bigfont", u"genfont"}) {
    Font font;
    EXPECT_EQ(Font_Load(&font, name, 0), 1) << WideToNarrow(name);
    EXPECT_GT(Font_GlyphWidth(&font, u'A'), 0);
    EXPECT_GT(Font_GlyphWidth(&font, u' '), 0);  // the blank from 'e' or '1'
    std::u16string text = u"The quick brown fox jumps over the lazy dog, 0123456789!";
    Sprite* s = Font_RenderText(&font, text.data(), 120, 0, 0, 0, 0, -1, 1);
    ASSERT_NE(s, nullptr);
    // The frame may exceed the 120-pixel wrap width only by the two extra columns the renderer
    // adds.
    EXPECT_LE(s->frameWidth, 122);
    // At 120 pixels this sentence needs at least three lines in each font.
    EXPECT_GE(s->frameHeight, 3 * font.sprite->frameHeight);  // wrapped over several lines
    delete s;
  }
  // The caches are destroyed before the file system they were created over.
  Caches_Destroy();
  g_imageCache = savedImages;
  g_spriteDefCache = savedDefs;
  g_fileSystem = savedFs;
  FileSystem_Destroy(&fs);
  plat::SetProgramFolder(savedFolder);
}

}  // namespace
