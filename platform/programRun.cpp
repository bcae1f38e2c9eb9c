#include "platform/programRun.h"

#include <QProcess>

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace platform {

ProgramRunResult runProgram(const QString& program, const QStringList& arguments,
                            ProgramOutput output, qint64 outputLimit) {
  ProgramRunResult result;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setInputChannelMode(QProcess::ManagedInputChannel);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (output == ProgramOutput::Discard) process.setStandardOutputFile(QProcess::nullDevice());
#ifdef _WIN32
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(-1)) {
    result.error = process.errorString();
    return result;
  }
  result.started = true;
  process.closeWriteChannel();
  const auto take = [&] {
    const QByteArray chunk = process.readAllStandardOutput();
    const qint64 room = std::max<qint64>(0, outputLimit - result.output.size());
    if (chunk.size() > room) result.outputCut = true;
    result.output.append(chunk.left(static_cast<int>(std::min<qint64>(room, chunk.size()))));
  };
  while (process.state() != QProcess::NotRunning) {
    if (output == ProgramOutput::Capture) {
      if (!process.waitForReadyRead(-1) && process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
      take();
    } else {
      process.waitForFinished(-1);
    }
  }
  if (output == ProgramOutput::Capture) take();
  return result;
}

}  // namespace platform
