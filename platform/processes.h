#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The executable file names of the running processes ("Kolvanix.exe" on Windows); a
// process that ends, is denied to us or is left only as a zombie while the list is read
// is passed over. Here the name is the kernel's name of the process, completed from its
// command line where the kernel cut it short. Absent, with the reason in `error`, when the
// list itself can't be read.
std::optional<QStringList> runningProcessNames(QString* error = nullptr);

// Starts the program at `program` without arguments in `workingFolder`, detached in a new
// process session, its console streams not redirected, and returns without waiting for
// it. False, with the reason in `error`, when it could not be started.
bool startDetached(const QString& program, const QString& workingFolder, QString* error = nullptr);
// The same with `arguments`, each handed over whole (no shell). An empty `workingFolder`
// leaves the program in ours.
bool startDetached(const QString& program, const QStringList& arguments,
                   const QString& workingFolder, QString* error = nullptr);

// Lets the event loop run for `milliseconds` without user input: the windows keep
// painting while nothing the user does reaches them.
void pauseKeepingPainting(int milliseconds);

}  // namespace platform
