// The combat action player: action scripts, frame sequencing, effect entries and paths.
#include "game/action_player.h"

#include <algorithm>
#include <cstdlib>

#include "core/fatal.h"
#include "core/ini.h"
#include "core/text.h"
#include "game/effect_types.h"
#include "gfx/scene.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "sound/sound_manager.h"

namespace {

// Play names map to the masks LineTaken checks. ON_SPRITE1 and ON_SPRITE2 map to 0 and 1, the
// values of the "on" field, where 1 selects the second sprite.
const IniSymbol kActionSymbols[] = {
    {"PLAY_ALWAYS", PLAY_ALWAYS, 0xFFFFFFFFu},
    {"PLAY_SMALLDAMAGE", PLAY_SMALLDAMAGE, 0xFFFFFFFFu},
    {"PLAY_BIGDAMAGE", PLAY_BIGDAMAGE, 0xFFFFFFFFu},
    {"PLAY_MONSTER_BIGDAMAGE", PLAY_MONSTER_BIGDAMAGE, 0xFFFFFFFFu},
    {"ON_SPRITE1", 0, 0xFFFFFFFFu},
    {"ON_SPRITE2", 1, 0xFFFFFFFFu},
    {nullptr, 0, 0},
};

// Type names map to the EFFECT_* values StartEffect switches on. GREY to BLUE map to 0 to 3.
const IniSymbol kEffectSymbols[] = {
    {"PARTICLESYS", EFFECT_PARTICLESYS, 0xFFFFFFFFu},
    {"PIXELWAVE", EFFECT_PIXELWAVE, 0xFFFFFFFFu},
    {"PIXELAURA", EFFECT_PIXELAURA, 0xFFFFFFFFu},
    {"DRAGONFLY", EFFECT_DRAGONFLY, 0xFFFFFFFFu},
    {"ANIMTRAIL", EFFECT_ANIMTRAIL, 0xFFFFFFFFu},
    {"COLORCHANGER", EFFECT_COLORCHANGER, 0xFFFFFFFFu},
    {"RESIZESPRITE", EFFECT_RESIZESPRITE, 0xFFFFFFFFu},
    {"DIZZY", EFFECT_DIZZY, 0xFFFFFFFFu},
    {"EARTHSHAKE", EFFECT_EARTHSHAKE, 0xFFFFFFFFu},
    {"SNAKE", EFFECT_SNAKE, 0xFFFFFFFFu},
    {"GHOST", EFFECT_GHOST, 0xFFFFFFFFu},
    {"MOVE", EFFECT_MOVE, 0xFFFFFFFFu},
    {"SPECIALEFFECT", EFFECT_SPECIALEFFECT, 0xFFFFFFFFu},
    {"LIGHTNING", EFFECT_LIGHTNING, 0xFFFFFFFFu},
    {"LENSFLAIR", EFFECT_LENSFLAIR, 0xFFFFFFFFu},
    {"CIRCLEPATH", EFFECT_CIRCLEPATH, 0xFFFFFFFFu},
    {"SNAKEX", EFFECT_SNAKEX, 0xFFFFFFFFu},
    {"PARTICLESYSX", EFFECT_PARTICLESYSX, 0xFFFFFFFFu},
    {"PARTICLESYSX2", EFFECT_PARTICLESYSX2, 0xFFFFFFFFu},
    {"GREY", 0, 0xFFFFFFFFu},
    {"RED", 1, 0xFFFFFFFFu},
    {"GREEN", 2, 0xFFFFFFFFu},
    {"BLUE", 3, 0xFFFFFFFFu},
    {nullptr, 0, 0},
};

// A null name gives an empty string; any other name is cut to kActionNameMax characters.
std::string CutName(const char* s) {
  std::string name = s ? s : "";
  if (name.size() > kActionNameMax) name.resize(kActionNameMax);
  return name;
}

// The same as the narrow version: null gives empty, and anything longer than kActionNameMax is
// cut.
std::u16string CutName(const char16_t* s) {
  std::u16string name = s ? s : u"";
  if (name.size() > kActionNameMax) name.resize(kActionNameMax);
  return name;
}

// A sprite counts as animating while its animation index is zero or more; a null sprite never
// does.
bool HasAnimation(const Sprite* s) { return s && s->animation >= 0; }

// A line is taken when its field is PLAY_ALWAYS or holds every bit of `mask`. With mask 0, (when &
// 0) == 0 holds, so every line is taken.
bool LineTaken(int32_t when, int32_t mask) { return when == PLAY_ALWAYS || (when & mask) == mask; }

// Reads a script "FOLDER\\NAME.txt" into `ini`; false when the name is refused or no
// file has it.
bool LoadScript(IniFile* ini, const char16_t* folder, const std::string& name) {
  // The name is checked before any path is built, so a refused name opens no file.
  if (!ActionPlayer_IsSafeName(name)) {
    plat::DebugOutput("ActionPlayer: refused script name \"" + plat::QuoteNameA(name) + "\"\n");
    return false;
  }
  // Folder, name and ".txt" are joined; for example "actions\\" and "Fire" give
  // "actions\\Fire.txt".
  std::u16string file = folder;
  file += NarrowToWide(name);
  file += u".txt";
  return IniFile_Load(ini, file) != 0;
}

void DefaultPlaySound(void*, SoundManager* sm, const char16_t* name, int32_t volume) {
  if (sm) SoundManager_PlaySound(sm, name, volume);
}

// An `on` of 1 selects the second sprite and its anchor; any other value, including negative ones,
// selects the first.
EffectContext ContextOf(ActionPlayer* player, ActionRecord& a, EffectEntry& e) {
  EffectContext c;
  c.entry = &e;
  if (e.on == 1) {
    c.sprite = a.sprite2;
    c.ax = a.anchor2x;
    c.ay = a.anchor2y;
  } else {
    c.sprite = a.sprite1;
    c.ax = a.anchor1x;
    c.ay = a.anchor1y;
  }
  c.layer = a.layer;
  c.effectLayer = player->effectLayer;
  return c;
}

// Lets go of an entry's objects; with `early` the type's clean-up runs first.
void ReleaseEntry(EffectContext& c, bool early) {
  // The type's Release runs before its object is reset. Particle sprites are taken off the effect
  // layer only for an early release with a layer present; otherwise the system is simply dropped.
  EffectEntry& e = *c.entry;
  if (e.impl) {
    e.impl->Release(c);
    e.impl.reset();
  }
  if (e.particles) {
    if (early && c.effectLayer) ParticleSystem_RemoveSprites(e.particles.get(), c.effectLayer);
    e.particles.reset();
  }
  e.path.reset();
}

// The effect layer tells its player when it goes, also when its scene deletes it.
struct EffectLayer : SpriteLayer {
  ActionPlayer* player = nullptr;
  // Only the player's current effect layer clears the player's pointer and the particle systems'
  // sprites; a layer the player no longer points to touches nothing.
  ~EffectLayer() override {
    if (player && player->effectLayer == this) {
      player->effectLayer = nullptr;
      // The particle sprites go with the layer: the running systems let go of them.
      for (ActionRecord& a : player->actions)
        for (EffectEntry& e : a.effects)
          if (e.particles) ParticleSystem_ForgetSprites(e.particles.get());
    }
  }
};

}  // namespace

EffectEntry::EffectEntry() = default;
EffectEntry::~EffectEntry() = default;
EffectEntry::EffectEntry(EffectEntry&&) noexcept = default;
EffectEntry& EffectEntry::operator=(EffectEntry&&) noexcept = default;

// Refuses empty names, names that begin with '/' or '\\', and any name containing ".." or ':'. For
// example, "fire\\ball" passes, while "..\\x" and "c:x" are refused.
bool ActionPlayer_IsSafeName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  if (name.find("..") != std::string::npos) return false;
  if (name.find(':') != std::string::npos) return false;
  return true;
}

// ---- paths ----

bool EffectPath_Build(EffectPath* path, const EffectPoint* points, int32_t n) {
  // The path is cleared first, so a false return leaves it with no controls and n of 0.
  path->controls.clear();
  path->n = 0;
  if (!points || n < 1) return false;
  path->n = n;
  // A single point is one control, which Eval returns for every t.
  if (n == 1) {
    path->controls.push_back(points[0]);
    return true;
  }
  if (n == 2) {
    // A straight line: the inner controls at a third and two thirds of the way.
    const EffectPoint a = points[0], b = points[1];
    path->controls.push_back(a);
    // Integer division truncates toward zero: from (0,0) to (10,-10) the inner controls are (3,-3)
    // and (6,-6).
    path->controls.push_back({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3});
    path->controls.push_back({a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3});
    path->controls.push_back(b);
    return true;
  }
  // The tangent is a quarter of the difference between the neighbours of the index clamped to [1,
  // n-2], worked in 64 bits so that extreme coordinates do not overflow the subtraction.
  auto tangent = [&](int32_t i) {
    const int32_t j = std::clamp(i, 1, n - 2);
    return EffectPoint{static_cast<int32_t>((static_cast<int64_t>(points[j + 1].x) - points[j - 1].x) / 4),
                       static_cast<int32_t>((static_cast<int64_t>(points[j + 1].y) - points[j - 1].y) / 4)};
  };
  // There are 2 controls at the start, 3 per inner point and 2 at the end, 3n-2 in all, giving n-1
  // cubic segments that share their end controls. For example, n = 3 gives 7 controls.
  path->controls.reserve(static_cast<size_t>(3 * n - 2));
  const EffectPoint t0 = tangent(0);
  path->controls.push_back(points[0]);
  // tangent(0) clamps to index 1, so both inner controls of the first segment are points[1] minus
  // that tangent.
  path->controls.push_back({points[1].x - t0.x, points[1].y - t0.y});
  for (int32_t i = 1; i <= n - 2; ++i) {
    const EffectPoint t = tangent(i), p = points[i];
    path->controls.push_back({p.x - t.x, p.y - t.y});
    path->controls.push_back(p);
    path->controls.push_back({p.x + t.x, p.y + t.y});
  }
  // tangent(n-1) clamps to n-2, so the last segment ends with the tangent of the last inner point.
  const EffectPoint tl = tangent(n - 1), pl = points[n - 1];
  path->controls.push_back({pl.x - tl.x, pl.y - tl.y});
  path->controls.push_back(pl);
  return true;
}

// `t` runs from 0 to 65536 across the whole path. A null or empty path gives a default point, and
// `t` at or past either end gives the first or last control.
EffectPoint EffectPath_Eval(const EffectPath* path, int32_t t) {
  if (!path || path->controls.empty()) return {};
  const auto& c = path->controls;
  if (t <= 0 || path->n == 1) return c.front();
  if (t >= 65536) return c.back();
  // Two points are stored as one segment of four controls.
  const int64_t s = path->n == 2 ? 1 : path->n - 1;
  // The segment is k = t * s / 65536, capped at s - 1. For example, s = 3 and t = 40000 give k =
  // 1.
  const int64_t k = std::min<int64_t>(s - 1, static_cast<int64_t>(t) * s / 65536);
  // t0 is where segment k starts on the same scale; with s = 3 and k = 1 it is 21845.
  const int64_t t0 = k * 65536 / s;
  // d is about 1600 / s, so that u rescales the offset within a segment toward 0 to 65536. With s
  // = 3, d = 533, and t = 40000 gives u = 18155 * 1600 / 533 = 54499.
  int64_t d = (1600 * 4096 / s) / 4096;
  if (d < 1) d = 1;  // more than 1600 segments
  const int64_t u = ((t - t0) * 1600) / d;
  const int64_t v = 65536 - u;
  // These are the cubic Bernstein weights on a 65536 scale, divided step by step so that each
  // product stays within 64 bits.
  const int64_t b0 = v * v / 65536 * v / 65536;
  const int64_t b1 = 3 * (u * v / 65536 * v / 65536);
  const int64_t b2 = 3 * (u * u / 65536 * v / 65536);
  const int64_t b3 = u * u / 65536 * u / 65536;
  // Segment k's four controls start at 3k, because neighbouring segments share an end control.
  const size_t base = static_cast<size_t>(3 * k);
  const EffectPoint &c0 = c[base], &c1 = c[base + 1], &c2 = c[base + 2], &c3 = c[base + 3];
  auto axis = [&](int64_t p0, int64_t p1, int64_t p2, int64_t p3) {
    const int64_t sum = p0 * 65536 * b0 / 65536 + p1 * 65536 * b1 / 65536 + p2 * 65536 * b2 / 65536 +
                        p3 * 65536 * b3 / 65536;
    return static_cast<int32_t>(sum / 65536);
  };
  return {axis(c0.x, c1.x, c2.x, c3.x), axis(c0.y, c1.y, c2.y, c3.y)};
}

// ---- the player ----

ActionPlayer::ActionPlayer(int32_t w, int32_t h, SoundManager* sm) { ActionPlayer_Init(this, w, h, sm); }

ActionPlayer::~ActionPlayer() {
  ActionPlayer_RemoveActions(this);
  ActionPlayer_DeleteEffectLayer(this);
}

// Resets every field and installs the default sound hook; the records are cleared from `actions`
// without going through RemoveAction.
void ActionPlayer_Init(ActionPlayer* player, int32_t screenWidth, int32_t screenHeight, SoundManager* sm) {
  player->actions.clear();
  player->sound = sm;
  player->lastId = 0;
  player->effectLayer = nullptr;
  player->screenWidth = screenWidth;
  player->screenHeight = screenHeight;
  player->playSound = DefaultPlaySound;
  player->playSoundUser = nullptr;
}

// Reads the script's Effect, Animation and Sound lines that `mask` admits, records the furthest
// frame they schedule and the two sprites' anchors, and returns the new action's id.
int32_t ActionPlayer_StartAction(ActionPlayer* player, const char* name, SpriteLayer* layer, Sprite* sprite1,
                                 Sprite* sprite2, int32_t mask, int32_t x, int32_t y) {
  const std::string actionName = CutName(name);
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_SetSymbolTable(&ini, kActionSymbols);
  LoadScript(&ini, u"actions\\", actionName);  // a missing file gives an empty action
  const char* sec = actionName.c_str();

  // The effect layer is made once, by the first action whose layer belongs to a scene. It is
  // placed over that layer at depth 9999 and shared by later actions.
  if (!player->effectLayer && layer && layer->scene) {
    EffectLayer* e = new EffectLayer();
    e->player = player;
    player->effectLayer = e;
    Scene_AddLayerAt(layer->scene, e, layer->x, layer->y, layer->w, layer->h, 9999);
  }

  ActionRecord a;
  a.name = actionName;
  a.sprite1 = sprite1;
  a.sprite2 = sprite2;
  a.layer = layer;
  // Ids start at 1 and only increase; FindActionIndex maps them back to positions.
  a.id = ++player->lastId;
  a.showResult = IniFile_GetInt(&ini, 20, "ShowResult", sec, 0, 0);
  int32_t last = 0;

  // Each Effect instance is read until one has no value. The fields are: 0 sprite, 1 start, 2
  // duration, 3 name, 4 play mask, 5 use the given position.
  for (uint32_t i = 0; IniFile_HasValue(&ini, "Effect", sec, i, 0); ++i) {
    if (!LineTaken(IniFile_GetInt(&ini, 0, "Effect", sec, i, 4), mask)) continue;
    EffectEntry e;
    e.on = IniFile_GetInt(&ini, 0, "Effect", sec, i, 0);
    e.start = std::max(0, IniFile_GetInt(&ini, 0, "Effect", sec, i, 1));  // a start before 0 never comes
    e.duration = IniFile_GetInt(&ini, 0, "Effect", sec, i, 2);
    e.name = CutName(IniFile_GetString(&ini, "none", "Effect", sec, i, 3));
    if (IniFile_GetInt(&ini, 0, "Effect", sec, i, 5) != 0) {
      e.usePos = true;
      e.ux = std::clamp(x, -kMaxGeometry, kMaxGeometry);
      e.uy = std::clamp(y, -kMaxGeometry, kMaxGeometry);
    }
    // A negative duration counts as 0, and the end is summed in 64 bits and capped at INT32_MAX/2.
    // For example, start 10 with duration 30 makes `last` at least 40.
    const int64_t endFrame = static_cast<int64_t>(e.start) + std::max(0, e.duration);
    last = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(last, endFrame), INT32_MAX / 2));
    a.effects.push_back(std::move(e));
  }
  // The Animation fields are: 0 sprite, 1 start, 2 name, 3 play mask.
  for (uint32_t i = 0; IniFile_HasValue(&ini, "Animation", sec, i, 0); ++i) {
    if (!LineTaken(IniFile_GetInt(&ini, 0, "Animation", sec, i, 3), mask)) continue;
    AnimationEntry an;
    an.on = IniFile_GetInt(&ini, 0, "Animation", sec, i, 0);
    an.start = std::max(0, IniFile_GetInt(&ini, 0, "Animation", sec, i, 1));
    an.name = CutName(IniFile_GetString(&ini, "none", "Animation", sec, i, 2));
    last = std::max(last, std::min(an.start, INT32_MAX / 2));
    a.animations.push_back(std::move(an));
  }
  // The Sound fields are: 0 start, 1 volume, 2 name, 3 play mask.
  for (uint32_t i = 0; IniFile_HasValue(&ini, "Sound", sec, i, 0); ++i) {
    if (!LineTaken(IniFile_GetInt(&ini, 0, "Sound", sec, i, 3), mask)) continue;
    SoundEntry so;
    so.start = std::max(0, IniFile_GetInt(&ini, 0, "Sound", sec, i, 0));
    so.volume = IniFile_GetInt(&ini, 0, "Sound", sec, i, 1);
    so.name = CutName(IniFile_GetWString(&ini, u"none", "Sound", sec, i, 2));
    last = std::max(last, std::min(so.start, INT32_MAX / 2));
    a.sounds.push_back(std::move(so));
  }
  // The watchdog in UpdateActions counts from this frame.
  a.lastScheduledFrame = std::min(last, kActionLatestScheduledFrame);

  // Turns a sprite's grab point into the top left of its frame. For example, GRAB_RIGHT at x 100
  // with width 40 gives 60. Either centre flag without GRAB_BOTTOM takes off half the height. A
  // null sprite leaves its anchor untouched.
  auto anchor = [](const Sprite* s, int32_t* ax, int32_t* ay) {
    if (!s) return;
    *ax = s->x;
    if (s->flags & GRAB_RIGHT) *ax -= s->frameWidth;
    else if (s->flags & GRAB_HCENTER) *ax -= s->frameWidth / 2;
    *ay = s->y;
    if (s->flags & GRAB_BOTTOM) *ay -= s->frameHeight;
    else if (s->flags & (GRAB_HCENTER | GRAB_VCENTER)) *ay -= s->frameHeight / 2;
  };
  anchor(sprite1, &a.anchor1x, &a.anchor1y);
  anchor(sprite2, &a.anchor2x, &a.anchor2y);

  // The id is read before the record is moved into the list.
  const int32_t id = a.id;
  player->actions.push_back(std::move(a));
  return id;
}

void ActionPlayer_StartEffect(ActionPlayer* player, int32_t actionIndex, int32_t effectIndex) {
  // Out-of-range indices, such as -1 from FindActionIndex, return without effect; the same checks
  // guard Step and Stop.
  if (actionIndex < 0 || actionIndex >= static_cast<int32_t>(player->actions.size())) return;
  ActionRecord& a = player->actions[static_cast<size_t>(actionIndex)];
  if (effectIndex < 0 || effectIndex >= static_cast<int32_t>(a.effects.size())) return;
  EffectEntry& e = a.effects[static_cast<size_t>(effectIndex)];
  EffectContext c = ContextOf(player, a, e);

  IniFile ini;
  IniFile_Init(&ini);
  IniFile_SetSymbolTable(&ini, kEffectSymbols);
  LoadScript(&ini, u"effects\\", e.name);  // a missing file gives a PIXELWAVE with its defaults
  EffectKeys k{&ini, e.name.c_str()};
  e.state = kEntryRunning;
  // A script without a Type builds a PIXELWAVE.
  e.type = k.Int("Type", EFFECT_PIXELWAVE);
  // The pictures an effect loads are named by its script (or are the defaults of keys a
  // damaged script lacks): a stop for one of them names the script too.
  const FatalFileOrigin origin(u"effects\\" + NarrowToWide(e.name) + u".txt", 0, FatalFileOrigin::kReading);
  switch (e.type) {
    case EFFECT_PARTICLESYS:
    case EFFECT_PARTICLESYSX:
    case EFFECT_PARTICLESYSX2:
    case EFFECT_DRAGONFLY:
    case EFFECT_CIRCLEPATH:
      Effect_BuildParticleType(e.type, k, c);
      break;
    case EFFECT_EARTHSHAKE:
    case EFFECT_SNAKE:
    case EFFECT_SNAKEX:
    case EFFECT_MOVE:
    case EFFECT_LIGHTNING:
    case EFFECT_LENSFLAIR:
      Effect_BuildSceneType(e.type, k, c);
      break;
    case EFFECT_PIXELWAVE:
    case EFFECT_PIXELAURA:
    case EFFECT_ANIMTRAIL:
    case EFFECT_COLORCHANGER:
    case EFFECT_RESIZESPRITE:
    case EFFECT_DIZZY:
    case EFFECT_GHOST:
    case EFFECT_SPECIALEFFECT:
      Effect_BuildSpriteType(e.type, k, c);
      break;
    default:
      // An unknown type creates nothing and must not hold its action: finished at once.
      plat::DebugOutput("ActionPlayer: effect \"" + plat::QuoteNameA(e.name) + "\" has unknown type " + std::to_string(e.type) +
                        "\n");
      e.state = kEntryDone;
      break;
  }
  // A builder can also leave the entry done; either way the entry is released with its early
  // clean-up.
  if (e.state == kEntryDone) ReleaseEntry(c, true);
}

void ActionPlayer_StepEffect(ActionPlayer* player, int32_t actionIndex, int32_t effectIndex) {
  if (actionIndex < 0 || actionIndex >= static_cast<int32_t>(player->actions.size())) return;
  ActionRecord& a = player->actions[static_cast<size_t>(actionIndex)];
  if (effectIndex < 0 || effectIndex >= static_cast<int32_t>(a.effects.size())) return;
  EffectEntry& e = a.effects[static_cast<size_t>(effectIndex)];
  // States are compared by order, so only running and stopping entries step.
  if (e.state < kEntryRunning || e.state >= kEntryDone) return;
  EffectContext c = ContextOf(player, a, e);
  if (e.particles) {
    // Once a stopping entry's particle system reports none left, the entry is done and released.
    const int32_t left = ParticleSystem_Update(e.particles.get(), c.effectLayer);
    if (left == 0 && e.state == kEntryStopping) {
      e.particles.reset();
      e.state = kEntryDone;
      ReleaseEntry(c, false);
      return;
    }
  }
  // The type's Step may end the entry; an entry with neither a type object nor particles ends at
  // once.
  if (e.impl) e.impl->Step(c);
  else if (!e.particles) e.state = kEntryDone;  // nothing left that could end it
  if (e.state == kEntryDone) ReleaseEntry(c, false);
}

void ActionPlayer_StopEffect(ActionPlayer* player, int32_t actionIndex, int32_t effectIndex) {
  if (actionIndex < 0 || actionIndex >= static_cast<int32_t>(player->actions.size())) return;
  ActionRecord& a = player->actions[static_cast<size_t>(actionIndex)];
  if (effectIndex < 0 || effectIndex >= static_cast<int32_t>(a.effects.size())) return;
  EffectEntry& e = a.effects[static_cast<size_t>(effectIndex)];
  // Stop only raises the state to stopping and never lowers a done entry; the actual ending comes
  // from Step.
  if (e.state < kEntryStopping) e.state = kEntryStopping;
}

// On each frame, every action's effects are started, stopped and stepped, its animations and
// sounds fire on their frames, and the action is removed when everything is finished or the
// watchdog trips; otherwise its frame advances.
void ActionPlayer_UpdateActions(ActionPlayer* player) {
  size_t i = 0;
  while (i < player->actions.size()) {
    const int32_t ai = static_cast<int32_t>(i);
    size_t effectsDone = 0;
    for (size_t j = 0; j < player->actions[i].effects.size(); ++j) {
      const int32_t ej = static_cast<int32_t>(j);
      ActionRecord& a = player->actions[i];
      if (a.effects[j].state == kEntryWaiting && a.frame == a.effects[j].start) ActionPlayer_StartEffect(player, ai, ej);
      EffectEntry& e = player->actions[i].effects[j];
      if (e.state >= kEntryRunning && e.state <= kEntryStopping) {
        // Stop comes on the frame start + duration and is followed by a step in the same call. For
        // example, start 5 with duration 10 stops on frame 15, and a duration of 0 stops on the
        // frame the effect starts.
        if (static_cast<int64_t>(e.start) + e.duration == a.frame) ActionPlayer_StopEffect(player, ai, ej);
        ActionPlayer_StepEffect(player, ai, ej);
      }
      if (player->actions[i].effects[j].state == kEntryDone) ++effectsDone;
    }
    ActionRecord& a = player->actions[i];
    int32_t lastAnimStart = 0;
    for (AnimationEntry& an : a.animations) {
      lastAnimStart = std::max(lastAnimStart, an.start);
      Sprite* s = an.on == 1 ? a.sprite2 : a.sprite1;
      // An animation starts on its frame on the chosen sprite and runs until that sprite stops
      // animating; a missing sprite ends it at once.
      if (a.frame == an.start && an.state == kEntryWaiting) {
        if (s) Sprite_PlayAnimation(s, an.name.c_str());
        an.state = kEntryRunning;
      }
      if (an.state == kEntryRunning) {
        if (!s) {
          an.state = kEntryDone;
        } else {
          Sprite_AnimationTick(s);
          Sprite_Invalidate(s);
          if (!HasAnimation(s)) an.state = kEntryDone;
        }
      }
    }
    size_t soundsDone = 0;
    for (SoundEntry& so : a.sounds) {
      // A sound fires once on its frame, only through the hook and only when a sound manager is
      // set, and it is marked done either way.
      if (a.frame == so.start && so.state == kSoundPending) {
        if (player->sound && player->playSound)
          player->playSound(player->playSoundUser, player->sound, so.name.c_str(), so.volume);
        so.state = kEntryDone;
      }
      if (so.state == kEntryDone) ++soundsDone;
    }
    // The frame must be past the latest animation start, so an animation at frame 0 lets the
    // action end no earlier than frame 1.
    const bool ended = a.frame > lastAnimStart && !HasAnimation(a.sprite1) && !HasAnimation(a.sprite2) &&
                       effectsDone == a.effects.size() && soundsDone == a.sounds.size();
    if (ended) {
      ActionPlayer_RemoveAction(player, ai);
      continue;  // the next action now sits at this index
    }
    // The action is removed once its frame is kActionWatchdogFrames past its last scheduled frame.
    if (a.frame - a.lastScheduledFrame >= kActionWatchdogFrames) {
      plat::DebugOutput("ActionPlayer: action \"" + plat::QuoteNameA(a.name) + "\" still running after " + std::to_string(a.frame) +
                        " frames; ended\n");
      ActionPlayer_RemoveAction(player, ai);
      continue;
    }
    // The frame advances only for actions that are kept.
    ++a.frame;
    ++i;
  }
}

// A linear search by id; a removed or unknown id gives -1.
int32_t ActionPlayer_FindActionIndex(const ActionPlayer* player, int32_t id) {
  for (size_t i = 0; i < player->actions.size(); ++i)
    if (player->actions[i].id == id) return static_cast<int32_t>(i);
  return -1;
}

// Entries that are not done get the early clean-up. Erasing shifts every later action down by one
// index.
void ActionPlayer_RemoveAction(ActionPlayer* player, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(player->actions.size())) return;
  ActionRecord& a = player->actions[static_cast<size_t>(index)];
  for (EffectEntry& e : a.effects) {
    EffectContext c = ContextOf(player, a, e);
    ReleaseEntry(c, e.state != kEntryDone);
  }
  player->actions.erase(player->actions.begin() + index);
}

void ActionPlayer_RemoveActions(ActionPlayer* player) {
  while (!player->actions.empty()) ActionPlayer_RemoveAction(player, 0);
}

// A layer in a scene is deleted through the scene, and it is deleted directly when it has no scene
// or the scene does not delete it. Either way its destructor runs.
void ActionPlayer_DeleteEffectLayer(ActionPlayer* player) {
  SpriteLayer* layer = player->effectLayer;
  if (!layer) return;
  // Its destructor lets the running particle systems forget their sprites.
  if (!layer->scene || !Scene_DeleteLayer(layer->scene, layer)) delete layer;
  player->effectLayer = nullptr;
}
