// SDL2 audio output for the audio kit's mixer.
#pragma once

#include <memory>

#include "platform/audio.h"

namespace plat {

// An output that opens the default SDL audio device (S16, the mixer's rate and channels)
// and pulls the mixer from SDL's audio thread. Opening fails (and the game runs silently)
// on a machine without an audio device.
std::unique_ptr<AudioOutput> CreateSdlAudioOutput();

}  // namespace plat
