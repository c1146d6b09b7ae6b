// The catalogue file set: a catalogue's data file and its seven index files, opened or
// created together in a data directory.
//
// A FileSet owns the engine handles of its open files. open() opens the whole set or
// nothing; close() writes back and closes through the engine. Destroying a set that is
// still open lets the handles go without writing anything (the engine's own start-up has
// then dropped their cached pages); callers close a set they want written.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "engine/indexfile.h"

namespace catalog {

// The path of file `name` in directory `dir` ("" is the current directory); "/" joins.
std::string joinPath(const std::string& dir, const std::string& name);

// What stands in the way of opening a catalogue's file set.
struct FileSetProblem {
  enum class Kind {
    kNone,          // every file is there and can be opened
    kNew,           // the data file does not exist: opening with CreateIfMissing makes the set
    kMissing,       // a file is missing (an index file beside an existing data file)
    kHeld,          // another program has a file open (its lock)
    kNoPermission,  // the permissions (or a read-only file system) refuse reading and writing it
    kNotACatalogue,  // the data file's status record is not one of a catalogue's data file
    kDamaged,       // an index file's status record is not sound (AFFIX rebuilds the file)
    kLinked,        // a file of the set is a symbolic link: a repair or a rebuild, which
                    // puts new files in place by renames in the catalogue's directory,
                    // would replace the link and leave the file it leads to stale
    kOther,         // a file cannot be opened for another reason
  };
  Kind kind = Kind::kNone;
  std::string file;  // the file concerned, a name of the directory
};

// Looks at the files of catalogue `names` in `dir` before they are opened, the data file
// first: the first problem found. Nothing is written. Besides being there and free to
// open, each file must carry a sound status record, so that opening it can never end in
// the engine's fatal error: at least one whole slot, the slot length of its kind (337
// for the data file, the page size of its key length for an index), a free chain head
// and free count inside the file (-1 and 0 for an empty chain), and for an index a root
// page inside the file.
FileSetProblem checkFileSet(const std::string& dir, const CatalogueNames& names);
// The same for the data file alone (and none of the eight files a symbolic link). With
// otherRecordSize (AFFIX), a data file of another slot length, or with a damaged free
// chain, is accepted: only one too short to hold its status record is not a catalogue.
FileSetProblem checkDataFile(const std::string& dir, const CatalogueNames& names, bool otherRecordSize = false);

// The cause in a few words for the user ("in use by another program", ...); "" for kNone.
std::string problemCause(const FileSetProblem& problem);

class FileSet {
 public:
  enum class OpenMode {
    OpenOnly,         // every file must exist
    CreateIfMissing,  // a missing data file (and only that) makes a new, empty set
  };

  FileSet() = default;
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;
  // Moving hands the handles over; the set moved over is let go unwritten (see above).
  FileSet(FileSet&&) = default;
  FileSet& operator=(FileSet&&) = default;

  // Opens the files named by `names` in `dir` with the record definition's key lengths.
  // With CreateIfMissing, a data file that does not exist makes the whole set anew; a
  // data file that exists but cannot be opened (held by another program, no permission)
  // is never truncated, and an existing data file with a missing index is refused. On any
  // failure everything opened or created is closed again and false comes back; the
  // engine's ioStatus tells why.
  [[nodiscard]] bool open(const std::string& dir, const CatalogueNames& names, OpenMode mode);

  // Closes (writing back) every file that is open. Safe when nothing is open.
  void close();
  // Writes back and commits every open file.
  void flush();

  // Closes (writing back) the seven index files and leaves the data file open, for a
  // program that replaces the index files while it holds the data file.
  void closeIndexes();
  // Opens the index files of `names` in `dir` again beside the open data file. On
  // failure false, the indexes opened so far closed again (the engine's ioStatus tells
  // why). Precondition: the data file is open.
  [[nodiscard]] bool openIndexes(const std::string& dir, const CatalogueNames& names);

  bool isOpen() const { return data_ != nullptr && data_->isOpen(); }
  // Whether index k (1..7) is present.
  bool hasIndex(int k) const { return indexes_[static_cast<size_t>(k - 1)] != nullptr; }

  // Preconditions: the set is open; k in 1..7.
  engine::DataFile& data() { return *data_; }
  engine::IndexFile& index(int k) { return *indexes_[static_cast<size_t>(k - 1)]; }

 private:
  bool openOrCreate(const std::string& dir, const CatalogueNames& names, bool create);
  bool openOrCreateIndexes(const std::string& dir, const CatalogueNames& names, bool create);

  std::unique_ptr<engine::DataFile> data_;
  std::array<std::unique_ptr<engine::IndexFile>, kKeyCount> indexes_;
};

}  // namespace catalog
