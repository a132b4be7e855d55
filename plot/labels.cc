#include "plot/labels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plot {
namespace {

// How far a label may go from its marker's edge, in pixels: the gaps tried
// in turn, nearest first. Beyond the first two a leader line joins them.
constexpr double kGaps[] = {3, 7, 12, 18, 25, 33, 42, 52, 64, 78, 94, 112, 132, 155, 180};
constexpr double kLeaderFrom = 12;
// The directions tried at each gap: right first, then turning up and round.
constexpr int kDirections = 16;
// Room kept clear around a curve (its stroke is 2.5 pixels wide).
constexpr double kCurveClearance = 2.5;
// Room kept between two labels, and between a label and a marker.
constexpr double kSpacing = 1.5;

bool MeetsCurve(const svg::Box& box, const std::vector<svg::Polyline>& curves) {
  const svg::Box wide = box.Grown(kCurveClearance);
  for (const svg::Polyline& c : curves) {
    for (size_t k = 0; k + 1 < c.size(); ++k) {
      if (svg::SegmentMeetsBox(c[k], c[k + 1], wide)) return true;
    }
    if (c.size() == 1 && svg::SegmentMeetsBox(c[0], c[0], wide)) return true;
  }
  return false;
}

// The point of `box` nearest to (x, y).
std::pair<double, double> Nearest(const svg::Box& box, double x, double y) {
  return {std::clamp(x, box.left, box.right), std::clamp(y, box.top, box.bottom)};
}

}  // namespace

namespace {

// The labels placed one by one in the order `order` (indices into
// `labels`), each at the nearest free place; the placements in the
// labels' own order.
std::vector<Placement> PlaceInOrder(const LabelScene& scene, const std::vector<LabelRequest>& labels,
                                    const std::vector<size_t>& order, double size) {
  std::vector<Placement> out(labels.size());
  std::vector<svg::Box> taken;              // placed labels
  std::vector<svg::Polyline> leaders;       // placed leader lines
  const double h = svg::kLineHeight * size;
  for (size_t n : order) {
    const svg::Box& own = scene.markers[static_cast<size_t>(labels[n].marker)];
    const double cx = (own.left + own.right) / 2, cy = (own.top + own.bottom) / 2;
    const double r = own.Width() / 2;
    const double w = svg::TextWidth(labels[n].text, size);
    bool placed = false;
    for (double gap : kGaps) {
      for (int k = 0; k < kDirections && !placed; ++k) {
        // 0, -1, +1, -2, +2 ... sixteenths of a turn from the right, up first.
        const int step = (k + 1) / 2 * (k % 2 == 1 ? -1 : 1);
        const double a = step * 2 * std::numbers::pi / kDirections;
        const double dx = std::cos(a), dy = std::sin(a);
        const double mx = cx + dx * (r + gap + w / 2), my = cy + dy * (r + gap + h / 2);
        const svg::Box box{mx - w / 2, my - h / 2, mx + w / 2, my + h / 2};
        if (!box.Inside(scene.area)) continue;
        bool free = true;
        const svg::Box spaced = box.Grown(kSpacing);
        for (const svg::Box& b : taken) free = free && !spaced.Overlaps(b);
        for (const svg::Box& b : scene.markers) free = free && !spaced.Overlaps(b);
        for (const svg::Box& b : scene.obstacles) free = free && !spaced.Overlaps(b);
        if (!free || MeetsCurve(box, scene.curves) || MeetsCurve(box, leaders)) continue;
        Placement p;
        if (gap >= kLeaderFrom) {
          // From the marker's edge towards the label's nearest point.
          auto [tx, ty] = Nearest(box, cx, cy);
          const double len = std::hypot(tx - cx, ty - cy);
          p.leader = true;
          p.x1 = cx + (tx - cx) * (r + 1) / len, p.y1 = cy + (ty - cy) * (r + 1) / len;
          p.x2 = tx, p.y2 = ty;
          // The leader crosses no other label or marker.
          bool clear = true;
          for (const svg::Box& b : taken) clear = clear && !svg::SegmentMeetsBox({p.x1, p.y1}, {p.x2, p.y2}, b);
          for (size_t m = 0; m < scene.markers.size(); ++m) {
            if (static_cast<int>(m) == labels[n].marker) continue;
            clear = clear && !svg::SegmentMeetsBox({p.x1, p.y1}, {p.x2, p.y2}, scene.markers[m]);
          }
          if (!clear) continue;
        }
        p.shown = true;
        p.box = box;
        p.x = box.left;
        p.y = box.top + svg::kAscent * size;
        out[n] = p;
        taken.push_back(box);
        if (p.leader) leaders.push_back({{p.x1, p.y1}, {p.x2, p.y2}});
        placed = true;
      }
      if (placed) break;
    }
  }
  return out;
}

// Markers within this many pixels of each other compete for places.
constexpr double kNeighbourhood = 60;

}  // namespace

std::vector<Placement> PlaceLabels(const LabelScene& scene, const std::vector<LabelRequest>& labels, double size) {
  // A few orders, the one that shows the most labels kept: as given, the
  // reverse, and the most crowded markers first or last.
  std::vector<size_t> given(labels.size());
  for (size_t n = 0; n < labels.size(); ++n) given[n] = n;
  std::vector<int> crowd(labels.size(), 0);
  for (size_t a = 0; a < labels.size(); ++a) {
    const svg::Box& m = scene.markers[static_cast<size_t>(labels[a].marker)];
    for (const svg::Box& o : scene.markers) {
      crowd[a] += std::hypot(o.left - m.left, o.top - m.top) < kNeighbourhood ? 1 : 0;
    }
  }
  std::vector<size_t> crowded = given;
  std::stable_sort(crowded.begin(), crowded.end(), [&](size_t a, size_t b) { return crowd[a] > crowd[b]; });
  const std::vector<std::vector<size_t>> orders = {given, {given.rbegin(), given.rend()}, crowded,
                                                   {crowded.rbegin(), crowded.rend()}};
  std::vector<Placement> best;
  int best_shown = -1;
  for (const std::vector<size_t>& order : orders) {
    std::vector<Placement> p = PlaceInOrder(scene, labels, order, size);
    int shown = 0;
    for (const Placement& q : p) shown += q.shown ? 1 : 0;
    if (shown > best_shown) best = std::move(p), best_shown = shown;
    if (best_shown == static_cast<int>(labels.size())) break;
  }
  return best;
}

}  // namespace plot
