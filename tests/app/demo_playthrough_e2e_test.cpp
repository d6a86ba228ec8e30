// The whole demo game, end to end, on the demo data through the real program, headless,
// the way a player goes: the title hands over to the main menu; a new game with a premade
// character; a walk to the elder; the talk that hands over the letter and its item popup.
// Each milestone is a capture; the checks are what a player would see change on the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A capture the headless run wrote: 320 x 240, 8-bit RGB rows with filter 0.
struct Frame {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

bool ReadCapture(const fs::path& file, Frame* out) {
  const std::string s = ReadAll(file);
  const std::vector<uint8_t> png(s.begin(), s.end());
  if (png.size() < 33) return false;
  auto be32 = [&](size_t o) { return uint32_t(png[o]) << 24 | uint32_t(png[o + 1]) << 16 | uint32_t(png[o + 2]) << 8 | png[o + 3]; };
  const uint32_t w = be32(16), h = be32(20);
  std::vector<uint8_t> z;
  for (size_t off = 8; off + 12 <= png.size();) {
    const uint32_t len = be32(off);
    if (off + 12 + len > png.size()) return false;
    if (std::string(reinterpret_cast<const char*>(&png[off + 4]), 4) == "IDAT")
      z.insert(z.end(), png.begin() + long(off + 8), png.begin() + long(off + 8 + len));
    off += 12 + len;
  }
  std::vector<uint8_t> raw(size_t(h) * (1 + size_t(w) * 3));
  uLongf n = raw.size();
  if (uncompress(raw.data(), &n, z.data(), z.size()) != Z_OK || n != raw.size()) return false;
  out->w = w;
  out->h = h;
  out->rgb.clear();
  for (uint32_t y = 0; y < h; ++y)
    out->rgb.insert(out->rgb.end(), raw.begin() + long(y * (1 + w * 3) + 1), raw.begin() + long((y + 1) * (1 + w * 3)));
  return true;
}

struct Box {
  uint32_t x0, y0, x1, y1;  // x1, y1 exclusive
};
constexpr Box kWhole{0, 0, 320, 240};

double Mean(const Frame& f, Box b = kWhole) {
  double sum = 0;
  size_t n = 0;
  for (uint32_t y = b.y0; y < b.y1 && y < f.h; ++y)
    for (uint32_t x = b.x0; x < b.x1 && x < f.w; ++x, ++n)
      for (int c = 0; c < 3; ++c) sum += f.rgb[(size_t(y) * f.w + x) * 3 + c];
  return n == 0 ? 0 : sum / static_cast<double>(3 * n);
}

// The share (0 to 1) of the box's pixels that differ between two frames.
double Changed(const Frame& a, const Frame& b, Box box = kWhole) {
  size_t n = 0, changed = 0;
  for (uint32_t y = box.y0; y < box.y1 && y < a.h && y < b.h; ++y)
    for (uint32_t x = box.x0; x < box.x1 && x < a.w && x < b.w; ++x, ++n) {
      const size_t i = (size_t(y) * a.w + x) * 3;
      changed += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    }
  return n == 0 ? 0 : static_cast<double>(changed) / static_cast<double>(n);
}

class DemoPlaythrough : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / "dunmar_demo_playthrough";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "cap");
    fs::copy(DEMO_DIR, dir_ / "root", fs::copy_options::recursive);
    fs::remove_all(dir_ / "root" / "savegame");  // a first start: no saves, no autosave
    fs::remove(dir_ / "root" / "granary_error.txt");
  }

  int Run(const std::string& name, const std::string& script) {
    std::ofstream(dir_ / (name + ".txt")) << script;
    const std::string cmd = std::string(DUNMAR_EXE) + " --headless --root " + (dir_ / "root").string() + " --script " +
                            (dir_ / (name + ".txt")).string() + " --capture " + (dir_ / "cap").string() + " >>" +
                            (dir_ / "out.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Frame Capture(const std::string& name) {
    Frame f;
    EXPECT_TRUE(ReadCapture(dir_ / "cap" / (name + ".png"), &f)) << name;
    EXPECT_EQ(f.w, 320u) << name;
    EXPECT_EQ(f.h, 240u) << name;
    return f;
  }

  std::string Output() { return ReadAll(dir_ / "out.txt"); }

  fs::path dir_;
};

// One press of a device key (virtual key codes: 13 Enter, 27 Escape, 37 to 40 the arrows).
std::string Key(int at, int vk, int hold = 50) {
  return "at " + std::to_string(at) + " key down " + std::to_string(vk) + "\nat " + std::to_string(at + hold) +
         " key up " + std::to_string(vk) + "\n";
}

std::string Tap(int at, int x, int y) {
  const std::string p = std::to_string(x) + " " + std::to_string(y) + "\n";
  return "at " + std::to_string(at) + " pen down " + p + "at " + std::to_string(at + 50) + " pen up " + p;
}

std::string Shot(int at, const std::string& name) { return "at " + std::to_string(at) + " capture " + name + ".png\n"; }

TEST_F(DemoPlaythrough, FromTheTitleToTheEnding) {
  std::string s;
  // The title sequence hands over to the main menu at about 4 s.
  s += Shot(1000, "title");
  s += Shot(4800, "menu");
  // "New game": the five portraits; the first one's page; "Start the tale".
  s += Tap(5200, 158, 72);
  s += Shot(5500, "select");
  s += Tap(5700, 160, 100);
  s += Shot(5900, "hero_page");
  s += Tap(6000, 158, 163);
  // The opening plays by itself; then the hero stands on the path at (2, 7).
  s += Shot(7900, "start");
  // East along the path for a second, to below the elder's column; north up to him.
  s += "at 8000 key down 39\nat 9000 key up 39\n";
  s += "at 9100 key down 38\nat 10000 key up 38\n";
  s += Shot(10100, "by_elder");
  // Enter talks to the character in front: the greeting; Enter again the answers; the
  // second answer asks about the letter; Enter on it.
  s += Key(10200, 13);
  s += Shot(10800, "greeting");
  s += Key(11000, 13);
  s += Shot(11500, "answers");
  s += Key(11600, 40);
  s += Shot(11900, "letter_chosen");
  s += Key(12000, 13);
  s += Shot(12600, "letter_said");
  // Enter: the topic's actions run; the first one gives the letter and shows its popup.
  s += Key(13000, 13);
  s += Shot(13600, "letter_popup");
  s += "at 14000 close\nuntil 14500\n";

  ASSERT_EQ(Run("route", s), 0) << Output();
  EXPECT_FALSE(fs::exists(dir_ / "root" / "granary_error.txt")) << ReadAll(dir_ / "root" / "granary_error.txt");

  const Frame title = Capture("title"), menu = Capture("menu"), select = Capture("select"),
              hero_page = Capture("hero_page"), start = Capture("start"), by_elder = Capture("by_elder"),
              greeting = Capture("greeting"), answers = Capture("answers"), letter_chosen = Capture("letter_chosen"),
              letter_said = Capture("letter_said"), letter_popup = Capture("letter_popup");

  // Each menu page replaces the one before: most of the picture changes.
  EXPECT_GT(Mean(title), 10.0);
  EXPECT_GT(Changed(title, menu), 0.3);
  EXPECT_GT(Changed(menu, select), 0.05);
  EXPECT_GT(Changed(select, hero_page), 0.05);
  // Walking: the level under the HUD, bright (no fade), nothing like the character page.
  EXPECT_GT(Mean(start), 40.0);
  EXPECT_GT(Changed(hero_page, start), 0.5);
  // The walk moved the view over the level.
  EXPECT_GT(Changed(start, by_elder), 0.3);
  // The talk opens its balloon over the lower middle of the picture; the answers and the
  // moved selection bar change only the balloon; the elder's reply replaces the answers.
  const Box balloon{20, 120, 300, 190};
  EXPECT_GT(Changed(by_elder, greeting, balloon), 0.3);
  EXPECT_GT(Changed(greeting, answers, balloon), 0.05);
  EXPECT_GT(Changed(answers, letter_chosen, balloon), 0.01);
  EXPECT_LT(Changed(answers, letter_chosen, Box{0, 0, 320, 110}), 0.05);
  EXPECT_GT(Changed(letter_chosen, letter_said, balloon), 0.05);
  // The popup "You took Letter" comes up over the talk's lower half.
  EXPECT_GT(Changed(letter_said, letter_popup, Box{60, 180, 260, 240}), 0.3);

  EXPECT_TRUE(fs::exists(dir_ / "root" / "savegame" / "newgame.gam"));
}

}  // namespace
