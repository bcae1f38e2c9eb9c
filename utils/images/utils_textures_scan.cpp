/*
 * Finds a mod's texture images and decides which conversion jobs a run gets. Textures folders are
 * located first, then each is walked for image names; the resulting paths become jobs without
 * duplicates, which are grouped by the DDS file they write. Small helpers supply the worker count,
 * result names and message texts. The walk hook is the only shared state and is guarded by a
 * mutex.
 */
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <set>

#include "utils/images/utils_textures.h"
#include "utils/text/pycompat.h"

namespace utils {
namespace {

// Kept in lower case because it is compared with lower-cased paths.
const QString kTextures = QStringLiteral("textures");

QMutex walkHookMutex;
std::function<void(const QString&)>& walkHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void runWalkHook(const QString& folder) {
  std::function<void(const QString&)> hook;
  {
    // The hook is copied under the lock and run without it, so a hook may itself call
    // setTextureWalkHookForTests without a deadlock.
    QMutexLocker lock(&walkHookMutex);
    hook = walkHook();
  }
  if (hook) hook(folder);
}

bool isPassedOverOnTheWay(const QString& name) {
  // Whole names are compared, so "Defs" is passed over but "DefsExtra" is searched.
  const QString lower = name.toLower();
  return lower == QLatin1String("about") || lower == QLatin1String("assemblies") ||
         lower == QLatin1String("defs") || lower == QLatin1String("languages");
}

constexpr QDir::Filters kEntries =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

void collectTexturesFolders(const QString& path, QStringList& out) {
  // The test reads the whole path, not just the last folder, so a mod stored below a folder named
  // "Textures" is returned itself. Stopping here keeps nested textures folders from being listed a
  // second time; walkImages goes through them anyway.
  if (path.toLower().contains(kTextures)) {
    out.append(path);
    return;
  }
  runWalkHook(path);
  QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    // A link could loop back up the tree or lead out of the mod.
    if (info.isSymLink() || isPassedOverOnTheWay(info.fileName())) continue;
    collectTexturesFolders(path + QDir::separator() + info.fileName(), out);
  }
}

void walkImages(const QString& folder, QStringList& out) {
  runWalkHook(folder);
  QStringList subfolders;
  QDirIterator it(folder, kEntries);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString name = info.fileName();
    // isDir() follows links, so a link to a folder lands in this branch and is dropped, even when
    // its name looks like an image's.
    if (info.isDir()) {
      if (!info.isSymLink()) subfolders.append(name);
    } else if (isTextureImageName(name)) {
      out.append(folder + QDir::separator() + name);
    }
  }
  // Sub-folders wait until the listing is finished, which puts a folder's own images ahead of
  // those below it.
  for (const QString& sub : subfolders) walkImages(folder + QDir::separator() + sub, out);
}

}  // namespace

QStringList getTexturesFolder(const QString& path) {
  QStringList out;
  collectTexturesFolders(path, out);
  return out;
}

bool isTextureImageName(const QString& fileName) {
  const QString lower = fileName.toLower();
  const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
  // Covers both a name without a dot (-1) and one that is only an extension, such as ".png" (0).
  if (dot <= 0) return false;
  const QStringView extension = QStringView(lower).mid(dot + 1);
  if (extension != QLatin1String("png") && extension != QLatin1String("jpg") &&
      extension != QLatin1String("jpeg"))
    return false;
  const QStringView stem = QStringView(lower).left(dot);
  return !stem.contains(QLatin1String("_kolvanix_upscaled")) &&
         !stem.contains(QLatin1String("_kolvanix_converted"));
}

QStringList textureImagesOfMod(const QString& modPath) {
  QStringList out;
  for (const QString& folder : getTexturesFolder(modPath)) walkImages(folder, out);
  return out;
}

void setTextureWalkHookForTests(std::function<void(const QString& folder)> hook) {
  QMutexLocker lock(&walkHookMutex);
  walkHook() = std::move(hook);
}

QString ddsPathOfImage(const QString& imagePath) {
  const qsizetype dot = imagePath.lastIndexOf(QLatin1Char('.'));
  // Must agree with the final DDS path that JobRun checks: "a.jpg" gives "a.dds" in both. Unlike
  // there, a path without "." does not throw.
  return (dot < 0 ? imagePath : imagePath.left(dot)) + QStringLiteral(".dds");
}

QString resultBaseName(const QString& result) {
  // Both separators count on every platform: "C:\mods\a.png" and "mods/a.png" give "a.png". The
  // colon matters only without them, as in "C:a.png".
  const qsizetype separator =
      std::max(result.lastIndexOf(QLatin1Char('/')), result.lastIndexOf(QLatin1Char('\\')));
  if (separator >= 0) return result.mid(separator + 1);
  const qsizetype drive = result.indexOf(QLatin1Char(':'));
  return drive >= 0 ? result.mid(drive + 1) : result;
}

int texturePoolSize(int processors) {
  // 8 processors give 7 workers; 1, 0 or a negative count gives 1.
  return processors > 1 ? processors - 1 : 1;
}

QString timeUsedText(double seconds) {
  return pycompat::reprFloat(pycompat::round(seconds, 2));
}

std::vector<TextureJob> textureJobsOf(const QStringList& imagePaths, const QString& quality,
                                      bool upscale, const QString& upscaleIfDimension,
                                      bool newOnly) {
  std::vector<TextureJob> jobs;
  std::set<QString> seen;
  for (const QString& path : imagePaths) {
    if (newOnly && QFileInfo::exists(ddsPathOfImage(path))) continue;
    // insert reports false for a path already seen, so a repeated path keeps only its first place
    // in the order.
    if (!seen.insert(path).second) continue;
    jobs.push_back(TextureJob{path, quality, upscale, upscaleIfDimension});
  }
  return jobs;
}

std::vector<std::vector<TextureJob>> groupByDdsPath(const std::vector<TextureJob>& jobs) {
  std::vector<std::vector<TextureJob>> groups;
  // Maps a DDS path to an index into groups, not to a pointer, because the vector may move its
  // elements as it grows.
  QHash<QString, size_t> groupOf;
  for (const TextureJob& job : jobs) {
    const QString dds = ddsPathOfImage(job.path);
    auto it = groupOf.find(dds);
    if (it == groupOf.end()) {
      // The size is read before the new group is added, so it is that group's index. "a.png" and
      // "a.jpg" both map to "a.dds" and end up in one group.
      it = groupOf.insert(dds, groups.size());
      groups.emplace_back();
    }
    groups[*it].push_back(job);
  }
  return groups;
}

QString conversionMessage(qsizetype done, qsizetype jobs, double seconds) {
  return QStringLiteral("Textures were sucessfully converted: %1 out of %2. Time used: %3 s.")
      .arg(done)
      .arg(jobs)
      .arg(timeUsedText(seconds));
}

QString deletionMessage(qsizetype found) {
  return QStringLiteral("Textures were sucessfully deleted: %1.").arg(found);
}

QString conversionFailureMessage(const QString& image, const QString& failure, qsizetype done,
                                 qsizetype jobs) {
  return QStringLiteral("Converting %1 failed: %2\n\nTextures converted before it: %3 out of %4.")
      .arg(image, failure)
      .arg(done)
      .arg(jobs);
}

QString missingToolsMessage(const QStringList& tools, const QString& folder) {
  // Both texts go in through one arg call, so a "%2" inside a tool name is not taken for a
  // placeholder.
  return QStringLiteral(
             "These texture tools are missing: %1.\n\nThey belong in the folder %2. No texture "
             "was converted.")
      .arg(tools.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder));
}

}  // namespace utils
