/*
 * Builds archives in memory for tests, in two ways. Ordinary ones go through libarchive: a small
 * setup function picks the format and filters, and build writes the entries into a byte array. The
 * huge ones are put together by hand from zlib output, because one compressed MiB of zeros can be
 * repeated without compressing the rest. Their checksums are combined in the same way, and the
 * gzip trailer or ZIP records are then appended byte by byte.
 */
#include "support/archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

// The write callback of libarchive. buffer is the client data given to archive_write_open, and the
// return value tells the library how many bytes were taken; anything less than size would count as
// a partial write.
la_ssize_t appendToBuffer(struct archive*, void* buffer, const void* data, size_t size) {
  static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), static_cast<int>(size));
  return static_cast<la_ssize_t>(size);
}

using WriterPtr = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

// libarchive's codes go down as they get worse, so this lets warnings pass and throws on failed
// and fatal results.
void check(struct archive* writer, int code) {
  if (code < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

void writeEntry(struct archive* writer, const ArchiveEntry& entry) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> header(archive_entry_new(),
                                                                       &archive_entry_free);
  const QByteArray name = entry.name.toUtf8();
  archive_entry_set_pathname(header.get(), name.constData());
  archive_entry_set_perm(header.get(), entry.mode);
  archive_entry_set_mtime(header.get(), 1600000000, 0);
  const QByteArray target = entry.linkTarget.toUtf8();
  switch (entry.kind) {
    case ArchiveEntry::Kind::File:
      archive_entry_set_filetype(header.get(), AE_IFREG);
      // The size goes into the header, so it must be set before the header is written. Links and
      // folders carry no data and set none.
      archive_entry_set_size(header.get(), entry.content.size());
      break;
    case ArchiveEntry::Kind::Folder: archive_entry_set_filetype(header.get(), AE_IFDIR); break;
    case ArchiveEntry::Kind::Symlink:
      archive_entry_set_filetype(header.get(), AE_IFLNK);
      archive_entry_set_symlink(header.get(), target.constData());
      break;
    case ArchiveEntry::Kind::Hardlink:
      archive_entry_set_filetype(header.get(), AE_IFREG);
      archive_entry_set_hardlink(header.get(), target.constData());
      break;
  }
  check(writer, archive_write_header(writer, header.get()));
  if (entry.kind == ArchiveEntry::Kind::File && !entry.content.isEmpty())
    archive_write_data(writer, entry.content.constData(),
                       static_cast<size_t>(entry.content.size()));
}

// setup runs before the archive is opened, since libarchive accepts formats and filters only until
// then. buffer is declared before writer so that it is destroyed after it: freeing a writer that
// is still open, as when check throws, can flush more bytes into buffer.
template <typename Setup>
QByteArray build(const std::vector<ArchiveEntry>& entries, Setup setup) {
  QByteArray buffer;
  WriterPtr writer(archive_write_new(), &archive_write_free);
  setup(writer.get());
  archive_write_set_bytes_in_last_block(writer.get(), 1);  // no padding after the data
  check(writer.get(), archive_write_open(writer.get(), &buffer, nullptr, &appendToBuffer, nullptr));
  for (const ArchiveEntry& entry : entries) writeEntry(writer.get(), entry);
  // Closing writes what is still held back, such as the ZIP directory or the end of a compressed
  // stream. It must happen before buffer is returned, not in the writer's destructor.
  check(writer.get(), archive_write_close(writer.get()));
  return buffer;
}

}  // namespace

QByteArray makeZip(const std::vector<ArchiveEntry>& entries) {
  return build(entries, [](struct archive* writer) { archive_write_set_format_zip(writer); });
}

QByteArray makeStoredZip(const std::vector<ArchiveEntry>& entries) {
  return build(entries, [](struct archive* writer) {
    archive_write_set_format_zip(writer);
    archive_write_set_format_option(writer, "zip", "compression", "store");
  });
}

QByteArray makeTarGz(const std::vector<ArchiveEntry>& entries) {
  return build(entries, [](struct archive* writer) {
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
  });
}

QByteArray makeTar(const std::vector<ArchiveEntry>& entries, TarCompression compression) {
  return build(entries, [compression](struct archive* writer) {
    archive_write_set_format_pax_restricted(writer);
    switch (compression) {
      case TarCompression::None: break;
      case TarCompression::Gzip: archive_write_add_filter_gzip(writer); break;
      case TarCompression::Bzip2: archive_write_add_filter_bzip2(writer); break;
      case TarCompression::Xz: archive_write_add_filter_xz(writer); break;
    }
  });
}

QByteArray gzip(const QByteArray& bytes) {
  ArchiveEntry body;
  body.name = QStringLiteral("body");
  body.content = bytes;
  // The raw format writes the body of a single entry and no header of its own, so the name "body"
  // doesn't reach the output.
  return build({body}, [](struct archive* writer) {
    archive_write_set_format_raw(writer);
    archive_write_add_filter_gzip(writer);
  });
}

}  // namespace testsupport

namespace testsupport {

namespace {

constexpr int kMiB = 1 << 20;

// Deflate data (raw, or with gzip's header when `gzipHeader`) for `mebibytes` MiB of
// zeros, without its end. After a full flush the compressor starts afresh at a byte
// boundary, so every further MiB compresses to the same bytes and is simply repeated.
QByteArray deflatedZeros(qint64 mebibytes, bool gzipHeader) {
  z_stream stream{};
  // In zlib's window argument, 31 is a 15-bit window plus 16 for a gzip wrapper, and -15 is the
  // same window with no wrapper.
  if (deflateInit2(&stream, 9, Z_DEFLATED, gzipHeader ? 31 : -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib failed to start");
  const QByteArray zeros(kMiB, '\0');
  auto chunk = [&](int flush) {
    QByteArray out(kMiB, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    stream.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    out.truncate(out.size() - static_cast<int>(stream.avail_out));
    return out;
  };
  // The first chunk is kept apart because it may begin with the gzip header. The second is the one
  // to repeat, and a third is made only to prove that it repeats. For 3 MiB the result is data
  // plus two copies, so mebibytes must be at least 1.
  QByteArray data = chunk(Z_FULL_FLUSH);
  const QByteArray repeated = chunk(Z_FULL_FLUSH);
  if (chunk(Z_FULL_FLUSH) != repeated) throw std::runtime_error("deflate output not repeatable");
  // The stream is dropped unfinished. Its end is added by hand below, which works because the last
  // flush stopped at a byte boundary.
  deflateEnd(&stream);
  data.reserve(static_cast<int>(data.size() + repeated.size() * (mebibytes - 1) + 16));
  for (qint64 i = 1; i < mebibytes; ++i) data += repeated;
  // The final empty block: fixed Huffman codes, end of block.
  data += QByteArray("\x03\x00", 2);
  return data;
}

// Hashes one MiB once, then joins that checksum to itself as if the blocks stood end to end. The
// start value 0 is the checksum of no bytes.
quint32 crcOfZeros(qint64 mebibytes) {
  const QByteArray zeros(kMiB, '\0');
  const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), kMiB);
  uLong crc = 0;
  for (qint64 i = 0; i < mebibytes; ++i) crc = crc32_combine(crc, one, kMiB);
  return static_cast<quint32>(crc);
}

// Low byte first: 0x0102 in two bytes gives 02 01. Higher bytes that don't fit are cut off.
void appendLe(QByteArray& out, quint64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

QByteArray gzipOfZeros(qint64 mebibytes) {
  QByteArray data = deflatedZeros(mebibytes, true);
  appendLe(data, crcOfZeros(mebibytes), 4);
  // gzip stores the length modulo 2^32, so 4096 MiB is written as 0.
  appendLe(data, static_cast<quint64>(mebibytes * kMiB) & 0xFFFFFFFFu, 4);
  return data;
}

QByteArray zipOfZeros(int entries, qint64 mebibytes, std::optional<quint32> claimedSize) {
  const QByteArray data = deflatedZeros(mebibytes, false);
  const quint32 crc = crcOfZeros(mebibytes);
  // Only the uncompressed size can be false. The checksum and the compressed size stay true, so a
  // reader can still find and unpack each entry.
  const quint32 size = claimedSize.value_or(static_cast<quint32>(mebibytes * kMiB));
  QByteArray zip, directory;
  for (int n = 0; n < entries; ++n) {
    const QByteArray name = "zeros" + QByteArray::number(n);
    // Taken before the local header is added, since the directory entry must point at that
    // header's first byte.
    const quint32 offset = static_cast<quint32>(zip.size());
    // Version, flags, method 8 (deflate), time, date, CRC, sizes, name length, extra.
    auto common = [&](QByteArray& out) {
      appendLe(out, 20, 2);
      appendLe(out, 0, 2);
      appendLe(out, 8, 2);
      appendLe(out, 0, 4);
      appendLe(out, crc, 4);
      appendLe(out, static_cast<quint32>(data.size()), 4);
      appendLe(out, size, 4);
      appendLe(out, static_cast<quint64>(name.size()), 2);
      appendLe(out, 0, 2);
    };
    appendLe(zip, 0x04034b50, 4);
    common(zip);
    zip += name + data;
    appendLe(directory, 0x02014b50, 4);
    appendLe(directory, 20, 2);  // made by
    common(directory);
    appendLe(directory, 0, 2);       // comment length
    appendLe(directory, 0, 2);       // disk
    appendLe(directory, 0, 2);       // internal attributes
    appendLe(directory, 0, 4);       // external attributes
    appendLe(directory, offset, 4);  // local header
    directory += name;
  }
  const quint32 directoryOffset = static_cast<quint32>(zip.size());
  zip += directory;
  appendLe(zip, 0x06054b50, 4);
  appendLe(zip, 0, 4);  // disks
  appendLe(zip, static_cast<quint64>(entries), 2);
  appendLe(zip, static_cast<quint64>(entries), 2);
  appendLe(zip, static_cast<quint32>(directory.size()), 4);
  appendLe(zip, directoryOffset, 4);
  appendLe(zip, 0, 2);  // comment length
  return zip;
}

}  // namespace testsupport
