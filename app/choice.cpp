#include "app/choice.h"

#include <filesystem>

#include "app/catalogue.h"
#include "app/opening.h"
#include "catalog/movierecord.h"
#include "screen/dialogs.h"
#include "screen/filedialog.h"
#include "support/datetime.h"
#include "support/text.h"

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

namespace {

constexpr uint8_t kListAttributes = 0xB1;
constexpr uint8_t kExcludedAttributes = 0x0E;  // hidden, system, volume label

std::string directoryPrefix(const std::string& dir) {
  if (dir.empty()) return {};
  return dir.back() == '/' ? dir : dir + "/";
}

// The file dialog over the data files of the data directory; the candidate name.
std::string dialogCall() {
  std::string result;
  const std::string mask = directoryPrefix(screen::fileDialog().dataDirectory) + "*" + ".TSC";
  screen::SelectFile(result, mask, kListAttributes, kExcludedAttributes, 0, 0);
  return catalogueNameOfPath(support::removeBlanks(result));
}

bool catalogueExists(const std::string& name) {
  return support::fileFound(directoryPrefix(screen::fileDialog().dataDirectory) + name + ".TSC");
}

// Whether catalogue b in directory bDir is catalogue a in directory aDir.
bool sameCatalogue(const std::string& aDir, const CatalogueNames& a, const std::string& bDir,
                   const CatalogueNames& b) {
  auto upper = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return t;
  };
  if (upper(a.dataFile) != upper(b.dataFile)) return false;
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(aDir.empty() ? "." : aDir, ea);
  const auto cb = std::filesystem::weakly_canonical(bDir.empty() ? "." : bDir, eb);
  return !ea && !eb && ca == cb;
}

// The dialog flags on for the choice, off again afterwards.
class DataFileMode {
 public:
  DataFileMode() {
    screen::fileDialog().dataFileMode = true;
    screen::fileDialog().createRequested = false;
  }
  ~DataFileMode() {
    screen::fileDialog().dataFileMode = false;
    screen::fileDialog().createRequested = false;
  }
  DataFileMode(const DataFileMode&) = delete;
  DataFileMode& operator=(const DataFileMode&) = delete;
};

}  // namespace

std::string catalogueNameOfPath(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return support::removeBlanks(name);
}

CatalogueNameAnswer askCatalogueName() {
  CatalogueNameAnswer answer;
  bool accepted = true;
  do {
    accepted = true;
    const screen::PromptResult typed =
        screen::Prompt('C', kCatalogueNamePrompt, "", kCatalogueNamePicture, kInvalidFileName,
                       [](const std::string& t) { return catalogueNameValid(t); }, support::noAction,
                       screen::EditStart::ReplaceOnType);
    answer.name = support::removeBlanks(typed.text);
    answer.leftWithEsc = typed.leftWithEsc();
    if (answer.leftWithEsc) return answer;
    if (!answer.name.empty() && catalogueExists(answer.name)) {
      const screen::PromptResult overwrite =
          screen::Prompt('C', kOverwriteQuestion, "N", "U", "", support::acceptYesNo, support::noAction);
      accepted = !overwrite.text.empty() && overwrite.text[0] == 'Y';
      answer.leftWithEsc = overwrite.leftWithEsc();
    }
  } while (!accepted && !answer.leftWithEsc);
  return answer;
}

void chooseStartCatalogue() {
  std::string candidate;
  {
    DataFileMode mode;
    candidate = dialogCall();
    if (screen::fileDialog().createRequested) candidate = askCatalogueName().name;
  }
  if (support::removeBlanks(candidate).empty()) candidate = std::string(kDefaultCatalogueName);
  setCatalogueNames(candidate);
  catalogue().dataPath = screen::fileDialog().dataDirectory;
}

bool chooseCatalogue() {
  CatalogueState& c = catalogue();
  screen::FileDialogState& dialog = screen::fileDialog();
  const std::string previousDirectory = dialog.dataDirectory;
  const std::string previousPath = c.dataPath;
  const CatalogueNames previousNames = recordDefinition().names;

  std::string candidate;
  bool cancelled = false;
  {
    DataFileMode mode;
    for (;;) {
      candidate = dialogCall();
      cancelled = dialog.cancelled;
      if (!cancelled && dialog.createRequested) {
        const CatalogueNameAnswer answer = askCatalogueName();
        if (answer.leftWithEsc) {
          // A prompt left with Esc: back to the file list.
          dialog.createRequested = false;
          continue;
        }
        candidate = answer.name;
      }
      break;
    }
  }

  if (cancelled) return c.filesReady;
  if (candidate.empty()) {
    // No name: the open catalogue stays, in its own directory.
    dialog.dataDirectory = previousDirectory;
    return c.filesReady;
  }

  const CatalogueNames chosen = catalogueNamesFor(candidate);
  const std::string chosenDirectory = dialog.dataDirectory;
  if (c.filesReady && sameCatalogue(previousPath, previousNames, chosenDirectory, chosen)) {
    // The catalogue in use: it stays open as it is.
    return true;
  }
  // The chosen set is looked at before the one in use is closed: one that cannot be
  // used is refused, and the catalogue in use stays.
  const OpenOutcome looked = checkCatalogue(chosenDirectory, chosen);
  if (!looked.opened) {
    dialog.dataDirectory = previousDirectory;
    const std::string stays = c.filesReady ? " - " + previousNames.dataFile + " stays open" : "";
    screen::ReportError(("Cannot open " + looked.file + ": " + looked.cause + stays).substr(0, 76));
    return c.filesReady;
  }

  closeCatalogueFilesCleanly();
  setCatalogueNames(candidate);
  c.dataPath = chosenDirectory;
  const OpenOutcome opened = openCatalogue();
  if (c.filesReady) return true;

  // It could not be opened after all (it could not be created, or changed meanwhile):
  // the previous one again.
  recordDefinition().names = previousNames;
  c.dataPath = previousPath;
  dialog.dataDirectory = previousDirectory;
  (void)openCatalogue();
  if (!c.filesReady) return false;
  screen::ReportError(("Cannot open " + opened.file + ": " + opened.cause + " - " + previousNames.dataFile +
                       " is open again")
                          .substr(0, 76));
  return true;
}

}  // namespace app
