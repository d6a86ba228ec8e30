// The power-notification thread over the device's message queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frame/power.h"
#include "platform/power_queue.h"
#include "platform/symbols.h"
#include "platform/window.h"

namespace {

TEST(PowerNotification, DecodeTable) {
  struct Case {
    uint32_t type, flags;
    std::vector<PowerMessage> want;
  } cases[] = {
      {1, 0x200000, {{6025, 0x200000}}},
      {1, 0x40000, {{6025, 0x40000}}},
      {1, 0x240010, {{6025, 0x240010}}},
      {1, 0, {}},
      {1, 0x10000, {}},
      {2, 0, {{6026, 0}}},
      {3, 0x200000, {{6025, 0x200000}, {6026, 0}}},
      {2, 0x200000, {{6026, 0}}},
      {0, 0x200000, {}},
  };
  for (const Case& c : cases) {
    std::vector<PowerMessage> got = DecodePowerNotification(c.type, c.flags);
    ASSERT_EQ(got.size(), c.want.size()) << c.type << "/" << c.flags;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].message, c.want[i].message);
      EXPECT_EQ(got[i].wparam, c.want[i].wparam);
    }
  }
}

// Posted messages, as the main thread takes them (bounded wait, no timing asserted).
std::vector<plat::Msg> TakePosted(size_t count) {
  std::vector<plat::Msg> out;
  for (int spins = 0; spins < 4000 && out.size() < count; ++spins) {
    plat::Msg m;
    while (plat::PeekMessage(&m, true))
      if (m.message == 6025 || m.message == 6026) out.push_back(m);
    if (out.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return out;
}

TEST(PowerThread, PostsSuspendAndResumeFromTheQueueAndStopsPromptly) {
  plat::ResetWindowsForTests();
  plat::ClearLibrarySymbols();
  plat::RegisterPowerQueueSymbols();
  PowerThread_Start(nullptr);
  ASSERT_TRUE(PowerThread_Running());
  // The thread creates its queue on its own time: feed until it is there.
  int delivered = 0;
  for (int spins = 0; spins < 4000 && delivered == 0; ++spins) {
    delivered = plat::InjectPowerNotification(3, 0x200000, u"suspend");
    if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(delivered, 1);
  plat::InjectPowerNotification(1, 0, u"on");        // posts nothing
  plat::InjectPowerNotification(2, 0, u"resuming");  // resume
  std::vector<plat::Msg> got = TakePosted(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, 6025u);
  EXPECT_EQ(got[0].wparam, 0x200000u);
  EXPECT_EQ(got[1].message, 6026u);
  EXPECT_EQ(got[2].message, 6026u);
  PowerThread_Stop();
  EXPECT_FALSE(PowerThread_Running());
  EXPECT_EQ(plat::InjectPowerNotification(2, 0, u"x"), 0);  // the queue is closed
  // Started again (a restart of the start-up), it works again.
  PowerThread_Start(nullptr);
  PowerThread_Stop();
  plat::ClearLibrarySymbols();
}

// Queues the thread made, counted through its own look-up of "CreateMsgQueue".
std::atomic<int> g_queuesMade{0};
plat::MsgQueue* CountingCreateMsgQueue(const char16_t* name, const plat::MsgQueueOptions* options) {
  ++g_queuesMade;
  return plat::CreateMsgQueue(name, options);
}

TEST(PowerThread, WithoutTheQueueFunctionsTheThreadEndsAtOnce) {
  plat::ClearLibrarySymbols();
  plat::RegisterPowerQueueSymbols();
  plat::RemoveLibrarySymbol("coredll.dll", "StopPowerNotifications");
  PowerThread_Start(nullptr);
  PowerThread_Stop();
  EXPECT_EQ(plat::InjectPowerNotification(2, 0, u"x"), 0);
  PowerThread_Stop();  // a second stop does nothing
  plat::ClearLibrarySymbols();

  // Any one of the five entries missing: the thread makes no queue and asks for no
  // notifications. With all five it makes its queue before it first waits, so a thread
  // that ran would show here once it is joined.
  const char* const entries[] = {nullptr, "CreateMsgQueue", "ReadMsgQueue", "CloseMsgQueue",
                                 "RequestPowerNotifications", "StopPowerNotifications"};
  for (const char* missing : entries) {
    plat::ClearLibrarySymbols();
    plat::RegisterPowerQueueSymbols();
    plat::RegisterLibrarySymbol("coredll.dll", "CreateMsgQueue", reinterpret_cast<void*>(&CountingCreateMsgQueue));
    if (missing) plat::RemoveLibrarySymbol("coredll.dll", missing);
    g_queuesMade = 0;
    PowerThread_Start(nullptr);
    PowerThread_Stop();  // joins the thread
    EXPECT_EQ(g_queuesMade.load(), missing ? 0 : 1) << (missing ? missing : "none missing");
  }
  plat::ClearLibrarySymbols();
}

}  // namespace
