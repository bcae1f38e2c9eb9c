/*
 * Fills a network's parameters from a model file in one pass. The file is read whole into memory,
 * libarchive walks the zip entries in turn, and the first entry named after a parameter goes
 * through readEntry(), which bounds its size, and readNpy(), which checks the header with
 * HeaderParser and copies the floats. These helpers throw plain std::runtime_error;
 * loadParameters() turns it into a ModelLoadError that names the file and the parameter.
 * Parameters are written as their entries come, so a throw leaves the earlier ones already
 * replaced.
 */
#include "waifu2x/npz.h"

#include "waifu2x/srcnn.h"

#include "utils/files/wholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace waifu2x {

namespace {

// An entry may hold up to four times its parameter's bytes (so a wider element type is
// reported as such) plus room for the NPY header; anything beyond is refused before
// it is inflated.
constexpr qint64 kSizeFactor = 4;
constexpr qint64 kHeaderAllowance = 1 << 16;

using ReaderPtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// The optionals tell a key not yet seen from one already read. descr has no such state, so parse()
// keeps a flag for it.
struct NpyHeader {
  QString descr;
  std::optional<bool> fortranOrder;
  std::optional<std::vector<int>> shape;
};

// The header is a Python dict literal such as
// {'descr': '<f4', 'fortran_order': False, 'shape': (16, 3, 3, 3), }
// read here with exactly the three keys that the format writes.
class HeaderParser {
 public:
  explicit HeaderParser(QString text) : text_(std::move(text)) {}

  // Takes the three keys in any order; a repeated key fails its second test and is refused as
  // unexpected, like a foreign one.
  NpyHeader parse() {
    NpyHeader header;
    bool seenDescr = false;
    expect('{');
    while (!peek('}')) {
      const QString key = string();
      expect(':');
      if (key == QLatin1String("descr") && !seenDescr) {
        header.descr = string();
        seenDescr = true;
      } else if (key == QLatin1String("fortran_order") && !header.fortranOrder) {
        header.fortranOrder = boolean();
      } else if (key == QLatin1String("shape") && !header.shape) {
        header.shape = tuple();
      } else {
        fail(QStringLiteral("unexpected key '%1'").arg(key));
      }
      if (!peek('}')) expect(',');
    }
    expect('}');
    skipSpace();
    if (pos_ != text_.size()) fail(QStringLiteral("text after the header"));
    if (!seenDescr || !header.fortranOrder || !header.shape) fail(QStringLiteral("missing key"));
    return header;
  }

 private:
  [[noreturn]] void fail(const QString& why) const {
    throw std::runtime_error(QStringLiteral("malformed NPY header (%1)").arg(why).toStdString());
  }
  void skipSpace() {
    while (pos_ < text_.size() && text_[pos_].isSpace()) ++pos_;
  }
  // Also moves past white space, which leaves pos_ at the next token whatever the answer; tuple()
  // counts on this for the start of a number.
  bool peek(char c) {
    skipSpace();
    return pos_ < text_.size() && text_[pos_] == QLatin1Char(c);
  }
  void expect(char c) {
    if (!peek(c)) fail(QStringLiteral("expected '%1'").arg(QLatin1Char(c)));
    ++pos_;
  }
  QString string() {
    skipSpace();
    if (pos_ >= text_.size() || (text_[pos_] != '\'' && text_[pos_] != '"'))
      fail(QStringLiteral("expected a string"));
    const QChar quote = text_[pos_++];
    const int end = text_.indexOf(quote, pos_);
    if (end < 0) fail(QStringLiteral("unterminated string"));
    const QString value = text_.mid(pos_, end - pos_);
    pos_ = end + 1;
    return value;
  }
  bool boolean() {
    skipSpace();
    for (const auto& [word, value] : {std::pair{"True", true}, std::pair{"False", false}}) {
      if (text_.midRef(pos_).startsWith(QLatin1String(word))) {
        pos_ += int(qstrlen(word));
        return value;
      }
    }
    fail(QStringLiteral("expected True or False"));
  }
  // The text () gives an empty shape and (16,) a single dimension.
  std::vector<int> tuple() {
    std::vector<int> values;
    expect('(');
    while (!peek(')')) {
      const int start = pos_;
      while (pos_ < text_.size() && text_[pos_].isDigit()) ++pos_;
      bool ok = false;
      // Without a digit, as before a minus sign, or with a number too large for int, ok ends up
      // false.
      const int value = text_.mid(start, pos_ - start).toInt(&ok);
      if (!ok) fail(QStringLiteral("expected a dimension"));
      values.push_back(value);
      if (!peek(')')) expect(',');
    }
    expect(')');
    return values;
  }

  QString text_;
  int pos_ = 0;
};

// Reads one NPY array into `target`, which keeps its shape; throws std::runtime_error.
void readNpy(const QByteArray& bytes, Tensor& target) {
  static const QByteArray magic("\x93NUMPY", 6);
  if (!bytes.startsWith(magic) || bytes.size() < 10) throw std::runtime_error("not an NPY array");
  const int major = static_cast<unsigned char>(bytes[6]);
  qint64 headerSize = 0;
  int headerStart = 0;
  if (major == 1) {
    // Bytes 6 and 7 are the version, and the header's length follows from byte 8: two bytes wide
    // here, four in the later versions, which moves the text from byte 10 to byte 12.
    headerSize = qFromLittleEndian<quint16>(bytes.constData() + 8);
    headerStart = 10;
  } else if ((major == 2 || major == 3) && bytes.size() >= 12) {
    headerSize = qFromLittleEndian<quint32>(bytes.constData() + 8);
    headerStart = 12;
  } else {
    throw std::runtime_error("unsupported NPY version " + std::to_string(major));
  }
  // Must come before the cast to int below: a four-byte length can be larger than int, but not
  // once it fits in the bytes at hand.
  if (headerStart + headerSize > bytes.size()) throw std::runtime_error("truncated NPY header");
  const QByteArray rawHeader = bytes.mid(headerStart, int(headerSize));
  const NpyHeader header =
      HeaderParser(major == 3 ? QString::fromUtf8(rawHeader) : QString::fromLatin1(rawHeader))
          .parse();
  if (header.descr != QLatin1String("<f4"))
    throw std::runtime_error(
        QStringLiteral("element type '%1' is not little-endian 32-bit float ('<f4')")
            .arg(header.descr)
            .toStdString());
  if (*header.fortranOrder) throw std::runtime_error("array is in Fortran order, not C order");
  if (*header.shape != target.shape)
    throw std::runtime_error(QStringLiteral("shape %1 differs from the parameter's %2")
                                 .arg(shapeText(*header.shape), shapeText(target.shape))
                                 .toStdString());
  const qint64 dataSize = bytes.size() - headerStart - headerSize;
  const qint64 expected = qint64(target.size() * sizeof(float));
  // Both too few and too many bytes are refused, so the copy below reads exactly the rest of the
  // entry: a shape of (16, 3, 3, 3) needs 432 floats, 1728 bytes.
  if (dataSize != expected)
    throw std::runtime_error(QStringLiteral("holds %1 bytes of data where its shape needs %2")
                                 .arg(dataSize)
                                 .arg(expected)
                                 .toStdString());
  // Reached only after all the checks, so a refused array leaves target as it was. This bulk form
  // swaps bytes on big-endian machines and takes an unaligned source.
  qFromLittleEndian<float>(bytes.constData() + headerStart + headerSize, qsizetype(target.size()),
                           target.data.data());
}

// The entry's data, refused once it passes `limit` bytes.
QByteArray readEntry(struct archive* reader, qint64 limit) {
  QByteArray data;
  char buffer[1 << 16];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
    if (got < 0) throw std::runtime_error(archive_error_string(reader));
    if (got == 0) return data;
    // Tested before the append, so data never grows past limit, even when the entry declared no
    // size or a wrong one.
    if (data.size() + got > limit)
      throw std::runtime_error("entry is far larger than the parameter");
    data.append(buffer, int(got));
  }
}

}  // namespace

void loadParameters(Module& network, const QString& path) {
  const QFileInfo info(path);
  if (!info.exists())
    throw ModelFileNotFoundError(
        QStringLiteral("No such model file: '%1'").arg(path).toStdString());
  constexpr qint64 kMaxModelFile = qint64(256) << 20;
  const std::optional<QByteArray> read = wholeFile::read(path, nullptr, kMaxModelFile);
  if (!read)
    throw ModelLoadError(QStringLiteral("Can't read the model file '%1'").arg(path).toStdString());
  const QByteArray& bytes = *read;

  std::map<QString, Tensor*> wanted;
  for (const auto& [name, tensor] : network.namedParameters()) wanted[name] = tensor;
  std::set<QString> loaded;

  // Builds the error and leaves the throw to the caller; an empty parameter name gives a message
  // about the file alone.
  auto error = [&](const QString& parameter, const QString& why) {
    const QString where =
        parameter.isEmpty() ? QStringLiteral("model file '%1'").arg(path)
                            : QStringLiteral("model file '%1', parameter %2").arg(path, parameter);
    return ModelLoadError(QStringLiteral("Can't load %1: %2").arg(where, why).toStdString());
  };

  // Frees the reader on every way out, throws included. libarchive reads from bytes without
  // copying them, so bytes must outlive the reader; being declared earlier, it does.
  ReaderPtr reader(archive_read_new(), &archive_read_free);
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK)
    throw error({}, QStringLiteral("not an NPZ archive (%1)")
                        .arg(QString::fromUtf8(archive_error_string(reader.get()))));
  QString previous;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // libarchive's status falls as the trouble grows, so a mere warning passes and only a failed
    // or fatal result stops the load.
    if (status < ARCHIVE_WARN)
      throw error({}, QStringLiteral("damaged NPZ archive after %1 (%2)")
                          .arg(previous.isEmpty() ? QStringLiteral("its start") : previous,
                               QString::fromUtf8(archive_error_string(reader.get()))));
    QString name =
        QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                             : archive_entry_pathname(entry));
    if (name.endsWith(QLatin1String(".npy"))) name.chop(4);
    previous = name;
    const auto target = wanted.find(name);
    // The first entry of a name wins. The data of an entry passed over needs no reading, as the
    // next header call skips it.
    if (target == wanted.end() || loaded.count(name)) continue;
    // For a parameter of 432 floats this is 4 * 1728 + 65536 = 72448 bytes.
    const qint64 limit =
        kSizeFactor * qint64(target->second->size() * sizeof(float)) + kHeaderAllowance;
    try {
      if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limit)
        throw std::runtime_error("entry is far larger than the parameter");
      readNpy(readEntry(reader.get(), limit), *target->second);
    } catch (const std::runtime_error& failure) {
      throw error(name, QString::fromUtf8(failure.what()));
    }
    loaded.insert(name);
  }
  // Only now is a missing parameter certain, as entries may come in any order; the first one in
  // the network's own order is reported.
  for (const auto& [name, tensor] : network.namedParameters())
    if (!loaded.count(name)) throw error(name, QStringLiteral("the archive has no such entry"));
}

}  // namespace waifu2x
