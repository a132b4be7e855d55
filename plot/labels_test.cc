#include "plot/labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plot {
namespace {

svg::Box MarkerAt(double x, double y) { return {x - 6, y - 6, x + 6, y + 6}; }

// Placed labels stay inside the area and clear of each other, of every
// marker and of the curves, however close the markers; where nothing is
// free a label is left out, never forced.
TEST(Labels, NeverCoverEachOtherAMarkerOrACurve) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> at;  // the markers
    svg::Box area;
  } cases[] = {
      {"apart", {{100, 100}, {300, 200}, {500, 300}}, {0, 0, 640, 400}},
      {"five within 12 pixels", {{600, 300}, {603, 303}, {606, 306}, {609, 309}, {612, 312}}, {0, 0, 640, 400}},
      {"twenty in a row", {}, {0, 0, 640, 400}},
      {"no room at all", {{20, 20}, {30, 20}}, {0, 0, 50, 40}},
  };
  for (int k = 0; k < 20; ++k) cases[2].at.push_back({40 + 9.6 * k, 60 + 10 * std::sqrt(k)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelScene scene;
    scene.area = c.area;
    svg::Polyline curve;
    for (auto [x, y] : c.at) {
      scene.markers.push_back(MarkerAt(x, y));
      curve.push_back({x, y});
    }
    scene.curves.push_back(curve);
    std::vector<LabelRequest> labels;
    for (size_t m = 0; m < c.at.size(); ++m) labels.push_back({static_cast<int>(m), "-12.34 %"});
    std::vector<Placement> placed = PlaceLabels(scene, labels, 11);
    ASSERT_EQ(placed.size(), labels.size());
    int shown = 0;
    for (size_t a = 0; a < placed.size(); ++a) {
      if (!placed[a].shown) continue;
      ++shown;
      const svg::Box& box = placed[a].box;
      EXPECT_TRUE(box.Inside(c.area));
      EXPECT_NEAR(box.Width(), svg::TextWidth("-12.34 %", 11), 1e-9);
      for (size_t b = a + 1; b < placed.size(); ++b) {
        if (placed[b].shown) {
          EXPECT_FALSE(box.Overlaps(placed[b].box)) << a << " and " << b;
        }
      }
      for (const svg::Box& m : scene.markers) EXPECT_FALSE(box.Overlaps(m));
      for (size_t s = 0; s + 1 < curve.size(); ++s) EXPECT_FALSE(svg::SegmentMeetsBox(curve[s], curve[s + 1], box));
    }
    if (std::string(c.what) == "no room at all") {
      EXPECT_EQ(shown, 0);
    } else if (std::string(c.what) == "apart") {
      EXPECT_EQ(shown, 3);
      for (const Placement& p : placed) EXPECT_FALSE(p.leader);  // right beside their markers
    } else {
      // Crowded: most find a place, set apart with leaders.
      EXPECT_GE(2 * shown, static_cast<int>(c.at.size()));
    }
  }
}

TEST(Labels, SegmentMeetsBox) {
  const svg::Box box{10, 10, 20, 20};
  EXPECT_TRUE(svg::SegmentMeetsBox({0, 0}, {30, 30}, box));   // through it
  EXPECT_TRUE(svg::SegmentMeetsBox({12, 12}, {13, 13}, box)); // inside
  EXPECT_TRUE(svg::SegmentMeetsBox({15, 0}, {15, 10}, box));  // touching
  EXPECT_FALSE(svg::SegmentMeetsBox({0, 0}, {30, 0}, box));   // above
  EXPECT_FALSE(svg::SegmentMeetsBox({0, 25}, {25, 50}, box)); // beside
  EXPECT_FALSE(svg::SegmentMeetsBox({21, 0}, {21, 30}, box));
}

}  // namespace
}  // namespace plot
