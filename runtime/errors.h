// The run-time error numbers: every number the program can report on
// standard error, in one table. The message file holds a text for each.
#ifndef OSKA_RUNTIME_ERRORS_H_
#define OSKA_RUNTIME_ERRORS_H_

namespace oska::errors {

// Reading: the console and the deck.
constexpr int kEndOfInput = -1;     // end of input where a file name was expected
constexpr int kBadCharacter = 2519;  // a number field holds a character that cannot stand there
constexpr int kSignAtEnd = 2530;     // a number field ends right after its sign
constexpr int kNoLineEnd = 3023;     // the input ended inside a line
constexpr int kLineTooLong = 3024;   // a line longer than the maximum record length
constexpr int kReadFailed = 3087;    // the system failed the read

// Opening the deck and the report.
constexpr int kFileGone = 2015;    // the deck went away before it was opened
constexpr int kCannotOpen = 3012;  // a file that cannot be opened or created, or a report
                                   // that is the deck or standard input
constexpr int kInUse = 3014;       // a report that another run reads or writes, or a deck
                                   // that another run writes

// Writing records.
constexpr int kLiteralBeyond = 2501;     // a literal runs past the maximum record length
constexpr int kFieldBeyond = 2504;       // a value field ends past it
constexpr int kWrongKind = 2505;         // a value of the wrong kind for its item
constexpr int kBeginsBeyond = 2532;      // an item begins past it
constexpr int kNoValueItem = 2548;       // values left and no value item to take them
constexpr int kPrefixNotWritten = 3032;  // line control (or the final line end) not written
constexpr int kRecordNotWritten = 3033;  // the record not written completely

// The record-length option of the command line.
constexpr int kRecordLengthZero = 3070;
constexpr int kRecordLengthTooBig = 3088;

// The mathematical functions (not fatal).
constexpr int kExpRange = 1008;    // F@EX3
constexpr int kLnDomain = 1012;    // F@LG3
constexpr int kRoundRange = 1106;  // F@AN3
constexpr int kPowerRange = 1230;  // F@EFF

constexpr int kAll[] = {
    kEndOfInput, kBadCharacter, kSignAtEnd, kNoLineEnd, kLineTooLong, kReadFailed, kFileGone,
    kCannotOpen, kInUse, kLiteralBeyond, kFieldBeyond, kWrongKind, kBeginsBeyond, kNoValueItem,
    kPrefixNotWritten, kRecordNotWritten, kRecordLengthZero, kRecordLengthTooBig, kExpRange,
    kLnDomain, kRoundRange, kPowerRange,
};

}  // namespace oska::errors

#endif  // OSKA_RUNTIME_ERRORS_H_
