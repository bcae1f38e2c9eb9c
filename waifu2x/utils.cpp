/*
 * Keeps settings of mixed types in an ordered list of names, derives a training or validation
 * configuration from such a list and a network's geometry, and lists the files of a folder.
 * get_config reads its base through Namespace::get, so a missing setting ends it with an exception
 * instead of a default. set_random_seed and load_filelist share one random generator, so the order
 * of a shuffled list depends on the seed and on every draw made since.
 */
#include "waifu2x/utils.h"

#include "utils/text/pycompat.h"
#include "waifu2x/waifu2x.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace waifu2x::utils {

// A fractional number is cut towards zero, so -2.7 gives -2. A text throws even when it spells a
// number.
long long Value::toInteger() const {
  if (const auto* whole = std::get_if<long long>(&value_)) return *whole;
  if (const auto* truth = std::get_if<bool>(&value_)) return *truth ? 1 : 0;
  if (const auto* number = std::get_if<double>(&value_)) return static_cast<long long>(*number);
  throw std::invalid_argument("a text is no number: " + text().toStdString());
}

// Whole numbers and truth values go through toInteger(), so true gives 1.0 and a text throws
// there.
double Value::toDouble() const {
  if (const auto* number = std::get_if<double>(&value_)) return *number;
  return static_cast<double>(toInteger());
}

QString Value::text() const {
  if (const auto* whole = std::get_if<long long>(&value_)) return QString::number(*whole);
  if (const auto* number = std::get_if<double>(&value_)) return pycompat::reprFloat(*number);
  if (const auto* truth = std::get_if<bool>(&value_))
    return *truth ? QStringLiteral("True") : QStringLiteral("False");
  return std::get<QString>(value_);
}

Namespace::Namespace(Entries kwargs) {
  // A name given twice keeps its first place and its last value.
  for (auto& [key, value] : kwargs) append(key, value);
}

// Replacing in place keeps every name unique, which lets get() stop at the first match: a=1, b=2,
// a=3 ends as a=3, b=2.
void Namespace::append(const QString& key, const Value& value) {
  for (auto& entry : kwargs_)
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  kwargs_.emplace_back(key, value);
}

bool Namespace::has(const QString& name) const {
  return std::any_of(kwargs_.begin(), kwargs_.end(),
                     [&](const auto& entry) { return entry.first == name; });
}

// The reference points into the list of entries, so copy the value before the next append().
const Value& Namespace::get(const QString& name) const {
  for (const auto& entry : kwargs_)
    if (entry.first == name) return entry.second;
  throw std::out_of_range("'Namespace' object has no attribute '" + name.toStdString() + "'");
}

QString Namespace::text() const {
  QStringList pieces;
  for (const auto& [key, value] : kwargs_) pieces << key + QLatin1Char('=') + value.text();
  return pieces.join(QStringLiteral(", "));
}

// Sizes are worked back from the output: out_size 64 with offset 14 and inner_scale 2 gives
// crop_size 92 and in_size 46, from which the network makes 2 · 46 - 28 = 64 again. An odd
// crop_size is rounded down, 91 to 45.
Namespace get_config(const Namespace& base, const Network& model, bool train) {
  const Value out_size = base.get(QStringLiteral("out_size"));
  // Whole numbers stay whole; a fractional out_size gives fractional sizes.
  const Value crop_size = out_size.isInteger() ? Value(out_size.toInteger() + 2LL * model.offset())
                                               : Value(out_size.toDouble() + 2.0 * model.offset());
  const Value in_size = crop_size.isInteger()
                            ? Value(static_cast<long long>(
                                  std::floor(double(crop_size.toInteger()) / model.inner_scale())))
                            : Value(std::floor(crop_size.toDouble() / model.inner_scale()));
  // Stays 0 for validation, where max_size isn't read from the base.
  Value max_size = 0;
  Value patches = 0;
  if (train) {
    max_size = base.get(QStringLiteral("max_size"));
    patches = base.get(QStringLiteral("patches"));
  } else {
    const double rate = base.get(QStringLiteral("validation_rate")).toDouble();
    // C++ would divide to infinity here, and converting that to a whole number below is undefined.
    if (rate == 0.0) throw std::domain_error("float division by zero: validation_rate is 0");
    const double coefficient = (1.0 - rate) / rate;
    // With a validation_rate of 0.25 the coefficient is 3; a validation_crop_rate of 0.5 and 16
    // patches then give 24.
    const double count = base.get(QStringLiteral("validation_crop_rate")).toDouble() * coefficient *
                         base.get(QStringLiteral("patches")).toDouble();
    // The default rounding mode takes a tie to the even number.
    patches = static_cast<long long>(std::nearbyint(count));
  }
  // Returns a copy of the value; a name the base lacks throws std::out_of_range.
  auto setting = [&](const char* name) { return base.get(QString::fromLatin1(name)); };
  Namespace::Entries entries;
  // Namespace keeps this order, so it is also the order in which text() prints the settings.
  entries.emplace_back("ch", model.ch());
  entries.emplace_back("method", setting("method"));
  entries.emplace_back("noise_level", setting("noise_level"));
  entries.emplace_back("nr_rate", setting("nr_rate"));
  entries.emplace_back("chroma_subsampling_rate", setting("chroma_subsampling_rate"));
  entries.emplace_back("offset", model.offset());
  entries.emplace_back("crop_size", crop_size);
  entries.emplace_back("in_size", in_size);
  entries.emplace_back("out_size", out_size);
  entries.emplace_back("inner_scale", model.inner_scale());
  entries.emplace_back("max_size", max_size);
  entries.emplace_back("active_cropping_rate", setting("active_cropping_rate"));
  entries.emplace_back("active_cropping_tries", setting("active_cropping_tries"));
  entries.emplace_back("random_half_rate", setting("random_half_rate"));
  entries.emplace_back("random_color_noise_rate", setting("random_color_noise_rate"));
  entries.emplace_back("random_unsharp_mask_rate", setting("random_unsharp_mask_rate"));
  entries.emplace_back("patches", patches);
  entries.emplace_back("downsampling_filters", setting("downsampling_filters"));
  entries.emplace_back("resize_blur_min", setting("resize_blur_min"));
  entries.emplace_back("resize_blur_max", setting("resize_blur_max"));
  return Namespace(std::move(entries));
}

// One generator for the whole process, without a lock: threads that draw at the same time need
// their own synchronisation. Until it is seeded it starts from the engine's fixed default seed.
std::mt19937_64& randomGenerator() {
  static std::mt19937_64 generator;
  return generator;
}

// The generator is seeded before the index is tested, so the seed holds even when the call throws.
// Only a negative index returns normally.
void set_random_seed(std::uint64_t seed, int gpu) {
  randomGenerator().seed(seed);
  if (gpu >= 0) throw NoGpuBackendError(gpu);
}

QStringList load_filelist(const QString& dir, bool shuffle) {
  namespace fs = std::filesystem;
  QStringList paths;
  // Doesn't descend into subfolders, and throws when `dir` can't be opened. The order of entries
  // is unspecified, so a seed repeats a shuffle only if the listing order is the same too.
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(dir.toStdU16String()))) {
    const QString path =
        pycompat::pathJoin(dir, QString::fromStdU16String(entry.path().filename().u16string()));
    std::error_code vanished;
    // The error_code overload returns false for an entry deleted since it was listed, where the
    // other one could throw. Links to regular files count as files.
    if (fs::is_regular_file(fs::path(path.toStdU16String()), vanished)) paths << path;
  }
  if (shuffle) std::shuffle(paths.begin(), paths.end(), randomGenerator());
  return paths;
}

}  // namespace waifu2x::utils
