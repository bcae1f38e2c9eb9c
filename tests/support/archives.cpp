#include "support/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

la_ssize_t appendToBuffer(struct archive*, void* buffer, const void* data, size_t size) {
  static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), static_cast<int>(size));
  return static_cast<la_ssize_t>(size);
}

using WriterPtr = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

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

template <typename Setup>
QByteArray build(const std::vector<ArchiveEntry>& entries, Setup setup) {
  QByteArray buffer;
  WriterPtr writer(archive_write_new(), &archive_write_free);
  setup(writer.get());
  archive_write_set_bytes_in_last_block(writer.get(), 1);  // no padding after the data
  check(writer.get(), archive_write_open(writer.get(), &buffer, nullptr, &appendToBuffer, nullptr));
  for (const ArchiveEntry& entry : entries) writeEntry(writer.get(), entry);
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

QByteArray gzip(const QByteArray& bytes) {
  ArchiveEntry body;
  body.name = QStringLiteral("body");
  body.content = bytes;
  return build({body}, [](struct archive* writer) {
    archive_write_set_format_raw(writer);
    archive_write_add_filter_gzip(writer);
  });
}

}  // namespace testsupport
