// The combat action player: plays the scripted illustrations of combat. An action is
// a named script "actions\\NAME.txt" that lists effects, sprite animations and sounds,
// each at a frame offset from the action's start; an effect is a named script
// "effects\\NAME.txt" that picks one of the effect types (game/effect_types.h) and
// gives its parameters. Every running action advances by one frame per
// ActionPlayer_UpdateActions. Scripts are read when needed and thrown away at once.
//
// The player knows nothing of the game screen: it is given the screen size and the
// sound manager at construction, and each action names the layer it plays on and its
// two sprites. The effect layer (z 9999) is made in the scene of the first action's
// layer; when its scene deletes it first, the player lets go of it. Layers and sprites
// handed to StartAction are not owned; remove the actions (ActionPlayer_RemoveActions)
// before deleting the layer or sprites they play on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Sprite;
struct SpriteLayer;
struct SoundManager;
struct ParticleSystem;
struct EffectImpl;

// Bits of the "when" values of action lines and of the mask given to StartAction.
constexpr int32_t PLAY_ALWAYS = 1;
constexpr int32_t PLAY_SMALLDAMAGE = 2;
constexpr int32_t PLAY_BIGDAMAGE = 4;
constexpr int32_t PLAY_MONSTER_BIGDAMAGE = 8;

// Entry states.
constexpr int32_t kEntryWaiting = 0;
constexpr int32_t kEntryRunning = 1;
constexpr int32_t kEntryStopping = 100;
constexpr int32_t kEntryDone = 200;
constexpr int32_t kSoundPending = 1;

// Effect type codes ("Type" of an effects file).
enum EffectType : int32_t {
  EFFECT_PARTICLESYS = 0,
  EFFECT_PIXELWAVE = 1,
  EFFECT_PIXELAURA = 2,
  EFFECT_DRAGONFLY = 3,
  EFFECT_ANIMTRAIL = 4,
  EFFECT_COLORCHANGER = 5,
  EFFECT_RESIZESPRITE = 6,
  EFFECT_DIZZY = 7,
  EFFECT_EARTHSHAKE = 8,
  EFFECT_SNAKE = 9,
  EFFECT_GHOST = 10,
  EFFECT_MOVE = 11,
  EFFECT_SPECIALEFFECT = 12,
  EFFECT_LIGHTNING = 13,
  EFFECT_LENSFLAIR = 14,
  EFFECT_CIRCLEPATH = 15,
  EFFECT_SNAKEX = 16,
  EFFECT_PARTICLESYSX = 17,
  EFFECT_PARTICLESYSX2 = 18,
};
constexpr int32_t kEffectTypeCount = 19;

// Names longer than this are cut (the scripts' fixed name fields).
constexpr size_t kActionNameMax = 99;

// An action that is still running this many frames after the last frame its script
// schedules anything at is ended (a looping animation or an effect that never
// empties would otherwise hold the fight forever). A log line reports it.
constexpr int32_t kActionWatchdogFrames = 1500;
// The watchdog counts from the last scheduled frame, but from this one at the latest, so
// a huge start or duration in a script cannot put it off for ever.
constexpr int32_t kActionLatestScheduledFrame = 6000;

struct EffectPoint {
  int32_t x = 0, y = 0;
  bool operator==(const EffectPoint&) const = default;
};

// A cubic Bezier chain through n points: 3n - 2 control points (whole pixels).
// Fewer than three points: none gives no path, one a constant point, two a straight
// line between them.
struct EffectPath {
  int32_t n = 0;
  std::vector<EffectPoint> controls;
};

// Builds the chain through `points` (n of them). False (an empty path) when n < 1.
bool EffectPath_Build(EffectPath* path, const EffectPoint* points, int32_t n);
// The point at t (16.16, 0 = the first point, 65536 = the last). An empty path gives (0, 0).
EffectPoint EffectPath_Eval(const EffectPath* path, int32_t t);

struct EffectEntry {
  int32_t on = 0;  // 0 sprite 1, 1 sprite 2
  int32_t type = -1;
  int32_t state = kEntryWaiting;
  int32_t start = 0;
  int32_t duration = 0;
  std::string name;
  int32_t nsteps = 0;     // "Nsteps" of a path type
  int32_t step = 0;       // path step counter s
  int32_t moveSpeed = 0;  // "MoveSpeed" (kept, not used)
  int32_t circleStep = 0; // CIRCLEPATH's step counter
  std::unique_ptr<EffectPath> path;
  bool usePos = false;
  int32_t ux = 0, uy = 0;
  std::unique_ptr<ParticleSystem> particles;
  std::unique_ptr<EffectImpl> impl;

  EffectEntry();
  ~EffectEntry();
  EffectEntry(EffectEntry&&) noexcept;
  EffectEntry& operator=(EffectEntry&&) noexcept;
};

struct AnimationEntry {
  int32_t on = 0;
  int32_t state = kEntryWaiting;
  int32_t start = 0;
  std::string name;
};

struct SoundEntry {
  int32_t start = 0;
  int32_t state = kSoundPending;
  int32_t volume = 0;
  std::u16string name;
};

struct ActionRecord {
  int32_t frame = 0;
  int32_t anchor1x = 0, anchor1y = 0;
  int32_t anchor2x = 0, anchor2y = 0;
  int32_t id = 0;
  std::string name;
  std::vector<EffectEntry> effects;
  int32_t showResult = 20;
  std::vector<AnimationEntry> animations;
  std::vector<SoundEntry> sounds;
  Sprite* sprite1 = nullptr;
  Sprite* sprite2 = nullptr;
  SpriteLayer* layer = nullptr;
  int32_t lastScheduledFrame = 0;  // the watchdog's reference frame
};

// Plays a sound for the player; the default goes to SoundManager_PlaySound.
using ActionSoundFn = void (*)(void* user, SoundManager* sm, const char16_t* name, int32_t volume);

struct ActionPlayer {
  std::vector<ActionRecord> actions;
  SoundManager* sound = nullptr;  // not owned; none: sounds are skipped but count as played
  int32_t lastId = 0;
  SpriteLayer* effectLayer = nullptr;  // owned by its scene
  int32_t screenWidth = 0, screenHeight = 0;
  ActionSoundFn playSound = nullptr;
  void* playSoundUser = nullptr;

  ActionPlayer(int32_t screenWidth, int32_t screenHeight, SoundManager* sm);  // ActionPlayer_Init
  ~ActionPlayer();  // ends every action, deletes the effect layer
  ActionPlayer(const ActionPlayer&) = delete;
  ActionPlayer& operator=(const ActionPlayer&) = delete;
};

void ActionPlayer_Init(ActionPlayer* player, int32_t screenWidth, int32_t screenHeight, SoundManager* sm);
// Reads "actions\\NAME.txt" and starts it on `layer` with the two sprites (either may
// be null). `mask` selects the lines by their when-values; (x, y) is the position of
// the effects whose usePos is set. Returns the new action's id (1, 2, 3, ...).
int32_t ActionPlayer_StartAction(ActionPlayer* player, const char* name, SpriteLayer* layer, Sprite* sprite1,
                                 Sprite* sprite2, int32_t mask, int32_t x, int32_t y);
// One frame of every running action; removes the actions that have ended.
void ActionPlayer_UpdateActions(ActionPlayer* player);
// Index of the running action with that id, or -1.
int32_t ActionPlayer_FindActionIndex(const ActionPlayer* player, int32_t id);
// Ends the action at that index at once (each effect's own clean-up runs); a negative
// or unknown index does nothing.
void ActionPlayer_RemoveAction(ActionPlayer* player, int32_t index);
void ActionPlayer_RemoveActions(ActionPlayer* player);
// Deletes the effect layer and every sprite in it; the next start makes a new one.
void ActionPlayer_DeleteEffectLayer(ActionPlayer* player);
// Requests the end of an effect (state 100 when below 100).
void ActionPlayer_StopEffect(ActionPlayer* player, int32_t actionIndex, int32_t effectIndex);
void ActionPlayer_StartEffect(ActionPlayer* player, int32_t actionIndex, int32_t effectIndex);
void ActionPlayer_StepEffect(ActionPlayer* player, int32_t actionIndex, int32_t effectIndex);

// True when a name taken from data may be used in a file name: not empty, no "..",
// no ':' and no leading '\\' or '/'.
bool ActionPlayer_IsSafeName(const std::string& name);
