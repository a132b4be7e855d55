// The console: code page 437 shown at a UTF-8 terminal, the banner's frame
// in ASCII at any other terminal.
#include <string_view>

#include "system/ascii.h"
#include "system/env.h"

namespace oska::sys {
namespace {

// Unicode code points of code page 437 characters 128-255.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The locale that governs character types: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty.
bool LocaleIsUtf8(Env& env) {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = env.FindEnv(var);
    if (value != nullptr && value[0] != '\0') return NamesUtf8(value);
  }
  return false;
}

}  // namespace

bool NamesUtf8(std::string_view name) {
  for (size_t k = 0; k + 4 <= name.size(); ++k) {
    if (!EqualCaseless(name.substr(k, 3), "UTF")) continue;
    size_t d = name[k + 3] == '-' || name[k + 3] == '_' ? k + 4 : k + 3;
    if (d < name.size() && name[d] == '8') return true;
  }
  return false;
}

int Cp437ToUtf8(unsigned char c, char* out) {
  if (c < 128) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  unsigned u = kHigh[c - 128];
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (u >> 12));
  out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

char FrameToAscii(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 201:  // corners and T-pieces
    case 203:
    case 187:
    case 200:
    case 202:
    case 188:
      return '+';
    case 205:
      return '=';
    case 186:
      return '|';
    default:
      return c;
  }
}

void ConsoleOut::Setup() {
  if (!env_->IsTerminal(fd_)) {
    shown_ = Shown::kBytes;
  } else {
    shown_ = LocaleIsUtf8(*env_) ? Shown::kUtf8 : Shown::kAsciiFrame;
  }
}

// Translated through a fixed buffer, a chunk at a time. The count is of the
// bytes given whose whole translation went out.
long ConsoleOut::Put(const char* buf, long n) {
  if (shown_ == Shown::kBytes) return FdStream::Put(buf, n);
  auto show = [this](char c, char* out) {
    if (shown_ == Shown::kUtf8) return Cp437ToUtf8(static_cast<unsigned char>(c), out);
    out[0] = FrameToAscii(c);
    return 1;
  };
  char chunk[1024];
  long from = 0;  // the first byte given that the chunk shows
  while (from < n) {
    long used = 0;
    long next = from;
    while (next < n && used <= static_cast<long>(sizeof chunk) - 3) used += show(buf[next++], chunk + used);
    long put = FdStream::Put(chunk, used);
    if (put < used) {
      char one[3];
      for (long shown = 0;; ++from) {
        shown += show(buf[from], one);
        if (shown > put) return from;
      }
    }
    from = next;
  }
  return n;
}

}  // namespace oska::sys
