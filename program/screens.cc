/*
 * Writes the opening banner and two boxed alerts to unit 6. The banner's lines are built at
 * compile time and passed as values to a layout that repeats once per line, while the alerts carry
 * their text inside their layouts. Both alerts go through Message, which sounds the bell, draws
 * the box and then pauses.
 */
#include "program/screens.h"

#include <string_view>

#include "runtime/record.h"
#include "runtime/runtime.h"
#include "runtime/state.h"
#include "runtime/units.h"

namespace oska {
namespace {

// Statement numbers of the screens, printed by run-time error reports.
constexpr int kClearScreen = 20;
constexpr int kWriteBanner = 21;
constexpr int kAlertMissing = 25;
constexpr int kWriteMissing = 26;
constexpr int kAlertEqual = 31;
constexpr int kWriteEqual = 32;

// The banner: a frame of code page 437 double lines around a left panel of
// 34 columns and a right panel of 26.
constexpr int kBannerWidth = 64;
// The frame and panels take 1 + 34 + 1 + 26 + 1 = 63 columns, and the last of the 64 stays blank.
constexpr int kLeftPanel = 34;
constexpr int kRightPanel = 26;
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';

// Holds no terminating null, so Line has to supply the length.
struct BannerText {
  char c[kBannerWidth];
};

constexpr BannerText Rule(char left, char middle, char right) {
  BannerText b{};
  for (char& ch : b.c) ch = kHorizontal;
  b.c[0] = left;
  b.c[1 + kLeftPanel] = middle;
  b.c[2 + kLeftPanel + kRightPanel] = right;
  // The fill above covered this column too; it is blanked to match the lines from Panels.
  b.c[kBannerWidth - 1] = ' ';
  return b;
}

// `left` fills its panel; `right` is centred in its own.
constexpr BannerText Panels(std::string_view left, std::string_view right) {
  // BANNER is constexpr, so reaching this throw stops the build. The check also keeps the unsigned
  // subtraction below from wrapping.
  if (left.size() != kLeftPanel || right.size() > kRightPanel) throw "panel text of the wrong width";
  BannerText b{};
  for (char& ch : b.c) ch = ' ';
  b.c[0] = b.c[1 + kLeftPanel] = b.c[2 + kLeftPanel + kRightPanel] = kVertical;
  for (size_t k = 0; k < left.size(); ++k) b.c[1 + k] = left[k];
  // An odd spare column goes to the right: a text of 19 leaves 7, so it starts 3 into the panel,
  // at index 39, with 4 blanks after it.
  size_t at = 2 + kLeftPanel + (kRightPanel - right.size()) / 2;
  for (size_t k = 0; k < right.size(); ++k) b.c[at + k] = right[k];
  return b;
}

constexpr BannerText BANNER[11] = {
    Rule('\xC9', '\xCB', '\xBB'),
    Panels("             O S K A              ", "      Version: 1.00       "),
    Panels("  Rainfall Intensity - Duration   ", ""),
    Panels("            Equations             ", ""),
    Panels("                                  ", "Ridgeline Hydro Software"),
    Panels("  This program calculates the     ", "410 Culvert Lane"),
    Panels("  e, b, d coefficients for        ", "Suite 12"),
    Panels("  use in the DOVANE computer      ", "Millbrook, OR 97000"),
    Panels("  program. See OSKA.DAT for       ", ""),
    Panels("  input format specifications.    ", "(555) 014-2290"),
    Rule('\xC8', '\xCA', '\xBC'),
};

// Old text is pushed up by repeated empty records; no screen control code is sent.
constexpr Item kClear[] = {Group(15), Slash(), End()};
// Group(11) takes one value per pass and must agree with the size of BANNER. The first of the five
// blanks serves as line control, so the frame is indented by four.
constexpr Item kBanner[] = {Slash(),  Group(11), Blank(5), Text(kBannerWidth),
                            Slash(),  End(),     Slash(),  Slash()};
constexpr Item kAlert[] = {Blank(1), Lit("\a")};

// The blank records before and after the box place it on the screen. Its literals must stay
// equally long, here 22 columns, to keep the right edge straight.
constexpr Item kMissing[] = {
    Group(12), Blank(1), Slash(), End(), Slash(),
    Blank(29), Lit("::::::::::::::::::::::"), Slash(),
    Blank(29), Lit("::                  ::"), Slash(),
    Blank(29), Lit("::  FILE NOT FOUND  ::"), Slash(),
    Blank(29), Lit("::     RE-ENTER     ::"), Slash(),
    Blank(29), Lit("::                  ::"), Slash(),
    Blank(29), Lit("::::::::::::::::::::::"), Slash(),
    Group(6), Blank(1), Slash(), End(), Slash(),
};

constexpr Item kEqual[] = {
    Group(12), Blank(1), Slash(), End(), Slash(),
    Blank(29), Lit(":::::::::::::::::::"), Slash(),
    Blank(29), Lit("::               ::"), Slash(),
    Blank(29), Lit("::  INPUT FILE   ::"), Slash(),
    Blank(29), Lit("::    EQUALS     ::"), Slash(),
    Blank(29), Lit("::  OUTPUT FILE  ::"), Slash(),
    Blank(29), Lit("::               ::"), Slash(),
    Blank(29), Lit(":::::::::::::::::::"), Slash(),
    Group(6), Blank(1), Slash(), End(), Slash(),
};

std::string_view Line(const BannerText& line) { return {line.c, kBannerWidth}; }

void Message(int alert_stmt, int stmt, Layout frame) {
  // The bell is a statement of its own, so a failure here is reported under alert_stmt and not
  // under the number of the box.
  Write(kUnitOut, alert_stmt, kAlert, Values());
  Write(kUnitOut, stmt, frame, Values());
  System().Pause();
}

}  // namespace

void ShowBanner() {
  Write(kUnitOut, kClearScreen, kClear, Values());
  // These views point into BANNER, which has static storage, and their order is the order on
  // screen.
  Value lines[11] = {
      Line(BANNER[0]), Line(BANNER[1]), Line(BANNER[2]), Line(BANNER[3]),
      Line(BANNER[4]), Line(BANNER[5]), Line(BANNER[6]), Line(BANNER[7]),
      Line(BANNER[8]), Line(BANNER[9]), Line(BANNER[10]),
  };
  Write(kUnitOut, kWriteBanner, kBanner, Values(lines));
}

void AlertMissing() { Message(kAlertMissing, kWriteMissing, kMissing); }

void AlertEqual() { Message(kAlertEqual, kWriteEqual, kEqual); }

}  // namespace oska
