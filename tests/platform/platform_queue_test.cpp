// The message queue, timers, focus and the headless back-end.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/window.h"

namespace plat {
namespace {

// Every message the test window procedure receives, in arrival order; SetUp clears it before
// creating the window, so WM_CREATE is its first entry.
std::vector<Msg> g_seen;

// Records each message and passes only WM_CLOSE and WM_PAINT to DefWindowProc; the order test
// relies on the default paint validating the window, so that once WM_PAINT is dispatched the timer
// is the next message.
LResult RecordingProc(Hwnd h, uint32_t m, WParam w, LParam l) {
  g_seen.push_back(Msg{h, m, w, l, 0});
  return m == WM_CLOSE || m == WM_PAINT ? DefWindowProc(h, m, w, l) : 0;
}

bool g_stalled = false;
// Installed as the stall handler: posting quit code 7 makes the stalled GetMessage return 0, and
// the flag lets the destroy test tell that this path ran.
void QuitOnStall() {
  g_stalled = true;
  PostQuitMessage(7);
}

// Each test runs twice, with the back-end built from 0 and from 0xFFFFFF00; that second start is
// 256 below the 32-bit wrap, and all times are measured with TickDiff, so delays of up to 2000
// must come out the same across the wrap.
class QueueTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  // The stall handler is installed and g_seen cleared before CreateWindow, so the WM_CREATE sent
  // during creation is recorded.
  void SetUp() override {
    ResetWindowsForTests();
    backend_ = std::make_unique<HeadlessBackend>(GetParam());
    SetBackend(backend_.get());
    SetStallHandler(QuitOnStall);
    g_seen.clear();
    g_stalled = false;
    WndClass cls;
    cls.class_name = "Test";
    cls.proc = RecordingProc;
    ASSERT_TRUE(RegisterClass(cls));
    EXPECT_FALSE(RegisterClass(cls));  // a second registration is refused harmlessly
    hwnd_ = CreateWindow("Test", u"t", WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(hwnd_, nullptr);
  }
  // backend_ is destroyed with the fixture after TearDown, so the global back-end pointer is
  // cleared first and never outlives its object.
  void TearDown() override {
    ResetWindowsForTests();
    SetBackend(nullptr);
  }
  std::vector<uint32_t> Drain(int n) {
    std::vector<uint32_t> out;
    Msg m;
    for (int i = 0; i < n && GetMessage(&m); ++i) {
      out.push_back(m.message);
      DispatchMessage(&m);
    }
    return out;
  }
  std::unique_ptr<HeadlessBackend> backend_;
  Hwnd hwnd_ = nullptr;
};

TEST_P(QueueTest, CreationIsSentAtOnceAndOrderIsPostedInputQuitPaintTimer) {
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].message, WM_CREATE);
  // A zero delay makes the timer due at once, yet it is still delivered last, after the quit.
  SetTimer(hwnd_, 9, 0);          // due at once
  InvalidateRect(hwnd_, false);   // paint pending
  PushInput(Msg{hwnd_, WM_KEYDOWN, 13, 1, 0});
  PostMessage(hwnd_, 1000, 1, 2);
  PostMessage(hwnd_, 1001, 0, 0);
  // GetMessage returns false on the quit, which ends the loop with m holding it; posted messages
  // come out before the key even though the key was pushed first.
  PostQuitMessage(3);
  Msg m;
  std::vector<uint32_t> order;
  while (GetMessage(&m)) {
    order.push_back(m.message);
    DispatchMessage(&m);  // the default paint validates
  }
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_EQ(order, (std::vector<uint32_t>{1000, 1001, WM_KEYDOWN}));
  // After the quit, paint and then the timer come.
  ASSERT_TRUE(PeekMessage(&m, true));
  EXPECT_EQ(m.message, WM_PAINT);
  DispatchMessage(&m);
  ASSERT_TRUE(PeekMessage(&m, true));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wparam, 9u);
}

TEST_P(QueueTest, GetMessageJumpsTheVirtualClockToTheNextTimer) {
  const uint32_t start = GetTickCount();
  SetTimer(hwnd_, 1, 100);
  SetTimer(hwnd_, 2, 30);
  // Setting an existing id again replaces its delay, so timer 1 is due at 50, not 100.
  SetTimer(hwnd_, 1, 50);  // replaces the first
  backend_->SetUntil(1000);
  Msg m;
  // Nothing is queued, so the virtual clock jumps straight to the earliest due time, 30.
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.wparam, 2u);
  EXPECT_EQ(TickDiff(GetTickCount(), start), 30);
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.wparam, 1u);
  EXPECT_EQ(TickDiff(GetTickCount(), start), 50);
  ASSERT_TRUE(GetMessage(&m));
  // Timer 2 repeats: taken at 30, it is due again at 60, before timer 1's next time of 100.
  EXPECT_EQ(m.wparam, 2u);  // 30 after it was taken at 30
  EXPECT_EQ(TickDiff(GetTickCount(), start), 60);
  EXPECT_TRUE(KillTimer(hwnd_, 2));
  EXPECT_FALSE(KillTimer(hwnd_, 2));
  // With timer 2 killed, the clock jumps to timer 1's second expiry, 50 + 50 = 100.
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.wparam, 1u);
  EXPECT_EQ(TickDiff(GetTickCount(), start), 100);
}

TEST_P(QueueTest, DestroyWindowDropsItsTimersAndMessages) {
  SetTimer(hwnd_, 1, 10);
  PostMessage(hwnd_, 1000, 0, 0);
  PostMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_TRUE(DestroyWindow(hwnd_));
  EXPECT_EQ(g_seen.back().message, WM_DESTROY);
  EXPECT_EQ(TimerCount(hwnd_), 0);
  EXPECT_FALSE(PostMessage(hwnd_, WM_CLOSE, 0, 0));
  EXPECT_FALSE(DestroyWindow(hwnd_));
  Msg m;
  // The posted 1000 and WM_CLOSE went with the window.
  EXPECT_FALSE(PeekMessage(&m, false));
  // Nothing is due and no script remains: the stall handler ends the run.
  EXPECT_EQ(GetMessage(&m), 0);
  EXPECT_TRUE(g_stalled);
}

TEST_P(QueueTest, FocusMessagesOnlyOnAChange) {
  g_seen.clear();
  // Setting focus on the window that already has it sends nothing the second time.
  SetFocus(hwnd_);
  SetFocus(hwnd_);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, WM_SETFOCUS);
  // Back-end focus changes are also reported only when they differ from the current state: two
  // losses give one WM_KILLFOCUS, two gains one WM_SETFOCUS.
  PushFocus(false);
  PushFocus(false);
  PushFocus(true);
  PushFocus(true);
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[1].message, WM_KILLFOCUS);
  EXPECT_EQ(g_seen[2].message, WM_SETFOCUS);
}

TEST_P(QueueTest, ScriptEventsArriveAtTheirTimes) {
  std::string error;
  ASSERT_TRUE(backend_->LoadScript("# comment\n"
                                   "at 1200 key down 13\n"
                                   "at 1500 pen down 160 120\n"
                                   "at 1500 pen move 161 121\n"
                                   "at 2000 close\n",
                                   &error))
      << error;
  const uint32_t start = GetTickCount();
  Msg m;
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wparam, 13u);
  // Script times count from the start, so the key arrives at start + 1200.
  EXPECT_EQ(TickDiff(m.time, start), 1200);
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  // Pen coordinates are packed with y in the high 16 bits: (120 << 16) | 160 = 7864480.
  EXPECT_EQ(m.lparam, (120 << 16) | 160);
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(TickDiff(m.time, start), 2000);
}

INSTANTIATE_TEST_SUITE_P(Starts, QueueTest, ::testing::Values(0u, 0xFFFFFF00u));

TEST(HeadlessScript, BadLinesAreRefusedWithTheLineNumber) {
  const char* bad[] = {"at x key down 13", "at 10 key sideways 13", "at 10 key down 999", "at 10 pen down 1",
                       "at 10 capture ../x.png", "at 10 capture a/b.png", "until", "jump 10", "at 10 explode"};
  for (const char* line : bad) {
    HeadlessBackend b;
    std::string error;
    EXPECT_FALSE(b.LoadScript(std::string("at 1 close\n") + line + "\n", &error)) << line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
  // Capture names that no file could carry as written: a NUL byte (the file would get
  // the shorter name before it), other control bytes, a name too long for a file system.
  const std::string names[] = {std::string("a\0b.png", 7), "a\x01.png", std::string(300, 'n') + ".png"};
  for (const std::string& name : names) {
    HeadlessBackend b;
    std::string error;
    // The size is printed because the names themselves hold unprintable bytes; the string is built
    // with an explicit length so the NUL survives.
    EXPECT_FALSE(b.LoadScript("at 1 close\nat 10 capture " + name + "\n", &error)) << name.size();
  }
}

TEST_P(QueueTest, ScriptNumbersAreDecimal) {
  std::string error;
  // Events fire by time, not by line order, so the close at 0 comes before the key at 700.
  ASSERT_TRUE(backend_->LoadScript("at 0700 key down 010\nat 0 close\n", &error)) << error;
  const uint32_t start = GetTickCount();
  Msg m;
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.message, WM_CLOSE);
  ASSERT_TRUE(GetMessage(&m));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wparam, 10u);                  // not 8
  EXPECT_EQ(TickDiff(m.time, start), 700);  // not 448
}

TEST(CrtRandom, MatchesTheDeviceSequence) {
  Srand(1);
  EXPECT_EQ(Rand(), 41);
  EXPECT_EQ(Rand(), 18467);
  EXPECT_EQ(Rand(), 6334);
  CrtRandom own;
  own.Seed(1);
  // A separately seeded CrtRandom gives the same first value as Srand(1) and Rand.
  EXPECT_EQ(own.Next(), 41);
  for (int i = 0; i < 1000; ++i) {
    int32_t v = Rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandMax);
  }
}

TEST(Ticks, DifferencesAreSignedAcrossTheWrap) {
  // The unsigned difference 0x10 - 0xFFFFFFF0 wraps to 0x20, so read as signed it is +32.
  EXPECT_TRUE(TickBefore(0xFFFFFFF0u, 0x10u));
  EXPECT_FALSE(TickBefore(0x10u, 0xFFFFFFF0u));
  EXPECT_EQ(TickDiff(0x10u, 0xFFFFFFF0u), 0x20);
}

}  // namespace
}  // namespace plat
