// The whole demo game, end to end, on the demo data through the real program, headless,
// the way a player goes: the title hands over to the main menu; a new game with a premade
// character; a walk to the elder; the talk that hands over the letter and its item popup;
// the hero's book (the letter, the stick taken off and worn again); the zoom map; the fight
// with the crow, won; a save into a slot and its load; the way to the mill; the letter
// delivered; the ending picture with the hero's ending text; the trainer's level-up page
// with its fee and every point spent; the sword bought from the smith; a save; the night
// at the innkeeper's that ends the tale with the second ending's picture; the main menu,
// with nothing to continue or save, and "Exit".
// Each milestone is a capture and the checks are what a player would see change on the
// screen; the saves written on the way are read back for what the screen cannot show.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/filesystem.h"
#include "platform/files.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/actors.h"
#include "world/hero.h"
#include "world/region.h"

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

// The brightest channel value of any pixel in the box.
int Brightest(const Frame& f, Box b) {
  int best = 0;
  for (uint32_t y = b.y0; y < b.y1 && y < f.h; ++y)
    for (uint32_t x = b.x0; x < b.x1 && x < f.w; ++x)
      for (int c = 0; c < 3; ++c) best = std::max<int>(best, f.rgb[(size_t(y) * f.w + x) * 3 + c]);
  return best;
}

// The main menu's rows: "Continue", "New game", "Load game", "Save game".
constexpr Box kContRow{110, 50, 210, 62}, kNewRow{110, 64, 210, 76}, kLoadRow{110, 78, 210, 90},
    kSaveRow{110, 92, 210, 104};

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

// What a save holds of the hero, read back through the story and save readers.
struct SavedHero {
  uint32_t level = 0;
  int32_t x = 0, y = 0;
  int32_t money = 0, exp = 0, health = 0;
  int32_t dex = 0, str = 0, knw = 0;
  uint32_t weapon = 0;  // the worn weapon's item, 0 for none
  std::vector<uint32_t> items;
  std::vector<std::pair<uint32_t, uint32_t>> quests;  // quest and done
  std::vector<std::pair<uint32_t, uint32_t>> flags;   // flag and value
  bool crow_alive = false;

  bool Has(uint32_t item) const { return std::find(items.begin(), items.end(), item) != items.end(); }
  uint32_t Flag(uint32_t uid) const {
    for (auto& f : flags)
      if (f.first == uid) return f.second;
    return 0xFFFFFFFF;
  }
  int32_t Quest(uint32_t uid) const {  // -1 not in the log, else its done mark
    for (auto& q : quests)
      if (q.first == uid) return static_cast<int32_t>(q.second);
    return -1;
  }
};

bool ReadSave(const fs::path& root, const char* path, SavedHero* out) {
  const std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder(root.string());
  FileSystem files;
  FileSystem_Init(&files);
  FileSystem* old_fs = g_fileSystem;
  g_fileSystem = &files;
  bool ok = false;
  {
    StoryWorld world(0, RegionWorldModel());
    if (StoryWorld_LoadStoryFiles(&world, "Story") == 1 && StoryWorld_LoadGame(&world, path) == 1) {
      MapHero* hero = StoryWorld_Hero(&world);
      if (hero != nullptr && hero->level != nullptr) {
        out->level = hero->level->UID;
        out->x = hero->x;
        out->y = hero->y;
        out->money = hero->nMoney;
        out->exp = hero->nExp;
        out->health = hero->nHth;
        out->dex = hero->nDex;
        out->str = hero->nStr;
        out->knw = hero->nKnw;
        out->weapon = hero->weapon != nullptr && hero->weapon->item != nullptr ? hero->weapon->item->UID : 0;
        for (auto& e : hero->inventory) out->items.push_back(e->item != nullptr ? e->item->UID : 0);
        for (auto& q : hero->questLog) out->quests.push_back({q.quest != nullptr ? q.quest->UID : 0, q.done});
        for (auto& f : world.flags) out->flags.push_back({f->UID, f->nValue});
        for (auto& o : world.monsterInstances) {
          auto* m = dynamic_cast<MapMonster*>(o.get());
          if (m != nullptr && m->monster != nullptr && m->monster->UID == 0x200) out->crow_alive = true;
        }
        ok = true;
      }
    }
  }
  g_fileSystem = old_fs;
  FileSystem_Destroy(&files);
  plat::SetProgramFolder(old_folder);
  return ok;
}

class DemoPlaythrough : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of this process's own: other builds may run the same test at the same time.
    dir_ = fs::path(::testing::TempDir()) / ("dunmar_demo_playthrough_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "cap");
    fs::copy(DEMO_DIR, dir_ / "root", fs::copy_options::recursive);
    fs::remove_all(dir_ / "root" / "savegame");  // a first start: no saves, no autosave
    fs::remove(dir_ / "root" / "granary_error.txt");
  }

  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);  // a failed run keeps its captures to look at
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

// A headless script written step by step: each step comes a given time after the one
// before it (virtual key codes: 13 Enter, 27 Escape, 37 to 40 the arrows, 194 the second
// application key).
class Script {
 public:
  Script& Wait(int ms) {
    now_ += ms;
    return *this;
  }
  Script& Key(int after, int vk) { return Hold(after, vk, 50); }
  Script& Hold(int after, int vk, int ms) { return Down(after, vk).Up(ms, vk); }
  Script& Down(int after, int vk) {
    now_ += after;
    Line("key down " + std::to_string(vk));
    return *this;
  }
  Script& Up(int after, int vk) {
    now_ += after;
    Line("key up " + std::to_string(vk));
    return *this;
  }
  Script& Tap(int after, int x, int y) {
    const std::string p = std::to_string(x) + " " + std::to_string(y);
    now_ += after;
    Line("pen down " + p);
    now_ += 50;
    Line("pen up " + p);
    return *this;
  }
  Script& Shot(int after, const std::string& name) {
    now_ += after;
    Line("capture " + name + ".png");
    return *this;
  }
  std::string Close(int after) {
    now_ += after;
    Line("close");
    return text_ + "until " + std::to_string(now_ + 500) + "\n";
  }
  int Now() const { return now_; }
  const std::string& Text() const { return text_; }

 private:
  void Line(const std::string& what) { text_ += "at " + std::to_string(now_) + " " + what + "\n"; }
  std::string text_;
  int now_ = 0;
};

TEST_F(DemoPlaythrough, FromTheTitleToTheEnding) {
  Script s;
  // The title sequence hands over to the main menu at about 4 s.
  s.Shot(1000, "title").Shot(3800, "menu");
  // "New game": the five portraits; the first one's page; "Start the tale".
  s.Tap(400, 158, 72).Shot(300, "select");
  s.Tap(200, 160, 100).Shot(200, "hero_page");
  s.Tap(100, 158, 163);
  // The opening plays by itself; then the hero stands on the path at (2, 7).
  s.Shot(1900, "start");
  // East along the path for a second, to below the elder's column; north up to him.
  s.Hold(100, 39, 1000).Hold(100, 38, 900).Shot(100, "by_elder");
  // Enter talks to the character in front: the greeting; Enter again the answers; the
  // second answer asks about the letter; Enter on it.
  s.Key(100, 13).Shot(600, "greeting");
  s.Key(200, 13).Shot(500, "answers");
  s.Key(100, 40).Shot(300, "letter_chosen");
  s.Key(100, 13).Shot(600, "letter_said");
  // Enter: the topic's actions run; the first one gives the letter and shows its popup.
  s.Key(400, 13).Shot(600, "letter_popup");
  // Enter closes the popup: the answers again; Enter on "Farewell", Enter after the
  // elder's last words ends the talk.
  s.Key(400, 13).Key(1000, 13).Key(1000, 13).Shot(1000, "after_talk");
  // The hero's book (the second application key): the character sheet; "Items" the grid,
  // which opens on the newest item, the letter; "Arms" the weapons; "Use" on the worn
  // stick takes it off, a tap lets the message go, "Use" again wears it.
  s.Key(100, 194).Shot(800, "sheet");
  s.Tap(100, 142, 213).Shot(700, "grid_letter");
  s.Tap(100, 52, 108).Tap(500, 68, 44).Shot(500, "grid_stick");
  s.Tap(200, 55, 217).Shot(400, "stick_off");
  s.Tap(200, 150, 190).Tap(600, 55, 217).Shot(400, "stick_on");
  s.Tap(200, 150, 190).Tap(600, 246, 217).Shot(800, "walking");  // "Back"
  // The zoom map (the third application key) over the level; any key closes it.
  s.Key(100, 195).Shot(800, "zoom").Key(100, 27).Shot(800, "after_zoom");
  // East, south past the pond and east again below the path: the crow comes after the
  // hero and the fight begins.
  s.Hold(100, 39, 800).Hold(0, 40, 2000).Down(0, 39).Shot(4400, "fight").Up(600, 39);
  // Strikes with the action key until the crow falls; the last ones cut the victory
  // page's waits short. The end page comes up a few seconds into the fight.
  for (int i = 0; i < 12; ++i) {
    s.Key(i == 0 ? 0 : 500, 13);
    if (i >= 5) s.Shot(0, "fight" + std::to_string(i));
  }
  s.Shot(2500, "after_fight");
  // Escape: the menu; "Save game"; the second slot. "Game Saved." shows.
  s.Key(500, 27).Shot(500, "game_menu");
  s.Tap(100, 158, 100).Shot(500, "save_page");
  s.Tap(100, 70, 78).Shot(300, "saved");
  s.Shot(1000, "walking_saved");
  // Escape, "Load game", the second slot: the saved game again.
  s.Key(500, 27).Tap(600, 158, 86).Shot(500, "load_page");
  s.Tap(100, 70, 78).Shot(1300, "loaded");
  // Saved again right after the load, into the third slot, to compare with the first.
  s.Key(500, 27).Tap(600, 158, 100).Tap(600, 70, 100);
  // To the mill: north from the fight's place (14, 11) up to the path on row 7, east along
  // it out of the green (its east edge is closed elsewhere) onto the far meadow, west back
  // onto the green's path at (18, 7), west along the path onto the step at (12, 7) that
  // carries the hero to the mill (6, 8); north up to the miller.
  s.Hold(1300, 38, 1330).Hold(100, 39, 2000).Shot(300, "far_meadow");
  s.Hold(100, 37, 1000).Shot(700, "green_east");
  s.Hold(100, 37, 3000).Shot(1800, "mill");
  s.Hold(100, 38, 1100);
  // Enter: the miller's thanks for the letter; Enter: the topic's actions take the letter
  // (its popup), give 50 gold (its popup), then show the ending picture.
  s.Key(100, 13).Shot(850, "miller_thanks");
  s.Key(100, 13).Shot(850, "gave_letter");
  s.Key(100, 13).Shot(850, "took_gold");
  s.Key(100, 13).Shot(850, "ending");
  // The picture darkens, the hero's ending text scrolls up over it, the picture brightens
  // again and waits with its sparks for a key.
  s.Shot(3000, "ending_dark").Shot(5000, "ending_text_low").Shot(5000, "ending_text_high");
  s.Shot(15000, "ending_sparks");
  // A key fades the picture out: back on the mill with the conversation where it was;
  // "Farewell" and the miller's last words end it.
  s.Key(100, 13).Shot(500, "ending_out");
  s.Shot(1000, "talk_again");
  s.Key(100, 13).Key(1000, 13).Shot(1000, "after_ending");
  // The trainer stands east of the miller: east to below him, up to face him; Enter: his
  // greeting; Enter: the answers, "Farewell" first; Down to "Train", Enter: his words;
  // Enter: the level-up page, which takes its fee and the points of Dexterity, Strength and
  // Knowledge back.
  s.Hold(100, 39, 1000).Hold(100, 38, 150).Shot(300, "by_trainer");
  s.Key(100, 13).Shot(1100, "trainer_hello");
  s.Key(200, 13).Key(600, 40).Key(400, 13).Key(600, 13).Shot(1000, "stats");
  // Twelve points, one at a time: four each by the plus buttons of Dexterity and Strength
  // and by the Knowledge key (the third application key); the page closes by itself after
  // the last one.
  for (int i = 0; i < 4; ++i) s.Tap(i == 0 ? 100 : 150, 207, 116);
  s.Shot(200, "stats_spent");
  for (int i = 0; i < 4; ++i) s.Tap(150, 207, 128);
  for (int i = 0; i < 4; ++i) s.Key(150, 195);
  s.Shot(1500, "after_stats");
  // Back to the green: west onto the mill's path, south out of the mill onto (10, 1), south
  // along the path to row 5, east to the cell before the smith at (14, 5).
  s.Hold(100, 37, 1000).Hold(100, 40, 1600).Shot(1000, "green_north");
  s.Hold(100, 40, 1330).Hold(100, 39, 1150).Shot(300, "by_smith");
  // Enter: his words; Enter: the answers; Down to "Buy a sword", Enter: his words; Enter:
  // the blade is paid (the gold's popup) and given (the sword's popup); Enter closes each;
  // "Farewell" and his last words end the talk.
  s.Key(100, 13).Shot(1100, "smith_hi");
  s.Key(200, 13).Key(600, 40).Key(400, 13).Key(600, 13).Shot(700, "paid_popup");
  s.Key(400, 13).Shot(700, "sword_popup");
  s.Key(400, 13).Key(1000, 13).Key(1000, 13).Shot(1000, "after_smith");
  // Saved into the fourth slot, to read back what was bought and trained.
  s.Key(500, 27).Tap(600, 158, 100).Tap(600, 70, 122).Shot(1300, "walking_saved4");
  // South to the path, east out of the green onto the far meadow, east to below the
  // innkeeper at (3, 5), up to face him.
  s.Hold(100, 40, 670).Hold(100, 39, 2200).Shot(700, "far_meadow_again");
  s.Hold(100, 39, 480).Hold(100, 38, 150).Shot(300, "by_inn");
  // Enter: his offer; Enter: the answers; Down to "Rest for the night", Enter: his words;
  // Enter: the night is paid (the gold's popup); Enter closes it and the tale ends with the
  // second ending's picture.
  s.Key(100, 13).Shot(1100, "inn_hello");
  s.Key(200, 13).Key(600, 40).Key(400, 13).Key(600, 13).Shot(700, "rest_paid");
  s.Key(400, 13).Shot(300, "inn_ending").Shot(2500, "inn_ending_full");
  // A key: the picture fades; the main menu, where nothing runs to continue or save.
  s.Key(100, 13).Shot(2000, "last_menu");
  s.Tap(100, 158, 142);
  const std::string route = s.Text() + "until " + std::to_string(s.Now() + 5000) + "\n";

  ASSERT_EQ(Run("route", route), 0) << Output();
  EXPECT_FALSE(fs::exists(dir_ / "root" / "granary_error.txt")) << ReadAll(dir_ / "root" / "granary_error.txt");

  const Frame title = Capture("title"), menu = Capture("menu"), select = Capture("select"),
              hero_page = Capture("hero_page"), start = Capture("start"), by_elder = Capture("by_elder"),
              greeting = Capture("greeting"), answers = Capture("answers"), letter_chosen = Capture("letter_chosen"),
              letter_said = Capture("letter_said"), letter_popup = Capture("letter_popup");

  // A first start: nothing to continue, load or save, and those entries look it, dimmer
  // than "New game".
  EXPECT_GT(Brightest(menu, kNewRow), 150);
  for (const Box& row : {kContRow, kLoadRow, kSaveRow}) EXPECT_LT(Brightest(menu, row), 120) << row.y0;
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
  // The balloon ends above the bottom edge: the last rows below it stay as they were.
  for (const Frame* talk : {&greeting, &answers}) EXPECT_LT(Changed(by_elder, *talk, Box{40, 224, 280, 240}), 0.01);
  EXPECT_GT(Changed(greeting, answers, balloon), 0.05);
  EXPECT_GT(Changed(answers, letter_chosen, balloon), 0.01);
  EXPECT_LT(Changed(answers, letter_chosen, Box{0, 0, 320, 110}), 0.05);
  EXPECT_GT(Changed(letter_chosen, letter_said, balloon), 0.05);
  // The popup "You took Letter" comes up over the talk's lower half.
  EXPECT_GT(Changed(letter_said, letter_popup, Box{60, 180, 260, 240}), 0.3);

  EXPECT_TRUE(fs::exists(dir_ / "root" / "savegame" / "newgame.gam"));

  // The talk is over: the level without the balloon. The book covers the level; the grid
  // page replaces the sheet; the arms tab replaces the letter's cell and text; each use of
  // the stick shows its message over the grid.
  const Frame after_talk = Capture("after_talk"), sheet = Capture("sheet"), grid_letter = Capture("grid_letter"),
              grid_stick = Capture("grid_stick"), stick_off = Capture("stick_off"), stick_on = Capture("stick_on"),
              walking = Capture("walking");
  EXPECT_GT(Changed(letter_popup, after_talk, balloon), 0.3);
  EXPECT_GT(Changed(after_talk, sheet), 0.5);
  EXPECT_GT(Changed(sheet, grid_letter), 0.05);
  const Box first_cell{50, 26, 86, 62}, panel{46, 120, 280, 170}, message{46, 100, 246, 130};
  EXPECT_GT(Changed(grid_letter, grid_stick, first_cell), 0.1);
  EXPECT_GT(Changed(grid_letter, grid_stick, panel), 0.02);
  EXPECT_GT(Changed(grid_stick, stick_off, message), 0.05);
  EXPECT_GT(Changed(stick_off, stick_on, message), 0.02);  // another text in the same place
  EXPECT_GT(Mean(walking), 40.0);
  EXPECT_GT(Changed(stick_on, walking), 0.5);
  const Frame zoom = Capture("zoom"), after_zoom = Capture("after_zoom");
  EXPECT_GT(Changed(walking, zoom), 0.5);
  EXPECT_GT(Changed(zoom, after_zoom), 0.5);
  EXPECT_LT(Changed(walking, after_zoom, Box{0, 0, 320, 200}), 0.1);  // the same view again

  // The fight: a picture of its own, then the end page, then the level again.
  const Frame fight = Capture("fight"), after_fight = Capture("after_fight");
  EXPECT_GT(Changed(walking, fight), 0.5);
  // Late in the fight the end page covers the middle of the picture, and its reward lines
  // (below the heading it also has after a lost fight) say what was won.
  int end_frames = 0, reward_frames = 0;
  for (int i = 5; i < 12; ++i) {
    const Frame f = Capture("fight" + std::to_string(i));
    if (Changed(fight, f, Box{60, 100, 260, 150}) <= 0.6) continue;
    ++end_frames;
    // The end page's box (240 x 80 at (40, 80)) is framed in one colour.
    bool boxed = true;
    for (auto [x, y] : {std::pair<uint32_t, uint32_t>{100, 80}, {200, 80}, {100, 159}, {40, 100}}) {
      const uint8_t* p = &f.rgb[(size_t(y) * f.w + x) * 3];
      boxed = boxed && p[0] == 206 && p[1] == 162 && p[2] == 90;
    }
    if (boxed && Brightest(f, Box{60, 108, 260, 150}) > 180) ++reward_frames;
  }
  EXPECT_GT(end_frames, 0);
  EXPECT_GT(reward_frames, 0);
  EXPECT_GT(Mean(after_fight), 40.0);

  // The menu and its save page, "Game Saved."; the load page; the level again.
  const Frame game_menu = Capture("game_menu"), save_page = Capture("save_page"), saved = Capture("saved"),
              walking_saved = Capture("walking_saved"), load_page = Capture("load_page"), loaded = Capture("loaded");
  EXPECT_GT(Changed(after_fight, game_menu), 0.5);
  // With a game running all four entries can be chosen and none is dimmed.
  for (const Box& row : {kContRow, kNewRow, kLoadRow, kSaveRow}) EXPECT_GT(Brightest(game_menu, row), 150) << row.y0;
  EXPECT_GT(Changed(game_menu, save_page), 0.05);
  EXPECT_GT(Changed(save_page, saved, Box{60, 90, 260, 150}), 0.1);
  EXPECT_GT(Mean(walking_saved), 40.0);
  EXPECT_GT(Changed(load_page, loaded), 0.5);
  EXPECT_GT(Mean(loaded), 40.0);

  // The save in the second slot: the letter and the worn stick, the letter's quest open,
  // the elder's flags, the crow beaten with its reward.
  const fs::path saves = dir_ / "root" / "savegame";
  ASSERT_TRUE(fs::exists(saves / "save1.dat")) << Output();
  SavedHero start_hero, after, reloaded;
  ASSERT_TRUE(ReadSave(dir_ / "root", "savegame\\newgame.gam", &start_hero));
  ASSERT_TRUE(ReadSave(dir_ / "root", "savegame\\save1.dat", &after));
  constexpr uint32_t kGreen = 0x111, kLetter = 0x321, kStick = 0x301, kQuestLetter = 0x400,
                     kAsked = 0x501, kGreeted = 0x502, kThanked = 0x503;
  EXPECT_EQ(after.level, kGreen);
  EXPECT_TRUE(after.Has(kLetter));
  EXPECT_FALSE(start_hero.Has(kLetter));
  EXPECT_EQ(after.weapon, kStick);
  EXPECT_EQ(after.Quest(kQuestLetter), 0);
  EXPECT_EQ(start_hero.Quest(kQuestLetter), -1);
  EXPECT_EQ(after.Flag(kAsked), 1u);
  EXPECT_EQ(after.Flag(kGreeted), 1u);
  EXPECT_EQ(start_hero.Flag(kAsked), 0u);
  EXPECT_FALSE(after.crow_alive);
  EXPECT_EQ(after.exp, start_hero.exp + 25 + 10);  // the victory and the crow's own reward
  EXPECT_EQ(after.money, start_hero.money + 6);
  EXPECT_GT(after.health, 0);
  // The save made right after the load holds the same hero.
  ASSERT_TRUE(fs::exists(saves / "save2.dat")) << Output();
  ASSERT_TRUE(ReadSave(dir_ / "root", "savegame\\save2.dat", &reloaded));
  EXPECT_EQ(reloaded.level, after.level);
  EXPECT_EQ(reloaded.x, after.x);
  EXPECT_EQ(reloaded.y, after.y);
  EXPECT_EQ(reloaded.items, after.items);
  EXPECT_EQ(reloaded.weapon, after.weapon);
  EXPECT_EQ(reloaded.flags, after.flags);
  EXPECT_EQ(reloaded.money, after.money);

  // The way to the mill: the dark far meadow, the green's east end, the mill.
  const Frame far_meadow = Capture("far_meadow"), green_east = Capture("green_east"), mill = Capture("mill");
  EXPECT_GT(Changed(loaded, far_meadow), 0.5);
  EXPECT_LT(Mean(far_meadow), Mean(green_east));  // the far meadow lies in shade
  EXPECT_GT(Changed(far_meadow, green_east), 0.5);
  EXPECT_GT(Changed(green_east, mill), 0.5);
  EXPECT_GT(Mean(mill), 40.0);
  // The miller's thanks in the balloon; the two popups over it, each its own.
  const Frame thanks = Capture("miller_thanks"), gave_letter = Capture("gave_letter"), took_gold = Capture("took_gold");
  const Box popup{60, 180, 260, 240};
  EXPECT_GT(Changed(mill, thanks, balloon), 0.3);
  EXPECT_GT(Changed(thanks, gave_letter, popup), 0.3);
  EXPECT_GT(Changed(gave_letter, took_gold, popup), 0.02);
  EXPECT_LT(Changed(gave_letter, took_gold, Box{0, 0, 320, 100}), 0.05);
  // The ending picture replaces the level; it darkens; the text scrolls up over it (so
  // the lower and the upper half change between two frames); it brightens again.
  const Frame ending = Capture("ending"), ending_dark = Capture("ending_dark"), text_low = Capture("ending_text_low"),
              text_high = Capture("ending_text_high"), sparks = Capture("ending_sparks"),
              ending_out = Capture("ending_out");
  EXPECT_GT(Changed(took_gold, ending), 0.5);
  EXPECT_GT(Mean(ending), 60.0);
  EXPECT_LT(Mean(ending_dark), Mean(ending) * 0.8);
  EXPECT_GT(Changed(ending_dark, text_low, Box{0, 120, 320, 240}), 0.005);
  EXPECT_GT(Changed(text_low, text_high, Box{0, 120, 320, 240}), 0.005);
  EXPECT_GT(Changed(text_low, text_high, Box{0, 0, 320, 120}), 0.005);
  EXPECT_GT(Mean(sparks), Mean(ending) * 0.9);
  EXPECT_LT(Changed(ending, sparks), 0.1);  // the same picture, a spark or two apart
  EXPECT_LT(Mean(ending_out), Mean(sparks) * 0.8);  // the key fades it out
  // Back on the mill with the conversation; after it the level alone; the menu.
  const Frame talk_again = Capture("talk_again"), after_ending = Capture("after_ending"),
              last_menu = Capture("last_menu");
  EXPECT_GT(Changed(sparks, talk_again), 0.5);
  EXPECT_GT(Changed(talk_again, after_ending, balloon), 0.3);
  EXPECT_GT(Mean(after_ending), 40.0);
  EXPECT_GT(Changed(after_ending, last_menu), 0.5);

  // The trainer's talk; his level-up page over the level; each point spent changes only
  // its numbers; the page closes by itself after the last point.
  const Frame by_trainer = Capture("by_trainer"), trainer_hello = Capture("trainer_hello"), stats = Capture("stats"),
              stats_spent = Capture("stats_spent"), after_stats = Capture("after_stats");
  const Box stats_numbers{140, 70, 240, 230};
  EXPECT_GT(Changed(by_trainer, trainer_hello, balloon), 0.3);
  EXPECT_GT(Changed(trainer_hello, stats), 0.5);
  EXPECT_GT(Changed(stats, stats_spent, stats_numbers), 0.005);
  EXPECT_LT(Changed(stats, stats_spent, Box{0, 0, 320, 60}), 0.01);  // the head and the name stay
  EXPECT_GT(Changed(stats_spent, after_stats), 0.5);
  EXPECT_NEAR(Mean(after_stats), Mean(by_trainer), Mean(by_trainer) * 0.15);  // the rainy mill again
  // Back on the green; the smith's talk; the price paid and the sword given, each with its
  // popup; the level again.
  const Frame green_north = Capture("green_north"), by_smith = Capture("by_smith"), smith_hi = Capture("smith_hi"),
              paid_popup = Capture("paid_popup"), sword_popup = Capture("sword_popup"),
              after_smith = Capture("after_smith");
  EXPECT_GT(Changed(after_stats, green_north), 0.5);
  EXPECT_GT(Mean(green_north), 40.0);
  EXPECT_GT(Changed(by_smith, smith_hi, balloon), 0.3);
  EXPECT_GT(Changed(smith_hi, paid_popup, popup), 0.3);
  EXPECT_GT(Changed(paid_popup, sword_popup, popup), 0.02);
  EXPECT_GT(Changed(sword_popup, after_smith, balloon), 0.3);
  // The far meadow in its shade; the innkeeper's talk; the night paid; the second ending's
  // picture fades in over the level, a picture other than the first ending's; a key leads
  // to the main menu, where with the tale over nothing runs to continue or save.
  const Frame far_again = Capture("far_meadow_again"), by_inn = Capture("by_inn"), inn_hello = Capture("inn_hello"),
              rest_paid = Capture("rest_paid"), inn_ending = Capture("inn_ending"),
              inn_ending_full = Capture("inn_ending_full");
  EXPECT_LT(Mean(far_again), Mean(after_smith));
  EXPECT_GT(Changed(by_inn, inn_hello, balloon), 0.3);
  EXPECT_GT(Changed(inn_hello, rest_paid, popup), 0.3);
  EXPECT_GT(Changed(rest_paid, inn_ending_full), 0.5);
  EXPECT_LT(Mean(inn_ending), Mean(inn_ending_full));  // still fading in
  EXPECT_GT(Mean(inn_ending_full), 60.0);
  EXPECT_GT(Changed(sparks, inn_ending_full), 0.3);
  EXPECT_GT(Changed(inn_ending_full, last_menu), 0.5);
  for (const Box& row : {kContRow, kSaveRow}) EXPECT_LT(Brightest(last_menu, row), 120) << row.y0;
  for (const Box& row : {kNewRow, kLoadRow}) EXPECT_GT(Brightest(last_menu, row), 150) << row.y0;

  // The save in the fourth slot, made after the sword: on the green, the letter delivered
  // and its quest done, the miller's reward less the training fee (10 gold at level 1) and
  // the sword's price; the sword in the pack; the twelve points spent four to each of
  // Dexterity, Strength and Knowledge, from 1.
  ASSERT_TRUE(fs::exists(saves / "save3.dat")) << Output();
  SavedHero end;
  ASSERT_TRUE(ReadSave(dir_ / "root", "savegame\\save3.dat", &end));
  constexpr uint32_t kSword = 0x302, kTrained = 0x505;
  EXPECT_EQ(end.level, kGreen);
  EXPECT_FALSE(end.Has(kLetter));
  EXPECT_EQ(end.Quest(kQuestLetter), 1);
  EXPECT_EQ(end.Flag(kThanked), 1u);
  EXPECT_EQ(end.Flag(kTrained), 1u);
  EXPECT_EQ(end.money, after.money + 50 - 10 - 20);
  EXPECT_EQ(end.exp, after.exp + 20);
  EXPECT_TRUE(end.Has(kSword));
  EXPECT_TRUE(end.Has(kStick));
  EXPECT_EQ(start_hero.dex + start_hero.str + start_hero.knw - 3, 12);
  EXPECT_EQ(end.dex, 5);
  EXPECT_EQ(end.str, 5);
  EXPECT_EQ(end.knw, 5);
}

}  // namespace
