// Topic names and key texts of the story's characters: the name and key splitting, then
// the chooser that builds the talk menu from a character whose topics come from the input.
// Input: lines; the first is the key text, each further one a topic "name|next keys".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/mem.h"
#include "story/story_records.h"
#include "story/story_world.h"
#include "story/topics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size() && lines.size() < 64;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string key = lines.empty() ? std::string() : lines[0];
  Topic_SplitKeys(key.c_str());
  M_NPC npc;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t bar = line.find('|');
    const std::string name = line.substr(0, bar);
    Topic_SplitName(name.c_str());
    auto topic = std::make_unique<M_NPCTOPIC>();
    topic->pName.reset(StrDup(name.c_str()));
    if (bar != std::string::npos) topic->pNextTopics.reset(StrDup(line.substr(bar + 1).c_str()));
    npc.lTopics.push_back(std::move(topic));
  }
  StoryWorld world(1);
  for (const TopicMenuEntry& e : TopicChooser(&npc, &world, key.c_str())) {
    // The chosen line's next keys open the next menu, as a talk does.
    if (const M_NPCTOPIC* t = e.Topic()) TopicChooser(&npc, &world, t->pNextTopics ? t->pNextTopics.get() : nullptr);
  }
  return 0;
}
