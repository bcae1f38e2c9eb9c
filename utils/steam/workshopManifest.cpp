/*
 * Removes items from Steam's Workshop manifest so that Steam fetches them again. Both edits take
 * the same path: load the file, find its two item sections, drop the ids from both in memory, and
 * write the whole manifest back. An acf::Error on the way becomes a logged warning and a false
 * return, so callers need only look at the result.
 */
#include "utils/steam/workshopManifest.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "utils/files/utils_files.h"
#include "utils/runtime/log.h"
#include "utils/steam/acf.h"
#include "utils/text/pycompat.h"

namespace workshopManifest {

namespace {

// Borrowed pointers into the manifest given to itemSections; that manifest must outlive them.
struct ItemSections {
  acf::Section* installed = nullptr;
  acf::Section* details = nullptr;
};

// The two item sections of `manifest`; absent (logged) when either is missing.
std::optional<ItemSections> itemSections(const acf::Section& manifest, const QString& path) {
  // section() hands out a mutable pointer even from a const manifest, so the callers' removals
  // change their own loaded copy directly.
  acf::Section* app = manifest.section(QStringLiteral("AppWorkshop"));
  ItemSections found;
  if (app) {
    found.installed = app->section(QStringLiteral("WorkshopItemsInstalled"));
    found.details = app->section(QStringLiteral("WorkshopItemDetails"));
  }
  if (!found.installed || !found.details) {
    klog::warning(
        QStringLiteral("Workshop manifest %1 lacks its item sections; left as it is").arg(path));
    return std::nullopt;
  }
  return found;
}

std::optional<acf::Section> read(const QString& path) {
  try {
    return acf::load(path);
  } catch (const acf::Error& e) {
    klog::warning(QStringLiteral("Workshop manifest not read, left as it is: %1")
                      .arg(QString::fromStdString(e.what())));
    return std::nullopt;
  }
}

bool write(const acf::Section& manifest, const QString& path) {
  try {
    acf::dump(manifest, path);
    return true;
  } catch (const acf::Error& e) {
    klog::warning(
        QStringLiteral("Workshop manifest not written: %1").arg(QString::fromStdString(e.what())));
    return false;
  }
}

}  // namespace

QString manifestPath(const QString& steamModsFolder) {
  // For "/s/workshop/content/294100" this gives "/s/workshop/appworkshop_294100.acf".
  return pycompat::pathJoin(pycompat::dirname(pycompat::dirname(steamModsFolder)),
                            QStringLiteral("appworkshop_294100.acf"));
}

bool checkManifest(const QString& path, const std::vector<ModRecord>& listed) {
  if (!QFileInfo(path).isFile()) return false;
  QSet<QString> installed;
  // A listed Steam mod whose folder is gone stays out of the set, so its entries are dropped. With
  // no mod left in the set, both sections end up empty.
  for (const ModRecord& mod : listed)
    if (!mod.code.isEmpty() && mod.steam && QFileInfo(mod.path).isDir()) installed.insert(mod.code);
  std::optional<acf::Section> manifest = read(path);
  if (!manifest) return false;
  const std::optional<ItemSections> items = itemSections(*manifest, path);
  if (!items) return false;
  // One test serves both sections, which keeps them in step: with only "1234567" installed,
  // "1234568" goes from both.
  const auto gone = [&installed](const QString& id) { return !installed.contains(id); };
  items->installed->removeIf(gone);
  items->details->removeIf(gone);
  return write(*manifest, path);
}

bool forceFix(const QString& path, const std::vector<ModRecord>& redown) {
  if (!QFileInfo(path).isFile()) return false;
  std::optional<acf::Section> manifest = read(path);
  if (!manifest) return false;
  const std::optional<ItemSections> items = itemSections(*manifest, path);
  if (!items) return false;
  for (const ModRecord& mod : redown) {
    // Code and path are checked separately: a record without a code changes nothing in the
    // manifest, but its folder is still deleted below.
    if (mod.code.isEmpty()) continue;
    items->installed->remove(mod.code);
    items->details->remove(mod.code);
  }
  // With the folders deleted first, a failed write would leave Steam counting items as installed
  // whose files are gone.
  if (!write(*manifest, path)) return false;
  for (const ModRecord& mod : redown)
    if (!mod.path.isEmpty()) utils::delete_file_or_dir(mod.path, utils::folderHolding(mod.path));
  return true;
}

}  // namespace workshopManifest
