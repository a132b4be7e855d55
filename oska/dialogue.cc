// Placeholder until the start-up dialogue lands: the deck is read from
// standard input and the report goes to standard output.
#include "oska/dialogue.h"

namespace oska {

void PCOSKA() {}

void SYSTIME(std::span<char, 16> date, std::span<char, 16> time) {
  for (char& c : date) c = ' ';
  for (char& c : time) c = ' ';
}

}  // namespace oska
