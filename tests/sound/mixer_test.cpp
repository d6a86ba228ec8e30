// The audio kit's own mixer, run headless: WAV decoding, effect channels, the music module.
#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "platform/audio.h"

using namespace fixtures;

namespace {

struct WavCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool ok;
  size_t frames;
};

TEST(DecodeWav, AcceptsPcmAndRefusesMalformedImages) {
  std::vector<uint8_t> s16 = Pcm16({1000, -1000, 2000});
  std::vector<uint8_t> u8 = {128, 255, 0};
  std::vector<uint8_t> stereo = Pcm16({100, 300, -200, -400});
  std::vector<uint8_t> truncated = Wav(1, 22050, 16, s16);
  for (int i = 0; i < 3; ++i) truncated.pop_back();  // the data chunk now runs past the file
  std::vector<uint8_t> huge_fmt = Wav(1, 22050, 16, s16);
  huge_fmt[16] = 0xFF, huge_fmt[17] = 0xFF, huge_fmt[18] = 0xFF, huge_fmt[19] = 0x7F;
  std::vector<uint8_t> odd = {1, 2, 3};  // odd 8-bit chunk, padded
  std::vector<WavCase> cases = {
      {"16-bit mono", Wav(1, 22050, 16, s16), true, 3},
      {"8-bit unsigned", Wav(1, 8000, 8, u8), true, 3},
      {"16-bit stereo mixed down", Wav(2, 44100, 16, stereo), true, 2},
      {"odd length padded", Wav(1, 8000, 8, odd), true, 3},
      {"not PCM", Wav(1, 22050, 16, s16, 3), false, 0},
      {"24-bit", Wav(1, 22050, 24, s16), false, 0},
      {"data chunk past the end", truncated, false, 0},
      {"fmt chunk size past the end", huge_fmt, false, 0},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
      {"too short", {'R', 'I', 'F', 'F'}, false, 0},
  };
  for (const WavCase& c : cases) {
    plat::DecodedSample out;
    EXPECT_EQ(plat::DecodeWav(c.bytes.data(), c.bytes.size(), out), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(out.frames.size(), c.frames) << c.what;
    }
  }
  plat::DecodedSample out;
  ASSERT_TRUE(plat::DecodeWav(Wav(1, 8000, 8, u8).data(), Wav(1, 8000, 8, u8).size(), out));
  EXPECT_EQ(out.frames[0], 0);
  EXPECT_EQ(out.frames[1], 127 << 8);
  EXPECT_EQ(out.frames[2], -128 << 8);
  std::vector<uint8_t> st = Wav(2, 44100, 16, stereo);
  ASSERT_TRUE(plat::DecodeWav(st.data(), st.size(), out));
  EXPECT_EQ(out.frames[0], 200);
  EXPECT_EQ(out.rate, 44100);
}

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixer.SetMixer(plat::MIXER_AUTODETECT);
    mixer.SetBufferSize(75);
    ASSERT_NE(mixer.Init(22050, 48, 0), 0);
  }
  std::vector<int16_t> Render(int32_t frames) {
    std::vector<int16_t> out(size_t(frames) * size_t(mixer.OutputChannels()), 0x5555);
    mixer.Render(out.data(), frames);
    return out;
  }
  plat::AudioSample* ConstantSample(int16_t value, int32_t frames, uint32_t rate = 22050) {
    std::vector<uint8_t> w = Wav(1, rate, 16, Pcm16(std::vector<int16_t>(size_t(frames), value)));
    return mixer.SampleLoad(plat::AUDIO_UNMANAGED, w.data(), 0x8130, 0, int32_t(w.size()));
  }
  plat::Mixer mixer;
};

TEST_F(MixerTest, EffectChannelsMixWithVolumePauseAndLoop) {
  plat::AudioSample* s = ConstantSample(10000, 100);
  ASSERT_NE(s, nullptr);
  int32_t ch = mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 1);
  ASSERT_GE(ch, 0);
  // Started paused: silence.
  for (int16_t v : Render(10)) EXPECT_EQ(v, 0);
  mixer.SetVolume(ch, 255);
  mixer.SetPaused(ch, 0);
  std::vector<int16_t> out = Render(10);
  EXPECT_EQ(out[0], 10000);
  EXPECT_EQ(out[1], 10000);  // both stereo channels
  mixer.SetVolume(ch, 51);  // a fifth
  EXPECT_EQ(Render(1)[0], 2000);
  // The sample ends after 100 frames without a loop; 11 already played.
  out = Render(100);
  EXPECT_EQ(out[2 * 88], 2000);
  EXPECT_EQ(out[2 * 89], 0);
  // Looping keeps playing.
  int32_t looped = mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 1);
  mixer.SetLoopMode(looped, plat::AUDIO_LOOP_MODE_NORMAL);
  mixer.SetVolume(looped, 255);
  mixer.SetPaused(looped, 0);
  out = Render(450);
  EXPECT_EQ(out[2 * 449], 10000);
  // The effects unit switched off: no output and no progress.
  mixer.SetUnitActive(plat::AudioUnit::Effects, 0);
  for (int16_t v : Render(50)) EXPECT_EQ(v, 0);
  mixer.SetUnitActive(plat::AudioUnit::Effects, 1);
  EXPECT_EQ(Render(1)[0], 10000);
  mixer.StopSound(looped);
  EXPECT_EQ(Render(1)[0], 0);
  mixer.SampleFree(s);
}

TEST_F(MixerTest, StaleHandlesAndFullChannelsAreSafe) {
  plat::AudioSample* s = ConstantSample(1000, 10000);
  int32_t first = mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 0);
  mixer.StopSound(first);
  int32_t second = mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 0);
  ASSERT_NE(first, second);
  EXPECT_EQ(first & 0xFF, second & 0xFF);  // the same channel, a new generation
  mixer.StopSound(first);                  // stale: stops nothing
  mixer.SetVolume(second, 255);
  EXPECT_EQ(Render(1)[0], 1000);
  for (int i = 1; i < 48; ++i) EXPECT_GE(mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 0), 0);
  EXPECT_EQ(mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 0), -1);
  EXPECT_EQ(mixer.PlaySoundEx(plat::AUDIO_FREE, nullptr, nullptr, 0), -1);
  EXPECT_EQ(mixer.SampleLoad(-2, nullptr, 0x8130, 0, 10), nullptr);
  // Freeing a sample that is playing silences its channels.
  mixer.SampleFree(s);
  for (int16_t v : Render(4)) EXPECT_EQ(v, 0);
}

TEST_F(MixerTest, ModulePlaysLoopsMovesOrderAndPauses) {
  std::vector<uint8_t> xm = Xm();
  plat::AudioSong* song = mixer.LoadSong(xm.data(), 0, int32_t(xm.size()), plat::AUDIO_LOADMEMORY | plat::AUDIO_LOOP_NORMAL);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(mixer.SongType(song), plat::SONG_XM);
  mixer.SetMasterVolume(song, 256);
  mixer.PlaySong(song);
  EXPECT_EQ(mixer.GetOrder(song), 0);
  std::vector<int16_t> out = Render(22050 / 2);
  EXPECT_GT(Rms(out.data(), out.size()), 100.0);
  // A pattern is 16 rows of 3 ticks at 125 BPM: about 0.77 s; later the song loops to order 0.
  Render(22050 / 2);
  EXPECT_EQ(mixer.GetOrder(song), 1);
  Render(22050);
  EXPECT_EQ(mixer.GetOrder(song), 0);
  mixer.SetOrder(song, 1);
  EXPECT_EQ(mixer.GetOrder(song), 1);
  // Master volume scales the module's output.
  mixer.SetOrder(song, 0);
  std::vector<int16_t> loud = Render(4410);
  mixer.SetOrder(song, 0);
  mixer.SetMasterVolume(song, 64);
  std::vector<int16_t> quiet = Render(4410);
  EXPECT_NEAR(Rms(quiet.data(), quiet.size()) * 4, Rms(loud.data(), loud.size()), Rms(loud.data(), loud.size()) * 0.05);
  // The music unit switched off: silence, and the song does not advance.
  mixer.SetUnitActive(plat::AudioUnit::Music, 0);
  int32_t order = mixer.GetOrder(song);
  for (int16_t v : Render(22050)) ASSERT_EQ(v, 0);
  EXPECT_EQ(mixer.GetOrder(song), order);
  mixer.SetUnitActive(plat::AudioUnit::Music, 1);
  mixer.StopAllSongs();
  for (int16_t v : Render(100)) ASSERT_EQ(v, 0);
  mixer.FreeSong(song);
  // Garbage is no module.
  std::vector<uint8_t> junk(300, 0x42);
  EXPECT_EQ(mixer.LoadSong(junk.data(), 0, int32_t(junk.size()), 0x8002), nullptr);
}

TEST_F(MixerTest, MonoMixerAndHeadlessPumpAreDeterministic) {
  mixer.SetMixer(plat::MIXER_MONO);
  ASSERT_NE(mixer.Init(11025, 48, 0), 0);
  EXPECT_EQ(mixer.OutputChannels(), 1);
  std::vector<uint8_t> xm = Xm();
  plat::AudioSong* song = mixer.LoadSong(xm.data(), 0, int32_t(xm.size()), 0x8002);
  mixer.PlaySong(song);
  EXPECT_EQ(mixer.PumpTo(1000), 0);  // the first call only starts the clock
  EXPECT_EQ(mixer.PumpTo(1005), 55);
  EXPECT_EQ(mixer.PumpTo(1010), 55);  // 11025 * 10 ms / 1000 = 110.25 frames over two ticks
  EXPECT_EQ(mixer.PumpTo(1030), 220);
  EXPECT_EQ(mixer.LastPumped().size(), 220u);
  mixer.FreeSong(song);
  mixer.Close();
  EXPECT_FALSE(mixer.Initialised());
  std::vector<int16_t> out(8, 7);
  mixer.Render(out.data(), 8);
  for (int16_t v : out) EXPECT_EQ(v, 0);
}

// Pumped unheard, nothing is mixed, yet the music's place and the voices move on with the
// clock exactly as when heard.
TEST_F(MixerTest, AnUnheardPumpMovesTheMusicAndTheVoicesOnAsAHeardOne) {
  std::vector<uint8_t> xm = Xm();
  plat::Mixer heard;
  heard.SetMixer(plat::MIXER_AUTODETECT);
  ASSERT_NE(heard.Init(22050, 48, 0), 0);
  plat::AudioSong* a = heard.LoadSong(xm.data(), 0, int32_t(xm.size()), plat::AUDIO_LOADMEMORY | plat::AUDIO_LOOP_NORMAL);
  plat::AudioSong* b = mixer.LoadSong(xm.data(), 0, int32_t(xm.size()), plat::AUDIO_LOADMEMORY | plat::AUDIO_LOOP_NORMAL);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  heard.PlaySong(a);
  mixer.PlaySong(b);
  heard.PumpTo(0);
  mixer.PumpTo(0, false);
  int changes = 0;
  for (uint32_t t = 10; t <= 2500; t += 10) {
    const int32_t before = mixer.GetOrder(b);
    EXPECT_EQ(heard.PumpTo(t), mixer.PumpTo(t, false)) << t;
    EXPECT_EQ(mixer.GetOrder(b), heard.GetOrder(a)) << t;
    if (mixer.GetOrder(b) != before) ++changes;
  }
  EXPECT_GE(changes, 2);  // on to order 1 and back to 0
  EXPECT_TRUE(mixer.LastPumped().empty());
  heard.FreeSong(a);
  mixer.FreeSong(b);

  // 100-frame sounds (about 4.5 ms) on every channel have ended after 10 ms, so their
  // channels are free again; a 1000-frame one (45 ms) still sounds; a looping one plays on.
  plat::AudioSample* s = ConstantSample(10000, 100);
  for (int i = 0; i < 48; ++i) ASSERT_GE(mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 0), 0);
  EXPECT_EQ(mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 0), -1);
  mixer.PumpTo(2510, false);
  plat::AudioSample* longer = ConstantSample(10000, 1000);
  const int32_t once = mixer.PlaySoundEx(plat::AUDIO_FREE, longer, nullptr, 0);
  ASSERT_GE(once, 0);
  mixer.SetVolume(once, 255);
  mixer.PumpTo(2520, false);
  EXPECT_EQ(Render(1)[0], 10000);
  mixer.StopSound(once);
  mixer.SampleFree(longer);
  const int32_t looped = mixer.PlaySoundEx(plat::AUDIO_FREE, s, nullptr, 1);
  mixer.SetLoopMode(looped, plat::AUDIO_LOOP_MODE_NORMAL);
  mixer.SetVolume(looped, 255);
  mixer.SetPaused(looped, 0);
  mixer.PumpTo(2600, false);
  EXPECT_EQ(Render(1)[0], 10000);
  mixer.SampleFree(s);
}

}  // namespace
