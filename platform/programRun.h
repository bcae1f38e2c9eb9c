#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// What becomes of a started program's standard output.
enum class ProgramOutput {
  Discard,  // thrown away, so it never mixes with our own output
  Capture,  // kept, up to the limit given
  Inherit,  // written where ours goes, as a program started from a terminal would
};

struct ProgramRunResult {
  bool started = false;
  QString error;           // why it could not be started
  QByteArray output;       // captured standard output
  bool outputCut = false;  // more came than the limit kept
};

// Starts `program` with `arguments`, each handed over whole (no shell; on Windows no console
// window of its own), and waits for its end without a time limit. Its error output goes
// to ours. With ProgramOutput::Capture, up to `outputLimit` bytes of its standard output
// are kept and the rest is read and dropped, so the program never blocks on a full pipe.
// The exit status is not reported: callers judge a run by what it leaves behind.
ProgramRunResult runProgram(const QString& program, const QStringList& arguments,
                            ProgramOutput output = ProgramOutput::Discard, qint64 outputLimit = 0);

// Starts `program` with `arguments` in `workingFolder` (no shell; its output goes where
// ours goes; a console program gets its console window on Windows) and waits for its end
// without a time limit in a local event loop that takes no user input: the windows keep
// painting while nothing the user does reaches them.
ProgramRunResult runProgramKeepingPainting(const QString& program, const QStringList& arguments,
                                           const QString& workingFolder);

}  // namespace platform
