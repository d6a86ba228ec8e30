// Effect samples from the data: the audio kit's WAV reader.
#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::DecodedSample out;
  if (plat::DecodeWav(data, size, out)) {
    int64_t sum = 0;
    for (int16_t v : out.frames) sum += v;  // every decoded frame is readable
    (void)sum;
  }
  return 0;
}
