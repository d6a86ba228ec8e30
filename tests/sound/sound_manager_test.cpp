// The sound manager against a recording audio kit: which calls it makes, with what.
#include <gtest/gtest.h>

#include <climits>

#include <map>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "sound/sound_manager.h"

namespace {

// One is allocated per SampleLoad and deleted by SampleFree, so live_samples tracks how many the
// manager still holds.
struct FakeSample : plat::AudioSample {};
struct FakeSong : plat::AudioSong {
  int32_t type = plat::SONG_XM;
};

// Every call that acts is logged as text such as "SetVolume(256,63)"; SongType and GetOrder log
// nothing and answer from fields, so a test can steer what the manager sees.
class RecordingKit : public plat::AudioKit {
 public:
  std::vector<std::string> calls;
  // Every Init returns this; 0 lets a test watch how the manager handles an output that will not
  // start.
  int32_t init_result = 1;
  int32_t song_type = plat::SONG_XM;
  // Every PlaySoundEx returns this; 0x100 is 256, which is why the expected logs show channel 256
  // in SetVolume and SetPaused.
  int32_t next_channel = 0x100;
  int32_t order = 0;
  // Raised on each load and lowered on each free; TearDown expects both back at zero once the
  // manager is deleted.
  int32_t live_samples = 0, live_songs = 0;

  void Log(const std::string& s) { calls.push_back(s); }
  // Widened to int64_t so int32_t values and uint32_t modes both print as decimal, e.g. mode
  // 0x8130 as 33072.
  static std::string N(int64_t v) { return std::to_string(v); }
  // Joins the log with single spaces and empties it, so each expectation sees only the calls made
  // since the last Take; an empty log gives "".
  std::string Take() {
    std::string all;
    for (auto& c : calls) all += (all.empty() ? "" : " ") + c;
    calls.clear();
    return all;
  }

  void SetMixer(int32_t m) override { Log("SetMixer(" + N(m) + ")"); }
  void SetBufferSize(int32_t ms) override { Log("SetBufferSize(" + N(ms) + ")"); }
  int32_t Init(int32_t rate, int32_t ch, uint32_t flags) override {
    Log("Init(" + N(rate) + "," + N(ch) + "," + N(flags) + ")");
    return init_result;
  }
  void Close() override { Log("Close"); }
  plat::AudioSample* SampleLoad(int32_t index, const uint8_t* data, uint32_t mode, int32_t offset,
                                int32_t length) override {
    Log("SampleLoad(" + N(index) + "," + N(mode) + "," + N(offset) + "," + N(length) + ")");
    ++live_samples;
    return new FakeSample;
  }
  void SampleFree(plat::AudioSample* s) override {
    Log("SampleFree");
    --live_samples;
    delete s;
  }
  // The sample and dsp pointers are not logged, only the requested channel and the paused flag.
  int32_t PlaySoundEx(int32_t ch, plat::AudioSample*, void* dsp, int32_t paused) override {
    Log("PlaySoundEx(" + N(ch) + "," + N(paused) + ")");
    return next_channel;
  }
  void SetLoopMode(int32_t ch, int32_t mode) override { Log("SetLoopMode(" + N(ch) + "," + N(mode) + ")"); }
  void SetVolume(int32_t ch, int32_t v) override { Log("SetVolume(" + N(ch) + "," + N(v) + ")"); }
  void SetPaused(int32_t ch, int32_t p) override { Log("SetPaused(" + N(ch) + "," + N(p) + ")"); }
  void StopSound(int32_t ch) override { Log("StopSound(" + N(ch) + ")"); }
  void SetUnitActive(plat::AudioUnit u, int32_t a) override {
    Log(std::string(u == plat::AudioUnit::Effects ? "Sfx" : "Music") + "Unit(" + N(a) + ")");
  }
  plat::AudioSong* LoadSong(const uint8_t*, int32_t offset, int32_t length, uint32_t mode) override {
    Log("LoadSong(" + N(offset) + "," + N(length) + "," + N(mode) + ")");
    ++live_songs;
    return new FakeSong;
  }
  int32_t SongType(plat::AudioSong*) override { return song_type; }
  void SetMasterVolume(plat::AudioSong*, int32_t v) override { Log("MasterVolume(" + N(v) + ")"); }
  // The float is logged as a rounded percentage: 0.85 gives int(85.5) = 85.
  void SetPanSeparation(plat::AudioSong*, float s) override { Log("PanSeparation(" + N(int(s * 100 + 0.5f)) + ")"); }
  void PlaySong(plat::AudioSong*) override { Log("PlaySong"); }
  void StopAllSongs() override { Log("StopAllSongs"); }
  void FreeSong(plat::AudioSong* s) override {
    Log("FreeSong");
    --live_songs;
    delete s;
  }
  // The stored order is what GetOrder returns, so a set order reads back unchanged.
  void SetOrder(plat::AudioSong*, int32_t o) override {
    Log("SetOrder(" + N(o) + ")");
    order = o;
  }
  int32_t GetOrder(plat::AudioSong*) override { return order; }
};

// Files the manager can read, and how often each was read.
struct Files {
  std::map<std::u16string, std::vector<uint8_t>> data;
  std::map<std::u16string, int> reads;
  // Counts every attempt, missing names included, before the lookup, so tests can tell a cache hit
  // (no new read) from a miss; std::map compares names exactly, case included.
  static bool Read(void* user, const char16_t* name, std::vector<uint8_t>& out) {
    auto* self = static_cast<Files*>(user);
    ++self->reads[name];
    auto it = self->data.find(name);
    if (it == self->data.end()) return false;
    out = it->second;
    return true;
  }
};

class SoundManagerTest : public ::testing::Test {
 protected:
  // The kit is installed before the manager exists so all its calls land in the log; the file
  // bytes are filler, and only their lengths (44, 100, 120) show up in the logged load calls.
  void SetUp() override {
    plat::SetAudioKit(&kit);
    files.data[u"sfx\\a.wav"] = std::vector<uint8_t>(44, 1);
    files.data[u"music\\one.xm"] = std::vector<uint8_t>(100, 2);
    files.data[u"music\\two.xm"] = std::vector<uint8_t>(120, 3);
    sm = new SoundManager;
    SoundManager_Init(sm);
    sm->read_file = &Files::Read;
    sm->read_user = &files;
  }
  // The counters are checked after the delete, so any sample or song the manager does not free on
  // destruction fails every test.
  void TearDown() override {
    delete sm;
    EXPECT_EQ(kit.live_samples, 0);
    EXPECT_EQ(kit.live_songs, 0);
    plat::SetAudioKit(nullptr);
  }
  // Output on at the given volumes, call log cleared.
  void Start(int32_t music, int32_t effect, int32_t quality = 2) {
    // Applies quality, music and effect volume, then discards the start-up calls.
    SoundManager_SetConfig(sm, quality, music, effect);
    kit.Take();
  }
  RecordingKit kit;
  Files files;
  SoundManager* sm = nullptr;
};

// Quality 4 selects mixer 4, a 75 ms buffer and 44100 Hz; then a fresh manager whose Init always
// fails must try row 0 (11025 Hz) exactly 20 times.
TEST_F(SoundManagerTest, StartOutputUsesTheQualityRowAndRetriesInit) {
  SoundManager_SetConfig(sm, 4, 0, 128);
  EXPECT_EQ(kit.Take(), "SetMixer(4) SetBufferSize(75) Init(44100,48,0)");
  // Deleting the manager logs its shutdown calls, which Take discards before the second half.
  delete sm;
  kit.Take();
  sm = new SoundManager;
  sm->read_file = &Files::Read;
  sm->read_user = &files;
  kit.init_result = 0;
  SoundManager_SetConfig(sm, 0, 64, 64);
  int inits = 0;
  for (auto& c : kit.calls) inits += c == "Init(11025,48,0)";
  EXPECT_EQ(inits, 20);
  EXPECT_EQ(sm->output_started, 1);  // marked started even so
}

// The extremes INT32_MIN and INT32_MAX must land on the edge rows just as -1 and 5 do.
TEST_F(SoundManagerTest, QualityOutsideTheTableUsesTheNearestRow) {
  // Below the table: row 0 (mono, 11025 Hz); above it: row 4 (44100 Hz).
  struct Case {
    int32_t quality, rate;
  } cases[] = {{-5, 11025}, {INT32_MIN, 11025}, {-1, 11025}, {5, 44100}, {7, 44100}, {1000, 44100}, {INT32_MAX, 44100}};
  for (const Case& c : cases) EXPECT_EQ(SoundManager_QualityRow(c.quality).rate, c.rate) << c.quality;
  EXPECT_EQ(SoundManager_QualityRow(-5).mixer, SoundManager_QualityRow(0).mixer);
  EXPECT_EQ(SoundManager_QualityRow(1000).mixer, SoundManager_QualityRow(4).mixer);
  // Quality 99 produces exactly the calls quality 4 does.
  SoundManager_SetConfig(sm, 99, 256, 256);
  EXPECT_EQ(kit.Take(), "SetMixer(4) SetBufferSize(75) Init(44100,48,0)");
}

// The expected volumes fit effect × request / 256 rounded down: 64×255/256 = 63.75 → 63, and
// 64×3/256 = 0.75 → 0, which plays nothing and returns -1.
TEST_F(SoundManagerTest, EffectVolumeProductAndChannelCalls) {
  struct Case {
    int32_t effect, request;
    std::string calls;
  } cases[] = {
      {64, 255, "SampleLoad(-2,33072,0,44) PlaySoundEx(-1,1) SetVolume(256,63) SetPaused(256,0)"},
      {64, 3, ""},
      {256, 256, "SampleLoad(-2,33072,0,44) PlaySoundEx(-1,1) SetVolume(256,256) SetPaused(256,0)"},
  };
  for (const Case& c : cases) {
    Start(0, c.effect);
    // Emptying the cache makes every case load again, so SampleLoad appears in each expected log.
    SoundManager_ClearSamples(sm);
    kit.Take();
    int32_t ch = SoundManager_PlaySound(sm, u"sfx\\a.wav", c.request);
    EXPECT_EQ(kit.Take(), c.calls) << c.effect << " x " << c.request;
    EXPECT_EQ(ch, c.calls.empty() ? -1 : 0x100);
  }
  // Looping on a given channel.
  SoundManager_PlaySoundEx(sm, u"SFX\\A.WAV", 256, 3, 1);
  // No SampleLoad: the upper-case name hits the cached sample; channel 3 passes through, and loop
  // flag 1 becomes loop mode 2.
  EXPECT_EQ(kit.Take(), "PlaySoundEx(3,1) SetLoopMode(256,2) SetVolume(256,256) SetPaused(256,0)");
  SoundManager_StopChannel(sm, 256);
  EXPECT_EQ(kit.Take(), "StopSound(256)");
}

TEST_F(SoundManagerTest, SamplesAreCachedByNameIgnoringCaseAndMissingFilesReadOnce) {
  Start(0, 256);
  SoundManager_PlaySound(sm, u"sfx\\a.wav", 255);
  SoundManager_PlaySound(sm, u"SFX\\A.wav", 255);
  EXPECT_EQ(files.reads[u"sfx\\a.wav"], 1);
  // The other spelling is never read: the cache is consulted by name, ignoring case, before any
  // read.
  EXPECT_EQ(files.reads[u"SFX\\A.wav"], 0);
  EXPECT_EQ(sm->samples.count, 1);
  // A missing file is read once; later requests return -1 without reading again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SoundManager_PlaySound(sm, u"sfx\\none.wav", 255), -1);
  EXPECT_EQ(files.reads[u"sfx\\none.wav"], 1);
  kit.Take();
  SoundManager_ClearSamples(sm);
  EXPECT_EQ(kit.Take(), "SampleFree");
}

// With music volume 128, a request of 128 gives MasterVolume(64) and 256 gives 128, the same
// product over 256 as for effects.
TEST_F(SoundManagerTest, MusicPlaysOnceAndKeepsItsNameAcrossStops) {
  Start(128, 256);
  SoundManager_PlayMusic(sm, u"music\\one.xm", 128);
  EXPECT_EQ(kit.Take(), "LoadSong(0,100,32770) MasterVolume(64) PlaySong");
  SoundManager_PlayMusic(sm, u"MUSIC\\ONE.XM", 256);  // already playing
  EXPECT_EQ(kit.Take(), "");
  SoundManager_PlayMusic(sm, u"music\\two.xm", 256);
  EXPECT_EQ(kit.Take(), "StopAllSongs FreeSong LoadSong(0,120,32770) MasterVolume(128) PlaySong");
  // Music volume 0 frees the song; 200 plays the remembered music again from its start.
  SoundManager_SetMusicVolume(sm, 0);
  EXPECT_EQ(kit.Take(), "StopAllSongs FreeSong");
  EXPECT_EQ(SoundManager_GetMusicOrder(sm), 0);
  SoundManager_SetMusicVolume(sm, 200);
  // MasterVolume appears twice: once when the song loads and once for the volume change itself.
  EXPECT_EQ(kit.Take(), "LoadSong(0,120,32770) MasterVolume(200) PlaySong MasterVolume(200)");
  SoundManager_SetMusicOrder(sm, 3);
  EXPECT_EQ(SoundManager_GetMusicOrder(sm), 3);
  kit.Take();
  // A quality change restarts output and the music from its start.
  SoundManager_SetQuality(sm, 4, 0);
  EXPECT_EQ(kit.Take(),
            "StopAllSongs FreeSong Close SetMixer(4) SetBufferSize(75) Init(44100,48,0) "
            "LoadSong(0,120,32770) MasterVolume(200) PlaySong");
  // The same quality a second time makes no calls.
  SoundManager_SetQuality(sm, 4, 0);
  EXPECT_EQ(kit.Take(), "");
}

// Song type decides the extra calls: IT gets neither master volume nor pan separation, S3M gets
// both, XM gets master volume only.
TEST_F(SoundManagerTest, SongTypesGetTheirCalls) {
  Start(256, 256);
  kit.song_type = plat::SONG_IT;
  SoundManager_PlayMusic(sm, u"music\\one.xm", 256);
  EXPECT_EQ(kit.Take(), "LoadSong(0,100,32770) PlaySong");
  kit.song_type = plat::SONG_S3M;
  SoundManager_PlayMusic(sm, u"music\\two.xm", 256);
  EXPECT_EQ(kit.Take(), "StopAllSongs FreeSong LoadSong(0,120,32770) MasterVolume(256) PanSeparation(85) PlaySong");
  SoundManager_StopMusic(sm);
  kit.Take();
  // A missing file makes no calls and leaves no song.
  SoundManager_PlayMusic(sm, u"music\\missing.xm", 256);
  EXPECT_EQ(kit.Take(), "");
  EXPECT_EQ(sm->song, nullptr);
}

TEST_F(SoundManagerTest, BothVolumesZeroIgnoresEverythingUntilAVolumeRises) {
  Start(128, 256);
  SoundManager_PlayMusic(sm, u"music\\one.xm", 256);
  SoundManager_PlaySound(sm, u"sfx\\a.wav", 255);
  kit.Take();
  SoundManager_SetConfig(sm, 2, 0, 0);
  // Turning both volumes to zero frees the song and the cached sample and closes output.
  EXPECT_EQ(kit.Take(), "StopAllSongs FreeSong SampleFree Close");
  EXPECT_EQ(SoundManager_PlaySound(sm, u"sfx\\a.wav", 255), -1);
  SoundManager_PlayMusic(sm, u"music\\two.xm", 256);
  SoundManager_PauseAudio(sm);
  EXPECT_EQ(kit.Take(), "");
  EXPECT_EQ(SoundManager_GetMusicOrder(sm), 0);
  // Raising only the effect volume starts output; the music stays off at volume 0.
  SoundManager_SetEffectVolume(sm, 64);
  // Quality 2 is mixer 9 at 22050 Hz.
  EXPECT_EQ(kit.Take(), "SetMixer(9) SetBufferSize(75) Init(22050,48,0)");
  SoundManager_SetEffectVolume(sm, 0);
  kit.Take();
  // With the music volume above 0 again the remembered music (still "one") resumes.
  SoundManager_SetMusicVolume(sm, 64);
  // The music that resumes is "one": the request for "two" made while output was off was not
  // remembered.
  EXPECT_EQ(kit.Take(),
            "SetMixer(9) SetBufferSize(75) Init(22050,48,0) LoadSong(0,100,32770) MasterVolume(64) PlaySong "
            "MasterVolume(64)");
  SoundManager_PauseAudio(sm);
  SoundManager_ResumeAudio(sm);
  // Pausing switches off the effects unit, then music; resuming switches them on in the same
  // order.
  EXPECT_EQ(kit.Take(), "SfxUnit(0) MusicUnit(0) SfxUnit(1) MusicUnit(1)");
}

// The real mixer behind the manager, pulled headless.
TEST(SoundManagerMixer, GeneratedModuleAndEffectRenderThroughTheManager) {
  Files files;
  files.data[u"music\\tune.xm"] = fixtures::Xm();
  files.data[u"sfx\\tone.wav"] =
      fixtures::Wav(1, 22050, 16, fixtures::Pcm16(std::vector<int16_t>(2000, 8000)));
  plat::Mixer mixer;
  plat::SetAudioKit(&mixer);
  {
    SoundManager sm;
    SoundManager_Init(&sm);
    sm.read_file = &Files::Read;
    sm.read_user = &files;
    // Quality 2 must give the real mixer a 22050 Hz output.
    SoundManager_SetConfig(&sm, 2, 256, 256);
    ASSERT_TRUE(mixer.Initialised());
    EXPECT_EQ(mixer.OutputRate(), 22050);
    SoundManager_PlayMusic(&sm, u"music\\tune.xm", 256);
    ASSERT_NE(sm.song, nullptr);
    std::vector<int16_t> out(22050);
    mixer.Render(out.data(), 22050);
    EXPECT_GT(fixtures::Rms(out.data(), out.size()), 100.0);
    // After this render the module has moved on to order 1.
    EXPECT_EQ(SoundManager_GetMusicOrder(&sm), 1);
    SoundManager_StopMusic(&sm);
    EXPECT_GE(SoundManager_PlaySound(&sm, u"sfx\\tone.wav", 128), 0);
    mixer.Render(out.data(), 100);
    // Effect volume 256 and request 128 give channel volume 128, and the mixer scales by 128/255:
    // 8000×128/255 ≈ 4015.7, hence the tolerance of 1.
    EXPECT_NEAR(out[50], 8000 * 128 / 255, 1);
    SoundManager_PauseAudio(&sm);
    mixer.Render(out.data(), 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[size_t(i)], 0);
  }
  // The inner block ends first, so the manager is destroyed while the mixer is still the installed
  // kit.
  plat::SetAudioKit(nullptr);
}

}  // namespace
