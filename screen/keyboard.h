// The keyboard layer: the read-key and key-pressed entries, the idle hook, the state
// kept with the last key, the case tables, the lock-key text, the printable-character
// filter and the screen saver.
//
// InitKeyboard installs ReadKeyHook and KeyPressedHook into support::keyEntries(); from
// then on every key the programs read goes through them. Waiting for a key never spins:
// ReadKeyHook tests the key-pressed entry (which runs the idle hook) and, between tests,
// blocks in the host's waitForKey for a few hundred milliseconds.
//
// Keys arrive from the platform already decoded (platform/input.h): an extended key is
// its scan code with bit 7 set and the extended flag; mouse buttons and the wheel come
// as keys marked fromMouse. A typed character the code page cannot hold comes marked
// refused: the keyboard layer sounds the refusal tone for it (kind 2, support/datetime.h)
// and passes nothing on, so the user knows it was not taken (KeyPressedHook looks at the
// waiting key without reading it, and takes only refused ones).
//
// The idle hook is one procedure slot, never run re-entrantly: while it runs (the
// screen saver asks for keys itself), the key-pressed entry skips it.
//
// All state lives in KeyboardState, reset by InitKeyboard.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "support/casefold.h"

namespace screen {

using IdleHook = std::function<void()>;
using ScreenSaverProcedure = std::function<void()>;

struct KeyboardState {
  // Kept with the last key.
  bool extended = false;
  bool ctrl = false;       // recorded when a keyboard key is read
  bool alt = false;
  bool fromMouse = false;
  uint8_t lastMouseKey = 0;

  // Options. /K turns the enhanced keyboard services off and /NOIDLE the idle call;
  // both are recorded only, as neither exists here.
  bool enhancedKeyboard = true;
  bool idleCall = true;

  IdleHook idleHook;
  bool idleRunning = false;  // the re-entry guard
  bool activity = true;      // a key was seen (or the saver ran) since the last idle check

  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};

  // Screen saver.
  int saverDelay = 150;            // seconds; 0 turns the saver off
  ScreenSaverProcedure saver;      // empty turns the saver off
  int64_t lastActivityMs = 0;      // monotonic time of the last activity
  uint8_t saverFillAttr = 0x1F;
  uint8_t saverFrameAttr = 0x1E;
  std::minstd_rand random;
};

KeyboardState& keyboard();

// Start-up: clears the key state and the idle hook, builds the case tables, takes the
// switches /K and /NOIDLE and installs the key entries.
void InitKeyboard();

// The installed read-key and key-pressed procedures.
uint8_t ReadKeyHook();
bool KeyPressedHook();

bool ExtendedKey();
bool CtrlHeld();
bool AltHeld();
bool KeyFromMouse();
uint8_t LastMouseKey();

void SetIdleHook(IdleHook hook);
const IdleHook& CurrentIdleHook();

// Case mapping through the tables; with the extended flag set (the last key was an
// extended key) the byte comes back unchanged.
uint8_t UpperChar(uint8_t c);
uint8_t LowerChar(uint8_t c);
// Every character through UpperChar, after clearing the extended flag.
std::string UpperText(std::string_view text);
// Installs the case tables (support/casefold.h); InitKeyboard installs the built-in ones.
void SetCaseTables(const support::CaseTables& tables);

// "CAPS", " NUM ", "SCROLL" or blanks for each lock that is off or cannot be known:
// always 15 characters.
std::string ShiftLockText();

// What PrintableChar makes of a character: PlainAscii turns control characters into
// blanks, line-drawing characters into plain ones (+ - |) and other codes above 0x7F
// into blanks; NoControls turns only control characters into blanks; Unchanged keeps
// every character.
enum class PrintableMode { PlainAscii = 0, NoControls = 1, Unchanged = 2 };
uint8_t PrintableChar(uint8_t c, PrintableMode mode);

// Throws away every key typed so far.
void FlushKeyboard();

// ---- screen saver ----

// The start-up of the saver: delay 150 s, activity marked, the built-in saver
// procedure, ScreenSaverCheck as the idle hook.
void InstallScreenSaver();
// The idle hook: after the delay without activity, saves the screen, runs the saver
// procedure, swallows the key that ends it and restores the screen byte for byte.
void ScreenSaverCheck();
// The built-in saver: a small window that wanders over a blank screen and shows the
// time until a key is pressed.
void BuiltInScreenSaver();
void SetScreenSaverProcedure(ScreenSaverProcedure procedure);
void MarkActivity();

// The delay the setup dialog accepts: 0 (no saver) or 5..600 seconds.
bool ScreenSaveDelayAcceptable(int seconds);
int ScreenSaveDelay();
void SetScreenSaveDelay(int seconds);
// The saver window's colours (the choose box colours of the parameter file).
void SetScreenSaverColours(uint8_t fillAttr, uint8_t frameAttr);

}  // namespace screen
