// The console program that installs a release unpacked into the program's `temp` and
// starts Kolvanix again.
#include "platform/executablePath.h"
#include "platform/processes.h"
#include "updater/console.h"
#include "updater/updater_run.h"

int main() {
  updater::SystemConsole console;
  return updater::runFromExecutable(console, platform::runningProcessNames,
                                    platform::executablePath());
}
