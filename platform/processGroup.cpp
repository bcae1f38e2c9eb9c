/*
 * Kills a process along with those it started, through taskkill on Windows and through a process
 * group elsewhere, which GroupedProcess creates in the child.
 */
#include "platform/processGroup.h"

#ifdef _WIN32
#include <QStringList>

#include "platform/programRun.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

void killProcessTree(qint64 pid) {
  if (pid <= 0) return;
  runProgram(QStringLiteral("taskkill"), {QStringLiteral("/T"), QStringLiteral("/F"),
                                          QStringLiteral("/PID"), QString::number(pid)});
}

#else

void GroupedProcess::setupChildProcess() {
  ::setpgid(0, 0);
}

void killProcessTree(qint64 pid) {
  // Zero would signal the caller's own group.
  if (pid <= 0) return;
  ::kill(static_cast<pid_t>(-pid), SIGKILL);
}

#endif

}  // namespace platform
