#include "settings/settings_ini.h"

#include <QSet>
#include <QTextCodec>

#include "utils/text/pycompat.h"

using pycompat::rstrip;
using pycompat::strip;

std::optional<QString> IniSection::get(const QString& key) const {
  const auto found = index_.constFind(key);
  if (found == index_.constEnd()) return std::nullopt;
  return entries_[size_t(*found)].second;
}

QString IniSection::value(const QString& key, const QString& fallback) const {
  return get(key).value_or(fallback);
}

void IniSection::set(const QString& key, const QString& value) {
  const auto found = index_.constFind(key);
  if (found != index_.constEnd()) {
    entries_[size_t(*found)].second = value;
    return;
  }
  index_.insert(key, qsizetype(entries_.size()));
  entries_.emplace_back(key, value);
}

bool IniSection::remove(const QString& key) {
  const auto found = index_.constFind(key);
  if (found == index_.constEnd()) return false;
  entries_.erase(entries_.begin() + *found);
  index_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].first, qsizetype(i));
  return true;
}

QStringList IniSection::keys() const {
  QStringList keys;
  keys.reserve(size());
  for (const Entry& entry : entries_) keys.append(entry.first);
  return keys;
}

const IniSection* IniConfig::find(const QString& name) const {
  for (const auto& [sectionName, section] : sections_)
    if (sectionName == name) return &section;
  return nullptr;
}

IniSection* IniConfig::find(const QString& name) {
  return const_cast<IniSection*>(std::as_const(*this).find(name));
}

IniSection& IniConfig::addSection(const QString& name) {
  if (IniSection* existing = find(name)) return *existing;
  sections_.emplace_back(name, IniSection());
  return sections_.back().second;
}

bool IniConfig::removeSection(const QString& name) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->first == name) {
      sections_.erase(it);
      return true;
    }
  }
  return false;
}

QStringList IniConfig::sectionNames() const {
  QStringList names;
  for (const auto& entry : sections_) names.append(entry.first);
  return names;
}

std::optional<QString> IniConfig::get(const QString& section, const QString& key) const {
  const IniSection* found = find(section);
  return found ? found->get(key) : std::nullopt;
}

QString IniConfig::get(const QString& section, const QString& key, const QString& fallback) const {
  return get(section, key).value_or(fallback);
}

void IniConfig::set(const QString& section, const QString& key, const QString& value) {
  addSection(section).set(key, value);
}

bool IniConfig::remove(const QString& section, const QString& key) {
  IniSection* found = find(section);
  return found && found->remove(key);
}

namespace {

// A value's further lines start with a tab, whatever break (CR LF, CR, LF) ends the one
// before: a bare CR would otherwise start an unindented line that the read takes as a
// key of its own.
QString continuedValue(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
      text += c;
      continue;
    }
    if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n')) ++i;
    text += QLatin1String("\r\n\t");
  }
  return text;
}

}  // namespace

QByteArray IniConfig::toBytes() const {
  QString text;
  for (const auto& [name, section] : sections_) {
    text += QLatin1Char('[') + name + QLatin1String("]\r\n");
    for (const auto& [key, value] : section) {
      // The read drops white space around a key anyway; written before one, it would
      // indent the line and make it part of the previous value (an empty key gives "= v").
      const QString written = pycompat::lstrip(key);
      text += written + QLatin1String(written.isEmpty() ? "= " : " = ") + continuedValue(value) +
              QLatin1String("\r\n");
    }
    text += QLatin1String("\r\n");
  }
  return text.toUtf8();
}

namespace {

// Splits at CR LF, CR and LF, as a text-mode read does. A final line break gives no
// empty last line.
std::vector<QByteArray> splitLines(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes.at(i);
    if (c != '\r' && c != '\n') continue;
    lines.push_back(bytes.mid(start, i - start));
    if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.mid(start));
  return lines;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  static QTextCodec* const utf8 = QTextCodec::codecForMib(106);
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  QString text = utf8->toUnicode(bytes.constData(), int(bytes.size()), &state);
  if (state.invalidChars > 0 || state.remainingChars > 0) return std::nullopt;
  return text;
}

qsizetype indentOf(const QString& line) {
  qsizetype indent = 0;
  while (indent < line.size() && pycompat::isspace(char32_t(line.at(indent).unicode()))) ++indent;
  return indent;
}

// The key line being read and the pieces of its value so far.
struct OpenValue {
  IniSection* section = nullptr;
  QString key;
  QStringList pieces;

  void close() {
    if (section) section->set(key, rstrip(pieces.join(QLatin1Char('\n'))));
    section = nullptr;
    pieces.clear();
  }
};

}  // namespace

IniReadResult IniConfig::parse(const QByteArray& bytes) {
  IniReadResult result;
  IniConfig& config = result.config;
  // Editors that save UTF-8 with a signature still mean UTF-8.
  const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;

  IniSection* current = nullptr;
  QString currentName;
  QSet<QString> sectionsSeen;
  OpenValue open;
  qsizetype indentLevel = 0;
  int lineNumber = 0;

  auto fail = [&](const QString& reason) {
    open.close();
    result.fault = IniReadFault{lineNumber, reason};
    return result;
  };

  for (const QByteArray& rawBytes : splitLines(body)) {
    ++lineNumber;
    const std::optional<QString> raw = decodeUtf8(rawBytes);
    if (!raw) return fail(QStringLiteral("bytes that are not UTF-8"));
    const QString line = strip(*raw);
    if (line.isEmpty()) {
      // An empty line inside a value stays in it (trailing ones go at the end).
      if (open.section) open.pieces.append(QString());
      continue;
    }
    if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;

    const qsizetype indent = indentOf(*raw);
    if (open.section && indent > indentLevel) {
      open.pieces.append(line);
      continue;
    }
    indentLevel = indent;

    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (line.startsWith(QLatin1Char('[')) && close > 1) {
      open.close();
      const QString name = line.mid(1, close - 1);
      if (sectionsSeen.contains(name))
        return fail(QStringLiteral("section \"%1\" occurs twice").arg(name));
      sectionsSeen.insert(name);
      current = &config.addSection(name);
      currentName = name;
      continue;
    }
    if (!current) return fail(QStringLiteral("text before the first section header"));

    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;  // not a key line: skipped, like the read goes on
    open.close();
    const QString key = rstrip(line.left(equals));
    if (current->contains(key))
      return fail(
          QStringLiteral("key \"%1\" occurs twice in section \"%2\"").arg(key, currentName));
    // Reserve the key's place now, so a fault later in its value keeps the order.
    current->set(key, QString());
    open.section = current;
    open.key = key;
    open.pieces = QStringList{strip(line.mid(equals + 1))};
  }
  open.close();
  return result;
}
