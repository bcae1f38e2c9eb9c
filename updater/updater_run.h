#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include "updater/updater_files.h"

namespace updater {

class Console;

// The names of the running processes; absent, with the reason in `error`, when the list
// can't be read.
using ProcessLister = std::function<std::optional<QStringList>(QString* error)>;

struct RunOptions {
  // How often the process list is read while Kolvanix still runs, and after how long of
  // waiting the player is asked whether to keep waiting.
  std::chrono::milliseconds pollInterval{250};
  std::chrono::milliseconds waitBound{30000};
  files::Steps steps = files::systemSteps();
};

// Installs the release unpacked into the program folder's `temp` over the program in
// `programFolder` (absolute): waits for Kolvanix to close, asks, puts the program's entries
// aside, moves the release's in, and starts Kolvanix from the program folder. When the
// release can't be placed whole, the previous program is put back and started. Returns the
// exit status: 0 when installed or declined with nothing changed, 1 otherwise.
int run(Console& console, const ProcessLister& processes, const QString& programFolder,
        const RunOptions& options = {});

// The program folder of the updater whose executable is at `executable`: the folder that
// holds temp/updater/<executable> ("temp" and "updater" in any letter case). Empty when the
// executable lies elsewhere.
QString programFolderOf(const QString& executable);

// The whole program for the updater at `executable`: finds its program folder, makes it the
// working folder and runs there; status 1 with one error line when it lies elsewhere.
int runFromExecutable(Console& console, const ProcessLister& processes, const QString& executable,
                      const RunOptions& options = {});

}  // namespace updater
