#include "setup/integrityFix.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "platform/file_removal.h"
#include "platform/listFolder.h"
#include "platform/real_path.h"
#include "utils/files/protectedFolders.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/utils_files.h"
#include "utils/runtime/log.h"
#include "utils/steam/acf.h"

namespace integrityFix {
namespace {

// Stops the whole run.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Leaves one block out; the run goes on.
class Refused : public std::runtime_error {
 public:
  explicit Refused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// The player's own creations beside the configuration folder: the configuration reset
// keeps them, in any letter case.
const QStringList kKeptInDataFolder{QStringLiteral("Saves"),     QStringLiteral("ModLists"),
                                    QStringLiteral("Scenarios"), QStringLiteral("Ideos"),
                                    QStringLiteral("Xenotypes"), QStringLiteral("Screenshots")};
// The game's own configuration files.
const QStringList kGameConfigs{QStringLiteral("ModsConfig.xml"), QStringLiteral("Prefs.xml"),
                               QStringLiteral("KeyPrefs.xml")};
const QString kWorkshopManifest = QStringLiteral("appworkshop_294100.acf");
const QString kAppManifest = QStringLiteral("appmanifest_294100.acf");
// Where Steam keeps the game's Workshop mods, below a library folder.
const QStringList kWorkshopContent{QStringLiteral("steamapps"), QStringLiteral("workshop"),
                                   QStringLiteral("content"), QStringLiteral("294100")};

QString fromError(const std::exception& e) {
  return QString::fromUtf8(e.what());
}

// A field's folder: absolute, "." and ".." folded and trailing separators dropped, so
// that its parent is the folder above it however the text ends. Empty stays empty.
QString folderOf(const QString& text, const QString& workingFolder) {
  if (text.isEmpty()) return {};
  const QDir start(QDir::fromNativeSeparators(workingFolder));
  return QDir::toNativeSeparators(
      QDir::cleanPath(start.absoluteFilePath(QDir::fromNativeSeparators(text))));
}

QString parentOf(const QString& folder) {
  if (folder.isEmpty()) return {};
  return QDir::toNativeSeparators(QFileInfo(QDir::fromNativeSeparators(folder)).path());
}

QString inside(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(folder)).filePath(name));
}

bool endsInWorkshopContent(const QString& folder) {
  const QStringList parts = QDir::fromNativeSeparators(folder).split(QLatin1Char('/'));
  if (parts.size() < kWorkshopContent.size()) return false;
  const QStringList last = parts.mid(parts.size() - kWorkshopContent.size());
  for (int i = 0; i < last.size(); ++i) {
    if (last[i].compare(kWorkshopContent[i], Qt::CaseInsensitive) != 0) return false;
  }
  return true;
}

class Runner {
 public:
  Runner(const Fields& fields, const Guard& guard)
      : guard_(guard),
        config_(folderOf(fields.config, guard.workingFolder)),
        data_(parentOf(config_)),
        steamMods_(folderOf(fields.steamMods, guard.workingFolder)),
        game_(folderOf(fields.game, guard.workingFolder)),
        localMods_(folderOf(fields.localMods, guard.workingFolder)) {
    for (const QString& folder : guard.ownFolders) {
      if (!folder.isEmpty()) own_.append(folderOf(folder, guard.workingFolder));
    }
  }

  void configs() const {
    if (config_.isEmpty()) throw Failure(QStringLiteral("The configuration folder is not set."));
    const QStringList others = kept({localMods_, steamMods_});
    refuseUnsafe(data_, others);
    refuseUnsafe(config_, others);
    // Both listed before anything goes, so a wrong folder fails with nothing deleted.
    const QStringList dataEntries = entries(data_);
    const QStringList configEntries = entries(config_);
    const QStringList guarded = kept({localMods_, config_, data_, steamMods_});
    for (const QString& name : dataEntries) {
      if (!kKeptInDataFolder.contains(name, Qt::CaseInsensitive))
        clear(inside(data_, name), guarded, data_);
    }
    for (const QString& name : configEntries) {
      if (!kGameConfigs.contains(name)) clear(inside(config_, name), guarded, config_);
    }
  }

  void gameConfigs() const {
    if (config_.isEmpty()) throw Failure(QStringLiteral("The configuration folder is not set."));
    const QStringList guarded = kept({localMods_, config_, data_, steamMods_});
    for (const QString& name : entries(config_)) {
      if (kGameConfigs.contains(name)) clear(inside(config_, name), guarded, config_);
    }
  }

  void steamMods() const {
    if (steamMods_.isEmpty()) return;
    const QString workshop = parentOf(parentOf(steamMods_));
    if (!QFileInfo(workshop).isDir()) return;
    if (!endsInWorkshopContent(steamMods_))
      throw Refused(QStringLiteral("%1 is not the game's Workshop content folder (%2).")
                        .arg(steamMods_, kWorkshopContent.join(QLatin1Char('/'))));
    const QStringList others = kept({localMods_, config_, data_});
    if (const auto refusal = deletionRefusal(steamMods_, others, guard_.home))
      throw Refused(*refusal);
    refuseUnsafe(steamMods_, others);
    const QString manifest = inside(workshop, kWorkshopManifest);
    if (QFileInfo(manifest).isFile()) {
      try {
        safeWriteFile(manifest, QByteArray());
      } catch (const std::runtime_error& e) {
        throw Failure(QStringLiteral("The Workshop manifest could not be emptied: ") +
                      fromError(e));
      }
    }
    utils::delete_file_or_dir(steamMods_, parentOf(steamMods_));
  }

  void gameFiles() const {
    if (game_.isEmpty()) throw Failure(QStringLiteral("The game folder is not set."));
    const QStringList guarded = kept({localMods_, config_, data_, steamMods_});
    refuseUnsafe(game_, guarded);
    // A local mods folder that isn't there can't be spared: wherever the local mods lie,
    // they might be in the game folder.
    if (!localMods_.isEmpty() && !QFileInfo(localMods_).isDir())
      throw Refused(QStringLiteral("The local mods folder %1 does not exist, so the game folder "
                                   "is left as it is.")
                        .arg(localMods_));
    const QStringList gameEntries = entries(game_);
    // Steam learns that the game is gone before any of it goes: a manifest that can't
    // be rewritten leaves the game in place.
    const QString manifest = inside(parentOf(parentOf(game_)), kAppManifest);
    if (QFileInfo(manifest).isFile()) dropInstalledDepots(manifest);
    for (const QString& name : gameEntries) clear(inside(game_, name), guarded, game_);
  }

 private:
  // `folders` and the program's own folders, unset ones left out.
  QStringList kept(const QStringList& folders) const {
    QStringList all = own_;
    for (const QString& folder : folders) {
      if (!folder.isEmpty()) all.append(folder);
    }
    return all;
  }

  // Refuses a block whose folder is a root, is or holds the home folder, or lies in a
  // folder that must stay.
  void refuseUnsafe(const QString& folder, const QStringList& guarded) const {
    if (const auto refusal = deletionRefusal(folder, {}, guard_.home)) throw Refused(*refusal);
    for (const QString& keep : guarded) {
      if (deletionHolds(keep, folder))
        throw Refused(
            QStringLiteral("Refusing to delete inside %1: it lies in %2.").arg(folder, keep));
    }
  }

  static QStringList entries(const QString& folder) {
    QString reason;
    std::optional<QStringList> names = platform::listFolder(folder, &reason);
    if (!names) throw Failure(QStringLiteral("Cannot list the folder %1: %2").arg(folder, reason));
    return *names;
  }

  bool sameFolder(const QString& a, const QString& b) const {
    const auto first = platform::fileIdentity(a);
    const auto second = platform::fileIdentity(b);
    if (first && second) return *first == *second;
    const auto realA = platform::realPath(a, guard_.workingFolder);
    const auto realB = platform::realPath(b, guard_.workingFolder);
    return realA && realB && *realA == *realB;
  }

  // Deletes `entry`, except a folder that must stay; one that holds such a folder is
  // emptied around it. A link goes as a link: what it leads to stays anyway. No link
  // between the block's folder `root` and the entry is followed.
  void clear(const QString& entry, const QStringList& guarded, const QString& root) const {
    for (const QString& keep : guarded) {
      if (sameFolder(entry, keep)) {
        klog::info(QStringLiteral("Integrity fix keeps ") + entry);
        return;
      }
    }
    if (platform::entryKind(entry, root) == platform::EntryKind::Folder) {
      for (const QString& keep : guarded) {
        if (deletionHolds(entry, keep)) {
          for (const QString& name : entries(entry)) clear(inside(entry, name), guarded, root);
          return;
        }
      }
    }
    utils::delete_file_or_dir(entry, root);
  }

  static void dropInstalledDepots(const QString& manifest) {
    try {
      acf::Section content = acf::load(manifest);
      acf::Section* state = content.section(QStringLiteral("AppState"));
      if (!state)
        throw Failure(QStringLiteral("The app manifest %1 has no AppState.").arg(manifest));
      state->remove(QStringLiteral("InstalledDepots"));
      acf::dump(content, manifest);
    } catch (const acf::Error& e) {
      throw Failure(QStringLiteral("The app manifest could not be rewritten: ") + fromError(e));
    }
  }

  const Guard& guard_;
  const QString config_, data_, steamMods_, game_, localMods_;
  QStringList own_;
};

}  // namespace

QString blockName(Block block) {
  switch (block) {
    case Block::Configs: return QStringLiteral("Delete mods configs");
    case Block::GameConfigs: return QStringLiteral("Delete game configs");
    case Block::SteamMods: return QStringLiteral("Delete and redownload all steam mods");
    case Block::GameFiles: return QStringLiteral("Delete and redownload game files");
  }
  return {};
}

Report run(const Fields& fields, const Choice& choice, const Guard& guard) {
  Report report;
  try {
    const Runner runner(fields, guard);
    const std::pair<bool, Block> ticked[] = {{choice.deleteConfigs, Block::Configs},
                                             {choice.deleteGameConfigs, Block::GameConfigs},
                                             {choice.redownloadAll, Block::SteamMods},
                                             {choice.redownloadGame, Block::GameFiles}};
    for (const auto& [chosen, block] : ticked) {
      if (!chosen) continue;
      klog::info(QStringLiteral("Integrity fix: ") + blockName(block));
      try {
        switch (block) {
          case Block::Configs: runner.configs(); break;
          case Block::GameConfigs: runner.gameConfigs(); break;
          case Block::SteamMods: runner.steamMods(); break;
          case Block::GameFiles: runner.gameFiles(); break;
        }
        report.done.push_back(block);
      } catch (const Refused& e) {
        klog::warning(blockName(block) + QStringLiteral(" refused: ") + fromError(e));
        report.refusals.append(blockName(block) + QStringLiteral(": ") + fromError(e));
      }
    }
  } catch (const std::exception& e) {
    report.failure = fromError(e);
    klog::error(QStringLiteral("Integrity fix stopped: ") + *report.failure);
  }
  return report;
}

}  // namespace integrityFix
