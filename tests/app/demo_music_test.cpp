// The demo's music through the real mixer at the game's default music setting: loud enough
// for a player to hear, and not clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/filesystem.h"
#include "e2e_support.h"
#include "platform/audio.h"

namespace {

TEST(DemoMusic, EveryModuleIsMixedAtAnAudibleLevelWithoutClipping) {
  const e2e::RootFiles on_demo(DEMO_DIR);
  for (const char* name : {"music/meadow.xm", "music/title-ending.xm"}) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // The read succeeds on 0 and hands back a heap buffer; it is copied into xm and freed at once,
    // so the rest of the test never touches it.
    ASSERT_EQ(FileSystem_ReadWholeFileA(g_fileSystem, name, &data, &size), 0) << name;
    std::vector<uint8_t> xm(data, data + size);
    std::free(data);

    plat::Mixer mixer;
    mixer.SetMixer(plat::MIXER_AUTODETECT);
    mixer.SetBufferSize(75);
    ASSERT_NE(mixer.Init(22050, 48, 0), 0);
    plat::AudioSong* song =
        mixer.LoadSong(xm.data(), 0, int32_t(xm.size()), plat::AUDIO_LOADMEMORY | plat::AUDIO_LOOP_NORMAL);
    ASSERT_NE(song, nullptr) << name;
    mixer.SetMasterVolume(song, 2 * 64);  // "MusicVol" 2, the default setting, times 64
    mixer.PlaySong(song);
    // Eight seconds of frames times the output channels: in stereo, 22050 * 8 * 2 = 352800
    // samples, while Render takes the frame count.
    std::vector<int16_t> out(size_t(22050) * 8 * size_t(mixer.OutputChannels()));
    mixer.Render(out.data(), 22050 * 8);
    int peak = 0;
    size_t clipped = 0;
    for (int16_t v : out) {
      peak = std::max(peak, std::abs(int(v)));
      clipped += v == 32767 || v == -32768 ? 1 : 0;
    }
    // The peak must pass a quarter of full scale (8191); the message prints it as a percentage, so
    // 16384 shows as 50 %.
    EXPECT_GT(peak, 32767 / 4) << name << " peaks at " << peak * 100 / 32767 << " % of full scale";
    // Under one sample in a thousand may sit at an int16 extreme, in stereo fewer than 352.
    EXPECT_LT(clipped, out.size() / 1000) << name;
    mixer.StopAllSongs();
    mixer.FreeSong(song);
    mixer.Close();
  }
}

}  // namespace
