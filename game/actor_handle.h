// A handle to a map character (the hero, a character instance or a monster instance) that
// a state or a conversation keeps across frames. A level change or a script can delete the
// instance; the handle then reads as empty instead of pointing at freed memory.
#pragma once

#include <cstdint>

class StoryWorld;
struct WorldObject;
struct MapActor;

class ActorHandle {
 public:
  ActorHandle() = default;
  // An empty handle when the instance is not one of the world's hero or instances.
  ActorHandle(StoryWorld* world, WorldObject* instance);

  // The instance while it is still one of the world's, else null.
  WorldObject* Get() const;
  MapActor* Actor() const;
  explicit operator bool() const { return Get() != nullptr; }
  void Reset();

 private:
  StoryWorld* world_ = nullptr;
  const void* instance_ = nullptr;  // compared only, never followed unless found alive
  uint32_t record_uid_ = 0;         // the UID of its character or monster record (0: hero)
};
