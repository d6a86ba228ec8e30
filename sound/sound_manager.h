// The sound manager: starts and stops the audio kit's output, caches effect samples,
// plays effects on free channels and one looping music module, applies the effect and
// music volumes and the sound quality, and pauses all audio while in the background.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mem.h"
#include "platform/audio.h"

struct SoundSampleRecord {
  char16_t* name;            // owned
  plat::AudioSample* sample; // null when the file could not be read
};
struct SoundSampleRecordDelete {
  void operator()(SoundSampleRecord* r) const;
};

// Reads a data file whole; false when it cannot be read. The default reads through the
// program's file system.
using SoundFileReader = bool (*)(void* user, const char16_t* name, std::vector<uint8_t>& out);

struct SoundManager {
  plat::AudioSong* song = nullptr;
  DynArray<SoundSampleRecord*, SoundSampleRecordDelete> samples;
  int32_t output_started = 0;
  int32_t effect_volume = 256;
  int32_t music_volume = 256;
  int32_t quality = 0;
  uint32_t init_flags = 0;
  char16_t* music_name = nullptr;  // owned
  int32_t music_scale = 256;
  bool ever_started = false;

  SoundFileReader read_file = nullptr;
  void* read_user = nullptr;

  SoundManager();
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;
};

// Replaces the default file reader (the program's file system, g_fileSystem).
void SoundManager_SetDefaultReader(SoundFileReader reader, void* user);

void SoundManager_Init(SoundManager* sm);
void SoundManager_Destroy(SoundManager* sm);
void SoundManager_SetConfig(SoundManager* sm, int32_t quality, int32_t music_volume, int32_t effect_volume);
void SoundManager_SetQuality(SoundManager* sm, int32_t quality, uint32_t init_flags);
void SoundManager_SetEffectVolume(SoundManager* sm, int32_t volume);
void SoundManager_SetMusicVolume(SoundManager* sm, int32_t volume);
int32_t SoundManager_GetEffectVolume(const SoundManager* sm);
int32_t SoundManager_GetMusicVolume(const SoundManager* sm);
int32_t SoundManager_PlaySound(SoundManager* sm, const char16_t* name, int32_t volume);
int32_t SoundManager_PlaySoundEx(SoundManager* sm, const char16_t* name, int32_t volume, int32_t channel,
                                 int32_t loop);
void SoundManager_StopChannel(SoundManager* sm, int32_t channel);
void SoundManager_ClearSamples(SoundManager* sm);
void SoundManager_PlayMusic(SoundManager* sm, const char16_t* name, int32_t scale);
void SoundManager_StopMusic(SoundManager* sm);
void SoundManager_SetMusicOrder(SoundManager* sm, int32_t order);
int32_t SoundManager_GetMusicOrder(SoundManager* sm);
void SoundManager_PauseAudio(SoundManager* sm);
void SoundManager_ResumeAudio(SoundManager* sm);

void SoundManager_StartOutput(SoundManager* sm);
void SoundManager_StopOutput(SoundManager* sm);
void SoundManager_UpdateOutput(SoundManager* sm);

// The quality table row for a stored quality; out-of-range values use the nearest row.
struct SoundQuality {
  int32_t mixer;
  int32_t rate;
};
SoundQuality SoundManager_QualityRow(int32_t quality);
