#include "utils/files/writerLeftovers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <optional>

#include "platform/atomicFile.h"
#include "platform/listFolder.h"
#include "utils/files/utils_files.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace utils {
namespace {

// The kinds of file the program writes into the player's folders: a temporary named
// after anything else may be a file of the player's that only looks like one.
bool isWrittenKind(const QString& target) {
  static const QStringList kExtensions = {QStringLiteral(".ini"), QStringLiteral(".bak"),
                                          QStringLiteral(".json"), QStringLiteral(".dat"),
                                          QStringLiteral(".xml")};
  const QString lowered = pycompat::lower(target);
  // The mods cache of the settings folder.
  if (lowered == QLatin1String("modcache.bin")) return true;
  for (const QString& extension : kExtensions)
    if (lowered.size() > extension.size() && lowered.endsWith(extension)) return true;
  return false;
}

constexpr qint64 kUntouchedSeconds = 60;

}  // namespace

void removeWriterLeftovers(const QString& folder) {
  const std::optional<QStringList> names = platform::listFolder(folder);
  if (!names) return;
  const QDateTime lastWriteAllowed = QDateTime::currentDateTimeUtc().addSecs(-kUntouchedSeconds);
  for (const QString& name : *names) {
    if (!isWrittenKind(platform::targetOfTemporary(name))) continue;
    const QString path = pycompat::pathJoin(folder, name);
    const QFileInfo entry(path);
    // The writer never makes links: one of that name is a plant, owned by no write.
    const bool link = entry.isSymbolicLink();
    if (!link && !(entry.isFile() && entry.lastModified().toUTC() < lastWriteAllowed)) continue;
    if (delete_file_or_dir(path, folder))
      klog::info(QStringLiteral("Removed %1, left behind by a write cut short").arg(path));
  }
}

}  // namespace utils
