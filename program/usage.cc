/*
 * Builds the help text and the version line and writes one of them to standard output. PrintInfo
 * picks the text, and for help UsageText joins two constant halves around two lines worded by what
 * Installed finds on disk. The help can therefore differ between machines, while the version line
 * is a constant.
 */
#include "program/usage.h"

#include <filesystem>

#include "runtime/state.h"

namespace oska {
namespace {

constexpr char kVersion[] = "oska 1.00\n";

constexpr char kAbout[] =
    "Usage: oska [/R n] DECK [REPORT]\n"
    "       oska [/R n]\n"
    "       oska --help | --version\n"
    "\n"
    "OSKA reads a deck of 80-column cards, fits the coefficients e, b and d\n"
    "of the rainfall intensity-duration equation I = b / (tc + d)**e to the\n"
    "measured intensities on it or takes them from it, and writes a report\n"
    "with the intensities the equation gives for 1 to 60 minutes.\n"
    "\n"
    "With DECK named, the report goes to REPORT, or to standard output when\n"
    "REPORT is omitted or -; NUL, CON, PRN and LPT1 to LPT3 are devices.\n"
    "Without it, the dialogue asks for both names:\n"
    "  Enter Input File Name          the deck\n"
    "  Enter Output File or Device    a file or a device; Enter alone: screen\n"
    "Deck lines, and piped names, end in CR LF.\n"
    "\n"
    "  /R n       the maximum record length, 1 to 65527 (default 1024)\n"
    "  -h, --help show this text\n"
    "  --version  show the version\n"
    "\n";

constexpr char kStatuses[] =
    "\n"
    "Exit status: 0 done, 1 deck refused (a \" - ABORT\" line in the report),\n"
    "2 command line refused (one line on standard error, nothing written),\n"
    "252 message file without the error's text or unreadable, 254 stopped by\n"
    "Ctrl-C, 255 run-time error (a report on standard error; without a\n"
    "message file it has no message line).\n";

// `relative` beside the installed program, when it is there.
std::string Installed(std::string_view exe_dir, const char* relative) {
  // An empty directory would give "../share/...", which depends on the working directory. The
  // empty result makes UsageText use its source-tree wording instead.
  if (exe_dir.empty()) return {};
  std::filesystem::path p = std::filesystem::path(exe_dir) / ".." / relative;
  // The ".." is folded in the text alone, without following links: /usr/bin with
  // share/man/man1/oska.1 becomes /usr/share/man/man1/oska.1.
  std::string path = p.lexically_normal().string();
  return System().IsRegularFile(path.c_str()) ? path : std::string();
}

// Through the console's one stream on standard output, whose bytes pass
// unchanged until the dialogue sets it up.
bool Put(std::string_view text) {
  return Console().Write(text.data(), static_cast<long>(text.size()));
}

}  // namespace

std::string UsageText(std::string_view exe_dir) {
  std::string text = kAbout;
  std::string manual = Installed(exe_dir, "share/man/man1/oska.1");
  std::string deck = Installed(exe_dir, "share/doc/oska/OSKA.DAT");
  text += manual.empty() ? "Manual: man -l program/oska.1 in the source tree.\n"
                         : "Manual: man oska (the page is " + manual + ").\n";
  text += deck.empty() ? "Sample deck, explaining every card: OSKA.DAT in the source tree.\n"
                       : "Sample deck, explaining every card: " + deck + "\n";
  text += kStatuses;
  return text;
}

// The view points at a constant with static storage, so it stays valid after the return.
std::string_view VersionText() { return kVersion; }

int PrintInfo(Info what) {
  // The string from UsageText is a temporary that lives to the end of this statement, so the view
  // Put receives is valid throughout the write.
  bool ok = what == Info::kHelp ? Put(UsageText(System().ExeDir())) : Put(VersionText());
  return ok ? 0 : 255;
}

}  // namespace oska
