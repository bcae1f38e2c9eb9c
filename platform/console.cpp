/*
 * Moves text between the program and its standard streams. Each call asks anew whether the stream
 * is a real Windows console: if so, UTF-16 goes straight through the console calls, otherwise
 * UTF-8 goes through the C or C++ stream. Both ways of reading strip the line end through
 * withoutLineEnd.
 */
#include "platform/console.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
HANDLE handleOf(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  // GetConsoleMode fails for a pipe or a file, so a redirected stream gives null and takes the
  // UTF-8 path.
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}
#endif

QString withoutLineEnd(QString line) {
  if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
  if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

}  // namespace

void writeConsole(ConsoleStream stream, const QString& text) {
  FILE* file = stream == ConsoleStream::Output ? stdout : stderr;
#ifdef _WIN32
  if (const HANDLE console =
          handleOf(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE)) {
    // Text still in the C buffer must come out first, or it would appear after this text.
    std::fflush(file);
    const std::wstring wide = text.toStdWString();
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
#endif
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
  std::fflush(file);
}

std::optional<QString> readConsoleLine() {
#ifdef _WIN32
  if (const HANDLE console = handleOf(STD_INPUT_HANDLE)) {
    std::wstring line;
    wchar_t character = 0;
    DWORD read = 0;
    while (ReadConsoleW(console, &character, 1, &read, nullptr) && read == 1) {
      if (character == L'\n') return withoutLineEnd(QString::fromStdWString(line));
      line.push_back(character);
    }
    // Ended input without a character is absent; an unfinished last line is still returned.
    if (line.empty()) return std::nullopt;
    return withoutLineEnd(QString::fromStdWString(line));
  }
#endif
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return withoutLineEnd(QString::fromUtf8(line.data(), static_cast<int>(line.size())));
}

}  // namespace platform
