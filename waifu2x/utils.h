#pragma once

// The upscaler's support module: a record of named values, the training configuration,
// seeding and folder listing. Apart from the program's own `::utils`.

#include "waifu2x/srcnn.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>
#include <utility>
#include <variant>
#include <vector>

namespace waifu2x::utils {

// A value of a Namespace: a whole number, a fractional number, a truth value or a text.
class Value {
 public:
  Value(int value) : value_(static_cast<long long>(value)) {}
  Value(long long value) : value_(value) {}
  Value(double value) : value_(value) {}
  Value(bool value) : value_(value) {}
  Value(const char* value) : value_(QString::fromUtf8(value)) {}
  Value(QString value) : value_(std::move(value)) {}

  bool isInteger() const { return std::holds_alternative<long long>(value_); }
  bool isNumber() const { return !std::holds_alternative<QString>(value_); }
  // Numbers and truth values as numbers; throws std::invalid_argument for a text.
  long long toInteger() const;
  double toDouble() const;
  // The plain text form: "3", "0.5", "True", a text without quotes.
  QString text() const;

  bool operator==(const Value& other) const = default;

 private:
  std::variant<long long, double, bool, QString> value_;
};

// An ordered record of named values; every entry is readable by its name.
class Namespace {
 public:
  using Entries = std::vector<std::pair<QString, Value>>;

  Namespace() = default;
  explicit Namespace(Entries kwargs);

  const Entries& kwargs() const { return kwargs_; }
  // A new name goes to the end; a known one keeps its place and takes the value.
  void append(const QString& key, const Value& value);
  // Throws std::out_of_range naming the field when there is no such entry.
  const Value& get(const QString& name) const;
  bool has(const QString& name) const;
  // "name=value" pieces joined by ", ".
  QString text() const;

 private:
  Entries kwargs_;
};

// The configuration record of 20 entries for `base`'s settings and `model`. Throws
// std::out_of_range naming a field that `base` lacks, and std::domain_error for a
// validation_rate of 0 without `train`.
Namespace get_config(const Namespace& base, const Network& model, bool train = true);

// The upscaler's one process-wide generator, which load_filelist shuffles with.
std::mt19937_64& randomGenerator();

// Seeds the generator; a `gpu` of 0 or more then throws NoGpuBackendError.
void set_random_seed(std::uint64_t seed, int gpu = -1);

// The regular files (links followed) directly in `dir`, in the order the file system lists
// them, or shuffled. Throws std::filesystem::filesystem_error for a folder that can't be
// listed.
QStringList load_filelist(const QString& dir, bool shuffle = false);

}  // namespace waifu2x::utils
