#pragma once

#include <QProcess>

namespace platform {

// A process that starts at the head of a process group of its own, so that it can be
// ended together with every program it started.
class GroupedProcess : public QProcess {
 public:
  using QProcess::QProcess;

 protected:
#ifndef _WIN32
  void setupChildProcess() override;
#endif
};

// Ends at once the process `pid` and the programs it started (its process group; on
// Windows its process tree). Safe from any thread; a process already gone is no failure.
void killProcessTree(qint64 pid);

}  // namespace platform
