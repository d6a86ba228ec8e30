// The audio kit: a mixer of memory-loaded samples on numbered channels plus one
// looping music module, with the calls the sound manager makes. The kit's own mixer
// (Mixer) is the real one; a back-end gives it an output (SDL audio) or pulls it
// (headless: a fixed number of frames per tick). Tests can put a recording kit in
// its place through SetAudioKit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

// Mixer codes of the quality table.
enum : int32_t {
  MIXER_AUTODETECT = 0,
  MIXER_QUALITY_AUTODETECT = 4,
  MIXER_MONO = 8,
  MIXER_QUALITY_MONO = 9,
};
// Sample and song load modes.
enum : uint32_t {
  AUDIO_LOOP_NORMAL = 0x0002,
  AUDIO_16BITS = 0x0010,
  AUDIO_MONO = 0x0020,
  AUDIO_SIGNED = 0x0100,
  AUDIO_LOADMEMORY = 0x8000,
};
enum : int32_t { AUDIO_FREE = -1, AUDIO_UNMANAGED = -2, AUDIO_LOOP_MODE_NORMAL = 2 };
// Song types.
enum : int32_t { SONG_MOD = 1, SONG_S3M = 2, SONG_XM = 3, SONG_IT = 4 };
// The two mixing units that can be switched off and on.
enum class AudioUnit : uint8_t { Effects, Music };

// Handles the kit gives out; each kit derives its own.
struct AudioSample {
  virtual ~AudioSample() = default;
};
struct AudioSong {
  virtual ~AudioSong() = default;
};

class AudioKit {
 public:
  virtual ~AudioKit() = default;
  virtual void SetMixer(int32_t mixer) = 0;
  virtual void SetBufferSize(int32_t ms) = 0;
  // Non-zero on success.
  virtual int32_t Init(int32_t rate, int32_t channels, uint32_t flags) = 0;
  virtual void Close() = 0;

  virtual AudioSample* SampleLoad(int32_t index, const uint8_t* data, uint32_t mode, int32_t offset,
                                  int32_t length) = 0;
  virtual void SampleFree(AudioSample* sample) = 0;
  // Channel handle, or -1.
  virtual int32_t PlaySoundEx(int32_t channel, AudioSample* sample, void* dsp, int32_t paused) = 0;
  virtual void SetLoopMode(int32_t channel, int32_t mode) = 0;
  virtual void SetVolume(int32_t channel, int32_t volume) = 0;
  virtual void SetPaused(int32_t channel, int32_t paused) = 0;
  virtual void StopSound(int32_t channel) = 0;
  virtual void SetUnitActive(AudioUnit unit, int32_t active) = 0;

  virtual AudioSong* LoadSong(const uint8_t* data, int32_t offset, int32_t length, uint32_t mode) = 0;
  virtual int32_t SongType(AudioSong* song) = 0;
  virtual void SetMasterVolume(AudioSong* song, int32_t volume) = 0;
  virtual void SetPanSeparation(AudioSong* song, float separation) = 0;
  virtual void PlaySong(AudioSong* song) = 0;
  virtual void StopAllSongs() = 0;
  virtual void FreeSong(AudioSong* song) = 0;
  virtual void SetOrder(AudioSong* song, int32_t order) = 0;
  virtual int32_t GetOrder(AudioSong* song) = 0;
};

// Where the mixer's output goes. Open returns false when no device can be used; the
// mixer then runs silently (nothing is pulled).
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // `pull` fills `frames` frames of interleaved S16 with `channels` channels.
  using PullFn = void (*)(void* user, int16_t* out, int32_t frames);
  virtual bool Open(int32_t rate, int32_t channels, int32_t buffer_frames, PullFn pull, void* user) = 0;
  virtual void Close() = 0;
};

// A decoded effect sample: signed 16-bit mono frames at `rate`.
struct DecodedSample {
  std::vector<int16_t> frames;
  int32_t rate = 0;
};
// Reads a RIFF/WAVE PCM image (8-bit unsigned or 16-bit signed, mono or stereo, any
// rate; stereo is mixed down). False on anything malformed or unsupported.
bool DecodeWav(const uint8_t* data, size_t size, DecodedSample& out);

// The kit's own mixer.
class Mixer final : public AudioKit {
 public:
  Mixer();
  ~Mixer() override;

  void SetMixer(int32_t mixer) override;
  void SetBufferSize(int32_t ms) override;
  int32_t Init(int32_t rate, int32_t channels, uint32_t flags) override;
  void Close() override;
  AudioSample* SampleLoad(int32_t index, const uint8_t* data, uint32_t mode, int32_t offset,
                          int32_t length) override;
  void SampleFree(AudioSample* sample) override;
  int32_t PlaySoundEx(int32_t channel, AudioSample* sample, void* dsp, int32_t paused) override;
  void SetLoopMode(int32_t channel, int32_t mode) override;
  void SetVolume(int32_t channel, int32_t volume) override;
  void SetPaused(int32_t channel, int32_t paused) override;
  void StopSound(int32_t channel) override;
  void SetUnitActive(AudioUnit unit, int32_t active) override;
  AudioSong* LoadSong(const uint8_t* data, int32_t offset, int32_t length, uint32_t mode) override;
  int32_t SongType(AudioSong* song) override;
  void SetMasterVolume(AudioSong* song, int32_t volume) override;
  void SetPanSeparation(AudioSong* song, float separation) override;
  void PlaySong(AudioSong* song) override;
  void StopAllSongs() override;
  void FreeSong(AudioSong* song) override;
  void SetOrder(AudioSong* song, int32_t order) override;
  int32_t GetOrder(AudioSong* song) override;

  // Mixes `frames` frames of interleaved S16 (OutputChannels() channels) into `out`.
  // Silence (zeros) while not initialised.
  void Render(int16_t* out, int32_t frames);
  bool Initialised() const { return initialised_; }
  int32_t OutputRate() const { return rate_; }
  int32_t OutputChannels() const { return out_channels_; }
  // Pacing without an open output (headless, muted, no audio device): renders the frames
  // due between the last call and `now_ms` (rate × elapsed / 1000) into a scratch buffer,
  // so the music moves on as it would be heard; returns how many.
  // With `heard` false nothing is mixed: the effects' voices move on by their steps and
  // the music is rendered at the lowest rate, mono, so its place moves on as if heard at a
  // fraction of the cost (the window when muted or without a sound device); LastPumped is
  // then empty.
  int32_t PumpTo(uint32_t now_ms, bool heard = true);
  // The frames most recently rendered by PumpTo (for capture and tests).
  const std::vector<int16_t>& LastPumped() const { return pumped_; }

  // Output the next Init opens; null = none (the headless back-end pulls instead).
  void SetOutput(std::unique_ptr<AudioOutput> output);

 private:
  struct Voice;
  struct Song;
  int32_t VoiceIndex(int32_t handle) const;
  void RenderLocked(int16_t* out, int32_t frames);
  void AdvanceLocked(int32_t frames);

  mutable std::mutex mu_;
  std::unique_ptr<AudioOutput> output_;
  bool output_open_ = false;
  bool initialised_ = false;
  int32_t mixer_ = MIXER_AUTODETECT;
  int32_t buffer_ms_ = 75;
  int32_t rate_ = 44100;
  int32_t out_channels_ = 2;
  std::vector<Voice> voices_;
  std::vector<Song*> playing_;  // songs being mixed (at most one in this game)
  bool effects_active_ = true;
  bool music_active_ = true;
  std::vector<int32_t> mixbuf_;
  std::vector<int16_t> songbuf_;
  std::vector<int16_t> pumped_;
  uint32_t pump_last_ = 0;
  bool pump_started_ = false;
  uint64_t pump_remainder_ = 0;
  uint64_t quiet_remainder_ = 0;  // frames × the quiet rate not yet rendered, per output rate
};

// The process-wide kit the sound manager talks to (by default a Mixer without output).
AudioKit* GetAudioKit();
// Replaces the kit (not owned); null restores the default mixer.
void SetAudioKit(AudioKit* kit);
// The default mixer, for back-ends that give it an output or pull it.
Mixer& DefaultMixer();
// Set once at start-up by `--mute`: the default mixer opens no output (it is still paced).
void SetAudioMuted(bool muted);
bool AudioMuted();

}  // namespace plat
