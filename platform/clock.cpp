/*
 * Routes tick and sleep calls to the current back-end and serves srand/rand from one shared
 * generator.
 */
#include "platform/clock.h"

#include "platform/backend.h"

namespace plat {

namespace {
CrtRandom g_crt;
}

uint32_t GetTickCount() { return GetBackend()->Now(); }
void Sleep(uint32_t ms) { GetBackend()->Sleep(ms); }

void Srand(uint32_t seed) { g_crt.Seed(seed); }
int32_t Rand() { return g_crt.Next(); }

}  // namespace plat
