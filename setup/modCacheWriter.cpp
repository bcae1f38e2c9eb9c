/*
 * Gives each cache write a worker thread and a stop flag of its own, the flag being shared by this
 * object and that thread.
 */
#include "setup/modCacheWriter.h"

#include <QThread>
#include <utility>

#include "platform/threadPriority.h"
#include "rmods/modCache.h"
#include "utils/runtime/worker.h"

ModCacheWriter::~ModCacheWriter() {
  stop();
}

void ModCacheWriter::write(const QString& path, modCacheFile::Readings readings) {
  stop();
  // A new flag for each write: the old one stays true after stop() and would end this write too.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = worker::start(QStringLiteral("Mods cache writer"),
                          [path, readings = std::move(readings), stop = stop_]() mutable {
                            platform::lowerThreadPriority();
                            // Let go with the write, not with the thread object.
                            const modCacheFile::Readings written = std::move(readings);
                            ModCache::save(path, written, *stop);
                          });
}

void ModCacheWriter::stop() {
  // Set before waiting, or the wait would last for the whole write.
  if (stop_) *stop_ = true;
  wait();
}

void ModCacheWriter::wait() {
  if (thread_) thread_->wait();
}
