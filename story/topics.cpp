/*
 * Parses topic names and key texts and builds a character's current menu lines from them.
 * TopicChooser first drops topics hidden by their connected flag or failing conditions. It then
 * matches each split name against every key: a key starting with '[' collects that menu's two- and
 * three-part names, and any other key must equal the leaf. Group lines gather variants, one of
 * which is drawn to the front before the lines are stable-sorted by name.
 */
#include "story/topics.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "story/conditions.h"
#include "story/story_world.h"

namespace {

std::string Cut(std::string s) {
  if (s.size() > kTopicPartMax) s.resize(kTopicPartMax);
  return s;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The number at the start of the text as atoi reads it, held within the int range.
int32_t LeadingNumber(const char* p) {
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Capping at INT_MAX + 1 lets the minimum through without overflow: "-2147483648" gives
    // INT_MIN, while "99999999999" caps at 2147483648 and then clamps to INT_MAX.
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

TopicName Topic_SplitName(const char* name) {
  TopicName out;
  if (name == nullptr) return out;
  // The name's pieces: up to ':', up to the next ':', then one word.
  const char* p = name;
  const char* colon = std::strchr(p, ':');
  std::string first(p, colon != nullptr ? static_cast<size_t>(colon - p) : std::strlen(p));
  // An empty first piece, as in an empty name or one starting with ':', leaves parts at 0, which
  // the chooser skips.
  if (first.empty()) return out;
  out.parts = 1;
  std::string second, third;
  if (colon != nullptr) {
    p = colon + 1;
    const char* colon2 = std::strchr(p, ':');
    second.assign(p, colon2 != nullptr ? static_cast<size_t>(colon2 - p) : std::strlen(p));
    // An empty second piece keeps parts at 1 even when text follows: "[m]::x" becomes the one-part
    // leaf "[m]".
    if (!second.empty()) {
      out.parts = 2;
      if (colon2 != nullptr) {
        p = colon2 + 1;
        while (IsSpace(*p)) ++p;
        const char* e = p;
        while (*e != 0 && !IsSpace(*e)) ++e;
        third.assign(p, static_cast<size_t>(e - p));
        if (!third.empty()) out.parts = 3;
      }
    }
  }
  std::string leaf;
  switch (out.parts) {
    case 1: leaf = Cut(first); break;
    case 2: out.menu = Cut(first); leaf = Cut(second); break;
    default: out.menu = Cut(first); out.group = Cut(second); leaf = Cut(third); break;
  }
  // The '*' goes before '#' is looked for: "Trade#2*" gives leaf "Trade" and order 2. A negative
  // number wraps to a large order.
  if (!leaf.empty() && leaf.back() == '*') leaf.pop_back();
  const size_t hash = leaf.find('#');
  if (hash != std::string::npos) {
    out.order = static_cast<uint32_t>(LeadingNumber(leaf.c_str() + hash + 1));
    leaf.resize(hash);
  }
  out.leaf = leaf;
  return out;
}

std::vector<std::string> Topic_SplitKeys(const char* keys) {
  std::vector<std::string> out;
  if (keys == nullptr) return out;
  const char* p = keys;
  // Three keys up to a comma each (leading blanks kept), then one word.
  for (size_t i = 0; i + 1 < kTopicKeysMax; ++i) {
    const char* comma = std::strchr(p, ',');
    const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
    if (n == 0) return out;
    out.push_back(Cut(std::string(p, n)));
    if (comma == nullptr) return out;
    p = comma + 1;
  }
  while (IsSpace(*p)) ++p;
  const char* e = p;
  while (*e != 0 && !IsSpace(*e)) ++e;
  if (e != p) out.push_back(Cut(std::string(p, static_cast<size_t>(e - p))));
  return out;
}

int TopicEntry_CompareByName(const TopicMenuEntry& a, const TopicMenuEntry& b) {
  return std::strcmp(a.name.c_str(), b.name.c_str());
}

std::vector<TopicMenuEntry> TopicChooser(const M_NPC* npc, StoryWorld* world, const char* key) {
  std::vector<TopicMenuEntry> lines;
  if (npc == nullptr || key == nullptr) return lines;
  const std::vector<std::string> keys = Topic_SplitKeys(key);
  for (const std::unique_ptr<M_NPCTOPIC>& owned : npc->lTopics) {
    M_NPCTOPIC* topic = owned.get();
    if (topic == nullptr) continue;
    // A connected flag already at 1 hides the topic; an unknown flag UID leaves it offered.
    if (topic->nConnectedFlagUID != 0 && world != nullptr) {
      const MS_FLAG* flag = StoryWorld_FindFlagByUid(world, topic->nConnectedFlagUID);
      if (flag != nullptr && flag->nValue == 1) continue;
    }
    if (!M_EXPRESSION_Holds(&topic->Conditions, world)) continue;
    const TopicName name = Topic_SplitName(topic->pName.get());
    if (name.parts == 0) continue;
    for (const std::string& k : keys) {
      // Keys are never empty because SplitKeys drops empty pieces, so k[0] is in range.
      if (k[0] == '[') {
        if (name.parts < 2 || name.menu != k) continue;
        if (name.parts == 2) {
          TopicMenuEntry* same_menu = nullptr;
          // Only a two-part topic with a nonzero order merges into the first line of its menu. A
          // lower order takes over that line's order and first candidate, while the line keeps its
          // name. Order 0 always makes a new line.
          if (name.order != 0) {
            for (TopicMenuEntry& line : lines)
              if (line.menu == name.menu) {
                same_menu = &line;
                break;
              }
          }
          if (same_menu != nullptr) {
            if (name.order < same_menu->order) {
              same_menu->order = name.order;
              same_menu->candidates.front() = topic;
            }
            continue;
          }
          TopicMenuEntry line;
          line.candidates.push_back(topic);
          line.menu = name.menu;
          line.name = name.leaf;
          line.order = name.order;
          lines.push_back(std::move(line));
        } else {
          TopicMenuEntry* same_group = nullptr;
          // The group is matched against every line so far, whatever its menu.
          for (TopicMenuEntry& line : lines)
            if (line.group == name.group) {
              same_group = &line;
              break;
            }
          if (same_group != nullptr) {
            if (same_group->candidates.size() < kTopicCandidatesMax) same_group->candidates.push_back(topic);
            continue;
          }
          TopicMenuEntry line;
          line.candidates.push_back(topic);
          line.menu = name.menu;
          line.group = name.group;
          line.name = name.leaf;
          line.order = name.order;
          lines.push_back(std::move(line));
        }
      } else if (name.leaf == k) {
        // A plain key makes one line per matching topic, without merging.
        TopicMenuEntry line;
        line.candidates.push_back(topic);
        line.name = name.leaf;
        line.order = name.order;
        lines.push_back(std::move(line));
      }
    }
  }
  for (TopicMenuEntry& line : lines) {
    if (line.candidates.size() > 1) {
      // Uses plat::Rand, not the world's own generator.
      const size_t pick = static_cast<size_t>(plat::Rand()) % line.candidates.size();
      std::swap(line.candidates.front(), line.candidates[pick]);
    }
  }
  // Lines with equal names keep their build order, which is topic order and then key order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TopicMenuEntry& a, const TopicMenuEntry& b) { return TopicEntry_CompareByName(a, b) < 0; });
  return lines;
}
