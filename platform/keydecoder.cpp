#include "platform/keydecoder.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/keycodes.h"

namespace platform {
namespace {

constexpr uint8_t kEscByte = 0x1B;
// Unfinished sequences longer than ESC + one byte wait at least this long: a person
// cannot type them, so they are a terminal's sequence split in transit.
constexpr int kSequenceDelayMs = 100;

// F11 and F12 as the PC keyboard reports them (scan codes 0x85 and 0x86, with Shift,
// Ctrl and Alt 0x87..0x8C), with bit 7 set as every extended key.
constexpr uint8_t kF11 = 133;
constexpr uint8_t kShiftF11 = 135;
constexpr uint8_t kCtrlF11 = 137;
constexpr uint8_t kAltF11 = 139;
// Alt with the two keys right of the digit row (scan codes 0x82 and 0x83).
constexpr uint8_t kAltMinus = 130;
constexpr uint8_t kAltEquals = 131;

bool isLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isFinal(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }
bool isParam(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F && c != '$'; }

int utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes a complete UTF-8 character; false for overlong forms, surrogates and
// code points past U+10FFFF.
bool decodeUtf8(std::string_view s, char32_t& cp) {
  auto lead = static_cast<uint8_t>(s[0]);
  int len = utf8Length(lead);
  if (len == 0 || static_cast<int>(s.size()) != len) return false;
  cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int i = 1; i < len; ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  return true;
}

// A typed character outside ASCII as its code page 437 byte. Characters whose glyph
// sits in the control range (the smiley, the note, ...) are not typed as control
// codes: they would act as Ctrl keys.
bool typedCp437(char32_t cp, uint8_t& out) {
  if (cp >= 0x20 && cp < 0x7F) {
    out = static_cast<uint8_t>(cp);
    return true;
  }
  if (cp < 0x80) return false;
  auto b = unicodeToCp437(cp);
  if (!b || *b < 0x80) return false;
  out = *b;
  return true;
}

Key plainKey(uint8_t code) {
  Key k;
  k.code = code;
  return k;
}

// A typed character that has no code page 437 form.
Key refusedKey() {
  Key k;
  k.refused = true;
  return k;
}

Key extKey(uint8_t code) {
  Key k;
  k.code = code;
  k.extended = true;
  return k;
}

// A character (code page 437 byte or control byte) typed with modifiers.
Key charKey(uint8_t ch, int mods) {
  const bool alt = (mods & (keymod::kAlt | keymod::kMeta)) != 0;
  const bool ctrl = (mods & keymod::kCtrl) != 0;
  const bool shift = (mods & keymod::kShift) != 0;
  Key k;
  if (alt) {
    if (isLetter(ch)) {
      k = extKey(keys::altLetter(static_cast<char>(ch)));
    } else if (isDigit(ch)) {
      k = extKey(keys::altDigit(static_cast<char>(ch)));
    } else if (ch == '-') {
      k = extKey(kAltMinus);
    } else if (ch == '=') {
      k = extKey(kAltEquals);
    } else if (ch >= 1 && ch <= 26 && ch != 8 && ch != 9 && ch != 10 && ch != 13) {
      k = extKey(keys::altLetter(static_cast<char>('A' + ch - 1)));  // Ctrl+Alt+letter
      k.ctrl = true;
    }
    if (k.extended) {
      k.alt = true;
      k.ctrl = k.ctrl || ctrl;
      return k;
    }
  }
  switch (ch) {
    case 8:
    case 0x7F:
      k = plainKey(keys::kBackspace);
      break;
    case 10:
    case 13:
      k = plainKey(keys::kEnter);
      break;
    case 9:
      k = shift ? extKey(keys::kShiftTab) : plainKey(keys::kTab);
      break;
    default:
      if (ctrl && isLetter(ch)) {
        k = plainKey(static_cast<uint8_t>(ch & 0x1F));
      } else {
        k = plainKey(ch);
        // Control bytes other than the named keys come from Ctrl+letter.
        if (ch < 0x20 && ch != kEscByte) k.ctrl = true;
      }
      break;
  }
  k.alt = alt;
  k.ctrl = k.ctrl || ctrl;
  return k;
}

// The tilde codes of the VT220 and Linux console keys: ESC [ n ~.
struct TildeCode {
  int number;
  TermKey key;
  int mods;
};

}  // namespace

Key resolveTermKey(TermKey key, int modifiers) {
  const bool alt = (modifiers & (keymod::kAlt | keymod::kMeta)) != 0;
  const bool ctrl = (modifiers & keymod::kCtrl) != 0;
  const bool shift = (modifiers & keymod::kShift) != 0;
  Key k;
  k.extended = true;
  const int t = static_cast<int>(key);
  const int f1 = static_cast<int>(TermKey::kF1);
  if (t >= f1 && t < f1 + 10) {
    const uint8_t first = alt     ? keys::kAltF1
                          : ctrl  ? keys::kCtrlF1
                          : shift ? keys::kShiftF1
                                  : keys::kF1;
    k.code = static_cast<uint8_t>(first + (t - f1));
  } else if (key == TermKey::kF11 || key == TermKey::kF12) {
    int n = key == TermKey::kF12 ? 1 : 0;
    k.code = static_cast<uint8_t>((alt ? kAltF11 : ctrl ? kCtrlF11 : shift ? kShiftF11 : kF11) + n);
  } else {
    switch (key) {
      case TermKey::kUp:
        k.code = keys::kUp;
        break;
      case TermKey::kDown:
        k.code = keys::kDown;
        break;
      case TermKey::kLeft:
        k.code = ctrl ? keys::kCtrlLeft : keys::kLeft;
        break;
      case TermKey::kRight:
        k.code = ctrl ? keys::kCtrlRight : keys::kRight;
        break;
      case TermKey::kHome:
        k.code = ctrl ? keys::kCtrlHome : keys::kHome;
        break;
      case TermKey::kEnd:
        k.code = ctrl ? keys::kCtrlEnd : keys::kEnd;
        break;
      case TermKey::kPgUp:
        k.code = ctrl ? keys::kCtrlPgUp : keys::kPgUp;
        break;
      case TermKey::kPgDn:
        k.code = ctrl ? keys::kCtrlPgDn : keys::kPgDn;
        break;
      case TermKey::kIns:
        k.code = keys::kIns;
        break;
      case TermKey::kDel:
        k.code = keys::kDel;
        break;
      case TermKey::kBackTab:
        k.code = keys::kShiftTab;
        break;
      case TermKey::kKeypadEnter:
        k.code = keys::kEnter;
        k.extended = false;
        break;
      default:
        break;
    }
  }
  k.ctrl = ctrl;
  k.alt = alt;
  return k;
}

const std::vector<KeySequence>& KeyDecoder::builtinSequences() {
  static const std::vector<KeySequence> table = [] {
    std::vector<KeySequence> t;
    auto add = [&](std::string bytes, TermKey key, int mods = 0) {
      t.push_back(KeySequence{"\x1b" + std::move(bytes), key, mods});
    };
    // Cursor keys: normal and application mode (xterm, tmux, screen, Linux console).
    const char* const arrows = "ABCD";
    const TermKey arrowKeys[4] = {TermKey::kUp, TermKey::kDown, TermKey::kRight, TermKey::kLeft};
    for (int i = 0; i < 4; ++i) {
      add(std::string("[") + arrows[i], arrowKeys[i]);
      add(std::string("O") + arrows[i], arrowKeys[i]);
      // rxvt: Shift+arrows ESC [ a..d, Ctrl+arrows ESC O a..d.
      add(std::string("[") + static_cast<char>(arrows[i] + 32), arrowKeys[i], keymod::kShift);
      add(std::string("O") + static_cast<char>(arrows[i] + 32), arrowKeys[i], keymod::kCtrl);
    }
    // Home and End: xterm (both modes), VT220/Linux/tmux/screen (1~ 4~), rxvt (7~ 8~).
    add("[H", TermKey::kHome);
    add("[F", TermKey::kEnd);
    add("OH", TermKey::kHome);
    add("OF", TermKey::kEnd);
    const TildeCode tilde[] = {
        {1, TermKey::kHome, 0},
        {2, TermKey::kIns, 0},
        {3, TermKey::kDel, 0},
        {4, TermKey::kEnd, 0},
        {5, TermKey::kPgUp, 0},
        {6, TermKey::kPgDn, 0},
        {7, TermKey::kHome, 0},
        {8, TermKey::kEnd, 0},
        // F1-F5 of old xterm and rxvt; F6-F12 of everyone.
        {11, TermKey::kF1, 0},
        {12, TermKey::kF2, 0},
        {13, TermKey::kF3, 0},
        {14, TermKey::kF4, 0},
        {15, TermKey::kF5, 0},
        {17, TermKey::kF6, 0},
        {18, TermKey::kF7, 0},
        {19, TermKey::kF8, 0},
        {20, TermKey::kF9, 0},
        {21, TermKey::kF10, 0},
        {23, TermKey::kF11, 0},
        {24, TermKey::kF12, 0},
        // Shift+F3..F10 of the Linux console and rxvt (their F13..F20).
        {25, TermKey::kF3, keymod::kShift},
        {26, TermKey::kF4, keymod::kShift},
        {28, TermKey::kF5, keymod::kShift},
        {29, TermKey::kF6, keymod::kShift},
        {31, TermKey::kF7, keymod::kShift},
        {32, TermKey::kF8, keymod::kShift},
        {33, TermKey::kF9, keymod::kShift},
        {34, TermKey::kF10, keymod::kShift},
    };
    for (const auto& c : tilde) add("[" + std::to_string(c.number) + "~", c.key, c.mods);
    // F1-F4 of xterm and tmux (SS3), F1-F5 of the Linux console.
    add("OP", TermKey::kF1);
    add("OQ", TermKey::kF2);
    add("OR", TermKey::kF3);
    add("OS", TermKey::kF4);
    for (int i = 0; i < 5; ++i)
      add(std::string("[[") + static_cast<char>('A' + i), functionTermKey(i + 1));
    add("[Z", TermKey::kBackTab);
    add("OM", TermKey::kKeypadEnter);
    return t;
  }();
  return table;
}

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}

KeyDecoder::KeyDecoder(Options options, const std::vector<KeySequence>& terminalTable)
    : options_(options) {
  if (options_.escapeDelayMs < 0) options_.escapeDelayMs = 0;
  for (const auto& s : builtinSequences())
    table_.insert_or_assign(s.bytes, std::make_pair(s.key, s.modifiers));
  if (options_.shiftedFunctionKeys) {
    table_.insert_or_assign("\x1b[23~", std::make_pair(TermKey::kF1, keymod::kShift));
    table_.insert_or_assign("\x1b[24~", std::make_pair(TermKey::kF2, keymod::kShift));
  }
  for (const auto& s : terminalTable) {
    // Only escape sequences: single bytes (Backspace as ^H or DEL, ...) are decoded
    // the same way on every terminal.
    if (s.bytes.size() < 2 || static_cast<uint8_t>(s.bytes[0]) != kEscByte) continue;
    if (s.bytes.size() > kMaxSequence) continue;
    table_.insert_or_assign(s.bytes, std::make_pair(s.key, s.modifiers));
  }
}

void KeyDecoder::add(std::string_view bytes) {
  for (char c : bytes) add(static_cast<uint8_t>(c));
}

void KeyDecoder::add(uint8_t byte) {
  switch (mode_) {
    case Mode::kGround:
      addGround(byte);
      break;
    case Mode::kEscape:
      addEscape(byte);
      break;
    case Mode::kUtf8:
      addUtf8(byte);
      break;
    case Mode::kDiscard:
      addDiscard(byte);
      break;
  }
}

void KeyDecoder::addDiscard(uint8_t byte) {
  // The rest of an overlong sequence: its parameters, then its final byte.
  if (isParam(byte) || isIntermediate(byte)) return;
  mode_ = Mode::kGround;
  if (!isFinal(byte)) addGround(byte);
}

void KeyDecoder::addGround(uint8_t byte) {
  if (byte == kEscByte) {
    mode_ = Mode::kEscape;
    pending_.assign(1, static_cast<char>(byte));
    return;
  }
  if (byte == 0) return;  // Ctrl+Space / Ctrl+@: no key of its own
  if (byte < 0x80) {
    emit(charKey(byte, 0));
    return;
  }
  if (!options_.utf8) {
    emitAlt(byte & 0x7F);  // the meta bit
    return;
  }
  if (utf8Length(byte) == 0) return;  // a stray continuation or invalid lead byte
  mode_ = Mode::kUtf8;
  utf8Length_ = static_cast<size_t>(utf8Length(byte));
  pending_.assign(1, static_cast<char>(byte));
}

void KeyDecoder::addUtf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    // The character was cut short: drop it and take the byte afresh.
    pending_.clear();
    mode_ = Mode::kGround;
    addGround(byte);
    return;
  }
  pending_ += static_cast<char>(byte);
  if (pending_.size() < utf8Length_) return;
  char32_t cp = 0;
  uint8_t ch = 0;
  if (decodeUtf8(pending_, cp)) emit(typedCp437(cp, ch) ? plainKey(ch) : refusedKey());
  pending_.clear();
  mode_ = Mode::kGround;
}

void KeyDecoder::emitAlt(uint8_t byte) { emit(charKey(byte, keymod::kAlt)); }

bool KeyDecoder::tableLookup(std::string_view seq, Key& out) const {
  auto it = table_.find(seq);
  if (it == table_.end()) return false;
  out = resolveTermKey(it->second.first, it->second.second);
  return true;
}

bool KeyDecoder::hasLongerEntry(std::string_view seq) const {
  auto it = table_.upper_bound(seq);
  return it != table_.end() && it->first.size() > seq.size() &&
         std::string_view(it->first).substr(0, seq.size()) == seq;
}

bool KeyDecoder::isTablePrefix(std::string_view seq) const {
  auto it = table_.lower_bound(seq);
  return it != table_.end() && std::string_view(it->first).substr(0, seq.size()) == seq;
}

namespace {
bool isX10Mouse(std::string_view seq) { return seq.size() >= 3 && seq[1] == '[' && seq[2] == 'M'; }
}  // namespace

KeyDecoder::Shape KeyDecoder::shapeOf(std::string_view seq) const {
  // seq starts with ESC.
  if (seq.size() < 2) return Shape::kIncomplete;
  auto c1 = static_cast<uint8_t>(seq[1]);
  if (c1 == kEscByte) {
    // ESC ESC: Alt + an escape sequence (rxvt, some xterm settings).
    if (seq.size() == 2) return Shape::kIncomplete;
    if (static_cast<uint8_t>(seq[2]) == kEscByte) return Shape::kBroken;
    return shapeOf(seq.substr(1));
  }
  auto last = static_cast<uint8_t>(seq.back());
  if (c1 == '[') {
    if (seq.size() == 2) return Shape::kIncomplete;
    if (seq[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
      if (seq.size() == 3) return Shape::kIncomplete;
      return isFinal(last) ? Shape::kComplete : Shape::kBroken;
    }
    if (isX10Mouse(seq)) return seq.size() < 6 ? Shape::kIncomplete : Shape::kComplete;
    if (isFinal(last)) return Shape::kComplete;
    if (isParam(last) || isIntermediate(last)) return Shape::kIncomplete;
    return Shape::kBroken;
  }
  if (c1 == 'O') {
    if (seq.size() == 2) return Shape::kIncomplete;
    if (isDigit(last) || last == ';') return Shape::kIncomplete;
    return isFinal(last) ? Shape::kComplete : Shape::kBroken;
  }
  if (options_.utf8 && c1 >= 0x80) {
    // Alt with a character outside ASCII.
    size_t len = static_cast<size_t>(utf8Length(c1));
    if (len == 0) return Shape::kComplete;  // decodes to nothing
    if (seq.size() > 2 && (last & 0xC0) != 0x80) return Shape::kBroken;
    return seq.size() - 1 < len ? Shape::kIncomplete : Shape::kComplete;
  }
  return Shape::kComplete;  // ESC + one byte
}

void KeyDecoder::addEscape(uint8_t byte) {
  pending_ += static_cast<char>(byte);
  // ESC ESC x where x starts no sequence: the first ESC was the Esc key.
  if (pending_.size() == 3 && static_cast<uint8_t>(pending_[1]) == kEscByte && pending_[2] != '[' &&
      pending_[2] != 'O') {
    emit(plainKey(keys::kEsc));
    pending_.erase(0, 1);
  }
  if (!isX10Mouse(pending_) &&
      !(pending_.size() > 1 && isX10Mouse(std::string_view(pending_).substr(1)))) {
    // A sequence of the terminal's table that nothing longer starts with: done.
    Key k;
    if (tableLookup(pending_, k) && !hasLongerEntry(pending_)) {
      pending_.clear();
      mode_ = Mode::kGround;
      emit(k);
      return;
    }
  }
  switch (shapeOf(pending_)) {
    case Shape::kComplete:
      finishEscape();
      return;
    case Shape::kBroken:
      if (isTablePrefix(pending_) && pending_.size() < kMaxSequence) return;
      dropAndReplay();
      return;
    case Shape::kIncomplete:
      if (pending_.size() >= kMaxSequence) {
        pending_.clear();
        mode_ = Mode::kDiscard;
      }
      return;
  }
}

void KeyDecoder::dropAndReplay() {
  auto last = static_cast<uint8_t>(pending_.back());
  pending_.clear();
  mode_ = Mode::kGround;
  addGround(last);
}

void KeyDecoder::finishEscape() {
  std::string seq = std::move(pending_);
  pending_.clear();
  mode_ = Mode::kGround;
  Key k;
  if (decodeEscape(seq, k)) emit(k);
}

bool KeyDecoder::decodeEscape(std::string_view seq, Key& out) const {
  if (tableLookup(seq, out)) return true;
  if (seq.size() < 2) return false;
  auto c1 = static_cast<uint8_t>(seq[1]);
  if (c1 == kEscByte) {
    // Alt + a whole sequence: decode the inner one, then add Alt.
    Key inner;
    if (!decodeEscape(seq.substr(1), inner)) return false;
    if (inner.fromMouse) {
      out = inner;
      return true;
    }
    Key alt = inner;
    alt.alt = true;
    // Keys with Alt codes of their own (F1..F12) take them.
    if (inner.extended) {
      for (int f = 1; f <= 12; ++f) {
        Key plain = resolveTermKey(functionTermKey(f), 0);
        Key shifted = resolveTermKey(functionTermKey(f), keymod::kShift);
        Key ctrled = resolveTermKey(functionTermKey(f), keymod::kCtrl);
        if (inner.code == plain.code || inner.code == shifted.code || inner.code == ctrled.code) {
          alt = resolveTermKey(functionTermKey(f), keymod::kAlt | (inner.ctrl ? keymod::kCtrl : 0));
          break;
        }
      }
    }
    out = alt;
    return true;
  }
  if (c1 == '[') return decodeCsi(seq, out);
  if (c1 == 'O') return decodeSs3(seq, out);
  if (options_.utf8 && c1 >= 0x80) {
    char32_t cp = 0;
    uint8_t ch = 0;
    if (!decodeUtf8(seq.substr(1), cp)) return false;
    out = typedCp437(cp, ch) ? charKey(ch, keymod::kAlt) : refusedKey();
    return true;
  }
  if (seq.size() != 2) return false;
  out = charKey(options_.utf8 ? c1 : static_cast<uint8_t>(c1 & 0x7F), keymod::kAlt);
  return true;
}

namespace {

struct CsiParts {
  char prefix = 0;          // private marker < = > ?, or 0
  std::vector<int> params;  // missing parameters are -1
  char final = 0;
};

CsiParts splitCsi(std::string_view seq) {
  // seq is ESC [ ... final
  CsiParts p;
  size_t i = 2;
  if (i < seq.size() && seq[i] >= 0x3C && seq[i] <= 0x3F) p.prefix = seq[i++];
  int value = -1;
  bool sub = false;  // inside a ':' sub-parameter: ignored
  for (; i + 1 < seq.size(); ++i) {
    char c = seq[i];
    if (c >= '0' && c <= '9') {
      if (!sub) value = std::min((value < 0 ? 0 : value * 10) + (c - '0'), 1'000'000);
    } else if (c == ';') {
      p.params.push_back(value);
      value = -1;
      sub = false;
    } else if (c == ':') {
      sub = true;
    }
  }
  if (value >= 0 || !p.params.empty()) p.params.push_back(value);
  p.final = seq.back();
  return p;
}

int modsFromParam(int m) { return m > 1 ? (m - 1) & 0x0F : 0; }

}  // namespace

bool KeyDecoder::decodeMouse(int button, bool press, Key& out) const {
  if (!press || button < 0) return false;
  if (button & 32) return false;   // motion
  if (button & 128) return false;  // buttons 8..11
  Key k;
  if (button & 64) {
    int wheel = button & 3;
    if (wheel == 0)
      k = extKey(keys::kUp);
    else if (wheel == 1)
      k = extKey(keys::kDown);
    else
      return false;  // sideways wheel
  } else {
    switch (button & 3) {
      case 0:
        k = plainKey(keys::kEnter);
        break;
      case 1:
        k = extKey(keys::kF1);
        break;
      case 2:
        k = plainKey(keys::kEsc);
        break;
      default:
        return false;  // release in the old report form
    }
  }
  k.fromMouse = true;
  out = k;
  return true;
}

bool KeyDecoder::decodeCsi(std::string_view seq, Key& out) const {
  if (seq.size() == 4 && seq[2] == '[') return false;  // an unknown ESC [ [ x (table missed)
  if (isX10Mouse(seq)) {
    if (seq.size() != 6) return false;
    return decodeMouse(static_cast<uint8_t>(seq[3]) - 32, true, out);
  }
  CsiParts p = splitCsi(seq);
  auto param = [&](size_t i, int dflt) {
    return i < p.params.size() && p.params[i] >= 0 ? p.params[i] : dflt;
  };
  if (p.prefix == '<') {  // SGR mouse: ESC [ < b ; x ; y M (press) or m (release)
    if ((p.final != 'M' && p.final != 'm') || p.params.size() < 3) return false;
    return decodeMouse(param(0, -1), p.final == 'M', out);
  }
  if (p.prefix != 0) return false;               // replies and private sequences, not keys
  if (p.final == 'M' && p.params.size() == 3) {  // urxvt mouse: ESC [ b ; x ; y M
    return decodeMouse(param(0, 0) - 32, true, out);
  }
  const char f = p.final;
  if (f == '~' || f == '^' || f == '$' || f == '@') {
    int n = param(0, -1);
    if (n < 0) return false;
    int mods = modsFromParam(param(1, 1));
    if (f == '^') mods |= keymod::kCtrl;
    if (f == '$') mods |= keymod::kShift;
    if (f == '@') mods |= keymod::kCtrl | keymod::kShift;
    if (n == 27 && p.params.size() >= 3) {  // xterm modifyOtherKeys: ESC [ 27 ; m ; c ~
      char32_t cp = static_cast<char32_t>(param(2, 0));
      uint8_t ch = 0;
      if (cp < 0x20 || cp == 0x7F)
        ch = static_cast<uint8_t>(cp);
      else if (!typedCp437(cp, ch))
        return false;
      out = charKey(ch, mods);
      return true;
    }
    auto it = table_.find("\x1b[" + std::to_string(n) + "~");
    if (it == table_.end()) return false;
    out = resolveTermKey(it->second.first, it->second.second | mods);
    return true;
  }
  if (f == 'u') {  // ESC [ c ; m u
    char32_t cp = static_cast<char32_t>(param(0, 0));
    uint8_t ch = 0;
    if (cp < 0x20 || cp == 0x7F)
      ch = static_cast<uint8_t>(cp);
    else if (!typedCp437(cp, ch))
      return false;
    if (ch == 0) return false;
    out = charKey(ch, modsFromParam(param(1, 1)));
    return true;
  }
  if (isLetter(static_cast<uint8_t>(f))) {
    // ESC [ 1 ; m X: a cursor or function key with modifiers.
    int mods = 0;
    if (p.params.size() >= 2)
      mods = modsFromParam(param(1, 1));
    else if (p.params.size() == 1)
      mods = modsFromParam(param(0, 1));
    for (const char* lead : {"\x1b[", "\x1bO"}) {
      auto it = table_.find(std::string(lead) + f);
      if (it != table_.end()) {
        out = resolveTermKey(it->second.first, it->second.second | mods);
        return true;
      }
    }
  }
  return false;
}

bool KeyDecoder::decodeSs3(std::string_view seq, Key& out) const {
  // ESC O [params] final; a parameter (ESC O 5 D, ESC O 1 ; 5 D) carries modifiers.
  const char f = seq.back();
  int mods = 0;
  std::string_view params = seq.substr(2, seq.size() - 3);
  if (!params.empty()) {
    size_t semi = params.rfind(';');
    std::string_view last = semi == std::string_view::npos ? params : params.substr(semi + 1);
    int m = 0;
    for (char c : last)
      if (c >= '0' && c <= '9') m = std::min(m * 10 + (c - '0'), 1000);
    mods = modsFromParam(m);
  }
  for (const char* lead : {"\x1bO", "\x1b["}) {
    auto it = table_.find(std::string(lead) + f);
    if (it != table_.end()) {
      out = resolveTermKey(it->second.first, it->second.second | mods);
      return true;
    }
  }
  // The keypad in application mode: ESC O j..y are * + , - . / 0..9, ESC O X is =.
  if (f >= 'j' && f <= 'y') {
    out = charKey(static_cast<uint8_t>("*+,-./0123456789"[f - 'j']), mods);
    return true;
  }
  if (f == 'X') {
    out = charKey('=', mods);
    return true;
  }
  return false;
}

void KeyDecoder::timeout() {
  if (mode_ == Mode::kGround) return;
  if (mode_ == Mode::kDiscard) {
    mode_ = Mode::kGround;
    return;
  }
  std::string seq = std::move(pending_);
  pending_.clear();
  Mode was = mode_;
  mode_ = Mode::kGround;
  if (was != Mode::kEscape) return;  // a cut-short character is dropped
  Key k;
  if (tableLookup(seq, k)) {
    emit(k);
    return;
  }
  // ESC ESC, ESC ESC [, ESC ESC O: the first ESC is the Esc key.
  if (seq.size() >= 2 && seq.size() <= 3 && static_cast<uint8_t>(seq[1]) == kEscByte) {
    emit(plainKey(keys::kEsc));
    seq.erase(0, 1);
  }
  if (seq.size() == 1) {
    emit(plainKey(keys::kEsc));
  } else if (seq.size() == 2 && (seq[1] == '[' || seq[1] == 'O')) {
    // ESC [ and ESC O that went no further: Alt+[ and Alt+O.
    emitAlt(static_cast<uint8_t>(seq[1]));
  }
  // Longer unfinished sequences (and a cut-short Alt+character) are dropped.
}

int KeyDecoder::pendingTimeoutMs() const {
  if (mode_ == Mode::kGround) return -1;
  if (mode_ == Mode::kEscape) {
    bool shortForm = pending_.size() <= 2 ||
                     (pending_.size() == 3 && static_cast<uint8_t>(pending_[1]) == kEscByte);
    if (shortForm) return options_.escapeDelayMs;
  }
  return std::max(options_.escapeDelayMs, kSequenceDelayMs);
}

Key KeyDecoder::takeKey() {
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::reset() {
  pending_.clear();
  mode_ = Mode::kGround;
  keys_.clear();
}

}  // namespace platform
