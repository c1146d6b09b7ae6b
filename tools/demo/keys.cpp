// The demo's own switches and the names of the key codes.
#include <cctype>
#include <cstdlib>

#include "platform/keycodes.h"
#include "tools/demo/demo.h"

namespace demo {

namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
std::string upperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A whole number of at most six digits, or -1.
int wholeNumber(const std::string& text) {
  // With at most six digits the value is at most 999999, so atoi cannot overflow. The range check
  // against kMaxSeconds is done by the caller.
  if (text.empty() || text.size() > 6) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  return std::atoi(text.c_str());
}

std::string extendedName(uint8_t code) {
  namespace k = platform::keys;
  // Shift, Ctrl and Alt with F1 to F10 each use a run of ten consecutive codes from their F1
  // constant; F1 to F10 alone go through functionKey(n).
  for (int n = 1; n <= 10; ++n) {
    const std::string f = "F" + std::to_string(n);
    if (code == k::functionKey(n)) return f;
    if (code == k::kShiftF1 + n - 1) return "Shift+" + f;
    if (code == k::kCtrlF1 + n - 1) return "Ctrl+" + f;
    if (code == k::kAltF1 + n - 1) return "Alt+" + f;
  }
  for (char d = '0'; d <= '9'; ++d)
    if (code == k::altDigit(d)) return std::string("Alt+") + d;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (code == k::altLetter(c)) return std::string("Alt+") + c;
  // Codes with no constant in platform::keys are matched here by number.
  switch (code) {
    case 130: return "Alt+-";
    case 131: return "Alt+=";
    case 133: return "F11";
    case 134: return "F12";
    case 135: return "Shift+F11";
    case 136: return "Shift+F12";
    case 137: return "Ctrl+F11";
    case 138: return "Ctrl+F12";
    case 139: return "Alt+F11";
    case 140: return "Alt+F12";
    case k::kShiftTab: return "Shift+Tab";
    case k::kHome: return "Home";
    case k::kUp: return "Up";
    case k::kPgUp: return "PgUp";
    case k::kLeft: return "Left";
    case k::kRight: return "Right";
    case k::kEnd: return "End";
    case k::kDown: return "Down";
    case k::kPgDn: return "PgDn";
    case k::kIns: return "Ins";
    case k::kDel: return "Del";
    case k::kCtrlLeft: return "Ctrl+Left";
    case k::kCtrlRight: return "Ctrl+Right";
    case k::kCtrlEnd: return "Ctrl+End";
    case k::kCtrlPgDn: return "Ctrl+PgDn";
    case k::kCtrlHome: return "Ctrl+Home";
    case k::kCtrlPgUp: return "Ctrl+PgUp";
    default: return "extended " + std::to_string(code);
  }
}

std::string characterName(uint8_t code) {
  namespace k = platform::keys;
  switch (code) {
    case 0: return "Ctrl+@";
    case k::kBackspace: return "Backspace";
    case k::kTab: return "Tab";
    case k::kEnter: return "Enter";
    case k::kEsc: return "Esc";
    case 28: return "Ctrl+\\";
    case 29: return "Ctrl+]";
    case 30: return "Ctrl+^";
    case 31: return "Ctrl+_";
    case ' ': return "Space";
    case 127: return "Ctrl+Backspace";
    // 0xFF opens an inline code in a cell string: named, never shown as itself.
    case 255: return "character 255";
    default: break;
  }
  // Codes 1 to 26 name their Ctrl letter, for example 3 gives 'A' + 3 - 1 = 'C', that is "Ctrl+C".
  // Codes with a name of their own (Tab, Enter and others) are caught by the switch above.
  if (code < 27) return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
  // Any other code, including bytes above 127, is shown as its code page 437 character in quotes.
  return std::string("'") + static_cast<char>(code) + "'";
}

}  // namespace

bool parseDemoSwitches(const std::vector<std::string>& args, DemoOptions& options,
                       std::string& error) {
  // Options are reset first. When /SECONDS is given more than once, the last value wins.
  options = DemoOptions{};
  for (const std::string& arg : args) {
    if (arg == "/?" || arg == "-?" || arg == "-h" || arg == "--help") {
      options.usage = true;
      continue;
    }
    // Anything that is not a switch, or is only "/" or "-", is skipped. Switches other than
    // SECONDS are skipped too and left to the kit modules.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    const std::string sw = upperAscii(arg.substr(1));
    if (sw.rfind("SECONDS", 0) != 0) continue;
    // The '=' must be at index 7 with at least one character after it. For example, "/seconds=30"
    // becomes "SECONDS=30" and gives 30, while "/SECONDS" or "/SECONDSX" give -1 and are refused.
    const int n = sw.size() > 8 && sw[7] == '=' ? wholeNumber(sw.substr(8)) : -1;
    if (n < 1 || n > kMaxSeconds) {
      error = "rmdemo: " + arg + ": give the seconds as /SECONDS=n, n from 1 to " +
              std::to_string(kMaxSeconds);
      return false;
    }
    options.endAfterSeconds = n;
  }
  return true;
}

std::string usageText() {
  return std::string(
             "Usage: rmdemo [switches]\n"
             "A tour of the Reelmark screen kit: windows, frames, shadows, glyphs, key codes.\n"
             "Keys: arrows move the green window, S shadow side, T title place, F frame, "
             "Esc ends.\n") +
         "  /SECONDS=n  end by itself after n seconds (1 to " + std::to_string(kMaxSeconds) +
         ")\n"
         "  /LCD        monochrome attribute map\n"
         "  /CS         snow avoidance (kept for compatibility)\n"
         "  /K          no enhanced keyboard services\n"
         "  /NOIDLE     no idle call while waiting\n"
         "Switches may also start with \"-\" and are read in any case.\n";
}

std::string keyName(uint8_t code, bool extended) {
  return extended ? extendedName(code) : characterName(code);
}

}  // namespace demo
