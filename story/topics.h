// The dialogue topic chooser: which menu lines a character offers now for a key (its main
// menu "[main]", or the next-topics text of the topic just spoken), and which topic each
// line starts. Topic names double as menu paths:
//   "leaf"                 reached only by its name;
//   "[menu]:leaf"          a line of that menu;
//   "[menu]:group:leaf"    one of several variants of the group's line in that menu.
// A final "*" of the leaf is dropped, and "#n" at its end gives the topic's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StoryWorld;
struct M_NPC;
struct M_NPCTOPIC;

// Every name part and every key is cut to this many characters.
constexpr size_t kTopicPartMax = 63;
// Candidate topics one line collects at most.
constexpr size_t kTopicCandidatesMax = 9;
// Keys a key text holds at most (separated by commas).
constexpr size_t kTopicKeysMax = 4;

struct TopicMenuEntry {
  // The candidate topics; after choosing, the first is the topic the line starts.
  std::vector<M_NPCTOPIC*> candidates;
  std::string menu;   // the menu part ("[main]"), empty for a line made from a plain leaf
  std::string group;  // the group part of a three-part name, else empty
  std::string name;   // the leaf
  uint32_t order = 0;

  M_NPCTOPIC* Topic() const { return candidates.empty() ? nullptr : candidates.front(); }
};

// The parts of one topic name.
struct TopicName {
  int parts = 0;  // 0 (no usable name), 1, 2 or 3
  std::string menu, group, leaf;
  uint32_t order = 0;
};
TopicName Topic_SplitName(const char* name);

// The keys of a key text, at most four; a null text gives none.
std::vector<std::string> Topic_SplitKeys(const char* keys);

// The lines the character offers now for the key text, sorted by name (equal names keep
// the order of the character's topic list). Null character or key: no lines. Candidate
// variants are drawn with the shared run-time generator.
std::vector<TopicMenuEntry> TopicChooser(const M_NPC* npc, StoryWorld* world, const char* key);

// The sort order of the lines: strcmp of the two names, below zero when a comes first.
int TopicEntry_CompareByName(const TopicMenuEntry& a, const TopicMenuEntry& b);
