/*
 * Passes the updater's console calls on to the platform layer, choosing the output or the error
 * stream for what is written.
 */
#include "updater/console.h"

#include "platform/console.h"

namespace updater {

void SystemConsole::write(const QString& text) {
  platform::writeConsole(platform::ConsoleStream::Output, text);
}

void SystemConsole::writeError(const QString& text) {
  platform::writeConsole(platform::ConsoleStream::Error, text);
}

std::optional<QString> SystemConsole::readLine() {
  return platform::readConsoleLine();
}

}  // namespace updater
