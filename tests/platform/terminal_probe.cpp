// A small program on the terminal host, run by the terminal tests inside tmux.
//
// It draws double and single frames and the shade characters through the console
// cells, shows its process id, and then shows the code and flags of every key it
// reads. Keys: q ends by returning from main, x ends through endProgram(3), t sounds
// a tone, T switches the tall mode and shows the rows in force, f starts a file
// operation (platform/suspend.h) and g ends it; Ctrl-Z suspends. Argument 1, when
// given, is a file the shutdown hook writes "closed cleanly" into, so that a test can
// see the hook ran before the program ended.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/suspend.h"
#include "platform/terminal.h"

namespace {

void put(platform::Console& con, int column, int row, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) <= con.columns(); ++i)
    con.at(column + static_cast<int>(i), row) = platform::Cell{static_cast<uint8_t>(text[i]), attr};
}

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

void drawScreen(platform::Console& con) {
  con.clearScreen();
  const uint8_t frame = 0x1E;
  put(con, 1, 1, "\xC9" + repeat('\xCD', 78) + "\xBB", frame);
  for (int r = 2; r <= 6; ++r) {
    put(con, 1, r, "\xBA" + repeat(' ', 78) + "\xBA", frame);
  }
  put(con, 1, 7, "\xC8" + repeat('\xCD', 78) + "\xBC", frame);
  put(con, 3, 2, "Terminal probe  pid " + std::to_string(getpid()), 0x1F);
  put(con, 3, 3,
      "shades \xB0\xB1\xB2\xDB  single \xDA\xC4\xBF\xB3\xC0\xD9  glyphs \x10\x11\x1E\x1F\x03",
      0x1F);
  put(con, 3, 4, "key: none", 0x1F);
  put(con, 3, 5, "codes:", 0x1F);
  put(con, 3, 6,
      "Caf\x82 \x9A"
      "ber",
      0x4F);
  con.setCursorPosition(12, 4);
}

}  // namespace

int main(int argc, char** argv) {
  std::string marker = argc > 1 ? argv[1] : "";
  try {
    platform::TerminalHost term;
    platform::setShutdownHook([marker] {
      if (!marker.empty()) std::ofstream(marker) << "closed cleanly\n";
    });
    platform::Console& con = term.console();
    drawScreen(con);
    std::string codes;
    bool tall = false;
    std::unique_ptr<platform::FileOperation> operation;
    for (;;) {
      platform::Key k = term.input().readKey();
      char line[80];
      std::snprintf(line, sizeof line, "key: %3d ext %d ctrl %d alt %d mouse %d   ", k.code,
                    k.extended ? 1 : 0, k.ctrl ? 1 : 0, k.alt ? 1 : 0, k.fromMouse ? 1 : 0);
      put(con, 3, 4, line, 0x1F);
      codes += " " + std::to_string(k.code) + (k.extended ? "e" : "");
      if (codes.size() > 60) codes.erase(0, codes.size() - 60);
      put(con, 10, 5, codes, 0x1F);
      if (!k.extended && k.code == 'q') break;
      if (!k.extended && k.code == 'x') platform::endProgram(3);
      if (!k.extended && k.code == 't') term.speaker().tone(440, 100);
      if (!k.extended && (k.code == 'f' || k.code == 'g')) {
        if (k.code == 'f') {
          operation = std::make_unique<platform::FileOperation>();
        } else {
          operation.reset();  // a suspension asked for meanwhile happens here
        }
        put(con, 20, 6, operation ? "file operation" : "              ", 0x1F);
      }
      if (!k.extended && k.code == 'T') {
        tall = !tall;
        put(con, 40, 6, "rows " + std::to_string(con.setTallMode(tall)), 0x1F);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terminal_probe: %s\n", e.what());
    return 2;
  }
  return 0;
}
