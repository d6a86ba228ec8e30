/*
 * Checks a stored pointer against the world's hero and its character and monster instance lists,
 * so that a handle can be tested before it is followed. FindLive compares addresses only; on a
 * match it returns the instance and the UID of its record. The constructor stores that result. Get
 * repeats the search and the UID comparison on every call.
 */
#include "game/actor_handle.h"

#include "story/story_world.h"
#include "world/actors.h"

namespace {

// The record UID of a live instance (0 for the hero); false when `p` is none of the world's.
bool FindLive(StoryWorld* world, const void* p, WorldObject** out, uint32_t* uid) {
  if (world == nullptr || p == nullptr) return false;
  if (world->hero.get() == p) {
    *out = world->hero.get();
    *uid = 0;
    return true;
  }
  for (auto& n : world->npcInstances)
    if (n.get() == p) {
      auto* npc = dynamic_cast<MapNpc*>(n.get());
      *out = n.get();
      *uid = npc != nullptr && npc->npc != nullptr ? npc->npc->UID : 0;
      return true;
    }
  for (auto& m : world->monsterInstances)
    if (m.get() == p) {
      auto* monster = dynamic_cast<MapMonster*>(m.get());
      *out = m.get();
      *uid = monster != nullptr && monster->monster != nullptr ? monster->monster->UID : 0;
      return true;
    }
  return false;
}

}  // namespace

ActorHandle::ActorHandle(StoryWorld* world, WorldObject* instance) {
  WorldObject* live = nullptr;
  uint32_t uid = 0;
  if (!FindLive(world, instance, &live, &uid)) return;
  world_ = world;
  instance_ = live;
  record_uid_ = uid;
}

WorldObject* ActorHandle::Get() const {
  WorldObject* live = nullptr;
  uint32_t uid = 0;
  // An address that is freed and then reused by an instance of a different record fails the UID
  // check. An instance of the same record at the same address passes.
  if (!FindLive(world_, instance_, &live, &uid) || uid != record_uid_) return nullptr;
  return live;
}

MapActor* ActorHandle::Actor() const { return dynamic_cast<MapActor*>(Get()); }

void ActorHandle::Reset() {
  world_ = nullptr;
  instance_ = nullptr;
  record_uid_ = 0;
}
