/*
 * Looks for a DateStamp in each mod's folder and sorts the mods by the result. Nothing is
 * remembered between calls, so the lists reflect the disk at that moment.
 */
#include "app/modStamps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include "platform/codepage.h"
#include "rmods/mod.h"
#include "utils/files/wholeFile.h"
#include "utils/runtime/log.h"

namespace modStamps {

namespace {

const QString kStampName = QStringLiteral("DateStamp");

}  // namespace

bool hasDateStamp(const QString& folder) {
  // The names are listed and compared because a direct lookup ignores case on some file systems.
  // Hidden and system entries are included so that a stamp with those attributes is found.
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return entries.contains(kStampName, Qt::CaseSensitive);
}

QString readDateStamp(const QString& folder) {
  const QString path = QDir(folder).filePath(kStampName);
  const std::optional<QByteArray> bytes = wholeFile::read(path);
  if (!bytes) {
    klog::warning(QStringLiteral("DateStamp could not be read: ") + path);
    return {};
  }
  QString text = platform::ansiCodec()->toUnicode(*bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

UpdateCheckLists updateCheckLists(const Mods& mods) {
  UpdateCheckLists lists;
  for (const auto& mod : mods) {
    if (!QFileInfo(mod->path).isDir()) continue;
    if (mod->steam || mod->isOfficial()) continue;
    // Only the entry's presence decides: a stamp that can't be read still enters checkList, with
    // an empty text.
    if (hasDateStamp(mod->path))
      lists.checkList.emplace_back(mod, readDateStamp(mod->path));
    else
      lists.unconverted.append(mod->name);
  }
  return lists;
}

Mods conversionList(const Mods& mods) {
  Mods list;
  for (const auto& mod : mods)
    if (!mod->steam && QFileInfo(mod->path).isDir() && !hasDateStamp(mod->path))
      list.push_back(mod);
  return list;
}

}  // namespace modStamps
