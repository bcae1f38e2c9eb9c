#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QString>

// What a damaged or hostile folder may hold in place of a file the program reads: a named
// pipe without a writer, or a link to a device that never ends (a node with the numbers of
// /dev/zero, made in the test's own folder). False where the system does not let the
// tests make one.
enum class SpecialFile { Pipe, LinkToEndlessDevice };

inline bool plantSpecialFile(SpecialFile kind, const QString& path, const QString& spareFolder) {
  const QByteArray native = QFile::encodeName(path);
  if (kind == SpecialFile::Pipe) return ::mkfifo(native.constData(), 0666) == 0;
  const QString device = spareFolder + QStringLiteral("/zero");
  if (!QFile::exists(device) &&
      ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
    return false;
  return QFile::link(device, path);
}
