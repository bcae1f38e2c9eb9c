#pragma once

// Steam's ACF key-value text: every key and value in double quotes, sections
// opened and closed by braces on lines of their own. Read into insertion-ordered
// sections and written back in Steam's own layout.

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace acf {

inline const QString SECTION_START = QStringLiteral("{");
inline const QString SECTION_END = QStringLiteral("}");

// Malformed nesting, an undecodable byte, or a file that can't be read or written.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Section;

// A text value or a nested section.
class Entry {
 public:
  Entry() = default;
  explicit Entry(QString text);
  explicit Entry(Section section);
  Entry(const Entry& other);
  Entry& operator=(const Entry& other);
  Entry(Entry&&) noexcept = default;
  Entry& operator=(Entry&&) noexcept = default;
  ~Entry();

  bool isSection() const { return static_cast<bool>(section_); }
  const QString& text() const { return text_; }
  Section* section() const { return section_.get(); }
  bool operator==(const Entry& other) const;
  bool operator!=(const Entry& other) const { return !(*this == other); }

 private:
  QString text_;
  std::unique_ptr<Section> section_;
};

// Keys keep the place of their first insertion; storing a key again replaces its entry.
class Section {
 public:
  void insert(const QString& key, Entry entry);
  bool contains(const QString& key) const { return entries_.count(key) != 0; }
  // Null when absent.
  const Entry* value(const QString& key) const;
  // The nested section under `key`; null when absent or a text value.
  Section* section(const QString& key) const;
  // Whether there was such a key.
  bool remove(const QString& key);
  // Removes every key `drop` holds, in one pass over the order.
  template <typename Pred>
  void removeIf(Pred drop) {
    std::vector<QString> kept;
    kept.reserve(order_.size());
    for (QString& key : order_) {
      if (drop(key))
        entries_.erase(key);
      else
        kept.push_back(std::move(key));
    }
    order_ = std::move(kept);
  }
  const std::vector<QString>& keys() const { return order_; }
  int size() const { return static_cast<int>(order_.size()); }
  bool operator==(const Section& other) const;
  bool operator!=(const Section& other) const { return !(*this == other); }

 private:
  std::vector<QString> order_;
  std::map<QString, Entry> entries_;
};

// The root section of `data`; throws Error on malformed nesting.
Section loads(const QString& data);
// The file read in the ANSI code page; throws Error when it can't be read or decoded.
Section load(const QString& path);
// The text, lines joined by LF, with a final LF.
QString dumps(const Section& obj);
// Writes dumps(obj) in the ANSI code page with the platform's line ends, through a
// file beside it and a rename. Throws Error when it can't be encoded or written.
void dump(const Section& obj, const QString& path);

}  // namespace acf
