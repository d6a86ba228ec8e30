// End to end on the demo data, headless, on the demo's route: the green is left eastwards
// only along its path; the rain that sets in on the green follows the hero into the mill
// (loading a level sets its own weather, so the mill starts it again), and the action key
// by the mill's stairs stops it, as its trigger says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The share of pixels that differ between two captures.
double Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  size_t changed = 0;
  for (size_t i = 0; i + 2 < a.size(); i += 3)
    changed += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
  return static_cast<double>(changed) / static_cast<double>(a.size() / 3);
}

TEST(DemoRoute, TheGreensEastEdgeIsClosedButForThePath) {
  // North from the start (2, 7) for a while, then east into the trees of the east edge
  // for longer than the walk there takes; the far meadow lies in shade, the green does not.
  for (const int north_ms : {1000, 1330}) {
    const auto dir = e2e::RunFolder("dunmar_east_edge_e2e_" + std::to_string(north_ms));
    const auto at = [](int ms, const std::string& what) { return "at " + std::to_string(ms) + " " + what + "\n"; };
    const std::string script = at(4900, "capture start.png") + at(5000, "key down 38") +
                               at(5000 + north_ms, "key up 38") + at(5100 + north_ms, "key down 39") +
                               at(11500 + north_ms, "key up 39") + at(13500, "capture edge.png") + "until 13600\n";
    ASSERT_EQ(e2e::RunHeadless(dir, "--start-walking", "run.txt", e2e::PastTheStoryteller(script)), 0) << e2e::ReadAll(dir / "out.txt");
    std::vector<uint8_t> start, edge;
    ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / "start.png", &start));
    ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / "edge.png", &edge));
    EXPECT_GT(e2e::Mean(edge), e2e::Mean(start) * 0.85) << north_ms << " ms north: the hero left the green";
  }
}

TEST(DemoRoute, TheRainFollowsTheHeroIntoTheMillAndTheStairsStopIt) {
  const auto dir = e2e::RunFolder("dunmar_mill_rain_e2e");
  // East along the green's path onto the step at (12, 7), which starts the rain and carries
  // the hero to the mill (6, 8); north to row 5, west to (4, 5), facing the stairs at (3, 5).
  // Two looks 100 ms apart in the rain; Enter by the stairs; two looks after.
  const std::string script =
      "at 5000 key down 39\nat 8600 key up 39\n"
      "at 10600 key down 38\nat 11600 key up 38\nat 11700 key down 37\nat 12370 key up 37\n"
      "at 12500 capture rain_a.png\nat 12600 capture rain_b.png\n"
      "at 12700 key down 13\nat 12750 key up 13\n"
      "at 16000 capture dry_a.png\nat 16100 capture dry_b.png\nuntil 16200\n";
  ASSERT_EQ(e2e::RunHeadless(dir, "--start-walking", "run.txt", e2e::PastTheStoryteller(script)), 0) << e2e::ReadAll(dir / "out.txt");
  std::vector<uint8_t> rain_a, rain_b, dry_a, dry_b;
  ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / "rain_a.png", &rain_a));
  ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / "rain_b.png", &rain_b));
  ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / "dry_a.png", &dry_a));
  ASSERT_TRUE(e2e::ReadCapture(dir / "cap" / "dry_b.png", &dry_b));
  // Falling drops move between two looks; without them the mill stands still.
  EXPECT_GT(Changed(rain_a, rain_b), 0.01);
  EXPECT_LT(Changed(dry_a, dry_b), Changed(rain_a, rain_b) / 4);
  // The rain's gloom lifts.
  EXPECT_GT(e2e::Mean(dry_a), e2e::Mean(rain_a) + 10);
}

}  // namespace
