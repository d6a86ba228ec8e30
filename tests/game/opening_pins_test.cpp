// The scripted opening waits a quarter of a second before each Return it sends, and only
// before those: the Down presses that pick the answers follow at once.
#include <vector>

#include "menu_io_fixture.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"

namespace gametest {
namespace {

constexpr uint32_t kPlayed[5] = {1217368293u, 214375366u, 470381861u, 500012104u, 1711500062u};

// A virtual clock that notes each sleep with the number of keys the walking state had
// been sent by then.
class SleepLog : public plat::HeadlessBackend {
 public:
  void Sleep(uint32_t ms) override {
    sleeps.push_back({walking != nullptr ? static_cast<int32_t>(walking->keys.size()) : -1, ms});
    plat::HeadlessBackend::Sleep(ms);
  }
  EnterRecorder* walking = nullptr;
  std::vector<std::pair<int32_t, uint32_t>> sleeps;  // (keys sent before, milliseconds)
};

class OpeningTest : public MenuIoTest {
 protected:
  void SetUp() override {
    MenuIoTest::SetUp();
    saved_ = plat::GetBackend();
    plat::SetBackend(&clock_);
  }
  void TearDown() override {
    MenuIoTest::TearDown();
    plat::SetBackend(saved_);
  }
  SleepLog clock_;
  plat::Backend* saved_ = nullptr;
};

TEST_F(OpeningTest, EachReturnOfTheOpeningFollowsAQuarterSecondSleep) {
  struct Case {
    const char16_t* tale;
    uint32_t flags;
  } cases[] = {{u"PLAYED2", 0}, {u"PLAYED1", 0}, {u"PLAYED4", 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.tale, c.tale + 7) << " flags " << c.flags);
    Start();
    ASSERT_NE(MenuSet(), nullptr);
    Steps(1);
    EnterRecorder* walking = ReplaceState(game, "Walking");
    clock_.walking = walking;
    clock_.sleeps.clear();
    for (int f = 0; f < 4; ++f) AddFlag(kPlayed[f], (c.flags >> f) & 1u);
    AddFlag(kPlayed[4], 1);
    game->ShowCharacterSelect(1);
    Tap(MenuSet(), c.tale);
    Tap(MenuSet(), u"START");
    ASSERT_FALSE(walking->keys.empty());
    std::vector<std::pair<int32_t, uint32_t>> want;
    for (size_t i = 0; i < walking->keys.size(); ++i)
      if (walking->keys[i].second == 6) want.push_back({static_cast<int32_t>(i), 250u});
    EXPECT_EQ(clock_.sleeps, want);
    clock_.walking = nullptr;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace gametest
