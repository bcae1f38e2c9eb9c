/*
 * Reads and writes ACF text as a tree of Sections, whose entries are either a text or a nested
 * Section. load() reads and decodes a file and passes it to loads(), which goes line by line and
 * tracks the open sections by name; dump() goes the other way through dumps() and safeWriteFile().
 * Each Section keeps its keys twice, in a map for lookup and in a list for their order, and the
 * two must always hold the same keys.
 */
#include "utils/steam/acf.h"

#include <QTextCodec>

#include "platform/codepage.h"
#include "platform/lineEnd.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/text/pycompat.h"

namespace acf {

Entry::Entry(QString text) : text_(std::move(text)) {}
Entry::Entry(Section section) : section_(std::make_unique<Section>(std::move(section))) {}
// Copies the whole subtree, so the copy shares no Section with the original.
Entry::Entry(const Entry& other)
    : text_(other.text_),
      section_(other.section_ ? std::make_unique<Section>(*other.section_) : nullptr) {}
Entry& Entry::operator=(const Entry& other) {
  // The copy is complete before anything here is replaced, so a failed allocation leaves this
  // entry unchanged, and `other` may even lie inside this entry's own subtree.
  if (this != &other) *this = Entry(other);
  return *this;
}
Entry::~Entry() = default;

bool Entry::operator==(const Entry& other) const {
  if (isSection() != other.isSection()) return false;
  return isSection() ? *section_ == *other.section_ : text_ == other.text_;
}

void Section::insert(const QString& key, Entry entry) {
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    // A key that is already present keeps its place in the order; adding it to order_ again would
    // list it twice.
    found->second = std::move(entry);
    return;
  }
  order_.push_back(key);
  entries_.emplace(key, std::move(entry));
}

const Entry* Section::value(const QString& key) const {
  auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

// Null both for a missing key and for one that holds text. The pointer allows changes even through
// a const Section, and it dangles once that entry is replaced or removed.
Section* Section::section(const QString& key) const {
  const Entry* entry = value(key);
  return entry ? entry->section() : nullptr;
}

bool Section::remove(const QString& key) {
  if (entries_.erase(key) == 0) return false;
  order_.erase(std::find(order_.begin(), order_.end(), key));
  return true;
}

bool Section::operator==(const Section& other) const {
  // Order counts: the same entries inserted in a different order compare unequal.
  return order_ == other.order_ && entries_ == other.entries_;
}

namespace {

// The section that `count` names of `sections` lead to from the root.
Section* descend(Section& root, const QStringList& sections, int count) {
  Section* at = &root;
  for (int i = 0; i < count; ++i) {
    at = at->section(sections[i]);
    if (!at) throw Error("ACF: no section \"" + sections[i].toStdString() + "\" to enter");
  }
  return at;
}

Section* prepareSubsection(Section& root, const QStringList& sections) {
  if (sections.isEmpty()) throw Error("ACF: \"{\" without a section name");
  Section* parent = descend(root, sections, sections.size() - 1);
  // A name that already exists under the parent is replaced by an empty section. The pointer is
  // looked up afterwards because the Section was moved into its entry.
  parent->insert(sections.last(), Entry(Section()));
  return parent->section(sections.last());
}

bool space(QChar c) {
  // Every white-space character lies in the basic plane, so a surrogate never is one.
  return pycompat::isspace(c.unicode());
}

// pycompat's strip family without its code point conversion: this runs for every line.
QString stripped(const QString& text, bool left, bool right) {
  int begin = 0, end = text.size();
  while (left && begin < end && space(text[begin])) ++begin;
  while (right && end > begin && space(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

int firstSpace(const QString& line) {
  for (int i = 0; i < line.size(); ++i)
    if (space(line[i])) return i;
  return -1;
}

void dumpLines(const Section& obj, int level, QStringList& lines) {
  const QString indent(level, QLatin1Char('\t'));
  for (const QString& key : obj.keys()) {
    const Entry& entry = *obj.value(key);
    const QString name = indent + '"' + key + '"';
    if (entry.isSection()) {
      // The name and the brace stand on lines of their own, which is how loads() tells a section
      // from a key with a value.
      lines << name << indent + SECTION_START;
      dumpLines(*entry.section(), level + 1, lines);
      lines << indent + SECTION_END;
    } else {
      lines << name + "\t\t\"" + entry.text() + '"';
    }
  }
}

}  // namespace

// A lone name is only remembered until "{" creates its section. For the lines "AppState", {,
// "appid" "42", } the list becomes [AppState], the brace enters that section, appid=42 is inserted
// there, and the closing brace returns to the root.
Section loads(const QString& data) {
  Section parsed;
  Section* current = &parsed;
  QStringList sections;
  const QString quote(QLatin1Char('"'));
  for (const QString& raw : pycompat::splitlines(data)) {
    const QString line = stripped(raw, true, true);
    const int cut = firstSpace(line);
    // The first white space ends the key, so a value may contain spaces: "name" "Some Mod" gives
    // name and Some Mod.
    if (cut >= 0) {
      QString key = line.left(cut);
      QString value = stripped(line.mid(cut), true, false);
      current->insert(key.remove(quote), Entry(stripped(value.remove(quote), false, true)));
    } else if (line == SECTION_START) {
      current = prepareSubsection(parsed, sections);
    } else if (line == SECTION_END) {
      if (sections.isEmpty()) throw Error("ACF: \"}\" without an open section");
      sections.removeLast();
      // Sections hold no link to their parent, so the enclosing one is found by walking down from
      // the root again; an empty list leads to the root itself.
      current = descend(parsed, sections, sections.size());
    } else {
      sections.append(QString(line).remove(quote));
    }
  }
  return parsed;
}

Section load(const QString& path) {
  QByteArray bytes;
  try {
    bytes = wholeFile::readOrThrow(path);
  } catch (const std::runtime_error& e) {
    throw Error(e.what());
  }
  const std::optional<QString> text = platform::decodeAnsi(bytes);
  if (!text) throw Error("ACF: " + path.toStdString() + " holds a byte the code page can't read");
  return loads(*text);
}

QString dumps(const Section& obj) {
  QStringList lines;
  dumpLines(obj, 0, lines);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void dump(const Section& obj, const QString& path) {
  QTextCodec* codec = platform::ansiCodec();
  const QString text = dumps(obj);
  // Checked before the file is touched, because fromUnicode() would silently put substitutes for
  // characters the code page lacks.
  if (!codec->canEncode(text))
    throw Error("ACF: text for " + path.toStdString() + " doesn't fit the code page");
  QByteArray bytes = codec->fromUnicode(text);
  // dumps() ends its lines with a bare line feed; the platform's line end goes in only here, after
  // encoding.
  bytes.replace('\n', platform::textLineEnd());
  try {
    safeWriteFile(path, bytes);
  } catch (const std::runtime_error& e) {
    throw Error(e.what());
  }
}

}  // namespace acf
