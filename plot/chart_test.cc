#include "plot/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "plot/test_util.h"

namespace plot {
namespace {

std::vector<plot::Run> RunsOf(const std::string& fixture) {
  return testing::ReadAll(testing::ReadFile(testing::SourcePath("tests/decks/" + fixture + "/expected.report"))).runs;
}

struct Circle {
  double x, y;
};

// The measured points' markers: circles in the marker colour, less the
// legend's (which has no outline).
std::vector<Circle> Markers(const std::string& svg) {
  std::vector<Circle> out;
  std::regex circle("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"[0-9.]+\" fill=\"" + std::string(kMarkerColour) +
                    "\" stroke=");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it) {
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return out;
}

double Height(const std::string& svg) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("<svg [^>]*height=\"([0-9.]+)\"")));
  return m.empty() ? 0 : std::stod(m[1]);
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Chart, SampleRainRun) {
  const plot::Run run = RunsOf("rain-then-ebd")[0];
  for (bool log : {false, true}) {
    SCOPED_TRACE(log);
    std::string svg = RunChart(run, ChartOptions{.log = log});
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\""), std::string::npos);
    EXPECT_NE(svg.find(">Run 1: RAIN - e, b, d calculated<"), std::string::npos);
    EXPECT_NE(svg.find("e = 0.563, b = 21.4, d = 3.8"), std::string::npos);
    EXPECT_NE(svg.find("(minutes"), std::string::npos);
    EXPECT_NE(svg.find("(inches per hour"), std::string::npos);
    // The signed differences: the equation is above the points at 5 and
    // 60 minutes and below them at 10, 15 and 30.
    for (const char* pct : {">+4.84 %<", ">-2.35 %<", ">-4.59 %<", ">-1.71 %<", ">+3.10 %<"}) {
      EXPECT_EQ(Count(svg, pct), 1) << pct;
    }
    // One marker for each point, where the axes put it.
    std::vector<Circle> markers = Markers(svg);
    ASSERT_EQ(markers.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      double x, y;
      ASSERT_TRUE(ChartPosition(run, ChartOptions{.log = log}, run.points[k].t, run.points[k].i, x, y));
      EXPECT_NEAR(markers[k].x, x, 0.01);
      EXPECT_NEAR(markers[k].y, y, 0.01);
      EXPECT_GE(x, 0);
      EXPECT_LE(x, kChartWidth);
      EXPECT_GE(y, 0);
      EXPECT_LE(y, Height(svg));
    }
    // The higher intensity lies higher in the picture.
    EXPECT_LT(markers[0].y, markers[4].y);
    // The equation's curve, the dashed comparison and its shaded band.
    EXPECT_EQ(Count(svg, "<path "), 3);
    EXPECT_EQ(Count(svg, "stroke-dasharray=\"" + std::string(kComparisonDash) + "\" clip-path"), 1);
    EXPECT_EQ(Count(svg, "class=\"band\""), 1);
    EXPECT_EQ(Count(svg, ">90 % band of the least-squares fit<"), 1);
  }
}

TEST(Chart, SelfContained) {
  for (std::string fixture : {"rain-then-ebd", "ebd-d-minus-2.5", "ebd-too-wide", "rain-first-duration-zero"}) {
    for (const plot::Run& run : RunsOf(fixture)) {
      for (bool log : {false, true}) {
        std::string svg = RunChart(run, ChartOptions{.log = log});
        SCOPED_TRACE(fixture + (log ? " log" : ""));
        EXPECT_EQ(svg.find("href"), std::string::npos);
        EXPECT_EQ(svg.find("@import"), std::string::npos);
        EXPECT_EQ(Count(svg, "url("), Count(svg, "url(#area)"));
        EXPECT_EQ(Count(svg, "font-family="), 1);
        EXPECT_NE(svg.find("font-family=\"sans-serif\""), std::string::npos);
        EXPECT_EQ(Count(svg, "<text"), Count(svg, "</text>"));
        EXPECT_EQ(svg.find("nan"), std::string::npos);
        EXPECT_EQ(svg.find("inf"), std::string::npos);
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
      }
    }
  }
}

TEST(Chart, WhatHasNoPlaceIsLeftOut) {
  // A point of duration 0 has no place on a logarithmic axis.
  const plot::Run zero = RunsOf("rain-first-duration-zero")[0];
  ASSERT_EQ(zero.points[0].t, 0);
  EXPECT_EQ(Markers(RunChart(zero, ChartOptions{.log = false})).size(), 6u);
  EXPECT_EQ(Markers(RunChart(zero, ChartOptions{.log = true})).size(), 5u);
  // Durations where the intensity is not a number (tc + d not above 0)
  // have no curve: with d = -2.5 it starts after 2.5 minutes, in one piece.
  const plot::Run nan_rows = RunsOf("ebd-d-minus-2.5")[0];
  ASSERT_EQ(nan_rows.rows[0].calc, "??????????");
  std::string svg = RunChart(nan_rows, ChartOptions{.log = false});
  std::smatch path;
  ASSERT_TRUE(std::regex_search(svg, path, std::regex("<path d=\"M([0-9.]+),")));
  double x25, y;
  ASSERT_TRUE(ChartPosition(nan_rows, ChartOptions{.log = false}, 2.5, nan_rows.bv / std::pow(1.0, nan_rows.ev), x25, y));
  EXPECT_GT(std::stod(path[1]), x25);
  ASSERT_TRUE(std::regex_search(svg, path, std::regex("<path d=\"([^\"]*)\"")));
  EXPECT_EQ(Count(path[1], "M"), 1);
  // An EBD run without points: a curve, no markers, no marker legend.
  svg = RunChart(RunsOf("rain-then-ebd")[1], ChartOptions{.log = false});
  EXPECT_TRUE(Markers(svg).empty());
  EXPECT_EQ(svg.find("Measured point"), std::string::npos);
  EXPECT_NE(svg.find(">Run 2: EBD - e, b, d given<"), std::string::npos);
  // Coefficients that cannot be read back and rows of asterisks only: no
  // curve, and the chart says so.
  plot::Run wide = RunsOf("ebd-too-wide")[1];
  wide.coefficients_known = false;
  for (Row& row : wide.rows) row.calc = "**********";
  svg = RunChart(wide, ChartOptions{.log = false});
  EXPECT_EQ(svg.find("<path "), std::string::npos);
  EXPECT_NE(svg.find("no finite intensities in the table"), std::string::npos);
}

}  // namespace
}  // namespace plot
