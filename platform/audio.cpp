/*
 * Software audio mixer that decodes PCM WAV data into mono 16-bit frames, plays them on a fixed
 * pool of voices, and plays tracker modules through libopenmpt, summing both into one clamped
 * 16-bit stream. When an output device is set and audio is not muted, the device callback pulls
 * Render. Otherwise the game calls PumpTo with its clock, which either renders the samples or only
 * advances voices and songs. Mixer state is guarded by mu_, so the callback, the setters and the
 * pump can run on different threads. Voice handles carry a generation above an 8-bit slot index,
 * and Init must run before anything plays.
 */
#include "platform/audio.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Saturates a mixed sum to the int16 range, e.g. 40000 becomes 32767.
int16_t Clamp16(int32_t v) { return int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// The concrete sample type that SampleLoad hands out; PlaySoundEx rejects other AudioSample types
// through dynamic_cast.
struct KitSample final : AudioSample {
  DecodedSample pcm;
};

}  // namespace

// Walks RIFF chunks after the 12-byte header and accepts only format 1 PCM with 1 or 2 channels, 8
// or 16 bits and a rate of 1..384000. It returns true at the first data chunk. It fails if a data
// chunk comes before fmt, if a chunk overruns the buffer, or if no data chunk is found.
bool DecodeWav(const uint8_t* data, size_t size, DecodedSample& out) {
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return false;
  bool have_fmt = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  size_t pos = 12;
  while (size - pos >= 8) {
    const uint8_t* chunk = data + pos;
    uint32_t len = ReadU32(chunk + 4);
    // Compares against the bytes left rather than computing pos + len, so a huge len cannot
    // overflow the test.
    if (len > size - pos - 8) return false;  // chunk runs past the file
    const uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (len < 16) return false;
      uint16_t format = ReadU16(body);
      channels = ReadU16(body + 2);
      rate = ReadU32(body + 4);
      bits = ReadU16(body + 14);
      if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
          rate > 384000)
        return false;
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt) return false;
      // For example, stereo 16-bit gives 4 bytes per frame; a 10-byte data chunk yields 2 frames
      // and drops the trailing 2 bytes.
      size_t frame_bytes = size_t(channels) * (bits / 8);
      size_t n = len / frame_bytes;
      out.frames.resize(n);
      out.rate = int32_t(rate);
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* f = body + i * frame_bytes;
        int32_t acc = 0;
        for (uint16_t c = 0; c < channels; ++c) {
          // 8-bit WAV is unsigned, so it is recentred and scaled, e.g. 255 becomes 127 << 8 =
          // 32512.
          if (bits == 8)
            acc += (int32_t(f[c]) - 128) << 8;
          else
            acc += int16_t(ReadU16(f + 2 * c));
        }
        // Downmixes by averaging, e.g. stereo 1000 and 3000 give 2000.
        out.frames[i] = int16_t(acc / channels);
      }
      return true;
    }
    // Chunks are padded to even length, so a 5-byte chunk advances 8 + 5 + 1 = 14 bytes.
    pos += 8 + size_t(len) + (len & 1);
    if (pos > size) break;
  }
  return false;
}

struct Mixer::Voice {
  const KitSample* sample = nullptr;
  uint32_t generation = 0;
  // Bits 32..63 are the frame index and bits 0..31 the fraction.
  uint64_t pos = 0;   // 32.32 fixed frame position
  // Sample rate over output rate in 32.32, e.g. 22050 into 44100 gives 0x80000000, half a frame.
  uint64_t step = 0;  // per output frame
  int32_t volume = 255;
  bool active = false;
  bool paused = false;
  bool loop = false;
};

struct Mixer::Song final : AudioSong {
  openmpt_module* mod = nullptr;
  int32_t type = SONG_XM;
  int32_t master = 256;
  bool playing = false;
};

Mixer::Mixer() = default;

Mixer::~Mixer() { Close(); }

void Mixer::SetOutput(std::unique_ptr<AudioOutput> output) {
  Close();
  output_ = std::move(output);
}

void Mixer::SetMixer(int32_t mixer) {
  std::lock_guard<std::mutex> lock(mu_);
  mixer_ = mixer;
}

void Mixer::SetBufferSize(int32_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  buffer_ms_ = std::clamp(ms, 10, 1000);
}

// Voices are clamped to 1..256 so a slot index fits the handle's low 8 bits. The device buffer is
// the smallest power of two from 256 that holds buffer_ms_ of audio, capped at 16384: 44100 Hz and
// 100 ms want 4410 frames, which gives 8192. Returns 1 even when no device opens.
int32_t Mixer::Init(int32_t rate, int32_t channels, uint32_t flags) {
  Close();
  int32_t buffer_frames = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    rate_ = std::clamp(rate, 4000, 192000);
    // Only the two mono mixer modes give one output channel; every other mode mixes stereo.
    out_channels_ = (mixer_ == MIXER_MONO || mixer_ == MIXER_QUALITY_MONO) ? 1 : 2;
    voices_.assign(size_t(std::clamp(channels, 1, 256)), Voice{});
    effects_active_ = music_active_ = true;
    initialised_ = true;
    pump_started_ = false;
    pump_remainder_ = 0;
    quiet_remainder_ = 0;
    int32_t want = int32_t(int64_t(rate_) * buffer_ms_ / 1000);
    buffer_frames = 256;
    while (buffer_frames < want && buffer_frames < 16384) buffer_frames <<= 1;
  }
  // No device (or muted): the mixer still runs and can be pulled, so the game goes on silently.
  if (output_ && !AudioMuted())
    output_open_ = output_->Open(rate_, out_channels_, buffer_frames,
                                 [](void* user, int16_t* out, int32_t frames) {
                                   // Trampoline: the device passes this Mixer back as the user
                                   // pointer.
                                   static_cast<Mixer*>(user)->Render(out, frames);
                                 },
                                 this);
  return 1;
}

// Stops voices and songs but frees neither samples nor songs; the caller still owns them.
void Mixer::Close() {
  if (output_open_) {
    output_->Close();  // outside the lock: the device's callback takes it
    output_open_ = false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  for (Voice& v : voices_) v = Voice{};
  voices_.clear();
  for (Song* s : playing_) s->playing = false;
  playing_.clear();
  initialised_ = false;
}

// length is an end offset, not a count: the bytes [offset, length) are decoded. A data chunk with
// no frames is rejected, and the caller owns the result until SampleFree.
AudioSample* Mixer::SampleLoad(int32_t index, const uint8_t* data, uint32_t mode, int32_t offset,
                               int32_t length) {
  if (!data || offset < 0 || length <= offset) return nullptr;
  auto s = std::make_unique<KitSample>();
  if (!DecodeWav(data + offset, size_t(length - offset), s->pcm) || s->pcm.frames.empty()) return nullptr;
  return s.release();
}

// Voices using the sample are cleared under the lock before the delete, so a concurrent Render
// cannot read freed frames.
void Mixer::SampleFree(AudioSample* sample) {
  if (!sample) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Voice& v : voices_)
      if (v.sample == sample) v.active = false, v.sample = nullptr;
  }
  delete sample;
}

// The low 8 bits select the slot. A handle above 0xFF must match the slot's current generation, so
// a stale handle for slot 5 at generation 3 (0x305) fails once the slot is replayed at generation
// 4. A bare index from 0 to 255 passes unchecked.
int32_t Mixer::VoiceIndex(int32_t handle) const {
  if (handle < 0) return -1;
  int32_t index = handle & 0xFF;
  if (index >= int32_t(voices_.size())) return -1;
  if (handle > 0xFF && (uint32_t(handle) >> 8) != voices_[size_t(index)].generation) return -1;
  return index;
}

int32_t Mixer::PlaySoundEx(int32_t channel, AudioSample* sample, void* dsp, int32_t paused) {
  auto* s = dynamic_cast<KitSample*>(sample);
  std::lock_guard<std::mutex> lock(mu_);
  if (!initialised_ || !s) return -1;
  int32_t index = -1;
  // AUDIO_FREE takes the first inactive slot; an explicit in-range channel replaces whatever plays
  // there.
  if (channel == AUDIO_FREE) {
    for (size_t i = 0; i < voices_.size(); ++i)
      if (!voices_[i].active) {
        index = int32_t(i);
        break;
      }
  } else if (channel >= 0 && channel < int32_t(voices_.size())) {
    index = channel;
  }
  if (index < 0) return -1;  // every channel busy
  Voice& v = voices_[size_t(index)];
  // Keeping the generation within 23 bits keeps gen << 8 a positive int32. Skipping 0 makes every
  // returned handle exceed 0xFF, so later calls are always generation-checked.
  uint32_t gen = ((v.generation + 1) & 0x7FFFFF);
  if (gen == 0) gen = 1;
  v = Voice{};
  v.generation = gen;
  v.sample = s;
  v.step = (uint64_t(uint32_t(s->pcm.rate)) << 32) / uint64_t(rate_);
  v.active = true;
  v.paused = paused != 0;
  return int32_t(gen << 8) | index;
}

void Mixer::SetLoopMode(int32_t channel, int32_t mode) {
  std::lock_guard<std::mutex> lock(mu_);
  int32_t i = VoiceIndex(channel);
  // Any mode other than AUDIO_LOOP_MODE_NORMAL turns looping off.
  if (i >= 0) voices_[size_t(i)].loop = mode == AUDIO_LOOP_MODE_NORMAL;
}

void Mixer::SetVolume(int32_t channel, int32_t volume) {
  std::lock_guard<std::mutex> lock(mu_);
  int32_t i = VoiceIndex(channel);
  if (i >= 0) voices_[size_t(i)].volume = std::clamp(volume, 0, 255);
}

void Mixer::SetPaused(int32_t channel, int32_t paused) {
  std::lock_guard<std::mutex> lock(mu_);
  int32_t i = VoiceIndex(channel);
  if (i >= 0) voices_[size_t(i)].paused = paused != 0;
}

void Mixer::StopSound(int32_t channel) {
  std::lock_guard<std::mutex> lock(mu_);
  int32_t i = VoiceIndex(channel);
  if (i >= 0) voices_[size_t(i)].active = false;
}

void Mixer::SetUnitActive(AudioUnit unit, int32_t active) {
  std::lock_guard<std::mutex> lock(mu_);
  (unit == AudioUnit::Effects ? effects_active_ : music_active_) = active != 0;
}

// A repeat count of -1 loops forever and 0 plays once. Module types other than mod, s3m and it
// keep SONG_XM.
AudioSong* Mixer::LoadSong(const uint8_t* data, int32_t offset, int32_t length, uint32_t mode) {
  if (!data || offset < 0 || length <= offset) return nullptr;
  openmpt_module* mod =
      openmpt_module_create_from_memory2(data + offset, size_t(length - offset), openmpt_log_func_silent,
                                         nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
  if (!mod) return nullptr;
  auto* song = new Song;
  song->mod = mod;
  openmpt_module_set_repeat_count(mod, (mode & AUDIO_LOOP_NORMAL) ? -1 : 0);
  const char* type = openmpt_module_get_metadata(mod, "type");
  if (type) {
    if (std::strcmp(type, "mod") == 0)
      song->type = SONG_MOD;
    else if (std::strcmp(type, "s3m") == 0)
      song->type = SONG_S3M;
    else if (std::strcmp(type, "it") == 0)
      song->type = SONG_IT;
    // Metadata strings from libopenmpt must be released with openmpt_free_string.
    openmpt_free_string(type);
  }
  return song;
}

int32_t Mixer::SongType(AudioSong* song) {
  auto* s = dynamic_cast<Song*>(song);
  return s ? s->type : 0;
}

void Mixer::SetMasterVolume(AudioSong* song, int32_t volume) {
  auto* s = dynamic_cast<Song*>(song);
  std::lock_guard<std::mutex> lock(mu_);
  if (s) s->master = std::clamp(volume, 0, 256);
}

void Mixer::SetPanSeparation(AudioSong* song, float separation) {
  auto* s = dynamic_cast<Song*>(song);
  std::lock_guard<std::mutex> lock(mu_);
  // Separation 0..2 maps to 0..200 percent with rounding, e.g. 1.0 gives 100.
  if (s)
    openmpt_module_set_render_param(s->mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
                                    int32_t(std::clamp(separation, 0.0f, 2.0f) * 100.0f + 0.5f));
}

void Mixer::PlaySong(AudioSong* song) {
  auto* s = dynamic_cast<Song*>(song);
  std::lock_guard<std::mutex> lock(mu_);
  // A song that is already playing is not queued a second time.
  if (!s || !initialised_ || s->playing) return;
  bool quality = mixer_ == MIXER_QUALITY_MONO || mixer_ == MIXER_QUALITY_AUTODETECT;
  // Filter length 2 gives linear interpolation in the quality modes; length 1 gives none.
  openmpt_module_set_render_param(s->mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, quality ? 2 : 1);
  s->playing = true;
  playing_.push_back(s);
}

void Mixer::StopAllSongs() {
  std::lock_guard<std::mutex> lock(mu_);
  for (Song* s : playing_) s->playing = false;
  playing_.clear();
}

void Mixer::FreeSong(AudioSong* song) {
  auto* s = dynamic_cast<Song*>(song);
  if (!s) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The song leaves the playing list under the lock before its module is destroyed, so Render
    // never reads it afterwards.
    playing_.erase(std::remove(playing_.begin(), playing_.end(), s), playing_.end());
  }
  openmpt_module_destroy(s->mod);
  delete s;
}

void Mixer::SetOrder(AudioSong* song, int32_t order) {
  auto* s = dynamic_cast<Song*>(song);
  std::lock_guard<std::mutex> lock(mu_);
  if (s && order >= 0) openmpt_module_set_position_order_row(s->mod, order, 0);
}

int32_t Mixer::GetOrder(AudioSong* song) {
  auto* s = dynamic_cast<Song*>(song);
  std::lock_guard<std::mutex> lock(mu_);
  return s ? openmpt_module_get_current_order(s->mod) : 0;
}

void Mixer::Render(int16_t* out, int32_t frames) {
  std::lock_guard<std::mutex> lock(mu_);
  RenderLocked(out, frames);
}

// The caller must hold mu_. out takes frames × out_channels_ interleaved samples, summed in int32
// and clamped only at the end.
void Mixer::RenderLocked(int16_t* out, int32_t frames) {
  if (frames <= 0) return;
  const size_t n = size_t(frames) * size_t(out_channels_);
  if (!initialised_) {
    std::memset(out, 0, n * sizeof(int16_t));
    return;
  }
  mixbuf_.assign(n, 0);
  const int32_t ch = out_channels_;
  if (effects_active_) {
    const bool interp = mixer_ == MIXER_QUALITY_MONO || mixer_ == MIXER_QUALITY_AUTODETECT;
    for (Voice& v : voices_) {
      if (!v.active || v.paused || !v.sample) continue;
      const std::vector<int16_t>& pcm = v.sample->pcm.frames;
      const uint64_t len = pcm.size();
      for (int32_t f = 0; f < frames; ++f) {
        uint64_t i = v.pos >> 32;
        if (i >= len) {
          if (!v.loop) {
            v.active = false;
            break;
          }
          // Looping wraps the fixed-point position modulo the sample length.
          v.pos %= (len << 32);
          i = v.pos >> 32;
        }
        int32_t s = pcm[i];
        if (interp) {
          // At the last frame the next frame is frame 0 when looping, otherwise silence. frac is
          // the top 16 bits of the fraction, so halfway (0x8000) between 100 and 300 gives 200.
          int32_t next = i + 1 < len ? pcm[i + 1] : (v.loop ? pcm[0] : 0);
          int32_t frac = int32_t((v.pos >> 16) & 0xFFFF);
          s += int32_t((int64_t(next - s) * frac) >> 16);
        }
        // 255 is unity volume; the mono value goes to every output channel.
        s = s * v.volume / 255;
        for (int32_t c = 0; c < ch; ++c) mixbuf_[size_t(f) * size_t(ch) + size_t(c)] += s;
        v.pos += v.step;
      }
    }
  }
  if (music_active_) {
    for (Song* s : playing_) {
      songbuf_.assign(n, 0);
      size_t got = ch == 1 ? openmpt_module_read_mono(s->mod, rate_, size_t(frames), songbuf_.data())
                           : openmpt_module_read_interleaved_stereo(s->mod, rate_, size_t(frames), songbuf_.data());
      // got counts frames and can be short at a song's end; only those samples are added. A master
      // of 256 is unity.
      size_t m = std::min(n, got * size_t(ch));
      for (size_t i = 0; i < m; ++i) mixbuf_[i] += songbuf_[i] * s->master / 256;
    }
  }
  for (size_t i = 0; i < n; ++i) out[i] = Clamp16(mixbuf_[i]);
}

// Moves voices exactly as Render would, without producing samples. Songs are read at 8000 Hz into
// a scratch buffer just to move their position, and the remainder carries partial frames: 441
// frames at 44100 Hz become 3528000 / 44100 = 80 quiet frames.
void Mixer::AdvanceLocked(int32_t frames) {
  if (frames <= 0 || !initialised_) return;
  if (effects_active_) {
    for (Voice& v : voices_) {
      if (!v.active || v.paused || !v.sample) continue;
      const uint64_t len = v.sample->pcm.frames.size();
      v.pos += v.step * uint64_t(frames);
      if ((v.pos >> 32) >= len) {
        if (v.loop && len > 0) v.pos %= (len << 32);
        else v.active = false;
      }
    }
  }
  if (music_active_ && !playing_.empty()) {
    // The song's place moves with time, whatever the rate it is rendered at.
    constexpr int32_t kQuietRate = 8000;
    const uint64_t total = uint64_t(frames) * kQuietRate + quiet_remainder_;
    const size_t quiet = size_t(total / uint64_t(rate_));
    quiet_remainder_ = total % uint64_t(rate_);
    if (quiet == 0) return;
    songbuf_.resize(quiet);
    for (Song* s : playing_) openmpt_module_read_mono(s->mod, kQuietRate, quiet, songbuf_.data());
  }
}

// Works only while no device is open, and the first call only records the clock. It returns the
// frames mixed; when heard is true the samples are left in pumped_. Milliseconds become frames
// with a carried remainder: 16 ms at 44100 Hz gives 705 frames and carries 600.
int32_t Mixer::PumpTo(uint32_t now_ms, bool heard) {
  std::lock_guard<std::mutex> lock(mu_);
  pumped_.clear();
  if (!initialised_ || output_open_) return 0;
  if (!pump_started_) {
    pump_started_ = true;
    pump_last_ = now_ms;
    return 0;
  }
  uint32_t elapsed = now_ms - pump_last_;
  pump_last_ = now_ms;
  // The unsigned subtraction survives clock wraparound, and the signed cast treats a clock going
  // backwards as no time passed.
  if (int32_t(elapsed) <= 0) return 0;
  elapsed = std::min<uint32_t>(elapsed, 1000);  // a long jump of the clock mixes at most a second
  uint64_t total = uint64_t(elapsed) * uint64_t(rate_) + pump_remainder_;
  int32_t frames = int32_t(total / 1000);
  pump_remainder_ = total % 1000;
  if (frames == 0) return 0;
  if (!heard) {
    AdvanceLocked(frames);
    return frames;
  }
  pumped_.resize(size_t(frames) * size_t(out_channels_));
  RenderLocked(pumped_.data(), frames);
  return frames;
}

namespace {
AudioKit* g_kit = nullptr;
bool g_muted = false;
}  // namespace

Mixer& DefaultMixer() {
  static Mixer mixer;
  return mixer;
}

// An installed kit overrides the default mixer; setting null brings the default back.
AudioKit* GetAudioKit() { return g_kit ? g_kit : &DefaultMixer(); }
void SetAudioKit(AudioKit* kit) { g_kit = kit; }
void SetAudioMuted(bool muted) { g_muted = muted; }
bool AudioMuted() { return g_muted; }

}  // namespace plat
