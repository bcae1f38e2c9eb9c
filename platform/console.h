#pragma once

#include <QString>
#include <optional>

namespace platform {

// The process's console streams, for programs that talk to a person in a terminal.
enum class ConsoleStream { Output, Error };

// Writes `text` as it is and flushes it: in UTF-16 to a Windows console, in UTF-8 to
// anything else (a terminal here, a pipe, a file).
void writeConsole(ConsoleStream stream, const QString& text);

// One line of the standard input without its line break (nor a carriage return before
// it); absent once the input has ended.
std::optional<QString> readConsoleLine();

}  // namespace platform
