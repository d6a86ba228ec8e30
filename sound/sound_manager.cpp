/*
 * Plays sound effects and one music track through the platform audio kit, with output opened and
 * closed as the volume settings require. UpdateOutput starts output while either volume is above
 * zero and stops it when both reach zero; StartOutput takes mixer and rate from the quality row
 * and replays the remembered music name, and StopOutput frees the song and every cached sample.
 * Effect samples are loaded once per name, matched case-insensitively for ASCII letters, and
 * cached in `samples`, failed loads included. Files come from the manager's own reader when set,
 * otherwise from a process-wide default that reads through the program's file system.
 */
#include "sound/sound_manager.h"

#include <algorithm>

#include "core/filesystem.h"
#include "platform/clock.h"

namespace {

// Indexed by the quality setting 0 to 4, each row pairing a mixer mode with an output rate in Hz.
const SoundQuality kQualityTable[5] = {
    {plat::MIXER_MONO, 11025},
    {plat::MIXER_MONO, 22050},
    {plat::MIXER_QUALITY_MONO, 22050},
    {plat::MIXER_AUTODETECT, 22050},
    {plat::MIXER_QUALITY_AUTODETECT, 44100},
};

// Reads through the program's file system.
bool ReadFromFileSystem(void*, const char16_t* name, std::vector<uint8_t>& out) {
  // Fails when there is no file system; the buffer the read returns is copied and then released
  // with MemFree.
  if (!g_fileSystem) return false;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (FileSystem_ReadWholeFile(g_fileSystem, name, &buffer, &size) != 0) return false;
  out.assign(buffer, buffer + size);
  MemFree(buffer);
  return true;
}

SoundFileReader g_default_reader = &ReadFromFileSystem;
void* g_default_user = nullptr;

// Only ASCII A to Z are folded; other characters must match exactly.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool SameNameIgnoringCase(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  // Equal only when both strings end at the same place; a null name never matches anything.
  return *a == *b;
}

bool ReadWhole(SoundManager* sm, const char16_t* name, std::vector<uint8_t>& out) {
  SoundFileReader reader = sm->read_file ? sm->read_file : g_default_reader;
  void* user = sm->read_file ? sm->read_user : g_default_user;
  out.clear();
  // Empty files fail, and so do files over 0x7FFFFFFF bytes, so the size always fits the int32_t
  // the kit takes.
  return reader && name && reader(user, name, out) && !out.empty() && out.size() <= 0x7FFFFFFF;
}

plat::AudioKit* Kit() { return plat::GetAudioKit(); }


// Music volume scaled by music_scale / 256 and capped at 256: volume 200 with scale 384 gives 300,
// capped to 256; with scale 128 it gives 100.
int32_t MasterVolume(const SoundManager* sm) {
  int64_t v = int64_t(sm->music_volume) * sm->music_scale / 256;
  return int32_t(std::min<int64_t>(v, 256));
}

}  // namespace

// The sample is freed through the kit, while the name and record go back through MemFree, matching
// the MemAlloc and WcsDup in PlaySoundEx.
void SoundSampleRecordDelete::operator()(SoundSampleRecord* r) const {
  if (!r) return;
  if (r->sample) Kit()->SampleFree(r->sample);
  MemFree(r->name);
  MemFree(r);
}

SoundManager::SoundManager() = default;
SoundManager::~SoundManager() { SoundManager_Destroy(this); }

void SoundManager_SetDefaultReader(SoundFileReader reader, void* user) {
  g_default_reader = reader;
  g_default_user = user;
}

// For example, -3 selects row 0 and 9 selects row 4.
SoundQuality SoundManager_QualityRow(int32_t quality) {
  // A settings file can hold any value; it never indexes past the table.
  return kQualityTable[std::clamp(quality, 0, 4)];
}

void SoundManager_Init(SoundManager* sm) {
  sm->song = nullptr;
  sm->output_started = 0;
  sm->effect_volume = 256;
  sm->music_volume = 256;
  sm->quality = 0;
  sm->init_flags = 0;
  sm->music_name = nullptr;
  sm->music_scale = 256;
  sm->ever_started = false;
}

void SoundManager_Destroy(SoundManager* sm) {
  MemFree(sm->music_name);
  sm->music_name = nullptr;
  SoundManager_StopOutput(sm);
  sm->samples.DeleteAll();
}

void SoundManager_StartOutput(SoundManager* sm) {
  SoundQuality q = SoundManager_QualityRow(sm->quality);
  plat::AudioKit* kit = Kit();
  kit->SetMixer(q.mixer);
  kit->SetBufferSize(75);
  // Init is retried while it returns 0, up to 20 times with 100 ms between attempts and no sleep
  // after the last, about 1.9 s at most; output counts as started even if every attempt failed.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (kit->Init(q.rate, 48, sm->init_flags) != 0) break;
    if (attempt + 1 < 20) plat::Sleep(100);
  }
  sm->output_started = 1;
  sm->ever_started = true;
  // Music that was remembered but not loaded resumes here, unless the music volume is zero.
  if (!sm->song && sm->music_name && sm->music_volume != 0)
    SoundManager_PlayMusic(sm, sm->music_name, sm->music_scale);
}

void SoundManager_StopOutput(SoundManager* sm) {
  bool was_started = sm->output_started != 0;
  sm->output_started = 0;
  plat::AudioKit* kit = Kit();
  if (sm->song) {
    kit->StopAllSongs();
    kit->FreeSong(sm->song);
    sm->song = nullptr;
  }
  sm->samples.DeleteAll();
  // The kit is closed only when output had been started, so stopping twice closes once.
  if (was_started) kit->Close();
}

void SoundManager_UpdateOutput(SoundManager* sm) {
  bool any = sm->effect_volume > 0 || sm->music_volume > 0;
  if (!sm->output_started && any)
    SoundManager_StartOutput(sm);
  else if (sm->output_started && !any)
    SoundManager_StopOutput(sm);
}

void SoundManager_SetConfig(SoundManager* sm, int32_t quality, int32_t music_volume, int32_t effect_volume) {
  // Before the first start the values are stored directly; afterwards a quality change restarts
  // output and the music volume goes through SetMusicVolume so the song starts, stops or is
  // rescaled.
  if (!sm->ever_started) {
    sm->quality = quality;
    sm->music_volume = music_volume;
    sm->effect_volume = effect_volume;
    SoundManager_UpdateOutput(sm);
    return;
  }
  SoundManager_SetQuality(sm, quality, 0);
  SoundManager_SetMusicVolume(sm, music_volume);
  sm->effect_volume = effect_volume;
  SoundManager_UpdateOutput(sm);
}

void SoundManager_SetQuality(SoundManager* sm, int32_t quality, uint32_t init_flags) {
  // An unchanged setting does nothing; a change while running restarts output, dropping the cached
  // samples and song, and StartOutput then replays the remembered music.
  if (quality == sm->quality && init_flags == sm->init_flags) return;
  if (sm->output_started) {
    SoundManager_StopOutput(sm);
    sm->quality = quality;
    sm->init_flags = init_flags;
    SoundManager_StartOutput(sm);
  } else {
    sm->quality = quality;
    sm->init_flags = init_flags;
  }
}

void SoundManager_SetEffectVolume(SoundManager* sm, int32_t volume) {
  sm->effect_volume = volume;
  SoundManager_UpdateOutput(sm);
}

void SoundManager_SetMusicVolume(SoundManager* sm, int32_t volume) {
  sm->music_volume = volume;
  SoundManager_UpdateOutput(sm);
  // Volume 0 frees the song but keeps music_name, so a later nonzero volume starts the same track
  // again.
  if (volume == 0) {
    SoundManager_StopMusic(sm);
    return;
  }
  if (!sm->output_started) return;
  if (!sm->song && sm->music_name) SoundManager_PlayMusic(sm, sm->music_name, sm->music_scale);
  if (sm->song) Kit()->SetMasterVolume(sm->song, MasterVolume(sm));
}

int32_t SoundManager_GetEffectVolume(const SoundManager* sm) { return sm->effect_volume; }
int32_t SoundManager_GetMusicVolume(const SoundManager* sm) { return sm->music_volume; }

int32_t SoundManager_PlaySound(SoundManager* sm, const char16_t* name, int32_t volume) {
  return SoundManager_PlaySoundEx(sm, name, volume, -1, 0);
}

int32_t SoundManager_PlaySoundEx(SoundManager* sm, const char16_t* name, int32_t volume, int32_t channel,
                                 int32_t loop) {
  if (!sm->output_started || !name) return -1;
  // Effective volume is effect_volume * volume / 256 capped at 256, e.g. 128 and 256 give 128;
  // zero or below plays nothing and returns -1.
  int64_t v = int64_t(sm->effect_volume) * volume / 256;
  if (v > 256) v = 256;
  if (v <= 0) return -1;
  plat::AudioKit* kit = Kit();
  SoundSampleRecord* rec = nullptr;
  for (int32_t i = 0; i < sm->samples.count; ++i)
    if (SameNameIgnoringCase(sm->samples.items[i]->name, name)) {
      rec = sm->samples.items[i];
      break;
    }
  if (!rec) {
    rec = static_cast<SoundSampleRecord*>(MemAlloc(sizeof(SoundSampleRecord)));
    rec->name = WcsDup(name);
    rec->sample = nullptr;
    std::vector<uint8_t> file;
    if (ReadWhole(sm, name, file))
      rec->sample = kit->SampleLoad(plat::AUDIO_UNMANAGED, file.data(),
                                    plat::AUDIO_LOADMEMORY | plat::AUDIO_SIGNED | plat::AUDIO_MONO |
                                        plat::AUDIO_16BITS,
                                    0, int32_t(file.size()));
    // The record is kept even when reading or loading failed, so later plays of that name return
    // -1 without reading the file again until the samples are cleared.
    sm->samples.Append(rec);
  }
  if (!rec->sample) return -1;
  int32_t ch = kit->PlaySoundEx(channel, rec->sample, nullptr, 1);
  if (ch < 0) return -1;
  // Loop mode and volume are set before the channel is unpaused.
  if (loop) kit->SetLoopMode(ch, plat::AUDIO_LOOP_MODE_NORMAL);
  kit->SetVolume(ch, int32_t(v));
  kit->SetPaused(ch, 0);
  return ch;
}

void SoundManager_StopChannel(SoundManager* sm, int32_t channel) {
  if (sm->output_started) Kit()->StopSound(channel);
}

void SoundManager_ClearSamples(SoundManager* sm) { sm->samples.DeleteAll(); }

void SoundManager_PlayMusic(SoundManager* sm, const char16_t* name, int32_t scale) {
  if (!sm->output_started || !name) return;
  plat::AudioKit* kit = Kit();
  if (sm->song) {
    // Asking again for the playing song's name, in any letter case, leaves it playing from where
    // it is.
    if (SameNameIgnoringCase(sm->music_name, name)) return;
    kit->StopAllSongs();
    kit->FreeSong(sm->song);
    sm->song = nullptr;
  }
  // The pointer comparison keeps StartOutput's call with music_name itself from freeing the string
  // it copies; the name is stored before loading, so a failed load is retried on the next start or
  // volume change.
  if (sm->music_name != name) {
    char16_t* copy = WcsDup(name);
    MemFree(sm->music_name);
    sm->music_name = copy;
  }
  std::vector<uint8_t> file;
  if (!ReadWhole(sm, name, file)) return;
  sm->song = kit->LoadSong(file.data(), 0, int32_t(file.size()), plat::AUDIO_LOADMEMORY | plat::AUDIO_LOOP_NORMAL);
  if (!sm->song) return;
  // The scale is kept only once a song has loaded.
  sm->music_scale = scale;
  int32_t type = kit->SongType(sm->song);
  // IT songs keep their own master volume; MOD and S3M songs also get pan separation 0.85.
  if (type != plat::SONG_IT) kit->SetMasterVolume(sm->song, MasterVolume(sm));
  if (type == plat::SONG_MOD || type == plat::SONG_S3M) kit->SetPanSeparation(sm->song, 0.85f);
  kit->PlaySong(sm->song);
}

void SoundManager_StopMusic(SoundManager* sm) {
  if (!sm->song) return;
  plat::AudioKit* kit = Kit();
  kit->StopAllSongs();
  kit->FreeSong(sm->song);
  sm->song = nullptr;
}

void SoundManager_SetMusicOrder(SoundManager* sm, int32_t order) {
  if (sm->song) Kit()->SetOrder(sm->song, order);
}

int32_t SoundManager_GetMusicOrder(SoundManager* sm) {
  if (!sm->output_started || !sm->song) return 0;
  return Kit()->GetOrder(sm->song);
}

// Does nothing while output is stopped; otherwise both the effects and the music units are
// deactivated.
void SoundManager_PauseAudio(SoundManager* sm) {
  if (!sm->output_started) return;
  Kit()->SetUnitActive(plat::AudioUnit::Effects, 0);
  Kit()->SetUnitActive(plat::AudioUnit::Music, 0);
}

void SoundManager_ResumeAudio(SoundManager* sm) {
  if (!sm->output_started) return;
  Kit()->SetUnitActive(plat::AudioUnit::Effects, 1);
  Kit()->SetUnitActive(plat::AudioUnit::Music, 1);
}
