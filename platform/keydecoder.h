// The key decoder: terminal input bytes in, key codes out.
//
// A pure state machine. It is fed the bytes the terminal sends (add) and told when
// the terminal has been quiet for the delay it asked for (timeout); it never touches
// a file descriptor or a clock. The terminal key input owns one and drives it.
//
// What it turns into keys (the codes of platform/keycodes.h):
// - printable ASCII as itself; typed UTF-8 as its code page 437 character where the
//   character exists there, otherwise as a key marked refused (malformed UTF-8 gives
//   nothing); with utf8 off, a byte with bit 7 set is Meta (Alt) + the byte without it;
// - CR and LF as Enter, DEL (0x7F) and ^H as Backspace, Tab, the other control
//   bytes as Ctrl+letter codes (1..26, 28..31) with ctrl set;
// - ESC followed by a character as Alt+that key (Alt+letters and digits give their
//   extended codes); a lone ESC becomes Esc only on timeout;
// - escape sequences (CSI, SS3, the Linux console's ESC [ [ A..E) for arrows,
//   Home/End/PgUp/PgDn/Ins/Del, F1-F12 and Shift+Tab, with the xterm modifier
//   parameter (Shift, Alt, Ctrl) as well as the rxvt forms; first through the table
//   the terminal adapter hands over (from terminfo), then through a built-in table
//   of the common xterm, tmux/screen, rxvt and Linux console sequences, then by
//   their general shape;
// - mouse reports (SGR 1006, the old X10 form and the urxvt 1015 form): left
//   button Enter, right button Esc, middle button F1, wheel Up and Down, with
//   fromMouse set; releases and motion give nothing;
// - sequences it does not understand are swallowed whole, never typed as text.
//
// Keys that the keyboard table gives no code of their own (Alt+Up, Ctrl+Del, ...)
// come as the plain key with the ctrl/alt flags set. F11 and F12 give 133 and 134
// (with Shift 135/136, Ctrl 137/138, Alt 139/140), as the PC keyboard does.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/input.h"

namespace platform {

// The keys a terminal names in its escape sequences.
enum class TermKey : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kBackTab,  // Shift+Tab
  kKeypadEnter,
};

constexpr TermKey functionTermKey(int n) {  // F1..F12 by number
  return static_cast<TermKey>(static_cast<int>(TermKey::kF1) + n - 1);
}

// Modifier bits, as xterm reports them (its parameter minus one).
namespace keymod {
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;  // taken as Alt
}  // namespace keymod

// One known sequence: these bytes mean this key with these modifiers.
struct KeySequence {
  std::string bytes;
  TermKey key = TermKey::kUp;
  int modifiers = 0;
};

// The key code a terminal key with modifiers gives (Ctrl+Left 243, Alt+F3 234, ...).
Key resolveTermKey(TermKey key, int modifiers);

class KeyDecoder {
 public:
  struct Options {
    // Input is UTF-8. When false, bytes with bit 7 set are Meta + the low 7 bits.
    bool utf8 = true;
    // ESC [ 23 ~ and ESC [ 24 ~ are Shift+F1 and Shift+F2 (Linux console, rxvt),
    // not F11 and F12 (xterm).
    bool shiftedFunctionKeys = false;
    // How long a lone ESC (or ESC [, ESC O) waits for more before it stands alone.
    int escapeDelayMs = 25;
  };

  // Sequences longer than this are not keys: they are dropped.
  static constexpr size_t kMaxSequence = 48;

  KeyDecoder();
  // terminalTable: sequences read from the terminal's description; they take
  // precedence over the built-in table.
  explicit KeyDecoder(Options options, const std::vector<KeySequence>& terminalTable = {});

  // Feeds one byte, or several. Decoded keys queue up for takeKey().
  void add(uint8_t byte);
  void add(std::string_view bytes);

  // The terminal has been quiet for pendingTimeoutMs() since the last byte: what is
  // pending stands as it is (a lone ESC becomes Esc; an unfinished sequence is dropped).
  void timeout();

  // How long to wait after the last byte before calling timeout(); -1 when nothing
  // is pending.
  int pendingTimeoutMs() const;

  bool hasKey() const { return !keys_.empty(); }
  // Precondition: hasKey().
  Key takeKey();
  // The key takeKey() gives next. Precondition: hasKey().
  const Key& peekKey() const { return keys_.front(); }

  // Forgets pending bytes and queued keys.
  void reset();

  const Options& options() const { return options_; }

  // The built-in sequences of the common terminals.
  static const std::vector<KeySequence>& builtinSequences();

 private:
  enum class Mode { kGround, kEscape, kUtf8, kDiscard };
  enum class Shape { kIncomplete, kComplete, kBroken };

  void addGround(uint8_t byte);
  void addEscape(uint8_t byte);
  void addUtf8(uint8_t byte);
  void addDiscard(uint8_t byte);
  void finishEscape();
  void dropAndReplay();
  Shape shapeOf(std::string_view seq) const;
  bool decodeEscape(std::string_view seq, Key& out) const;
  bool decodeCsi(std::string_view seq, Key& out) const;
  bool decodeSs3(std::string_view seq, Key& out) const;
  bool decodeMouse(int button, bool press, Key& out) const;
  bool tableLookup(std::string_view seq, Key& out) const;
  bool hasLongerEntry(std::string_view seq) const;
  bool isTablePrefix(std::string_view seq) const;
  void emit(const Key& k) { keys_.push_back(k); }
  void emitAlt(uint8_t byte);

  Options options_;
  std::map<std::string, std::pair<TermKey, int>, std::less<>> table_;
  Mode mode_ = Mode::kGround;
  std::string pending_;  // bytes of the unfinished sequence or character
  size_t utf8Length_ = 0;
  std::deque<Key> keys_;
};

}  // namespace platform
