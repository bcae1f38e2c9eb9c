#pragma once

#include <QString>
#include <optional>

namespace updater {

// The console the updater talks through: lines to the player, failures to the error
// output, the player's answers in.
class Console {
 public:
  virtual ~Console() = default;
  // Writes `text` as it is (a question carries no line break of its own).
  virtual void write(const QString& text) = 0;
  virtual void writeError(const QString& text) = 0;
  // One line typed by the player without its line break; absent once the input is closed.
  virtual std::optional<QString> readLine() = 0;

  void writeLine(const QString& line) { write(line + QLatin1Char('\n')); }
};

// The process's own standard streams.
class SystemConsole : public Console {
 public:
  void write(const QString& text) override;
  void writeError(const QString& text) override;
  std::optional<QString> readLine() override;
};

}  // namespace updater
