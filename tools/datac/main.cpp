// datac: compiles the readable sources under data/ into the binary screen, menu and
// printer files, and prints a binary file back as source.
//
//   datac compile SOURCE -o OUTPUT
//   datac dump BINARY [--kind window-file|menu-file|printer-config] [-o OUTPUT]
//
// A refused source is reported as "file:line: reason" on standard error, with exit code
// 1 and no output file left behind.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tools/datac/datac.h"

namespace {

// Exit code 2 marks a bad command line, apart from 1 for failed reads, writes and refused sources.
int usage() {
  std::cerr << "usage: datac compile SOURCE -o OUTPUT\n"
               "       datac dump BINARY [--kind window-file|menu-file|printer-config] "
               "[-o OUTPUT]\n";
  return 2;
}

// Binary mode passes bytes unchanged. Reading to the end sets eof, which is expected, so only a
// bad stream counts as failure.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes through a temporary file and a rename, so that a failed write leaves no
// half-written output.
bool writeFile(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the data, so a failed flush is caught by the check that follows. On any
    // failure the temporary is removed and the target stays as it was, since only the rename
    // replaces it.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::optional<datac::Kind> kindByName(const std::string& name) {
  // Matches against kindName of each of the three kinds.
  for (auto k : {datac::Kind::windowFile, datac::Kind::menuFile, datac::Kind::printerConfig}) {
    if (name == datac::kindName(k)) return k;
  }
  return std::nullopt;
}

int compileCommand(const std::string& source, const std::string& output) {
  std::string text;
  if (!readFile(source, text)) {
    std::cerr << source << ": cannot be read\n";
    return 1;
  }
  datac::Compiled compiled;
  std::string error = datac::compile(text, source, compiled);
  if (error.empty()) {
    // When the output name implies a kind, the compiled kind must agree. The error points at the
    // source's format line.
    auto expected = datac::kindForFileName(output);
    if (expected && *expected != compiled.kind) {
      error = source + ":" + std::to_string(compiled.formatLine) + ": a " +
              datac::kindName(compiled.kind) + " source cannot make " + output + " (a " +
              datac::kindName(*expected) + ")";
    }
  }
  if (!error.empty()) {
    std::cerr << error << "\n";
    // Any existing output is removed, so a refused source leaves no file behind.
    std::remove(output.c_str());
    return 1;
  }
  if (!writeFile(output, compiled.bytes.data(), compiled.bytes.size())) {
    std::cerr << output << ": cannot be written\n";
    return 1;
  }
  return 0;
}

int dumpCommand(const std::string& binary, std::optional<datac::Kind> kind,
                const std::string& output) {
  // An explicit --kind wins; otherwise the name decides, and an unknown kind exits with the usage
  // code 2.
  if (!kind) kind = datac::kindForFileName(binary);
  if (!kind) {
    std::cerr << binary << ": the kind of file is not known from its name; give --kind\n";
    return 2;
  }
  std::string bytes;
  if (!readFile(binary, bytes)) {
    std::cerr << binary << ": cannot be read\n";
    return 1;
  }
  std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string source;
  if (std::string error = datac::dump(span, *kind, source); !error.empty()) {
    std::cerr << binary << ": " << error << "\n";
    return 1;
  }
  // Bytes that the layout ignores (padding, flag values) come back as datac writes them.
  datac::Compiled again;
  // The printed source is compiled back and compared byte for byte. A difference only adds a note
  // and keeps exit code 0; a source that fails to compile draws no message.
  if (datac::compile(source, binary, again).empty() &&
      (again.bytes.size() != bytes.size() ||
       !std::equal(again.bytes.begin(), again.bytes.end(), span.begin()))) {
    std::cerr << binary << ": note: the printed source compiles to other bytes than the file "
                           "holds (ignored padding or flag values are written as datac writes "
                           "them)\n";
  }
  // Added after the check, so only the printed body was compiled back.
  source = "# Printed by datac from " + binary + "\n" + source;
  if (output.empty()) {
    std::cout << source;
    return std::cout ? 0 : 1;
  }
  if (!writeFile(output, source.data(), source.size())) {
    std::cerr << output << ": cannot be written\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string command = args[0];
  std::string input, output;
  std::optional<datac::Kind> kind;
  // -o and --kind take the next argument, and the first word not starting with '-' is the input. A
  // second such word, or any other option, is a usage error. --kind is accepted with compile but
  // only dump uses it.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i] == "--kind" && i + 1 < args.size()) {
      kind = kindByName(args[++i]);
      if (!kind) return usage();
    } else if (input.empty() && !args[i].empty() && args[i][0] != '-') {
      input = args[i];
    } else {
      return usage();
    }
  }
  if (input.empty()) return usage();
  if (command == "compile") {
    if (output.empty()) return usage();
    return compileCommand(input, output);
  }
  if (command == "dump") return dumpCommand(input, kind, output);
  return usage();
}
