/*
 * Runs a program to its end, either blocking the calling thread or turning a local event loop that
 * leaves user input out. Both ways start through one helper, which sets up the channels before the
 * start, waits until the program runs and then closes its input. A failed start returns at once
 * with the reason in the result.
 */
#include "platform/programRun.h"

#include <QEventLoop>
#include <QProcess>

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace platform {
namespace {

// Starts `process`: no shell, standard input closed at once, error output to ours. False,
// with the reason in `result`, when it could not be started.
bool startProcess(QProcess& process, const QString& program, const QStringList& arguments,
                  ProgramOutput output, bool consoleWindow, ProgramRunResult& result) {
  process.setProgram(program);
  process.setArguments(arguments);
  process.setInputChannelMode(QProcess::ManagedInputChannel);
  process.setProcessChannelMode(output == ProgramOutput::Inherit ? QProcess::ForwardedChannels
                                                                 : QProcess::ForwardedErrorChannel);
  if (output == ProgramOutput::Discard) process.setStandardOutputFile(QProcess::nullDevice());
#ifdef _WIN32
  if (!consoleWindow)
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#else
  Q_UNUSED(consoleWindow);
#endif
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(-1)) {
    result.error = process.errorString();
    return false;
  }
  result.started = true;
  // A program that reads its standard input meets the end of it instead of waiting for text that
  // never comes.
  process.closeWriteChannel();
  return true;
}

}  // namespace

ProgramRunResult runProgram(const QString& program, const QStringList& arguments,
                            ProgramOutput output, qint64 outputLimit) {
  ProgramRunResult result;
  QProcess process;
  if (!startProcess(process, program, arguments, output, false, result)) return result;
  const auto take = [&] {
    const QByteArray chunk = process.readAllStandardOutput();
    // With a limit of 10, 8 bytes kept and a chunk of 5, room is 2: two bytes are appended and
    // outputCut is set. Once room is 0 the chunks are still read, only not kept.
    const qint64 room = std::max<qint64>(0, outputLimit - result.output.size());
    if (chunk.size() > room) result.outputCut = true;
    result.output.append(chunk.left(static_cast<int>(std::min<qint64>(room, chunk.size()))));
  };
  while (process.state() != QProcess::NotRunning) {
    if (output == ProgramOutput::Capture) {
      // When the wait ends without data while the program still runs, waiting for its end keeps
      // the loop from spinning.
      if (!process.waitForReadyRead(-1) && process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
      take();
    } else {
      process.waitForFinished(-1);
    }
  }
  // Fetches what is still buffered after the end, also when the program ended before the loop was
  // entered.
  if (output == ProgramOutput::Capture) take();
  return result;
}

ProgramRunResult runProgramKeepingPainting(const QString& program, const QStringList& arguments,
                                           const QString& workingFolder) {
  ProgramRunResult result;
  QProcess process;
  process.setWorkingDirectory(workingFolder);
  if (!startProcess(process, program, arguments, ProgramOutput::Inherit, true, result))
    return result;
  QEventLoop loop;
  QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                   &QEventLoop::quit);
  // It may have ended before the connection was made.
  if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return result;
}

}  // namespace platform
