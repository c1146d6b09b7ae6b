/*
 * Implements the standard dialogs: message boxes, prompts, choose lists, the help display, the
 * edit-menu line and the retrying device writer. Each dialog captures the cursor, opens its window
 * on top of the window stack, reads keys until an ending key, then closes the window and restores
 * the cursor, so dialogs can nest (a choose list's F1 hook opens help, which shows and hides its
 * own window). Colours and dialog state are function-local statics shared by the whole program and
 * put back to their defaults by ResetDialogState. Prompt hands the typing to EditField and only
 * loops over the check, while Choose, ShowHelp and WriteToDevice read keys themselves through
 * readKey, which pairs each code with its extended flag.
 */
#include "screen/dialogs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/picture.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace screen {

namespace keys = platform::keys;

namespace {

// This bounds only one wait: waitUntilKeyWaiting loops until a key is waiting, so the value sets
// how often the check runs, not how long a box stays up.
constexpr int kKeyPollMs = 250;        // one blocking wait while a box waits for a key
constexpr int kBottomRow = 25;         // the console row of the device prompts
constexpr uint8_t kMessageAttr = 0x4F;
constexpr uint8_t kEditMenuAttr = 0x3F;
constexpr uint8_t kHelpFill = 47;
constexpr uint8_t kHelpFrame = 46;
constexpr uint8_t kShadow = 8;
constexpr uint8_t kPromptFieldAttr = 0x70;
constexpr uint8_t kDeviceFailureAttr = 0x4F;  // white on red
constexpr uint8_t kDeviceClearAttr = 0x1F;    // white on blue
// A failing write is retried up to kDeviceAttempts times. After the attempt numbered
// kDevicePauseAfter, if it also failed, the console is presented and one kDevicePauseMs sleep is
// taken, so 25 failures cost a single pause.
constexpr int kDeviceAttempts = 25;
constexpr int kDevicePauseAfter = 10;
constexpr int kDevicePauseMs = 500;

// Used only by the no-help box; every other box uses kSingleFrame.
constexpr FrameChars kNoHelpFrameChars{0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3, 0xD5};
constexpr std::string_view kNoHelpText = "No \"Context Sensitive Help\" has been defined for this item.";
constexpr std::string_view kEditMenuText =
    "Esc-Exit F10-Save&Exit F5-Clear Line (Memos : Ctrl+PgUp/PgDn-Prev/Next Field)";
constexpr std::string_view kDeviceFailure = "OutPut Device Failure. [Abort/Retry]";
constexpr std::string_view kDeviceAbortOrContinue = "Press <ESC> to Abort or <Enter> to Continue...";

constexpr std::string_view kChooseHelpTitle = "\xC4 Choose Help \xC4";
constexpr std::string_view kChooseHelpLines[] = {
    " Select  one of the  choices  listed in ",
    " the choose box,  by either  moving the ",
    " highlight bar over the required choice ",
    " and  pressing enter,  or  pressing the ",
    " character  that  corresponds  to  the  ",
    " first letter of the required choice.   ",
};

// Built on first use, so there is no start-up order to respect; dialogColours() and
// ResetDialogState reach this same object.
DialogColours& colours() {
  static DialogColours c;
  return c;
}

// Same pattern as colours(): one DialogState for the program, reached through dialogState().
DialogState& state() {
  static DialogState s;
  return s;
}

// The text cut to width and centred in it: half the spare room before it, the rest
// after it.
std::string centred(std::string_view text, int width) {
  // A negative width is clamped to 0 before the cut, so substr never gets a huge size. Text longer
  // than the width loses its tail, not its head.
  return support::centerText(text.substr(0, static_cast<size_t>(std::max(width, 0))), width);
}

// A key code and the extended flag read right after it. is() compares both, so a plain key and an
// extended key that share a code are told apart.
struct KeyRead {
  uint8_t code = 0;
  bool extended = false;
  bool is(uint8_t c, bool ext) const { return code == c && extended == ext; }
};

// ExtendedKey is asked straight after support::readKey so that the flag describes the key just
// read.
KeyRead readKey() {
  KeyRead k;
  k.code = support::readKey();
  k.extended = ExtendedKey();
  return k;
}

// The key is left in the buffer, so a MessageBox without a timeout passes that key on to its
// caller (ReportError reads it afterwards).
void waitUntilKeyWaiting() {
  while (!support::keyPressed()) platform::host().input->waitForKey(kKeyPollMs);
}

// The shape is applied before the position, both taken from the state captured when the dialog
// opened.
void restoreCursor(const CursorState& cursor) {
  ApplyCursorShape(cursor);
  ApplyCursorPosition(cursor);
}

// Clears the console's device-prompt row in attr and writes text centred in 79
// columns there, as teletype output.
void deviceLine(std::string_view text, uint8_t attr) {
  platform::Console& con = *platform::host().console;
  // The console attribute is saved and put back so that later teletype output keeps its own
  // colour.
  const uint8_t kept = con.textAttribute();
  con.setTextAttribute(attr);
  support::clearScreenLine(kBottomRow);
  if (!text.empty()) con.writeTeletype(centred(text, 79));
  con.setTextAttribute(kept);
}

// A "|"-separated list without a leading and a trailing "|", every item padded with
// blanks to the longest one.
std::vector<std::string> cleanList(std::string_view list) {
  // Only one bar is stripped at each end, so "||a" still has an empty first item. Example:
  // "|A|Bcd|" becomes "A|Bcd", split into "A" and "Bcd", and padded to "A  " and "Bcd".
  if (!list.empty() && list.front() == '|') list.remove_prefix(1);
  if (!list.empty() && list.back() == '|') list.remove_suffix(1);
  std::vector<std::string> items;
  // An empty list, or one made only of bars such as "|" or "||", gives no items; Choose treats
  // that as nothing to show.
  if (list.empty()) return items;
  size_t start = 0;
  for (;;) {
    size_t bar = list.find('|', start);
    items.emplace_back(list.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // Every item ends up the same length, so Choose can take the front item's size as the width of
  // all of them.
  size_t longest = 0;
  for (const auto& item : items) longest = std::max(longest, item.size());
  for (auto& item : items) item.resize(longest, ' ');
  return items;
}

// Returns 0 for an all-blank item, and Choose never matches a letter against 0.
uint8_t firstNonBlank(const std::string& item) {
  size_t at = item.find_first_not_of(' ');
  return at == std::string::npos ? 0 : static_cast<uint8_t>(item[at]);
}

}  // namespace

DialogColours& dialogColours() { return colours(); }
DialogState& dialogState() { return state(); }

// The hook is set after the assignment because a default DialogState holds an empty std::function.
void ResetDialogState() {
  colours() = DialogColours{};
  state() = DialogState{};
  state().listHelpHook = StandardListHelp;
}

// ---- message boxes ----

void MessageBox(std::string_view title, std::string_view message, double seconds) {
  CursorState cursor;
  CaptureCursor(cursor);
  // With 25 rows, a cursor on row 21 or lower puts the box at row 3; a cursor on row 10 puts it at
  // row 12.
  const int row = cursor.row > Rows() - 5 ? 3 : cursor.row + 2;
  // The title gets a blank on each side only when one is given, so an untitled box has a bare
  // frame.
  const std::string framedTitle = title.empty() ? std::string() : " " + std::string(title) + " ";
  const std::string text = centred(message, 78);
  TextWindow* box = nullptr;
  // When the window cannot be opened, the text goes to column 2 of the bottom row, and box stays
  // null when it is handed to CloseWindow.
  if (OpenWindow(0, 2, row, 78, 1, kMessageAttr, kMessageAttr, kShadow, kSingleFrame, kTitleTopCentre,
                 framedTitle)) {
    box = TopWindow();
    WriteText(text, kMessageAttr, 1, 1, box);
    SetWindowVisible(true, box);
  } else {
    platform::Console& con = *platform::host().console;
    con.setCursorPosition(2, kBottomRow);
    con.writeTeletype(text);
  }
  // A value of 0.01 seconds or less means no timeout at all.
  if (seconds <= 0.01) {
    waitUntilKeyWaiting();
  } else {
    support::waitKeyOrTimeout(seconds);
  }
  CloseWindow(box);
  restoreCursor(cursor);
}

void ReportError(std::string_view message) {
  support::beep(support::Beep::Error);
  MessageBox("", message, 0);
  (void)support::readKey();
}

// ---- prompts ----

bool PromptResult::leftWithEsc() const { return key == keys::kEsc && !extended; }

PromptResult Prompt(char type, std::string_view promptText, std::string_view defaultValue,
                    std::string_view picture, std::string_view errorMessage, const PromptCheck& check,
                    const PromptHelp& help, EditStart start) {
  // The prompt text is cut to 70 characters and framed as " text : ", so promptLength is at most
  // 74.
  const std::string prompt = " " + std::string(promptText.substr(0, 70)) + " : ";
  const int promptLength = static_cast<int>(prompt.size());

  std::string pic(picture);
  int fieldLength;
  if (pic.empty()) {
    // At least one position, so that an empty default still gives a field to type in.
    fieldLength = std::max(static_cast<int>(defaultValue.size()), 1);
    // A default of "Smith" gives the picture "5X", five positions of any character.
    pic = std::to_string(fieldLength) + "X";
  } else {
    fieldLength = PictureDataLength(pic, type);
  }
  const std::string expanded = ExpandPicture(pic);
  const int pictureLength = static_cast<int>(expanded.size());

  // The field shows the larger of its data length and its picture (with the literals);
  // the window is made wide enough for what the field shows.
  const int shown = std::max(fieldLength, pictureLength);
  // Example: " Name : " is 8 long, and with a 30-wide field the width is 38; on 80 columns, column
  // = round(42/2)+1 = 22. A field too wide for 78 columns is placed at column 2, and it scrolls in
  // the room the prompt leaves.
  int width = promptLength + shown;
  int column;
  int displayWidth;
  if (width > 78) {
    width = 78;
    column = 2;
    displayWidth = 78 - promptLength;
  } else {
    column = static_cast<int>(std::lround((Columns() - width) / 2.0)) + 1;
    displayWidth = shown;
  }

  // The padded default is what the caller gets on Esc and when no window opens.
  const std::string paddedDefault = support::padText(defaultValue, fieldLength, true);
  std::string value;
  // A numeric default is parsed and reformatted under the expanded picture. Any other default is
  // cut or blank-padded to the field's data length.
  if (type == 'N') {
    value = NumericFieldValue(support::textToReal(defaultValue), expanded);
  } else {
    value = std::string(defaultValue.substr(0, static_cast<size_t>(fieldLength)));
    value.resize(static_cast<size_t>(fieldLength), ' ');
  }

  CursorState cursor;
  CaptureCursor(cursor);
  if (!OpenWindow(0, column, 6, width, 1, colours().promptFill, fieldSettings().displayAttr, kShadow,
                  kSingleFrame, kTitleTopLeft, "")) {
    return PromptResult{paddedDefault};
  }
  TextWindow* window = TopWindow();
  WriteText(prompt, colours().promptFill, 1, 1, window);
  SetWindowVisible(true, window);

  const int fieldColumn = promptLength + 1;
  KeyRead ending;
  // Each round enters EditField again on value as the previous edit left it. After a check, value
  // is padded and redrawn in the prompt field attribute.
  for (;;) {
    const EditResult edit =
        EditField(fieldColumn, 1, value, type, pic, displayWidth, kPromptFieldAttr, window, start);
    ending.code = edit.key;
    ending.extended = edit.extended;
    const bool esc = ending.is(keys::kEsc, false);
    const bool f1 = ending.is(keys::kF1, true);
    bool checked = false;
    bool accepted = false;
    // The check is skipped for Esc and F1, and a missing check accepts every value.
    if (!esc && !f1) {
      accepted = check ? check(value) : true;
      checked = true;
      value = support::padText(value, fieldLength, true);
      DisplayField(fieldColumn, 1, value, type, pic, 1, displayWidth, kPromptFieldAttr, window);
    }
    if (f1 && help) help();
    // Only a value that was checked and refused is reported (F1 checks nothing).
    if (checked && !accepted && !errorMessage.empty()) ReportError(errorMessage);
    const bool confirmed = ending.is(keys::kEnter, false) || ending.is(keys::kF10, true);
    // An accepted value that ended with another exit key, such as an arrow, is edited again, and
    // so is a value after F1 help.
    if ((accepted && confirmed) || esc) break;
  }

  CloseWindow(window);
  restoreCursor(cursor);
  // The text comes from ending, not from the last edit result, so Esc always gives back the padded
  // default.
  PromptResult result{ending.is(keys::kEsc, false) ? paddedDefault : value};
  result.key = ending.code;
  result.extended = ending.extended;
  return result;
}

// ---- choose lists ----

ChooseResult Choose(std::string_view values, std::string_view display) {
  ChooseResult result;
  // Values and display items are split separately and both are indexed by current. A display list
  // longer than the value list lets the user pick an item that has no value.
  const std::vector<std::string> valueItems = cleanList(values);
  const std::vector<std::string> shownItems = display.empty() ? valueItems : cleanList(display);
  if (shownItems.empty()) return result;

  const int itemWidth = static_cast<int>(shownItems.front().size());
  const int valueWidth = valueItems.empty() ? 0 : static_cast<int>(valueItems.front().size());
  const int count = static_cast<int>(shownItems.size());
  // At most Rows()-2 items are visible. The box is at least 8 wide and at most Columns()-2 wide,
  // and longer items are cut to that.
  const int visible = std::min(Rows() - 2, count);
  const int boxWidth = std::min(std::max(itemWidth, 8), Columns() - 2);

  CursorState cursor;
  CaptureCursor(cursor);
  // The box goes right of the cursor, past the value's width; if that overflows, to the left; if
  // that reaches column 1, it is centred. Example: 80 columns, box 20, cursor column 70, value
  // width 5 gives 76, which overflows, so the column is 70-20-2 = 48.
  int column = cursor.column + valueWidth + 1;
  if (Columns() < boxWidth + column + 1) {
    column = cursor.column - boxWidth - 2;
    if (column <= 1) column = (Columns() - boxWidth) / 2 + 1;
  }
  int row = cursor.row;
  // The list stays on the cursor's row unless that row is 1 or the list would run off the bottom;
  // then it is centred vertically.
  if (row == 1 || row + visible > Rows()) row = (Rows() - visible) / 2 + 1;

  DialogColours& c = colours();
  if (!OpenWindow(0, column, row, boxWidth, visible, c.chooseFill, c.chooseFrame, kShadow, kSingleFrame,
                  kTitleTopCentre, "Choose")) {
    return result;
  }
  TextWindow* box = TopWindow();
  SetWindowVisible(true, box);

  int current = 0;
  int top = 0;
  auto item = [&](int index) { return shownItems[static_cast<size_t>(index)].substr(0, static_cast<size_t>(boxWidth)); };
  auto drawItems = [&] {
    for (int r = 0; r < visible; ++r) WriteText(support::padText(item(top + r), boxWidth, true), c.chooseFill, 1, r + 1, box);
  };
  // The first mark tells whether items lie above the visible part and the second whether items lie
  // below; nothing is drawn when every item fits.
  auto drawMarks = [&] {
    if (count <= visible) return;
    std::string marks;
    marks += static_cast<char>(top > 0 ? 0x18 : 0xC4);
    marks += static_cast<char>(top + visible < count ? 0x19 : 0xC4);
    // Columns 3 and 4 of the box, counted from its left frame, on the bottom frame line.
    WriteText(marks, box->frameAttr, box->x + 1, box->y + visible, nullptr);
  };
  drawItems();

  bool chosen = false;
  KeyRead key;
  for (;;) {
    drawMarks();
    // The current item's line inside the box, drawn in the highlight attribute until a key is
    // read.
    const int line = current - top + 1;
    WriteText(item(current), fieldSettings().displayAttr, 1, line, box);
    key = readKey();
    // Upper-casing makes letter matching ignore case, and it makes the result key upper case.
    key.code = UpperChar(key.code);
    // The highlight is taken off before the key is handled, so the bar moves on the next round.
    WriteText(item(current), c.chooseFill, 1, line, box);

    // top follows current so the current item always stays visible. For example, with 5 visible
    // items, Down onto index 5 sets top to 1 and redraws.
    if (key.is(keys::kUp, true)) {
      if (current > 0) {
        --current;
        if (current < top) {
          top = current;
          drawItems();
        }
      }
    } else if (key.is(keys::kDown, true)) {
      if (current < count - 1) {
        ++current;
        if (current >= top + visible) {
          top = current - visible + 1;
          drawItems();
        }
      }
    } else if (key.is(keys::kF1, true)) {
      if (state().listHelpHook) {
        auto hook = state().listHelpHook;  // the hook may replace itself
        hook();
      }
    } else if (key.is(keys::kEnter, false) || key.is(keys::kF10, true)) {
      chosen = true;
      break;
    } else if (key.is(' ', false)) {
      // nothing
    } else if (key.is(keys::kEsc, false) && state().escAllowed) {
      break;
    } else {
      // The first item whose first non-blank character matches the key is chosen at once.
      // Unmatched keys, and extended keys not handled above, only click.
      int match = -1;
      if (!key.extended) {
        for (int i = 0; i < count && match < 0; ++i) {
          // Items are matched in either case, as the key is.
          uint8_t first = firstNonBlank(shownItems[static_cast<size_t>(i)]);
          if (first != 0 && UpperChar(first) == key.code) match = i;
        }
      }
      if (match >= 0) {
        current = match;
        chosen = true;
        break;
      }
      support::beep(support::Beep::Click);
    }
  }

  result.key = key.code;
  result.extended = key.extended;
  CloseWindow(box);
  restoreCursor(cursor);
  // Items are already padded, so the cut to valueWidth changes nothing. Choosing an item beyond
  // the value list leaves the value empty, and the index is then 0.
  if (chosen && current < static_cast<int>(valueItems.size())) {
    result.value = valueItems[static_cast<size_t>(current)].substr(0, static_cast<size_t>(valueWidth));
  }
  result.index = result.value.empty() ? 0 : current + 1;
  return result;
}

// The field number goes back by one whether or not anything was chosen, even when the list is left
// with Esc.
ChooseResult ChooseForField(std::string_view values, std::string_view display, int& fieldNumber) {
  ChooseResult result = Choose(values, display);
  --fieldNumber;
  return result;
}

// The help window is shown through ShowHelp, which keeps it up while F1 is pressed again, and is
// closed here afterwards.
void StandardListHelp() {
  if (!OpenWindow(0, 20, 10, 40, 6, kHelpFill, kHelpFrame, kShadow, kSingleFrame, kTitleTopCentre,
                  kChooseHelpTitle)) {
    return;
  }
  TextWindow* window = TopWindow();
  int row = 1;
  for (std::string_view line : kChooseHelpLines) WriteText(line, kHelpFill, 1, row++, window);
  ShowHelp(window);
  CloseWindow(window);
}

// ---- help ----

void ShowHelp(TextWindow* help) {
  CursorState cursor;
  CaptureCursor(cursor);
  TextWindow* noHelp = nullptr;
  TextWindow* window = help;
  // A caller's help window is only brought to the front and is left open. The no-help box is
  // created and closed here, and noHelp stays null when help was given.
  if (help) {
    BringToFront(help);
  } else {
    const DialogColours& c = colours();
    if (!OpenWindow(0, 10, 12, 61, 1, c.noHelpFill, c.noHelpFrame, c.noHelpShadow, kNoHelpFrameChars,
                    kTitleTopCentre, "")) {
      return;
    }
    noHelp = TopWindow();
    WriteText(kNoHelpText, c.noHelpFill, 2, 1, noHelp);
    window = noHelp;
  }
  KeyRead key;
  // The window is shown for each key and hidden after it. F1 repeats the loop only for a caller's
  // window; the no-help box goes on any key.
  do {
    SetWindowVisible(true, window);
    key = readKey();
    SetWindowVisible(false, window);
  } while (help && key.is(keys::kF1, true));
  CloseWindow(noHelp);
  restoreCursor(cursor);
}

void ShowEditMenu(TextWindow* help) {
  CursorState cursor;
  CaptureCursor(cursor);
  // With 25 rows, a cursor above row 22 puts the menu at row 24, otherwise at row 2.
  const int row = cursor.row < Rows() - 3 ? Rows() - 1 : 2;
  TextWindow* menu = nullptr;
  if (OpenWindow(0, 2, row, 78, 1, kEditMenuAttr, kEditMenuAttr, kShadow, kSingleFrame, kTitleTopCentre,
                 " Edit Menu ")) {
    menu = TopWindow();
    WriteText(centred(kEditMenuText, 78), kEditMenuAttr, 1, 1, menu);
    SetWindowVisible(true, menu);
  }
  ShowHelp(help);
  CloseWindow(menu);
  restoreCursor(cursor);
}

// ---- device output ----

void WriteToDevice(OutputDevice& device, std::string_view text, bool lineEnd) {
  DialogState& s = state();
  CursorState cursor;
  CaptureCursor(cursor);
  for (;;) {
    // The attempt count is read anew on each round, so a retry asked for by the user gets a full
    // set of attempts.
    const int attempts = s.singleWriteAttempt ? 1 : kDeviceAttempts;
    int status = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
      status = device.write(text, lineEnd);
      if (status == 0) break;
      // The pause is reached only when the tenth attempt has also failed, because a good write
      // breaks out first.
      if (attempt == kDevicePauseAfter) {
        platform::host().console->present();
        platform::host().clock->sleepMs(kDevicePauseMs);
      }
    }
    // The status is stored on every round, so after Abort the caller sees the device's error.
    s.outputStatus = status;
    if (status == 0) break;

    deviceLine(kDeviceFailure, kDeviceFailureAttr);
    KeyRead key;
    do {
      key = readKey();
      key.code = UpperChar(key.code);
    } while (key.extended || (key.code != 'A' && key.code != 'R'));
    deviceLine("", kDeviceClearAttr);
    restoreCursor(cursor);
    // R loops back and writes the same text again from its first attempt.
    if (key.code == 'A') return;
  }

  if (support::keyPressed()) {
    // The waiting key is the first answer: Esc stops at once, Enter goes on, any
    // other key leaves the question on the row until one of the two.
    deviceLine(kDeviceAbortOrContinue, kDeviceFailureAttr);
    KeyRead key;
    do {
      key = readKey();
    } while (!key.is(keys::kEsc, false) && !key.is(keys::kEnter, false));
    // Only Esc and Enter leave the loop above, so the status is one of the two output values.
    s.outputStatus = key.code == keys::kEsc ? kOutputStopped : kOutputWritten;
    deviceLine("", kDeviceClearAttr);
    restoreCursor(cursor);
  }
}

}  // namespace screen
