// The core of the fast rebuild of a catalogue's indexes, shared by AFFIX and by RMK
// (which rebuilds the indexes of a catalogue left open by a crash).
//
// - RecordImage: slots 1 .. n of a data file in memory, in chunks that never move; one
//   thread (the one that runs the engine) fills and publishes records, worker threads
//   read the published ones and wait for more until the image is complete.
// - IndexTask, buildIndex: one index built in memory (engine/indexbuild.h) from the
//   movies of the image, each key with its slot number.
// - WorkerPool: worker threads taking the index tasks in order.
// - rebuildIndexes(): the whole rebuild without purging, as RMK runs it: every index at
//   once, the data file read in blocks, memory bounded by a few chunks.
// - rebuildCatalogueIndexes(): the same on a catalogue's files, the new index files put
//   in place as a whole (replacement.h).
// - Both can take their records from a RecordSource instead of reading the data file:
//   a program that appends records (RMK's import of a CSV file) writes them while the
//   indexes are built from them.
//
// The results are the files AFFIX makes without purging, byte for byte: the keys of the
// movies in slot order, each with its record number; an index without duplicates leaves
// out a movie whose key it already holds (a movie number stored twice).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "engine/indexbuild.h"
#include "engine/indexfile.h"

namespace catalog {

// Slots 1 .. count of the data file in memory, in chunks that never move. The main
// thread adds and changes records and then publishes them; workers read published
// records only, and wait for more until the image is complete.
class RecordImage {
 public:
  RecordImage(int64_t maxSlots, int32_t chunkRecords)
      : chunkRecords_(std::max(1, chunkRecords)), chunks_(static_cast<size_t>(maxSlots / chunkRecords_ + 2)) {}

  int32_t chunkRecords() const { return chunkRecords_; }

  // The main thread's side.
  uint8_t* at(int32_t n) {
    auto& chunk = chunks_[static_cast<size_t>((n - 1) / chunkRecords_)];
    if (!chunk) {
      if (!spare_.empty()) {
        chunk = std::move(spare_.back());
        spare_.pop_back();
      } else {
        chunk = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunkRecords_) * kMovieRecordSize);
      }
    }
    return chunk.get() + static_cast<size_t>((n - 1) % chunkRecords_) * kMovieRecordSize;
  }
  // Every reader is past slot `done`: the chunks below it are used again for new
  // records (fresh memory costs more than the copying).
  void recycleBelow(int32_t done) {
    for (; recycled_ < done / chunkRecords_; ++recycled_) {
      auto& chunk = chunks_[static_cast<size_t>(recycled_)];
      if (chunk) spare_.push_back(std::move(chunk));
    }
  }
  int32_t count() const { return count_; }
  // A new slot at the end, filled with record.
  int32_t add(const uint8_t* record) {
    const int32_t n = ++count_;
    std::memcpy(at(n), record, kMovieRecordSize);
    return n;
  }
  // Records that fit in one piece from n on (they share a chunk), at most limit.
  int32_t runFrom(int32_t n, int32_t limit) const {
    return std::min(limit, chunkRecords_ - (n - 1) % chunkRecords_);
  }
  void setCount(int32_t n) { count_ = n; }
  void publish(int32_t upTo) {
    published_.store(upTo, std::memory_order_release);
    wake();
  }
  void complete() {
    complete_.store(true, std::memory_order_release);
    wake();
  }
  void wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    more_.notify_all();
  }

  // The workers' side: a published record, and waiting for record n (returns the
  // records published, fewer than n when the image is complete or the wait cancelled).
  const uint8_t* record(int32_t n) const {
    return chunks_[static_cast<size_t>((n - 1) / chunkRecords_)].get() +
           static_cast<size_t>((n - 1) % chunkRecords_) * kMovieRecordSize;
  }
  int32_t waitFor(int32_t n, const std::atomic<bool>& cancel) {
    int32_t p = published_.load(std::memory_order_acquire);
    if (p >= n) return p;
    std::unique_lock<std::mutex> lock(mutex_);
    more_.wait(lock, [&] {
      p = published_.load(std::memory_order_acquire);
      return p >= n || complete_.load(std::memory_order_acquire) || cancel.load(std::memory_order_relaxed);
    });
    return p;
  }

 private:
  int32_t chunkRecords_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::vector<std::unique_ptr<uint8_t[]>> spare_;
  int32_t recycled_ = 0;  // chunks before this one are no longer read
  int32_t count_ = 0;
  std::atomic<int32_t> published_{0};
  std::atomic<bool> complete_{false};
  std::mutex mutex_;
  std::condition_variable more_;
};

// The image as the place the copied records go; published records are appended to the
// new data file in blocks.

// One index built from the image on a worker thread.
struct IndexTask {
  enum Outcome : int { kPending = 0, kBuilt, kRefused, kCancelled, kNoMemory };

  int index = 0;  // 1..7
  std::unique_ptr<engine::IndexBuilder> builder;
  // A key the index refuses (one without duplicates that holds it already) is left out
  // and counted; otherwise the task ends with kRefused at the first one.
  bool skipRefused = false;
  std::atomic<int32_t> refused{0};
  std::atomic<int32_t> progress{0};  // slots of the image done
  std::atomic<bool> cancel{false};
  std::atomic<int> outcome{kPending};
};

// Builds one index from the image: the movies' keys with their slot numbers.
void buildIndex(IndexTask& task, RecordImage& image);

// Worker threads taking the index tasks in order.
class WorkerPool {
 public:
  // Goes on with the threads the system could start (it may refuse some when memory is
  // short); when it could start none, nothing runs and std::bad_alloc is thrown.
  WorkerPool(std::vector<IndexTask*> tasks, RecordImage& image, int threads) : tasks_(std::move(tasks)), image_(image) {
    threads_.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (threads_.empty() && threads > 0) throw std::bad_alloc();
  }
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Cancels every task not finished and waits for the threads.
  void stop() {
    for (IndexTask* t : tasks_) t->cancel.store(true);
    image_.wake();
    join();
  }
  void join() {
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  // When a task ran out of memory: every thread stopped, std::bad_alloc is thrown on
  // the calling (main) thread.
  void throwIfOutOfMemory() {
    bool short_ = false;
    for (const IndexTask* t : tasks_) short_ = short_ || t->outcome.load() == IndexTask::kNoMemory;
    if (!short_) return;
    stop();
    throw std::bad_alloc();
  }
  // Waits until the task is finished or the time has passed.
  void waitFor(const IndexTask& task, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(doneMutex_);
    done_.wait_for(lock, timeout, [&] { return task.outcome.load() != IndexTask::kPending; });
  }

 private:
  void work() {
    for (;;) {
      const size_t i = next_.fetch_add(1);
      if (i >= tasks_.size()) return;
      IndexTask& t = *tasks_[i];
      if (t.cancel.load()) {
        t.outcome.store(IndexTask::kCancelled);
        continue;
      }
      try {
        buildIndex(t, image_);
      } catch (const std::bad_alloc&) {
        // Said by the main thread (throwIfOutOfMemory): a worker has no screen.
        t.outcome.store(IndexTask::kNoMemory);
      }
      { std::lock_guard<std::mutex> lock(doneMutex_); }
      done_.notify_all();
    }
  }

  std::vector<IndexTask*> tasks_;
  RecordImage& image_;
  std::atomic<size_t> next_{0};
  std::mutex doneMutex_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
};

// What a rebuild without purging found.
struct IndexRebuild {
  int32_t movies = 0;  // movies indexed
  // Per index 1..7 (at [0..6]): movies left out because the index refused their key.
  std::array<int32_t, kKeyCount> refused{};
  int32_t leftOut() const {
    int32_t n = 0;
    for (int32_t r : refused) n += r;
    return n;
  }
};

// Called on the calling thread now and then: records done of the whole.
using RebuildProgress = std::function<void(int32_t done, int32_t total)>;

// How the image of the data file is held: records per chunk, and how many chunks the
// reading thread may run ahead of the slowest index (a few megabytes as shipped).
struct ImageChunks {
  int32_t records = 1024;
  int32_t lead = 8;
};

// Builds the indexes from the data file: indexes[k - 1] is an index file just created
// (open, empty) for key k, or nullptr for a key not rebuilt. The data file is only
// read; every index is built on a worker thread of its own, and finished (its pages
// written) before this returns. I/O failures are fatal, as every engine failure.
IndexRebuild rebuildIndexes(engine::DataFile& data, const std::array<engine::IndexFile*, kKeyCount>& indexes,
                            const RebuildProgress& progress, ImageChunks chunks = {});

// Where the records of a rebuild come from when they are not only read from the data
// file: a producer that puts the records of slots first .. first + n - 1 (n at most
// `most`) into block and returns n, 0 when there are no more. It runs on the calling
// thread while the indexes are being built, so that a program that writes the records
// (an import appending movies) builds the indexes at the same time.
using RecordSource = std::function<int32_t(int32_t first, uint8_t* block, int32_t most)>;
// The records of the data file as it stands (its slots now).
RecordSource readingFrom(engine::DataFile& data);
// The same as above with the records from source (at most maxSlots - 1 of them, slots
// 1 and on); the progress total is that most.
IndexRebuild rebuildIndexes(const RecordSource& source, int64_t maxSlots,
                            const std::array<engine::IndexFile*, kKeyCount>& indexes, const RebuildProgress& progress,
                            ImageChunks chunks = {});

// The outcome of rebuilding a catalogue's index files.
struct CatalogueRebuild {
  int error = 0;     // 0, or the DOS error that stopped it before anything was replaced
  std::string file;  // the file that error concerns
  IndexRebuild found;
};

// Rebuilds the seven index files of catalogue `names` in directory `dir` from its data
// file: new index files under their temporary names, then put in place as a whole. The
// data file is held (locked) throughout and left as it was. A data file that cannot be
// opened (held by another program, no permission) or a temporary file that cannot be
// made ends it before anything changed; a failure of the final steps after the commit
// is completed at the next opening (recoverReplacement).
CatalogueRebuild rebuildCatalogueIndexes(const std::string& dir, const CatalogueNames& names,
                                         const RebuildProgress& progress, ImageChunks chunks = {});
// The same from a data file the caller holds open (and keeps open): its movies reach
// the new indexes without the file ever being let go. Precondition: the catalogue's
// index files are not open (their names are replaced).
CatalogueRebuild rebuildCatalogueIndexes(engine::DataFile& data, const std::string& dir, const CatalogueNames& names,
                                         const RebuildProgress& progress, ImageChunks chunks = {});
// The same with the records from a source (see above), for a program that appends
// records to the data file it holds while the indexes are built.
CatalogueRebuild rebuildCatalogueIndexes(const RecordSource& source, int64_t maxSlots, const std::string& dir,
                                         const CatalogueNames& names, const RebuildProgress& progress,
                                         ImageChunks chunks = {});

}  // namespace catalog
