// The dialogue's screens, each a statement of unit PCOSKA: the screen
// cleared and the banner, and the two framed alerts that send the user back
// to the prompts (FILE NOT FOUND, INPUT FILE EQUALS OUTPUT FILE), each
// after a bell and followed by a pause to read it.
#ifndef OSKA_SCREENS_H_
#define OSKA_SCREENS_H_

namespace oska {

// The screen cleared, then the banner.
void ShowBanner();
// The deck named does not exist.
void AlertMissing();
// The report named is the deck.
void AlertEqual();

}  // namespace oska

#endif  // OSKA_SCREENS_H_
