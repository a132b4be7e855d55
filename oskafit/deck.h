// The cards of the decks that oska-fit writes: a RAIN run of a series' points
// (the program's fit of them), or an EBD run of its least-squares
// coefficients (the report of that equation). Each card ends with CR LF;
// fields are 8 columns, read back by the program's field reader.
#ifndef OSKA_OSKAFIT_DECK_H_
#define OSKA_OSKAFIT_DECK_H_

#include <string>
#include <vector>

#include "oskafit/compare.h"
#include "oskafit/series.h"

namespace oskafit {

// The RAIN run of `s`: a comment card naming the series, the RAIN card, a
// point card a point in their order, the RUN card. A series the program
// refuses is written as comment cards only, saying why, so that the runs
// after it are still made. `notes` receives a note for each value that no
// 8 columns hold exactly (the closest is written).
std::string RainRun(const Series& s, const SeriesFits& f, std::vector<std::string>& notes);

// The EBD run of the least-squares coefficients of `s`: a comment card,
// the EBD card, the E=, B= and D= cards with as many digits as the fields
// hold, the RUN card; comment cards only when there is no such fit.
std::string EbdRun(const Series& s, const SeriesFits& f, const char* fit_name);

// The last card of every deck.
std::string EndCard();

// A card: `text` cut to the card's 80 columns, control characters as '?',
// and CR LF.
std::string Card(std::string_view text);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_DECK_H_
