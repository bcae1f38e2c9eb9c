#include "app/fileMatch.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/openRegularFile.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "utils/text/utils_text.h"

namespace {

constexpr qint64 kBlock = qint64(1) << 20;

// Bytes that every encoding the detector can name decodes as the same ASCII
// character while no other byte came before them: printable ASCII and the usual
// white space. NUL, escape and '~' are left out, as they open UTF-16, ISO-2022
// and HZ stretches; a byte order mark is no plain byte either.
bool plainByte(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7E) || byte == '\t' || byte == '\n' || byte == '\r';
}

char asciiLower(unsigned char byte) {
  return char(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
}

// The file's leading plain stretch as the search compares it, grown block by
// block, with a search that goes on where the last one ended.
class PlainPrefix {
 public:
  PlainPrefix(const QString& text, bool caseInsensitive)
      : caseInsensitive_(caseInsensitive), needle_(asciiNeedle(text)) {}

  // Takes the plain bytes at the start of `bytes`; gives how many it took.
  qsizetype take(const char* bytes, qsizetype size) {
    qsizetype taken = 0;
    while (taken < size && plainByte(static_cast<unsigned char>(bytes[taken]))) ++taken;
    const qsizetype start = compared_.size();
    compared_.resize(start + taken);
    char* out = compared_.data() + start;
    if (caseInsensitive_) {
      for (qsizetype i = 0; i < taken; ++i)
        out[i] = asciiLower(static_cast<unsigned char>(bytes[i]));
    } else {
      std::memcpy(out, bytes, size_t(taken));
    }
    return taken;
  }

  // Whether the stretch taken so far holds the text.
  bool holds() {
    if (!needle_) return false;
    const qsizetype from = std::max<qsizetype>(0, searched_ - needle_->size() + 1);
    searched_ = compared_.size();
    const auto first = compared_.cbegin() + from;
    const auto last = compared_.cend();
    return std::search(first, last,
                       std::boyer_moore_horspool_searcher(needle_->cbegin(), needle_->cend())) !=
           last;
  }

 private:
  // A text with any character outside ASCII can't occur in a plain stretch.
  static std::optional<QByteArray> asciiNeedle(const QString& text) {
    if (!utils::isEnglish(text)) return std::nullopt;
    return text.toLatin1();
  }

  bool caseInsensitive_;
  std::optional<QByteArray> needle_;
  QByteArray compared_;
  qsizetype searched_ = 0;
};

}  // namespace

bool contentHolds(const QByteArray& content, const QString& text, bool caseInsensitive) {
  const QString decoded = utils::decodeContent(content);
  return (caseInsensitive ? pycompat::lower(decoded) : decoded).contains(text);
}

std::optional<bool> fileHolds(const QString& path, const QString& text, bool caseInsensitive) {
  // A mod may ship a named pipe or a link to a device under any name.
  QFile file;
  if (platform::openRegularFile(path, file) != platform::OpenResult::Opened) return std::nullopt;
  if (text.isEmpty()) return true;
  PlainPrefix prefix(text, caseInsensitive);
  QByteArray content;
  bool plain = true;
  while (true) {
    const qsizetype start = content.size();
    // One byte past the expected end, so a file of known size ends in one read.
    const qint64 want = std::clamp(file.size() - start + 1, qint64(4096), kBlock);
    content.resize(start + want);
    const qint64 got = file.read(content.data() + start, want);
    if (got < 0) return std::nullopt;
    content.resize(start + got);
    if (got == 0) break;
    if (content.size() > wholeFile::kMaxSize) {
      klog::warning(QStringLiteral("File too large to search, not read: ") + path);
      return std::nullopt;
    }
    if (!plain) continue;
    const qsizetype taken = prefix.take(content.constData() + start, got);
    if (prefix.holds()) return true;
    plain = taken == got;
  }
  // A plain file decodes to itself: the search above has seen all of it.
  if (plain) return false;
  return contentHolds(content, text, caseInsensitive);
}
