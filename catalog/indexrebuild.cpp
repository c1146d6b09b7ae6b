// The fast rebuild of a catalogue's indexes.
#include "catalog/indexrebuild.h"

#include <algorithm>
#include <climits>

#include "catalog/fileset.h"
#include "catalog/replacement.h"
#include "engine/blockio.h"
#include "engine/coding.h"
#include "engine/engine.h"
#include "platform/files.h"
#include "platform/host.h"

namespace catalog {

namespace {

// How long the main thread waits on one unfinished task between progress calls once the image is
// complete: 20 ms, so at most about 50 calls a second.
constexpr auto kWaitTick = std::chrono::milliseconds(20);

// The pool of the rebuild that is running, stopped when the program ends in the middle
// of it (a fatal engine error while reading): threads must not outlive the program.
std::atomic<WorkerPool*>& runningPool() {
  // One slot for the whole program: rebuildIndexes stores its pool here and clears it on leaving,
  // and the program-end handler takes it with exchange, so stop() runs at most once.
  static std::atomic<WorkerPool*> pool{nullptr};
  return pool;
}

// Whether a file can be created at path (it is then left empty): a file another
// program holds, or a directory that refuses new files, cannot. The DOS error or 0.
int creatable(const std::string& path) {
  std::unique_ptr<platform::OpenFile> file;
  // A refusal is returned before the file object is touched; a created file is closed at once and
  // left empty.
  const int r = platform::fileSystem().create(path, file);
  if (r != 0) return r;
  return file->close();
}

}  // namespace

RecordSource readingFrom(engine::DataFile& data) {
  // The slot count is taken once, here: records appended to the data file afterwards are not read
  // by this source.
  const int32_t slots = engine::recordSlots(data);
  return [&data, slots](int32_t first, uint8_t* block, int32_t most) {
    // Example: 5000 slots, first 4097, most 1024 gives min(1024, 903) = 903; once first reaches
    // the slot count, the count is 0 or less and the source says there are no more.
    const int32_t count = std::min(most, slots - first);
    if (count <= 0) return 0;
    engine::readRecords(data, first, count, block);
    return count;
  };
}

void buildIndex(IndexTask& task, RecordImage& image) {
  MovieRecord record;
  std::string key;
  int32_t slot = 1;
  for (;;) {
    // Returns the records published so far; fewer than slot only when the image is complete or the
    // task cancelled.
    const int32_t available = image.waitFor(slot, task.cancel);
    if (task.cancel.load(std::memory_order_relaxed)) {
      task.outcome.store(IndexTask::kCancelled);
      return;
    }
    // The cancel check above comes first, so a cancelled wait ends as kCancelled and never as
    // kBuilt.
    if (available < slot) break;  // the image is complete
    for (; slot <= available; ++slot) {
      std::memcpy(record.data(), image.record(slot), kMovieRecordSize);
      // Only movies in use give keys; other slots still count as done.
      if (record.status() == kStatusInUse) {
        key = buildKey(record, task.index);
        if (!task.builder->add(slot, key)) {
          if (task.skipRefused) {
            task.refused.fetch_add(1, std::memory_order_relaxed);
          } else {
            // The refused slot itself is not reported as done.
            task.progress.store(slot - 1, std::memory_order_relaxed);
            task.outcome.store(IndexTask::kRefused);
            return;
          }
        }
      }
      // Every 1024 slots (at 1024, 2048, ...) the progress is published with release, so the main
      // thread can recycle chunks before this run ends.
      if ((slot & 1023) == 0) {
        task.progress.store(slot, std::memory_order_release);
        if (task.cancel.load(std::memory_order_relaxed)) {
          task.outcome.store(IndexTask::kCancelled);
          return;
        }
      }
    }
    // Covers the end of a run that stopped between multiples of 1024.
    task.progress.store(available, std::memory_order_release);
  }
  task.outcome.store(IndexTask::kBuilt);
}

IndexRebuild rebuildIndexes(engine::DataFile& data, const std::array<engine::IndexFile*, kKeyCount>& indexes,
                            const RebuildProgress& progress, ImageChunks chunks) {
  return rebuildIndexes(readingFrom(data), engine::recordSlots(data), indexes, progress, chunks);
}

IndexRebuild rebuildIndexes(const RecordSource& source, int64_t maxSlots,
                            const std::array<engine::IndexFile*, kKeyCount>& indexes, const RebuildProgress& progress,
                            ImageChunks chunks) {
  chunks.records = std::max<int32_t>(1, chunks.records);
  chunks.lead = std::max<int32_t>(1, chunks.lead);
  IndexRebuild result;
  // Slot 0 is never read: maxSlots 1 (or less) gives a total of 0, and the reading loop does not
  // run.
  const auto total = static_cast<int32_t>(std::clamp<int64_t>(maxSlots - 1, 0, INT32_MAX));
  std::vector<std::unique_ptr<IndexTask>> tasks;
  std::vector<IndexTask*> order;
  for (int k = 1; k <= kKeyCount; ++k) {
    engine::IndexFile* ix = indexes[static_cast<size_t>(k - 1)];
    if (ix == nullptr) continue;
    auto t = std::make_unique<IndexTask>();
    t->index = k;
    t->builder = std::make_unique<engine::IndexBuilder>(*ix);
    // Duplicate keys are counted per index, not a reason to stop.
    t->skipRefused = true;
    order.push_back(t.get());
    tasks.push_back(std::move(t));
  }
  // The least progress among tasks still pending; INT32_MAX when none is pending, which lets the
  // reading thread run on without waiting.
  auto slowest = [&] {
    int32_t s = INT32_MAX;
    for (const auto& t : tasks)
      if (t->outcome.load() == IndexTask::kPending) s = std::min(s, t->progress.load(std::memory_order_acquire));
    return s;
  };
  auto show = [&](int32_t done) {
    if (progress) progress(std::clamp(done, 0, total), total);
  };

  RecordImage image(int64_t{total} + 1, chunks.records);
  {
    // A thread for every index: all of them read the image together, so the chunks
    // every one has passed are used again.
    WorkerPool pool(order, image, static_cast<int>(order.size()));
    runningPool().store(&pool);
    platform::atProgramEnd([] {
      if (WorkerPool* p = runningPool().exchange(nullptr)) p->stop();
    });
    // Declared after the pool, so it is destroyed first and the slot is cleared before the pool
    // goes.
    struct Forget {
      ~Forget() { runningPool().store(nullptr); }
    } forget;

    int32_t r = 1;
    while (r <= total) {
      for (;;) {
        const int32_t s = slowest();
        // The minimum with count() because the slowest may be INT32_MAX.
        image.recycleBelow(std::min(s, image.count()));
        // The reader may be at most lead × records slots ahead of the slowest task: with 1024 and
        // 8, a count of 10000 and a slowest of 1800 (8200 ahead) waits.
        if (s == INT32_MAX || image.count() - s <= chunks.lead * chunks.records) break;
        show(s);
        // Only a short pause: the loop checks every task's progress again.
        if (!tasks.empty()) pool.waitFor(*tasks.front(), std::chrono::milliseconds(1));
      }
      uint8_t* block = image.at(r);
      // runFrom keeps the block within one chunk (records 1024, r 1000: 25 records), and the cap
      // stops a source that returns more than the slots left.
      const int32_t count = std::min(source(r, block, image.runFrom(r, total - r + 1)), total - r + 1);
      if (count <= 0) break;
      for (int32_t i = 0; i < count; ++i)
        if (engine::getInt32(block + static_cast<size_t>(i) * kMovieRecordSize) == kStatusInUse) ++result.movies;
      r += count;
      // The count is set and then published with release, so workers only read records whose bytes
      // are written.
      image.setCount(r - 1);
      image.publish(r - 1);
      show(std::min(slowest(), r - 1));
    }
    // Wakes workers waiting beyond the last published slot, so each one ends.
    image.complete();
    for (const auto& t : tasks) {
      while (t->outcome.load() == IndexTask::kPending) {
        show(slowest());
        pool.waitFor(*t, kWaitTick);
      }
    }
    // Threads are joined before the builders are finished on this thread; a task short of memory
    // is reported here as std::bad_alloc.
    pool.join();
    pool.throwIfOutOfMemory();
  }
  for (const auto& t : tasks) {
    t->builder->finish();
    result.refused[static_cast<size_t>(t->index - 1)] = t->refused.load();
  }
  show(total);
  return result;
}

CatalogueRebuild rebuildCatalogueIndexes(const std::string& dir, const CatalogueNames& names,
                                         const RebuildProgress& progress, ImageChunks chunks) {
  engine::DataFile data;
  const std::string dataPath = joinPath(dir, names.dataFile);
  if (!engine::openDataFile(data, dataPath, kMovieRecordSize)) {
    CatalogueRebuild result;
    // A failed open with no engine I/O status is reported as access denied.
    result.error = engine::state().ioStatus != 0 ? engine::state().ioStatus : platform::dos::kAccessDenied;
    result.file = names.dataFile;
    return result;
  }
  struct Release {
    engine::DataFile& data;
    ~Release() {
      if (data.isOpen()) engine::releaseDataFile(data);
    }
  } release{data};
  return rebuildCatalogueIndexes(data, dir, names, progress, chunks);
}

CatalogueRebuild rebuildCatalogueIndexes(engine::DataFile& data, const std::string& dir, const CatalogueNames& names,
                                         const RebuildProgress& progress, ImageChunks chunks) {
  return rebuildCatalogueIndexes(readingFrom(data), engine::recordSlots(data), dir, names, progress, chunks);
}

CatalogueRebuild rebuildCatalogueIndexes(const RecordSource& source, int64_t maxSlots, const std::string& dir,
                                         const CatalogueNames& names, const RebuildProgress& progress,
                                         ImageChunks chunks) {
  CatalogueRebuild result;
  const RecordDefinition& def = recordDefinition();
  std::array<std::unique_ptr<engine::IndexFile>, kKeyCount> fresh;
  std::array<engine::IndexFile*, kKeyCount> indexes{};
  std::vector<FileMove> moves;
  auto discard = [&] {
    for (int k = 1; k <= kKeyCount; ++k) {
      if (!fresh[static_cast<size_t>(k - 1)]) continue;
      fresh[static_cast<size_t>(k - 1)].reset();  // dropped unwritten
      platform::eraseFile(joinPath(dir, temporaryName(k)));
    }
  };
  for (int k = 1; k <= kKeyCount; ++k) {
    const KeyDefinition& key = def.keys[static_cast<size_t>(k - 1)];
    // Only keys with a length get a new index file; the rest stay nullptr and are not rebuilt.
    if (key.keyLength <= 0) continue;
    const std::string path = joinPath(dir, temporaryName(k));
    // The engine treats a refused index file as fatal; here it is an ordinary outcome.
    if (const int r = creatable(path); r != 0) {
      // The temporary files already made are erased before returning.
      discard();
      result.error = r;
      result.file = temporaryName(k);
      return result;
    }
    auto ix = std::make_unique<engine::IndexFile>();
    engine::createIndexFile(*ix, path, static_cast<uint8_t>(key.keyLength), key.duplicates);
    indexes[static_cast<size_t>(k - 1)] = ix.get();
    fresh[static_cast<size_t>(k - 1)] = std::move(ix);
    moves.push_back(FileMove{temporaryName(k),
                             platform::resolveExisting(joinPath(dir, names.indexFiles[static_cast<size_t>(k - 1)]))});
    // Only the name: the target lies in dir.
    std::string& to = moves.back().to;
    // The target is kept as a name alone, its directory stripped.
    if (const size_t slash = to.find_last_of('/'); slash != std::string::npos) to.erase(0, slash + 1);
  }

  result.found = rebuildIndexes(source, maxSlots, indexes, progress, chunks);

  for (int k = 1; k <= kKeyCount; ++k) {
    auto& ix = fresh[static_cast<size_t>(k - 1)];
    if (!ix) continue;
    // Every new index is closed before its file is committed or renamed.
    engine::closeIndexFile(*ix);
    ix.reset();
  }
  // Used only before the commit: it erases every temporary file, so the old indexes remain.
  auto giveUp = [&](int r, const std::string& file) {
    for (const FileMove& m : moves) platform::eraseFile(joinPath(dir, m.from));
    result.error = r;
    result.file = file;
    return result;
  };
  for (const FileMove& m : moves)
    if (const int r = commitClosedFile(joinPath(dir, m.from)); r != 0) return giveUp(r, m.from);
  Replacement replacement(dir, moves);
  if (const int r = replacement.checkTargets(); r != 0) return giveUp(r, replacement.failedMove()->to);
  if (const int r = replacement.commit(); r != 0) return giveUp(r, std::string(kReplacementMarker));
  // Committed: whatever fails from here on is completed at the next opening.
  if (const int r = replacement.renameAll(); r != 0) {
    result.error = r;
    // The file named is the move that failed when one is known, otherwise the marker.
    result.file = replacement.failedMove() ? replacement.failedMove()->to : std::string(kReplacementMarker);
    return result;
  }
  // A failure here leaves the new indexes already in place; only the error and the marker are
  // reported.
  if (const int r = replacement.finish(); r != 0) {
    result.error = r;
    result.file = std::string(kReplacementMarker);
  }
  return result;
}

}  // namespace catalog
