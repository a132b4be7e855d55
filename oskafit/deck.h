// The cards of the decks that oska-fit writes: a RAIN run of a series' points
// (the program's fit of them), or an EBD run of its least-squares
// coefficients (the report of that equation). Each card ends with CR LF;
// fields are 8 columns, read back by the program's field reader. A deck
// holds only fields that the program reads back as written: a value no
// field holds is never written, and a run that cannot be written whole is
// left out as comment cards saying why.
#ifndef OSKA_OSKAFIT_DECK_H_
#define OSKA_OSKAFIT_DECK_H_

#include <string>
#include <vector>

#include "oskafit/compare.h"
#include "oskafit/series.h"

namespace oskafit {

// How an EBD run writes the coefficients.
enum class EbdDigits {
  kAsPrinted,  // as the report prints them (e to 3 decimals, b and d to 1),
               // so that every row of its table is what the printed
               // equation gives
  kFull,       // as many digits as the 8 columns hold
};

// Replaces each value of `s` by the one that its 8-column field reads back
// as, so that what is fitted is what the deck holds and the program's fit
// is the one `oska` makes of the deck. One note for each value changed.
std::vector<std::string> HoldAsDeck(Series& s);

// The RAIN run of `s`: a comment card naming the series, the RAIN card, a
// point card a point in their order, the RUN card. A series the program
// refuses is written as comment cards only, saying why, so that the runs
// after it are still made. `notes` receives a note for each value that no
// 8 columns hold exactly (the closest is written).
std::string RainRun(const Series& s, const SeriesFits& f, std::vector<std::string>& notes);

// The EBD run of the least-squares coefficients of `s`: a comment card,
// the EBD card, the E=, B= and D= cards, the points as point cards (for the
// report and oska-plot to compare the equation with), the RUN card. The
// points are left out, with a comment card saying why, when the program
// would refuse them in a run (more than 20, a duration not a whole number
// from 0 to 60). Comment cards only when there is no such fit, or when a
// coefficient is beyond what a field holds (single precision), with a note
// into `notes`; a note too for each point that no 8 columns hold exactly.
std::string EbdRun(const Series& s, const SeriesFits& f, const char* fit_name, EbdDigits digits,
                   std::vector<std::string>& notes);

// The last card of every deck.
std::string EndCard();

// A card: `text` cut to the card's 80 columns, control characters as '?',
// and CR LF.
std::string Card(std::string_view text);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_DECK_H_
