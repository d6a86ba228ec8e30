// The game screen as the story layer sees it. Trigger firing and the action interpreter
// live below the game screen and reach it only through this interface; the game screen
// implements it and sets g_gameHost while it exists. Every operation has a harmless
// default, so a host that does not (yet) implement one simply does nothing there.
//
// World objects (the hero's fields, inventory and quests, level cells and switches, the
// character and monster instances on the maps) are reached through the WorldModel of the
// StoryWorld (story/world_model.h), not through this interface.
//
// The host never keeps a pointer it is given here beyond the call unless it says so:
// actions are copied into the queue, and instances handed over (a scripted walker) are
// turned into handles that go empty when the instance is deleted.
#pragma once

#include <cstdint>

struct M_ACTION;
struct StoryRecord;
struct WorldObject;

class GameHost {
 public:
  virtual ~GameHost() = default;

  // --- states --------------------------------------------------------------------------
  // Name of the current state ("Walking", "Talking", ...), or null when none is current.
  virtual const char* CurrentStateName() { return nullptr; }
  // Switches the game screen's state by name with the state's parameter. A name that no
  // state has ("Sleep") leaves the current state as it is.
  virtual void SwitchState(const char* name, intptr_t argument) { (void)name; (void)argument; }
  // The item popup: makes the popup record {current state's name, item UID or 0 for gold,
  // amount} and switches to "Item" with it (the popup returns to that state). A gold
  // amount spans the whole 32-bit purse either way.
  virtual void ShowItemPopup(uint32_t item_uid, int64_t amount) { (void)item_uid; (void)amount; }

  // --- action queue and fades ----------------------------------------------------------
  // Appends a copy of the action at the tail of the game screen's action queue.
  virtual void QueueAction(const M_ACTION& action) { (void)action; }
  // Stores the pending fade {kind, code, a, b}, replacing any pending one (kind 1 fade in,
  // 2 fade out, 3 fast fade out; code, a and b reach the state's OnFade unchanged). A
  // teleport is SetFade(2, 1, level UID, packed cell).
  virtual void SetFade(int32_t kind, int32_t code, intptr_t a, intptr_t b) {
    (void)kind; (void)code; (void)a; (void)b;
  }
  // The script's input lock; releasing it autosaves (the game screen's rule).
  virtual void SetInputLock(uint32_t flag) { (void)flag; }

  // --- music and sound -----------------------------------------------------------------
  // Plays a module from the order position (nothing while the music lock is set).
  virtual void PlayMusic(const char* name, uint32_t order) { (void)name; (void)order; }
  virtual void StopMusic() {}
  virtual void SetMusicLock(bool on) { (void)on; }
  // Plays a sound once. The default plays it through the program's sound manager.
  virtual void PlaySound(const char* name, int32_t volume);

  // --- camera, map blocks, weather, HUD ------------------------------------------------
  // Pan target in pixels; (0, 0) is "none" (back to the hero).
  virtual void SetPanTarget(int32_t x, int32_t y) { (void)x; (void)y; }
  virtual void SetCameraCountdown(int32_t n) { (void)n; }
  virtual void StepCamera() {}
  // Keeps the blocks around the pixel point (x, y) streamed.
  virtual void StreamMapBlocks(int32_t x, int32_t y, bool incremental, bool force) {
    (void)x; (void)y; (void)incremental; (void)force;
  }
  // Drops one streamed block (block column and row, 0..49) so the next streaming pass
  // builds it again: objects = true drops its object and animated-object groups from the
  // object layer, false its ground sprite from the ground layer.
  virtual void DropMapBlock(uint32_t block_column, uint32_t block_row, bool objects) {
    (void)block_column; (void)block_row; (void)objects;
  }
  // Invalidates the object and ground layers so that changed blocks are drawn again.
  virtual void InvalidateMapLayers() {}
  // When the level is the hero's current level, the view is rebuilt (no preloading).
  virtual void RefreshLevelIfCurrent(StoryRecord* level, uint32_t x, uint32_t y) {
    (void)level; (void)x; (void)y;
  }
  virtual uint32_t WeatherKind() { return 0; }
  virtual void ClearWeather() {}
  virtual void SetWeather(uint32_t kind) { (void)kind; }
  virtual void UpdateHpBar(int32_t health) { (void)health; }

  // --- map sprites of actors -----------------------------------------------------------
  // Takes the hero's sprite off the map / puts it (rebuilt from its current look) back on
  // the object layer of the current level.
  virtual void DetachHeroSprite() {}
  virtual void AttachHeroSprite() {}
  // Gives a character or monster instance of the current level its sprite on the object
  // layer.
  virtual void AttachActorSprite(WorldObject* instance) { (void)instance; }

  // --- walking, talking and menu states ------------------------------------------------
  // The game screen's update period in milliseconds.
  virtual uint32_t UpdatePeriod() { return 0; }
  // Restarts the screen clocks. The default restarts the program's own.
  virtual void ResetScreenClocks();
  // The walking state's scripted walk target of the hero (pixels).
  virtual void SetWalkTarget(int32_t x, int32_t y) { (void)x; (void)y; }
  // The walking state's script wait, in update steps.
  virtual void SetScriptWait(uint32_t steps) { (void)steps; }
  // The walking state's scripted walker (a character instance); the host keeps a handle.
  virtual void SetScriptedWalker(WorldObject* instance) { (void)instance; }
  // Only while "Talking" is current: sets portrait part 1..9 (1 Extra, 2 Hair, 3 Clothes,
  // 4 Nose, 5 Mouth, 6 Eyebrows, 7 Eyes, 8 Tatoo, 9 Head) and rebuilds the portrait.
  virtual void SetPortraitPart(uint32_t part, uint32_t value) { (void)part; (void)value; }
  // The menu state's character selection page.
  virtual void ShowCharacterSelect(int32_t argument) { (void)argument; }
};

// The game screen while it exists, else null (actions that need the screen then do
// nothing and say so in the debug log).
extern GameHost* g_gameHost;
