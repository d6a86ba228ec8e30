// The game screen fixture with what walking, talking and the popups draw: balloons, the
// hero's face, portrait parts, the item panel and the story boxes as plain pictures; a
// small font of 3-pixel glyphs (4 pixels a character with the spacing, 5 high); the tap
// marker; "characters.ini"; and characters with conversations, written from the record
// layouts: the elder (30) with a greeting, an answer that gives an item and a farewell;
// twins (45) with two main topics; a mute (60) without topics; a porter (75) whose topic
// teleports the hero to the cellar; doom (90), whose topic ends the game before its second
// action; a sage (105), whose topic shows a thought and then gives 5 experience; a gossip
// (120) with eleven long answers; a painter (135), whose topic gives a flask and then
// changes the portrait's hair to 3.
#pragma once

#include <string>

#include "game/game_screen.h"
#include "game/talk_state.h"
#include "game/walk_state.h"
#include "game_screen_fixture.h"
#include "gfx/font.h"
#include "world/actors.h"
#include "world/hero.h"
#include "world/tiles.h"

namespace gametest {

// A topic: head 7, name, menu text, message, next topics, tagged empty expression, actions,
// connected flag.
inline Bytes& Topic(Bytes& b, const char* name, const char* menu, const char* msg, const char* next,
                    std::vector<std::pair<uint16_t, Bytes>> actions = {}, uint32_t flag = 0) {
  b.u8(7).str(name).str(menu).str(msg).str(next).str("Conditions").u8(1).u16(0);
  b.u16(static_cast<uint32_t>(actions.size()));
  for (auto& [order, a] : actions) b.u16(order).raw(a.b);
  b.u32(flag);
  return b;
}

inline Bytes Act(uint16_t code, std::initializer_list<uint32_t> params) {
  Bytes a;
  a.u8(4).u16(code);
  for (uint32_t p : params) a.u32(p);
  return a;
}

inline Bytes& NpcHead(Bytes& b, uint32_t uid, const char* name, uint32_t topics) {
  b.u8(18).u32(uid).str(name).str("internal").zeros(13).u16(topics);
  return b;
}

inline std::string TalkNpcFile() {
  Bytes b;
  b.u8(0x23).u32(8);
  NpcHead(b, 30, "Elder", 3);
  Topic(b, "[main]:Hello", "Hello", "Greetings, @.", "Letter,Bye");
  Topic(b, "Letter", "Ask about the letter", "Take this letter to the mill, @.", "Bye", {{0, Act(257, {0x311, 0, 0})}});
  Topic(b, "Bye", "Farewell", "Farewell.", nullptr);
  b.u8(0);
  NpcHead(b, 45, "Twin", 2);
  Topic(b, "[main]:A", "A", "a", nullptr);
  Topic(b, "[main]:B", "B", "b", nullptr);
  b.u8(0);
  NpcHead(b, 60, "Mute", 0);
  b.u8(0);
  NpcHead(b, 75, "Porter", 1);
  Topic(b, "[main]:Go", "Go", "Off to the cellar.", nullptr, {{0, Act(1026, {kCellar, 2 | 3u << 16, 0})}});
  b.u8(0);
  NpcHead(b, 90, "Doom", 1);
  Topic(b, "[main]:End", "End", "This is the end.", nullptr, {{0, Act(523, {})}, {1, Act(261, {5, 0, 0})}});
  b.u8(0);
  Bytes tale;
  tale.u8(4).u16(513).u32(0).u32(0).str("#Ta thought");
  NpcHead(b, 105, "Sage", 1);
  Topic(b, "[main]:Tale", "Tale", "Listen.", nullptr, {{0, tale}, {1, Act(261, {5, 0, 0})}});
  b.u8(0);
  // A gossip (120) with eleven long answers (each wraps to three lines in the balloon).
  NpcHead(b, 120, "Gossip", 12);
  Topic(b, "[main]:Ask", "Ask", "Ask me anything.", "[list]");
  std::vector<std::string> names;
  for (int i = 0; i < 11; ++i) names.push_back("[list]:Q" + std::to_string(10 + i));
  for (const std::string& n : names) {
    std::string text;
    for (int w = 0; w < 20; ++w) text += "word ";
    Topic(b, n.c_str(), (n.substr(7) + " " + text).c_str(), "ok", nullptr);
  }
  b.u8(0);
  Bytes hair;
  hair.u8(4).u16(516).u32(2).u32(3);
  NpcHead(b, 135, "Painter", 1);
  Topic(b, "[main]:Paint", "Paint", "Hold still.", nullptr, {{0, Act(257, {0x311, 0, 0})}, {1, hair}});
  b.u8(0);
  return b.text();
}

// Glyph columns: a dummy first glyph, then 3 columns of ink and one of key colour each.
inline std::string FontBmp(size_t glyphs) {
  std::string cols = ".##.";
  for (size_t i = 0; i < glyphs; ++i) cols += "###.";
  const int32_t w = static_cast<int32_t>(cols.size()), h = 5;
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  Bytes b;
  b.u8('B').u8('M').u32(54 + row * h).u32(0).u32(54);
  b.u32(40).u32(static_cast<uint32_t>(w)).u32(h).u16(1).u16(24).u32(0).u32(row * h).u32(2835).u32(2835).u32(0).u32(0);
  for (int32_t y = 0; y < h; ++y) {
    for (char c : cols) {
      if (c == '#') b.u8(0xFF).u8(0xFF).u8(0xFF);
      else b.u8(0xFF).u8(0x00).u8(0xFF);
    }
    b.zeros(row - static_cast<uint32_t>(w) * 3);
  }
  return b.text();
}

// The glyphs of the fixture's font, in order.
inline constexpr const char* kTalkGlyphs = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?'@-";

// What a conversation and the popups draw, and the characters to talk to, in the fixture's
// file system.
inline void AddTalkFiles(MemoryFileSystem& mfs) {
  mfs.Add(u"Story/00.npc", TalkNpcFile());
  mfs.Add(u"fonts/font1.bmp", FontBmp(std::string(kTalkGlyphs).size()));
  mfs.Add(u"fonts/font1.spr", "bmp = \"fonts/font1.bmp\"\nDefFlags = TRANS_COLOR\n");
  mfs.Add(u"fonts/font1.txt", std::string("~") + kTalkGlyphs);
  mfs.Add(u"fonts/font1.fnt", "Chars = \"fonts/font1.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/font1.spr\"\n");
  mfs.Add(u"fonts/comp.fnt", "Chars = \"fonts/font1.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/font1.spr\"\n");
  auto picture = [&](const std::u16string& name, int32_t w, int32_t h, int32_t frames) {
    mfs.Add(name + u".bmp", SolidBmp(w, h * frames, 0x806040));
    std::string n(name.begin(), name.end());
    mfs.Add(name + u".spr", "bmp = \"" + n + ".bmp\"\n" + (frames > 1 ? "Stripes = " + std::to_string(h) + "\n" : ""));
  };
  picture(u"talk/talkbg", 224, 150, 2);
  picture(u"talk/talkbg2", 20, 12, 1);
  picture(u"talk/talkbg2b", 20, 12, 1);
  picture(u"talk/heroface", 48, 48, 3);
  picture(u"talk/itembg", 200, 60, 1);
  picture(u"talk/storybg", 300, 120, 1);
  picture(u"talk/bookbg", 300, 180, 1);
  picture(u"talk/thoughtbg", 300, 70, 1);
  picture(u"talk/minibg", 120, 30, 1);
  picture(u"talk/compbg", 300, 70, 1);
  picture(u"talk/mainbg", 300, 70, 1);
  mfs.Add(u"menus/main/click.bmp", SolidBmp(12, 48, 0xFFFFFF));
  mfs.Add(u"menus/main/click.spr", "bmp = \"menus/main/click.bmp\"\nStripes = 12\nAnimation = \"anim\", 2, \"ABCD\", \"\", \"\"\n");
  for (const char* part : {"head", "tatoo", "eyes", "eyebrow", "mouth", "nose", "clothes", "hair", "extra"})
    mfs.Add(u"npc/heads/" + std::u16string(part, part + std::strlen(part)) + u"_0.bmp", SolidBmp(40, 40, 0xC09070));
  mfs.Add(u"npc/heads/hair_3.bmp", SolidBmp(40, 40, 0x402010));
  for (int32_t icon : {0, 86}) mfs.Add(TileKind_BitmapName(10, icon), SolidBmp(24, 24, 0x30A030));
  mfs.Add(u"Story/tileparams.ini", "[Backgr]\nParam = 1\n");  // the empty background is walkable
  mfs.Add(u"characters.ini", "[CHARACTER_0]\nName = \"Alma\"\nTalkPhase = 2\n");
}

class WalkTalkTest : public GameScreenTest {
 protected:
  static constexpr const char* kGlyphs = kTalkGlyphs;

  void SetUp() override {
    GameScreenTest::SetUp();
    AddTalkFiles(mfs);
  }

  // The game screen with its own twelve states (not stand-ins), entered: "Menu" is current.
  void StartReal() {
    manager = new GameManager();
    g_gameManager = manager;
    ASSERT_EQ(StoryWorld_LoadStoryFiles(manager->world, "Story"), 1);
    game = new GameScreen(nullptr, "Game");
    ScreenManager_AddScreen(manager, game);
    ScreenManager_SwitchScreen(manager, "Game", 0);
  }

  // Puts a recording stand-in in the place of a state that another part of the game
  // provides (its pictures are not part of this fixture).
  RecordingState* StandIn(const char* name) {
    for (int32_t i = 0; i < game->states.count; ++i) {
      if (game->states.items[i]->name != name) continue;
      auto* r = new RecordingState();
      r->owner = game;
      r->name = name;
      delete game->states.items[i];
      game->states.items[i] = r;
      return r;
    }
    return nullptr;
  }

  // The game with the elder at (128, 96) on "Green", the hero at (x, y) facing `dir`, and
  // the general font loaded; then "Walking".
  void StartWalking(int32_t x = 64, int32_t y = 96, int32_t dir = DIR_RIGHT, bool elder = true) {
    StartReal();
    ASSERT_EQ(Font_Load(world()->fonts[0], u"font1", 0), 1);
    if (elder) PlaceElder(0);
    GameScreen_Teleport(game, kGreen, x, y, dir);
    GameScreen_SwitchState(game, "Walking", 0);
    for (int i = 0; i < 200 && game->fade.kind != FADE_NONE; ++i) game->Animate();  // the first fade in
    game->PreDraw();
  }

  std::string StateName() { return game->current_state != nullptr ? game->current_state->name : std::string(); }

  // One update step as the running program takes it: the map blocks around the camera are
  // streamed (the collision test needs them), then the state updates.
  void Step() {
    game->PreDraw();
    if (game->current_state != nullptr) game->current_state->Update();
  }
  void Updates(int n) {
    for (int i = 0; i < n && game->current_state != nullptr; ++i) Step();
  }
  void Key(int32_t key) {
    game->current_state->OnKey(1, key, 0);
    if (game->current_state != nullptr) game->current_state->OnKey(2, key, 0);
  }
  // Steps the state until the named state is current (at most n updates); true when it is.
  bool UpdateUntil(const char* name, int n = 400) {
    for (int i = 0; i < n && StateName() != name && game->current_state != nullptr; ++i) Step();
    return StateName() == name;
  }
  M_NPC* Npc(uint32_t uid) { return StoryWorld_FindNpcByUid(world(), uid); }
  void Talk(uint32_t uid) { GameScreen_SwitchState(game, "Talking", reinterpret_cast<intptr_t>(Npc(uid))); }
};

}  // namespace gametest
