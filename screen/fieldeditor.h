// The field editor: drawing a field under its picture, editing it on the screen in a
// single-line editor, and the character chart.
//
// Program-wide state lives in two structs owned by this module:
// - FieldSettings: the attributes, options, the shared typing mode, the pre-key hook,
//   the chart's remembered cell and the exit-key set. The parameter file, dialogs and
//   menus read and set them; ResetFieldSettings puts the defaults back.
//
// What an edit ended with comes back from EditField as an EditResult; nothing of it is
// kept between calls.
//
// Column and row are positions inside the given window, or screen positions when the
// window is null. The window stays owned by the window manager.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screen/picture.h"

namespace screen {

struct TextWindow;

struct FieldSettings {            // reset by ResetFieldSettings()
  uint8_t displayAttr = 0x70;     // fields after editing, DisplayField default ("AV")
  uint8_t editAttr = 0x0F;        // a field while it is edited ("EV")
  int tabStep = 6;
  bool keepPosition = false;
  bool blankEmpty = true;
  bool lengthCheck = false;
  bool mismatch = false;          // set by CheckFieldPicture
  bool autoExitOneChar = true;
  bool insertMode = false;        // the shared typing mode (Ins toggles it)
  std::function<void(int column, int row, const std::string& field)> preKeyHook;
  int chartColumn = 8, chartRow = 1;   // PickCharacter's remembered cell
  std::bitset<256> extendedExitKeys;   // extended keys that end an edit (the exit set)
};
FieldSettings& fieldSettings();
// The module's start-up: the settings back to their defaults (the exit set filled with
// the standard extended exit keys) and the remembered edit position cleared. The
// settings hold these defaults before the first call too.
void ResetFieldSettings();
// The standard extended exit keys: Ctrl+PgUp, F1-F4, F6-F10, Up, PgUp, Down, PgDn,
// Shift+F1 .. Alt+F10, Ctrl+End, Ctrl+PgDn, Ctrl+Home. Enter and Esc always end an edit.
std::bitset<256> StandardExitKeys();
// True when key (with its extended flag) ends an edit under the current exit set.
bool IsExitKey(uint8_t key, bool extended);

// What an edit (of a field, or of a memo in the catalogue program) ended with.
struct EditResult {
  uint8_t key = 0;             // the key that ended the edit; Enter when it ended by itself
  bool extended = false;       // key is an extended key
  bool movedBackward = false;  // left towards the previous field (Up; a memo: Ctrl+PgUp)
  bool valueChanged = false;   // the stored value differs from the one the edit began with

  bool endedWith(uint8_t code, bool isExtended) const { return key == code && extended == isExtended; }
  // The running field number of a form after this edit of field number field: one on
  // after Enter (also an edit that ended by itself) or Down, one back after Up (never
  // below 1), the same after any other key.
  int nextField(int field) const;
};

// Draws the field's display text at (column, row). attr 0 is the default display
// attribute, 255 keeps the attributes already in the cells. A picture with B shows as
// many blanks as the value has characters.
void DisplayField(int column, int row, std::string_view value, char type, std::string_view picture,
                  int first, int count, uint8_t attr, TextWindow* window);

// Edits value in place under its picture at (column, row). displayWidth 0 (or not less
// than the text) shows the whole text; a smaller width scrolls horizontally (character
// fields only). attr is the attribute of the field after editing (0: the default display
// attribute, 255: keep). Reads keys through the read-key entry; the typing mode is
// fieldSettings().insertMode. Returns what the edit ended with; an edit that ends by
// itself (one-position field) ends with Enter, and one refused because the value does
// not match its picture ends with Esc at once. A numeric field stores its number
// formatted to the picture (0 after Esc); other fields store the characters at the
// placeholder positions, also after Esc. A field written straight on the screen (no
// window) also goes into the composition buffer.
EditResult EditField(int column, int row, std::string& value, char type, std::string_view picture,
                     int displayWidth, uint8_t attr, TextWindow* window);

// How an edit treats the value it begins with. ReplaceOnType: the value is an answer
// offered to be replaced (a name filled in from the last one): a character typed as
// the first key replaces the whole value; once another key came first (an arrow, Home,
// End, Del, Backspace) the value is edited as usual.
enum class EditStart { Edit, ReplaceOnType };
EditResult EditField(int column, int row, std::string& value, char type, std::string_view picture,
                     int displayWidth, uint8_t attr, TextWindow* window, EditStart start);

// The character chart. attr 0 is 0x1F; helpFrameAttr 0 keeps the help window's own
// frame colour. True with a character picked (Enter on a cell, or a typed character);
// false on Esc.
bool PickCharacter(uint8_t& ch, uint8_t attr, uint8_t helpFrameAttr);

}  // namespace screen
