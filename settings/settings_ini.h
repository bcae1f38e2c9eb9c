#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// The in-memory form of config.ini: ordered sections of ordered key/value texts.
// Keys keep their case; "=" is the only separator; "%" has no meaning.

class IniSection {
 public:
  using Entry = std::pair<QString, QString>;

  bool contains(const QString& key) const { return index_.contains(key); }
  std::optional<QString> get(const QString& key) const;
  QString value(const QString& key, const QString& fallback = {}) const;
  // A new key goes to the end; an existing one keeps its place.
  void set(const QString& key, const QString& value);
  bool remove(const QString& key);

  QStringList keys() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  qsizetype size() const { return qsizetype(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }

  bool operator==(const IniSection& other) const { return entries_ == other.entries_; }

 private:
  std::vector<Entry> entries_;
  QHash<QString, qsizetype> index_;
};

// Why a read stopped early: the 1-based line and what is wrong with it.
struct IniReadFault {
  int line = 0;
  QString reason;
};

struct IniReadResult;

class IniConfig {
 public:
  bool hasSection(const QString& name) const { return find(name) != nullptr; }
  // Absent when there is no such section.
  const IniSection* section(const QString& name) const { return find(name); }
  // Adds the section at the end when it is missing.
  IniSection& addSection(const QString& name);
  bool removeSection(const QString& name);
  QStringList sectionNames() const;

  std::optional<QString> get(const QString& section, const QString& key) const;
  QString get(const QString& section, const QString& key, const QString& fallback) const;
  // Adds the section when it is missing.
  void set(const QString& section, const QString& key, const QString& value);
  // False when the section or the key is not there.
  bool remove(const QString& section, const QString& key);

  // The file's bytes: "[name]", "key = value" lines and an empty line per section,
  // CR LF line ends, UTF-8.
  QByteArray toBytes() const;
  // Reads the file's bytes. A fault stops the read at its line and keeps what came before.
  static IniReadResult parse(const QByteArray& bytes);

  bool operator==(const IniConfig& other) const { return sections_ == other.sections_; }

 private:
  const IniSection* find(const QString& name) const;
  IniSection* find(const QString& name);

  std::vector<std::pair<QString, IniSection>> sections_;
};

struct IniReadResult {
  IniConfig config;
  std::optional<IniReadFault> fault;
};
