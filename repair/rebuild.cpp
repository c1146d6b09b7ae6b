// The rebuild passes.
//
// Pass j reads every slot of the data file in order. Slots whose record status is not 0
// are skipped (memo records are counted in the first pass). For a movie, the first pass
// of a purge copies its memo chains and the movie itself into the new data file, which
// gives the movie its new record number; every pass then inserts the movie's key j into
// the new index j, with the new record number when purging and the old one otherwise.
// An index without duplicates may refuse a key: without purging the movie simply gets
// no entry there; when purging the user decides which movie stays.
//
// The plain way does exactly that, one read call per record, with the engine's
// insertKey on the shipped 32-page stack. The fast way leaves the same files:
// - the indexes are built in memory (engine/indexbuild.h) and written in one go;
// - the main thread reads the data file in blocks (when purging: copies the movies and
//   memo chains into the new data file, appending in blocks) into an image in memory,
//   and worker threads build the indexes from that image side by side, while the
//   screen shows the passes one after the other (the image, the index tasks and the
//   worker threads are the rebuild core of catalog/indexrebuild.h, which RMK uses too);
// - an index that refuses a key (the unique movie-number index) is built again the
//   sequential way from then on, after every index before it is complete, so that the
//   duplicate dialogs and their removals happen exactly where the plain way has them.
// Indexes that allow duplicates never refuse a key within one rebuild (every record has
// its own number), so only a unique index can ever need the sequential way.
#include "repair/rebuild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/indexrebuild.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/engine.h"
#include "engine/indexbuild.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "repair/affix.h"
#include "repair/duplicate_dialog.h"
#include "repair/fileset.h"
#include "repair/recovery_screen.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace repair {

namespace keys = platform::keys;
using catalog::IndexTask;
using catalog::MovieRecord;
using catalog::RecordImage;
using catalog::WorkerPool;

int pageSlotsFor(int64_t records) {
  // The fast way builds its trees outside the page stack; only after a refused key does
  // the engine go on with a tree in the stack (the movie-number index, whose new keys
  // mostly come at its end), so a modest stack does.
  constexpr int64_t kLimit = 4096;
  const int64_t slots = records / 17 + 64;
  return static_cast<int>(std::clamp<int64_t>(slots, engine::kDefaultPageSlots, kLimit));
}

void restartEngine(int pageSlots) {
  engine::EngineState& e = engine::state();
  const bool accept = e.acceptOtherRecordSize;
  const bool flush = e.flushAfterChange;
  const std::string logDirectory = e.errorLogDirectory;
  auto hook = e.fatalErrorHook;
  auto exitCode = e.fatalExitCode;
  engine::engineStartup(pageSlots);
  engine::EngineState& f = engine::state();
  f.acceptOtherRecordSize = accept;
  f.flushAfterChange = flush;
  f.errorLogDirectory = logDirectory;
  f.fatalErrorHook = std::move(hook);
  f.fatalExitCode = std::move(exitCode);
}

namespace {

constexpr int kRecordSize = catalog::kMovieRecordSize;
// The most memory the image of the data file may take; a larger file is rebuilt
// sequentially.
constexpr int64_t kMaxImageBytes = int64_t{2} << 30;
// How far (in chunks of the image) the main thread may run ahead of the slowest worker.
constexpr int32_t kLeadChunks = 32;
// How often the main thread looks at the workers, the keyboard and the screen while it
// waits for them.
constexpr auto kWaitTick = std::chrono::milliseconds(20);

// ---------------------------------------------------------------------------------
// Records in and out

// A place new records go: the new data file, or the image of it.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual int32_t add(const uint8_t* record) = 0;
  virtual void write(int32_t n, const uint8_t* record) = 0;
};

// Reads the records of a pass: one read call per record, or a block at a time.
class RecordReader {
 public:
  RecordReader(engine::DataFile& file, bool blocks, int blockRecords)
      : file_(file), blocks_(blocks), blockRecords_(std::max(1, blockRecords)) {
    if (blocks_) buffer_.resize(static_cast<size_t>(blockRecords_) * kRecordSize);
  }

  // Record r of the pass (r counts up from 1).
  void read(int32_t r, MovieRecord& out) {
    if (!blocks_) {
      engine::readRecord(file_, r, out.data());
      return;
    }
    if (!holds(r)) {
      const int32_t count = std::clamp<int32_t>(file_.slotCount - r, 1, blockRecords_);
      engine::readRecords(file_, r, count, buffer_.data());
      first_ = r;
      count_ = count;
    }
    copyOut(r, out.data());
  }

  // Any record, from the block when it holds it (the block stays as it is).
  void readAny(int32_t n, uint8_t* out) {
    if (blocks_ && holds(n)) {
      copyOut(n, out);
    } else {
      engine::readRecord(file_, n, out);
    }
  }

  // The file was changed: read afresh from now on.
  void forget() { count_ = 0; }

 private:
  bool holds(int32_t n) const { return n >= first_ && n < first_ + count_; }
  void copyOut(int32_t n, uint8_t* out) const {
    std::memcpy(out, buffer_.data() + static_cast<size_t>(n - first_) * kRecordSize, kRecordSize);
  }

  engine::DataFile& file_;
  bool blocks_;
  int blockRecords_;
  std::vector<uint8_t> buffer_;
  int32_t first_ = 0;
  int32_t count_ = 0;
};

// Writes the new data file: addRecord and writeRecord, or appends gathered into blocks
// while the file has no free slots (the records then go where addRecord would put
// them, and a record rewritten before its block is written is changed in the block).
class RecordWriter : public RecordSink {
 public:
  RecordWriter(engine::DataFile* file, bool blocks, int blockRecords)
      : file_(file), blocks_(blocks), blockRecords_(std::max(1, blockRecords)) {
    if (blocks_) pending_.resize(static_cast<size_t>(blockRecords_) * kRecordSize);
  }

  int32_t add(const uint8_t* record) override {
    if (blocks_ && file_->firstFree == -1) {
      if (pendingCount_ == blockRecords_) flush();
      std::memcpy(pending_.data() + static_cast<size_t>(pendingCount_) * kRecordSize, record, kRecordSize);
      return file_->slotCount + pendingCount_++;
    }
    flush();
    int32_t n = 0;
    engine::addRecord(*file_, n, record);
    return n;
  }

  void write(int32_t n, const uint8_t* record) override {
    if (pendingCount_ > 0 && n >= file_->slotCount && n < file_->slotCount + pendingCount_) {
      std::memcpy(pending_.data() + static_cast<size_t>(n - file_->slotCount) * kRecordSize, record, kRecordSize);
      return;
    }
    engine::writeRecord(*file_, n, record);
  }

  // Writes the gathered records to the file.
  void flush() {
    if (pendingCount_ == 0) return;
    int32_t first = 0;
    engine::appendRecords(*file_, pendingCount_, pending_.data(), first);
    pendingCount_ = 0;
  }

 private:
  engine::DataFile* file_;
  bool blocks_;
  int blockRecords_;
  std::vector<uint8_t> pending_;
  int32_t pendingCount_ = 0;
};

// The image of the new data file (catalog/indexrebuild.h) as the place the copied
// records go; published records are appended to the new data file in blocks.
class ImageSink : public RecordSink {
 public:
  ImageSink(RecordImage& image, engine::DataFile& file) : image_(image), file_(file) {}
  int32_t add(const uint8_t* record) override { return image_.add(record); }
  // Only records not yet published are rewritten (the slots of a chain being copied).
  void write(int32_t n, const uint8_t* record) override { std::memcpy(image_.at(n), record, kRecordSize); }

  // Publishes records 1 .. upTo and appends them to the file.
  void publish(int32_t upTo) {
    image_.publish(upTo);
    while (written_ < upTo) {
      const int32_t first = written_ + 1;
      const int32_t count = image_.runFrom(first, upTo - written_);
      int32_t at = 0;
      engine::appendRecords(file_, count, image_.at(first), at);
      written_ += count;
    }
  }

 private:
  RecordImage& image_;
  engine::DataFile& file_;
  int32_t written_ = 0;
};

// ---------------------------------------------------------------------------------
// The passes

// A memo field of the record definition: where its reference lies and its geometry.
struct MemoField {
  int offset;
  catalog::MemoGeometry geometry;
};

std::vector<MemoField> memoFields() {
  std::vector<MemoField> fields;
  for (const catalog::FieldDescriptor& d : catalog::recordDefinition().fields.fields) {
    if (d.kind == 'M') fields.push_back(MemoField{d.offset, catalog::memoGeometry(d.picture, kRecordSize)});
  }
  return fields;
}

class Passes {
 public:
  Passes()
      : s_(repairState()),
        line_(s_.window, s_.displayRow),
        oldReader_(*s_.oldData, s_.options.fastRebuild, s_.options.blockRecords),
        memoFields_(memoFields()),
        refreshEvery_(std::max(1, s_.options.refreshEvery)) {
    if (s_.newData) {
      newReader_ = std::make_unique<RecordReader>(*s_.newData, s_.options.fastRebuild, s_.options.blockRecords);
      writer_ = std::make_unique<RecordWriter>(s_.newData.get(), s_.options.fastRebuild, s_.options.blockRecords);
    }
    const auto& keyDefs = catalog::recordDefinition().keys;
    for (int j = 1; j <= catalog::kKeyCount; ++j) {
      if (keyDefs[static_cast<size_t>(j - 1)].keyLength > 0 && s_.newIndex[static_cast<size_t>(j - 1)]) {
        indexes_.push_back(j);
      }
    }
  }

  void run() {
    if (indexes_.empty()) return;
    if (concurrent()) {
      runConcurrent();
    } else {
      for (size_t i = 0; i < indexes_.size(); ++i) pass(indexes_[i], i == 0);
    }
    if (writer_) writer_->flush();
  }

 private:
  engine::IndexFile& index(int j) { return *s_.newIndex[static_cast<size_t>(j - 1)]; }

  // The fast way runs the indexes side by side when the first pass cannot meet a
  // refused key (its index allows duplicates) and the data file fits in memory.
  bool concurrent() const {
    if (!s_.options.fastRebuild) return false;
    const auto& keyDefs = catalog::recordDefinition().keys;
    if (!keyDefs[static_cast<size_t>(indexes_.front() - 1)].duplicates) return false;
    return static_cast<int64_t>(s_.counters.total) * kRecordSize <= kMaxImageBytes;
  }

  // ---- the sequential way ----

  void pass(int j, bool firstPass) {
    RepairCounters& c = s_.counters;
    const bool fromNew = s_.purge && !firstPass;
    if (fromNew) writer_->flush();
    RecordReader& reader = fromNew ? *newReader_ : oldReader_;
    reader.forget();
    const int32_t n = fromNew ? engine::recordSlots(*s_.newData) - 1 : c.total;
    engine::IndexFile& ix = index(j);
    // The fast way builds the index in memory until the pass ends or a key is refused;
    // from then on the engine's own operations go on with the same tree.
    std::unique_ptr<engine::IndexBuilder> builder;
    if (s_.options.fastRebuild) builder = std::make_unique<engine::IndexBuilder>(ix);
    line_.startPass(n);
    int sinceRefresh = 0;
    bool checkDue = true;
    for (int32_t r = 1; r <= n; ++r) {
      line_.showRecord(r);
      reader.read(r, record_);
      const int32_t status = record_.status();
      if (status != catalog::kStatusInUse) {
        if (firstPass && status == catalog::kStatusMemo) ++c.memoRecords;
      } else {
        int32_t ref = r;
        if (firstPass && s_.purge) {
          if (s_.memoCopying) copyMemoChains(*writer_);
          ++c.copied;
          ref = writer_->add(record_.data());
        }
        key_ = catalog::buildKey(record_, j);
        if (builder) {
          if (!builder->insert(ref, key_)) {
            builder->finish();
            builder.reset();
            duplicateKey(j, ref);
          }
        } else if (!engine::insertKey(ix, ref, key_)) {
          duplicateKey(j, ref);
        }
        if (checkDue) {
          checkDue = false;
          if (abortRequested()) abortNow();
        }
      }
      if (++sinceRefresh >= refreshEvery_) {
        sinceRefresh = 0;
        line_.showCounter(r);
        checkDue = true;
        presentNow();
      }
    }
    if (builder) builder->finish();
    line_.showCounter(c.total - c.memoRecords);
  }

  // ---- the concurrent way ----

  void runConcurrent() {
    RepairCounters& c = s_.counters;
    // The image holds the data file the passes after the first read: the old one, or
    // the new one being copied (never more slots than movies times a full memo each).
    const int64_t maxSlots =
        s_.purge ? int64_t{c.total} * (1 + static_cast<int64_t>(memoFields_.size()) * 13) + 1 : int64_t{c.total} + 1;
    RecordImage image(maxSlots, s_.options.imageChunkRecords);
    std::vector<IndexTask*> order;
    for (int j : indexes_) {
      auto t = std::make_unique<IndexTask>();
      t->index = j;
      t->builder = std::make_unique<engine::IndexBuilder>(index(j));
      order.push_back(t.get());
      tasks_.push_back(std::move(t));
    }
    int threads = s_.options.workerThreads;
    if (threads <= 0) threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    threads = std::min<int>(threads, static_cast<int>(order.size()));
    // With a thread for every index all of them read the image together: the main
    // thread keeps only a little ahead of the slowest and uses its memory again.
    keepPace_ = threads == static_cast<int>(order.size());
    WorkerPool pool(order, image, threads);
    s_.stopWorkers = [&pool] { pool.stop(); };
    struct Forget {
      RepairState& s;
      ~Forget() { s.stopWorkers = nullptr; }
    } forget{s_};

    // The first pass: the main thread reads (or copies) the data file into the image.
    line_.startPass(c.total);
    if (s_.purge) {
      copyIntoImage(image, pool);
    } else {
      readIntoImage(image, pool);
    }
    image.complete();

    for (size_t i = 0; i < tasks_.size(); ++i) {
      IndexTask& t = *tasks_[i];
      const int32_t n = i == 0 ? c.total : (s_.purge ? image.count() : c.total);
      if (i > 0) line_.startPass(n);
      waitForTask(t, pool, [&] { return i == 0 ? firstPassShown() : t.progress.load(std::memory_order_relaxed); });
      if (t.outcome.load() == IndexTask::kBuilt) {
        t.builder->finish();
        line_.showRecord(n);
        line_.showCounter(c.total - c.memoRecords);
        continue;
      }
      pool.throwIfOutOfMemory();
      // A refused key: this index and every one after it go the sequential way, once
      // every index before it is complete.
      pool.stop();
      for (size_t k = i; k < tasks_.size(); ++k) tasks_[k]->builder.reset();
      for (size_t k = i; k < tasks_.size(); ++k) pass(tasks_[k]->index, false);
      break;
    }
    pool.join();
  }

  // The slot every worker still building has passed.
  int32_t slowestReader() const {
    int32_t slowest = INT32_MAX;
    for (const auto& t : tasks_) {
      if (t->outcome.load() == IndexTask::kPending) slowest = std::min(slowest, t->progress.load(std::memory_order_acquire));
    }
    return slowest;
  }

  // Before the main thread adds more to the image: chunks every worker has passed are
  // used again, and the main thread waits while it is far ahead of the slowest worker.
  void keepPace(RecordImage& image, WorkerPool& pool) {
    if (!keepPace_) return;
    const int32_t lead = kLeadChunks * image.chunkRecords();
    for (;;) {
      const int32_t slowest = slowestReader();
      image.recycleBelow(std::min(slowest, image.count()));
      if (slowest == INT32_MAX || image.count() - slowest <= lead) return;
      refreshFirstPass(pool);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Without purging: the old data file in blocks.
  void readIntoImage(RecordImage& image, WorkerPool& pool) {
    RepairCounters& c = s_.counters;
    int32_t r = 1;
    while (r <= c.total) {
      keepPace(image, pool);
      const int32_t count = image.runFrom(r, c.total - r + 1);
      uint8_t* block = image.at(r);
      engine::readRecords(*s_.oldData, r, count, block);
      for (int32_t i = 0; i < count; ++i) {
        if (engine::getInt32(block + static_cast<size_t>(i) * kRecordSize) == catalog::kStatusMemo) ++c.memoRecords;
      }
      r += count;
      image.setCount(r - 1);
      image.publish(r - 1);
      shownR_ = r - 1;
      refreshFirstPass(pool);
    }
  }

  // Purging: the movies and their memo chains copied, in order, into the image and
  // from there into the new data file.
  void copyIntoImage(RecordImage& image, WorkerPool& pool) {
    RepairCounters& c = s_.counters;
    ImageSink sink(image, *s_.newData);
    int sinceRefresh = 0;
    for (int32_t r = 1; r <= c.total; ++r) {
      oldReader_.read(r, record_);
      const int32_t status = record_.status();
      if (status == catalog::kStatusInUse) {
        if (s_.memoCopying) copyMemoChains(sink);
        ++c.copied;
        sink.add(record_.data());
        producedAt_.resize(static_cast<size_t>(image.count()) + 1, r);
      } else if (status == catalog::kStatusMemo) {
        ++c.memoRecords;
      }
      if (++sinceRefresh >= image.chunkRecords() || r == c.total) {
        sinceRefresh = 0;
        sink.publish(image.count());
        shownR_ = r;
        refreshFirstPass(pool);
        keepPace(image, pool);
      }
    }
  }

  // Where the first pass stands: the records read or copied and indexed.
  int32_t firstPassShown() const {
    const int32_t done = tasks_.front()->progress.load(std::memory_order_relaxed);
    if (!s_.purge) return std::min(shownR_, done);
    if (done <= 0 || producedAt_.empty()) return 0;
    const auto at = static_cast<size_t>(std::min<int64_t>(done, static_cast<int64_t>(producedAt_.size()) - 1));
    return std::min(shownR_, producedAt_[at]);
  }

  // Shows record r of the pass on the progress line; a key pressed meanwhile may abort
  // the repair, the workers stopped first.
  void showProgress(int32_t r, WorkerPool& pool) {
    line_.showRecord(r);
    line_.showCounter(r);
    presentNow();
    if (abortRequested()) {
      pool.stop();
      abortNow();
    }
  }

  void refreshFirstPass(WorkerPool& pool) { showProgress(firstPassShown(), pool); }

  // Shows the pass while its index is being built, until it is done.
  template <class Shown>
  void waitForTask(IndexTask& t, WorkerPool& pool, Shown shown) {
    while (t.outcome.load() == IndexTask::kPending) {
      showProgress(shown(), pool);
      pool.waitFor(t, kWaitTick);
    }
  }

  // ---- shared steps ----

  // Shows the screen when some time has passed since it was last shown.
  void presentNow() {
    platform::Host& h = platform::host();
    const int64_t now = h.clock->monotonicMs();
    if (now - lastPresentMs_ < s_.options.presentEveryMs) return;
    lastPresentMs_ = now;
    h.console->present();
  }

  // Copies the memo chains of the movie in record_ into the new data file, in chain
  // order, and points the movie's memo fields at the copies. A chain is followed as far
  // as it is sound (memochain.h): a damaged chain is cut where the damage begins.
  void copyMemoChains(RecordSink& sink) {
    RepairCounters& c = s_.counters;
    for (const MemoField& f : memoFields_) {
      uint8_t* field = record_.data() + f.offset;
      const int32_t head = engine::getInt32(field);
      int32_t newHead = 0;
      if (head != 0) {
        const std::vector<int32_t> chain = catalog::memoChainRecords(*s_.oldData, head, f.geometry);
        if (!chain.empty()) {
          int32_t cur = sink.add(record_.data());  // reserves the first slot
          for (size_t i = 0; i < chain.size(); ++i) {
            ++c.memoCopied;
            if (newHead == 0) newHead = cur;
            oldReader_.readAny(chain[i], memo_.data());
            const int32_t next = i + 1 < chain.size() ? sink.add(memo_.data()) : 0;
            engine::putInt32(memo_.data() + catalog::memo_format::nextOffset(kRecordSize), next);
            sink.write(cur, memo_.data());
            cur = next;
          }
        }
      }
      engine::putInt32(field, newHead);
    }
  }

  void duplicateKey(int j, int32_t ref) {
    support::beep(support::Beep::Error);
    screen::TextWindow* box = openDuplicateWindow(j, key_);
    if (!s_.purge) {
      // The message box goes two rows below the cursor: below the key, not over it.
      if (box != nullptr) {
        box->cursor.row = static_cast<int16_t>(box->y + box->height - 1);
        screen::ApplyCursorPosition(box->cursor);
      }
      screen::MessageBox("", kPressAnyKeyToContinue, 0);
      (void)support::readKey();
    } else {
      resolveDuplicate(j, ref);
    }
    screen::CloseWindow(box);
  }

  void resolveDuplicate(int j, int32_t ref) {
    writer_->flush();
    engine::IndexFile& ix = index(j);
    const std::string key = key_;
    std::string found = key;
    int32_t indexed = 0;
    if (!engine::findExact(ix, indexed, found)) return;
    MovieRecord processed;
    MovieRecord other;
    engine::readRecord(*s_.newData, ref, processed.data());
    engine::readRecord(*s_.newData, indexed, other.data());
    switch (chooseDuplicate(key, processed, other)) {
      case DuplicateChoice::kKeepProcessed: {
        removeRecord(indexed);
        std::string k = key;
        if (!engine::insertKey(ix, ref, k)) showStillDuplicate(j, key);
        break;
      }
      case DuplicateChoice::kKeepIndexed:
        removeRecord(ref);
        break;
      case DuplicateChoice::kNeither:
        removeRecord(indexed);
        removeRecord(ref);
        break;
      case DuplicateChoice::kBoth:
        break;
    }
    newReader_->forget();
  }

  // Removes a movie from the new data file: its memo chains, the movie and its entries
  // in the new indexes.
  void removeRecord(int32_t n) {
    RepairCounters& c = s_.counters;
    --c.copied;
    ++c.duplicatesDeleted;
    MovieRecord gone;
    engine::readRecord(*s_.newData, n, gone.data());
    if (s_.memoCopying) {
      for (const MemoField& f : memoFields_) {
        c.memoCopied -= catalog::deleteMemoChain(*s_.newData, engine::getInt32(gone.data() + f.offset), f.geometry);
      }
    }
    engine::deleteRecord(*s_.newData, n);
    for (int k : indexes_) removeEntry(index(k), n, catalog::buildKey(gone, k));
  }

  // Removes the entry (key, n). An index without duplicates finds entries by key alone:
  // there the entry is only removed when it is this record's, so that the other record
  // with the same key keeps its entry.
  static void removeEntry(engine::IndexFile& ix, int32_t n, std::string key) {
    if (!ix.allowDuplicates) {
      std::string found = key;
      int32_t ref = 0;
      if (!engine::findExact(ix, ref, found) || ref != n) return;
    }
    int32_t ref = n;
    engine::removeKey(ix, ref, key);
  }

  // A key pressed during the passes: the user may go on (F10) or abort (Esc). True for
  // an abort.
  bool abortRequested() {
    if (!support::keyPressed()) return false;
    (void)support::readKey();
    support::beep(support::Beep::Refusal);
    screen::TextWindow* box = openBox(0, 5, 68, 3, 78);
    if (box != nullptr) {
      screen::WriteText(support::centerText(kAbortQuestion, 68), 78, 1, 1, box);
      screen::WriteText(support::centerText(kAbortWarning, 68), 78, 1, 3, box);
    }
    bool abort = false;
    for (;;) {
      const uint8_t k = support::readKey();
      const bool extended = screen::ExtendedKey();
      if (extended && k == keys::kF10) break;
      if (!extended && k == keys::kEsc) {
        abort = true;
        break;
      }
    }
    screen::CloseWindow(box);
    return abort;
  }

  [[noreturn]] void abortNow() {
    s_.stopWorkers = nullptr;
    abortRepair();
  }

  RepairState& s_;
  ProgressLine line_;
  RecordReader oldReader_;
  std::unique_ptr<RecordReader> newReader_;
  std::unique_ptr<RecordWriter> writer_;
  std::vector<MemoField> memoFields_;
  std::vector<int> indexes_;  // the indexes rebuilt, in order
  std::vector<std::unique_ptr<IndexTask>> tasks_;  // the concurrent way: one per index
  bool keepPace_ = false;
  int refreshEvery_;
  int64_t lastPresentMs_ = -1'000'000;
  int32_t shownR_ = 0;                // the first pass: records read or copied
  std::vector<int32_t> producedAt_;   // the old record each image slot was copied for
  MovieRecord record_;
  MovieRecord memo_;
  std::string key_;
};

}  // namespace

void runPasses() {
  Passes passes;
  passes.run();
}

}  // namespace repair
