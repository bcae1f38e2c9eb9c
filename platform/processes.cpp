#include "platform/processes.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <memory>
#include <system_error>
#else
#include <QFile>

#include "platform/listFolder.h"
#endif

namespace platform {

#ifdef _WIN32

std::optional<QStringList> runningProcessNames(QString* error) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    if (error)
      *error = QString::fromLocal8Bit(
          std::system_category().message(static_cast<int>(GetLastError())).c_str());
    return std::nullopt;
  }
  const std::unique_ptr<void, decltype(&CloseHandle)> guard(snapshot, &CloseHandle);
  QStringList names;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    names.append(QString::fromWCharArray(entry.szExeFile));
  return names;
}

#else

namespace {

// The kernel keeps this many bytes of a process's name.
constexpr int kKernelNameLength = 15;

// The name of process `pid` from its stat line, completed from the first word of its
// command line where the kernel cut it; absent when the process is gone, denied to us
// or a zombie.
std::optional<QString> processName(const QString& pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  // "pid (name) state …": the name may itself hold blanks and parentheses.
  const int open = line.indexOf('(');
  const int close = line.lastIndexOf(')');
  if (open < 0 || close < open || close + 2 >= line.size()) return std::nullopt;
  const char state = line.at(close + 2);
  if (state == 'Z' || state == 'X') return std::nullopt;
  const QByteArray name = line.mid(open + 1, close - open - 1);
  if (name.size() < kKernelNameLength) return QString::fromUtf8(name);
  // The kernel cuts bytes, maybe inside a character: compare the bytes.
  QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!commandLine.open(QIODevice::ReadOnly)) return QString::fromUtf8(name);
  const QByteArray first = commandLine.readAll().split('\0').value(0);
  const QByteArray program = first.mid(first.lastIndexOf('/') + 1);
  return QString::fromUtf8(program.startsWith(name) ? program : name);
}

}  // namespace

std::optional<QStringList> runningProcessNames(QString* error) {
  const std::optional<QStringList> entries = listFolder(QStringLiteral("/proc"), error);
  if (!entries) return std::nullopt;
  QStringList names;
  for (const QString& entry : *entries) {
    bool number = false;
    entry.toLongLong(&number);
    if (!number) continue;
    if (std::optional<QString> name = processName(entry)) names.append(*name);
  }
  return names;
}

#endif

bool startDetached(const QString& program, const QString& workingFolder, QString* error) {
  return startDetached(program, {}, workingFolder, error);
}

bool startDetached(const QString& program, const QStringList& arguments,
                   const QString& workingFolder, QString* error) {
  // Qt starts the program in a session of its own (setsid) where the system has
  // sessions, and reports a program that could not be run.
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setWorkingDirectory(workingFolder);
  if (process.startDetached()) return true;
  if (error) *error = process.errorString();
  return false;
}

void pauseKeepingPainting(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace platform
