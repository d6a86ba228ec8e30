// Test fixture for the action player and the effect types: caches over an in-memory
// file system, a 320 x 240 scene with the fighting layer, sprite files written into
// the file system, and helpers that write action and effect scripts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "game/action_player.h"
#include "game/effect_types.h"
#include "gfx/blit_test_util.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "sound/sound_manager.h"

struct PlayedSound {
  std::u16string name;
  int32_t volume;
  int32_t update;  // the update call that played it (1 = first)
};

struct ActionFixture : CachesFixture {
  Scene scene;
  SpriteLayer* L = nullptr;
  std::unique_ptr<ActionPlayer> player;
  std::vector<PlayedSound> played;
  int32_t updates = 0;
  SoundManager sound;  // never started: the recording hook stands in for its output

  void SetUp() override {
    CachesFixture::SetUp();
    Scene_SetSize(&scene, 320, 240);
    L = new SpriteLayer();
    Scene_AddLayer(&scene, L, 1001);
    player = std::make_unique<ActionPlayer>(320, 240, &sound);
    player->playSound = [](void* user, SoundManager*, const char16_t* name, int32_t volume) {
      auto* self = static_cast<ActionFixture*>(user);
      self->played.push_back({name, volume, self->updates});
    };
    player->playSoundUser = this;
    plat::Srand(1234);
    plat::ClearDebugLog();
  }
  void TearDown() override {
    player.reset();
    if (L) Scene_DeleteLayer(&scene, L);
    L = nullptr;
    CachesFixture::TearDown();
  }

  // A sprite file "NAME.spr" over a bitmap of `frames` frames of w x h; pixel(x, y, f)
  // gives 0x00RRGGBB (0xFF00FF is the key colour). Animations are ".spr" lines.
  template <class F>
  void AddSpriteFile(const std::string& name, int32_t w, int32_t h, int32_t frames, F pixel,
                     const std::vector<std::string>& animations = {}, const std::string& flags = "") {
    const std::string bmp = name + ".bmp";
    mfs.Add(NarrowToWide(bmp), BmpFile(w, h * frames, 24, [&](int x, int y) { return pixel(x, y % h, y / h); }));
    std::string text = "bmp = \"" + bmp + "\"\r\n";
    if (frames > 1) text += "Stripes = " + std::to_string(h) + "\r\n";
    if (!flags.empty()) text += "DefFlags = " + flags + "\r\n";
    for (const std::string& a : animations) text += "Animation = " + a + "\r\n";
    mfs.Add(NarrowToWide(name + ".spr"), text);
  }
  void AddSolidSpriteFile(const std::string& name, int32_t w, int32_t h, int32_t frames = 1,
                          const std::vector<std::string>& animations = {}, const std::string& flags = "") {
    AddSpriteFile(name, w, h, frames, [](int, int, int f) { return 0x204080u + static_cast<uint32_t>(f) * 0x100000u; },
                  animations, flags);
  }
  Sprite* AddSprite(const std::string& name, int32_t x, int32_t y, int32_t z) {
    return SpriteLayer_AddSprite(L, NarrowToWide(name + ".spr").c_str(), x, y, z, 0, 0, 0);
  }

  void AddScript(const std::string& path, const std::string& text) { mfs.Add(NarrowToWide(path), text); }
  void AddAction(const std::string& name, const std::string& body) {
    AddScript("actions\\" + name + ".txt", "[" + name + "]\r\n" + body);
  }
  void AddEffect(const std::string& name, const std::string& body) {
    AddScript("effects\\" + name + ".txt", "[" + name + "]\r\n" + body);
  }

  int32_t Start(const std::string& name, Sprite* s1, Sprite* s2 = nullptr, int32_t mask = PLAY_SMALLDAMAGE,
                int32_t x = -1, int32_t y = -1) {
    return ActionPlayer_StartAction(player.get(), name.c_str(), L, s1, s2, mask, x, y);
  }
  void Update() {
    ++updates;
    ActionPlayer_UpdateActions(player.get());
  }
  // Updates until the action has gone; the number of updates it took (or -1 past `limit`).
  int32_t RunUntilGone(int32_t id, int32_t limit = 5000) {
    for (int32_t n = 1; n <= limit; ++n) {
      Update();
      if (ActionPlayer_FindActionIndex(player.get(), id) < 0) return n;
    }
    return -1;
  }
  EffectEntry& Entry(int32_t action = 0, int32_t effect = 0) {
    return player->actions[static_cast<size_t>(action)].effects[static_cast<size_t>(effect)];
  }
  int32_t EffectLayerCount() const { return player->effectLayer ? player->effectLayer->sprites.count() : 0; }
};
