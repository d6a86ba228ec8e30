/*
 * Holds the process-wide back-end pointer; while none is set, GetBackend hands out one headless
 * back-end, created on first need and never freed.
 */
#include "platform/backend.h"

#include "platform/headless/headless.h"

namespace plat {

namespace {
Backend* g_backend = nullptr;

Backend* Fallback() {
  static HeadlessBackend* fallback = new HeadlessBackend(0);
  return fallback;
}
}  // namespace

void SetBackend(Backend* backend) { g_backend = backend; }
Backend* GetBackend() { return g_backend != nullptr ? g_backend : Fallback(); }

}  // namespace plat
