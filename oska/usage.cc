/*
 * Serves the two command lines that only ask for information. InfoRequest classifies the
 * arguments, and main hands any answer but kNone to PrintInfo and returns its result before a
 * session exists. For help, UsageText joins fixed text with two lines that depend on which files
 * are found on disk. Either text then goes out in a single write, whose success decides the exit
 * status.
 */
#include "oska/usage.h"

#include <cstring>
#include <filesystem>

#include "system/platform.h"

namespace oska {
namespace {

constexpr char kVersion[] = "oska 1.00\n";

// Ends with a blank line, and kStatuses begins with one, so that the manual and sample deck lines
// UsageText puts between them stand as a block of their own.
constexpr char kAbout[] =
    "Usage: oska [/R n]\n"
    "       oska --help | --version\n"
    "\n"
    "OSKA reads a deck of 80-column cards, fits the coefficients e, b and d\n"
    "of the rainfall intensity-duration equation I = b / (tc + d)**e to the\n"
    "measured intensities on it or takes them from it, and writes a report\n"
    "with the intensities the equation gives for 1 to 60 minutes.\n"
    "\n"
    "It asks for two names. Enter Input File Name: the deck, each line ended\n"
    "by CR LF. Enter Output File or Device: a file for the report (an existing\n"
    "one is replaced), or Enter alone or CON for the screen, NUL for nothing,\n"
    "PRN or LPT1 to LPT3 for a printer. A name equal, in any case, to an\n"
    "environment variable you set stands for its value (the system's own,\n"
    "such as SHELL or HOME, never do: see the manual). Piped names need\n"
    "CR LF too: printf 'OSKA.DAT\\r\\nREPORT.TXT\\r\\n' | oska\n"
    "\n"
    "  /R n       the maximum record length, 1 to 65527 (default 1024);\n"
    "             deck lines longer than n are refused; below 81 there\n"
    "             is no room for a card's copy in the report\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n";

constexpr char kStatuses[] =
    "\n"
    "Exit status: 0 done, 1 deck refused (a \" - ABORT\" line in the report),\n"
    "252 message file unreadable, 254 stopped by Ctrl-C, 255 run-time error\n"
    "(a report on standard error).\n";

// `relative` beside the installed program, when it is there.
std::string Installed(std::string_view exe_dir, const char* relative) {
  // Without this return an empty directory would give "../share/...", which is looked up from the
  // current directory.
  if (exe_dir.empty()) return {};
  std::filesystem::path p = std::filesystem::path(exe_dir) / ".." / relative;
  // Folds the ".." by text alone, without following links: /usr/bin with share/man/man1/oska.1
  // gives /usr/share/man/man1/oska.1. The folded path is both the one tested and the one shown.
  std::string path = p.lexically_normal().string();
  return sys::IsRegularFile(path.c_str()) ? path : std::string();
}

// Through the console's one stream on standard output, whose bytes pass
// unchanged until the dialogue sets it up.
bool Put(std::string_view text) {
  return sys::StandardOutput().Write(text.data(), static_cast<long>(text.size()));
}

}  // namespace

Info InfoRequest(int argc, const char* const* argv) {
  // argc counts the program name, so `oska --help /R 80` has 4 and runs the program as usual.
  if (argc != 2) return Info::kNone;
  if (std::strcmp(argv[1], "--help") == 0) return Info::kHelp;
  if (std::strcmp(argv[1], "--version") == 0) return Info::kVersion;
  return Info::kNone;
}

std::string UsageText(std::string_view exe_dir) {
  std::string text = kAbout;
  std::string manual = Installed(exe_dir, "share/man/man1/oska.1");
  std::string deck = Installed(exe_dir, "share/doc/oska/OSKA.DAT");
  text += manual.empty() ? "Manual: man -l oska/oska.1 in the source tree.\n"
                         : "Manual: man oska (the page is " + manual + ").\n";
  text += deck.empty() ? "Sample deck, explaining every card: OSKA.DAT in the source tree.\n"
                       : "Sample deck, explaining every card: " + deck + "\n";
  text += kStatuses;
  return text;
}

// The view refers to a static array, so it stays valid after the return.
std::string_view VersionText() { return kVersion; }

int PrintInfo(Info what) {
  // Whatever is not kHelp prints the version, so the caller must keep kNone out. The temporary
  // usage string lives until Put has returned.
  bool ok = what == Info::kHelp ? Put(UsageText(sys::ExeDir())) : Put(VersionText());
  return ok ? 0 : 255;
}

}  // namespace oska
