/*
 * Turns readings into the bytes of the cache file and back. Encoding writes the header, the
 * readings one after another, then the checksum. Indexing verifies the header and checksum, then
 * walks all readings, decoding just their paths, to learn where each begins and ends; a single
 * reading is decoded later from its span. One shared list of members drives both writing and
 * reading, and the reader's `ok` flag, once false, makes all that follows fail, so callers test it
 * at the end.
 */
#include "rmods/modCacheFile.h"

#include <QtEndian>
#include <cstring>

#include "utils/files/utils_files.h"

namespace modCacheFile {
namespace {

// Single characters rather than a string literal, so sizeof counts the eight bytes written and no
// closing zero.
constexpr char kMagic[] = {'K', 'v', 'x', 'M', 'o', 'd', 'C', '\x1a'};
// 8 + 2 * 4 = 16 bytes; with the checksum's four, a file of no readings takes 20, the least
// index() accepts.
constexpr qsizetype kHeaderSize = sizeof kMagic + 2 * sizeof(quint32);
constexpr qsizetype kChecksumSize = sizeof(quint32);
// The kinds as they are written; a folder and a regular file are all a kept reading holds.
constexpr quint8 kindCode(platform::NodeKind kind) {
  switch (kind) {
    case platform::NodeKind::Folder: return 0;
    case platform::NodeKind::File: return 1;
    case platform::NodeKind::Other: break;
  }
  return 2;
}

// Every member of a reading in the order written after its path, which comes first.
template <typename Reading, typename Visit>
void visitAfterPath(Reading& r, Visit&& visit) {
  // This order is the file layout. Reordering, adding or removing a member here changes what old
  // bytes mean, so kFormatVersion has to rise with it.
  visit(r.about);
  visit(r.files);
  visit(r.gameVersionGiven);
  visit(r.override);
  visitReadFields(r.fields, r.fields, [&](auto& field, auto&) { visit(field); });
}

class Writer {
 public:
  QByteArray bytes;

  void u8(quint8 value) { bytes.append(char(value)); }
  void u32(quint32 value) { raw(qToLittleEndian(value)); }
  void i64(qint64 value) { raw(qToLittleEndian(value)); }

  void put(bool value) { u8(value ? 1 : 0); }
  void put(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The length counts UTF-8 bytes, not characters: "é" is written as 02 00 00 00 c3 a9.
    u32(quint32(utf8.size()));
    bytes.append(utf8);
  }
  void put(const std::optional<QString>& text) {
    // The flag keeps an absent text apart from an empty one: absent is the single byte 0, present
    // but empty is 1 followed by a zero length, five bytes.
    put(text.has_value());
    if (text) put(*text);
  }
  void put(const QStringList& texts) {
    u32(quint32(texts.size()));
    for (const QString& text : texts) put(text);
  }
  void put(const platform::EntryStamp& stamp) {
    u8(kindCode(stamp.kind));
    i64(stamp.size);
    i64(stamp.modifiedNs);
  }
  void put(const std::vector<std::pair<QString, platform::EntryStamp>>& files) {
    u32(quint32(files.size()));
    for (const auto& [name, stamp] : files) {
      put(name);
      put(stamp);
    }
  }

 private:
  template <typename T>
  void raw(T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
};

// Reads within [at, end): once anything runs past it or holds a value no writer writes,
// `ok` is false and every later read gives nothing. Texts are decoded only while `decode`.
class Reader {
 public:
  Reader(const char* at, const char* end) : at_(at), end_(end) {}

  bool ok = true;
  bool decode = true;
  const char* position() const { return at_; }
  bool atEnd() const { return at_ == end_; }

  quint8 u8() {
    const char* from = take(1);
    return from ? quint8(*from) : 0;
  }
  quint32 u32() { return raw<quint32>(); }
  qint64 i64() { return raw<qint64>(); }

  void get(bool& value) {
    const quint8 code = u8();
    if (code > 1) ok = false;
    value = code == 1;
  }
  void get(QString& text) {
    const quint32 size = u32();
    // take() has to run even when nothing is decoded, since it checks the length and moves past
    // the text.
    const char* from = take(size);
    if (from && decode) text = QString::fromUtf8(from, int(size));
  }
  void get(std::optional<QString>& text) {
    bool present = false;
    get(present);
    text.reset();
    if (!present) return;
    QString value;
    get(value);
    text = std::move(value);
  }
  void get(QStringList& texts) {
    // The count is bounded before anything is reserved for it: with 40 bytes left, a count above
    // 10 is refused.
    const quint32 count = u32();
    // Each text takes at least its length's four bytes.
    if (count > quint32((end_ - at_) / 4)) ok = false;
    texts.clear();
    if (decode && ok) texts.reserve(int(count));
    for (quint32 i = 0; ok && i < count; ++i) {
      QString text;
      get(text);
      if (decode) texts.append(std::move(text));
    }
  }
  void get(platform::EntryStamp& stamp) {
    switch (u8()) {
      case kindCode(platform::NodeKind::Folder): stamp.kind = platform::NodeKind::Folder; break;
      case kindCode(platform::NodeKind::File): stamp.kind = platform::NodeKind::File; break;
      case kindCode(platform::NodeKind::Other): stamp.kind = platform::NodeKind::Other; break;
      default: ok = false;
    }
    stamp.size = i64();
    stamp.modifiedNs = i64();
  }
  void get(std::vector<std::pair<QString, platform::EntryStamp>>& files) {
    const quint32 count = u32();
    files.clear();
    // Nothing is reserved from the count here; the vector grows only by entries really read, and a
    // count too large ends the loop at the first read past the end.
    for (quint32 i = 0; ok && i < count; ++i) {
      std::pair<QString, platform::EntryStamp> file;
      get(file.first);
      get(file.second);
      if (decode) files.push_back(std::move(file));
    }
  }

 private:
  const char* take(quint64 size) {
    // Compares the size with the bytes left instead of advancing the pointer first, which could
    // overflow on a huge length.
    if (!ok || quint64(end_ - at_) < size) {
      ok = false;
      return nullptr;
    }
    const char* from = at_;
    at_ += size;
    return from;
  }
  template <typename T>
  T raw() {
    T value{};
    // Copied because a number may lie at any address, aligned or not. When the bytes run out, the
    // value stays zero.
    if (const char* from = take(sizeof value)) std::memcpy(&value, from, sizeof value);
    return qFromLittleEndian(value);
  }

  const char* at_;
  const char* end_;
};

quint32 checksum(const char* data, qsizetype size) {
  return utils::crc32c(data, size);
}

}  // namespace

QByteArray encode(const Readings& readings, const std::atomic<bool>* stop) {
  Writer out;
  out.bytes.append(kMagic, sizeof kMagic);
  out.u32(kFormatVersion);
  out.u32(quint32(readings.size()));
  for (const auto& reading : readings) {
    // Looked at once per reading, so a stop waits for one reading at most. The pointers in
    // `readings` must not be null.
    if (stop && *stop) return {};
    out.put(reading->path);
    visitAfterPath(*reading, [&](const auto& member) { out.put(member); });
  }
  out.u32(checksum(out.bytes.constData(), out.bytes.size()));
  return std::move(out.bytes);
}

std::optional<QHash<QString, Span>> index(const QByteArray& bytes) {
  // Must come first: the magic comparison and the position of the checksum both rely on this many
  // bytes being there.
  if (bytes.size() < kHeaderSize + kChecksumSize) return std::nullopt;
  const char* data = bytes.constData();
  const char* end = data + bytes.size() - kChecksumSize;
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return std::nullopt;
  Reader header(data + sizeof kMagic, end);
  if (header.u32() != kFormatVersion) return std::nullopt;
  const quint32 count = header.u32();
  Reader trailer(end, end + kChecksumSize);
  // Checked before the walk, so damaged bytes are turned away without parsing them.
  if (trailer.u32() != checksum(data, end - data)) return std::nullopt;

  QHash<QString, Span> spans;
  Reader r(header.position(), end);
  for (quint32 i = 0; r.ok && i < count; ++i) {
    const char* start = r.position();
    CachedReading skipped;
    r.decode = true;
    r.get(skipped.path);
    // The path is needed as the key; everything after it is only measured and checked, which saves
    // building texts for readings that may not be asked for.
    r.decode = false;
    visitAfterPath(skipped, [&](auto& member) { r.get(member); });
    // insert() would replace an earlier span, so the test is what lets the first reading of a path
    // win.
    if (r.ok && !spans.contains(skipped.path))
      spans.insert(skipped.path, Span{start - data, r.position() - start});
  }
  // One bad reading, or bytes left over after the last, rejects the whole file. A sound file of no
  // readings gives an empty index, not an absent one.
  if (!r.ok || !r.atEnd()) return std::nullopt;
  return spans;
}

std::shared_ptr<const CachedReading> reading(const QByteArray& bytes, Span span) {
  if (span.at < 0 || span.size < 0 || span.at + span.size > bytes.size()) return nullptr;
  // The reader ends where the span does, so a wrong length inside can't run into the next reading.
  // It is local to the call and the bytes are only read, so several threads may decode at once.
  Reader r(bytes.constData() + span.at, bytes.constData() + span.at + span.size);
  auto out = std::make_shared<CachedReading>();
  r.get(out->path);
  visitAfterPath(*out, [&](auto& member) { r.get(member); });
  if (!r.ok) return nullptr;
  return out;
}

}  // namespace modCacheFile
