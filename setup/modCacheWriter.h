#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "rmods/modCacheFile.h"

class QThread;

// Writes the mods cache file on a thread of its own, at a low priority, one write at a
// time: a newer write, and the writer's end, stop the one under way, which leaves the file
// as it was. Stopping waits for one block of the file at the most, so the program's end
// never waits for a whole write.
class ModCacheWriter {
 public:
  ModCacheWriter() = default;
  ~ModCacheWriter();
  ModCacheWriter(const ModCacheWriter&) = delete;
  ModCacheWriter& operator=(const ModCacheWriter&) = delete;

  // Starts writing `readings` to the file at `path`.
  void write(const QString& path, modCacheFile::Readings readings);
  // Stops the write under way and waits for its thread.
  void stop();
  // Waits for the write under way to end.
  void wait();

 private:
  std::unique_ptr<QThread> thread_;
  std::shared_ptr<std::atomic<bool>> stop_;
};
