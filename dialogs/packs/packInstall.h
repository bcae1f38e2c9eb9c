#pragma once
// The data folder of an installed mod pack and the plan of an install, without any
// widget: the pack tab and the pack list's menu read the same folder.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pack {

// The pack's data folder: "ModPacks" and `code` in the settings folder. Nothing when
// `code` is not one plain path component (empty, "." or "..", or with a separator).
std::optional<QString> packDataFolder(const QString& settingsFolder, const QString& code);
// A regular file "installed" in the data folder marks the pack as installed.
bool isInstalled(const QString& dataFolder);
// Writes "installed" anew: one path per line, each ended by the platform's line end.
void writeInstalled(const QString& dataFolder, const QStringList& paths);
// The paths "installed" lists, trimmed, empty lines left out. Nothing when the file is
// not valid UTF-8. Throws utils::FileError when it can't be read.
std::optional<QStringList> readInstalled(const QString& dataFolder);

// One copy of an install's configuration step.
struct ConfigCopy {
  enum class Kind {
    Xml,         // every ".xml" file lying directly in `from`
    ModsConfig,  // only entries of `from` named "modsconfig.xml" in any letter case
  };
  Kind kind;
  QString from;
  QString to;
  bool operator==(const ConfigCopy& other) const {
    return kind == other.kind && from == other.from && to == other.to;
  }
};
// The configuration copies of the install mode `mode` (the mode box's text), in order.
// A text other than the first three modes acts as "Mod list only".
std::vector<ConfigCopy> installPlan(const QString& mode, const QString& packFolder,
                                    const QString& dataFolder, const QString& userConfig);
// Copies the regular files lying directly in `from` whose extension is exactly ".xml"
// into `to` (content and permission bits), replacing same-named files. A missing `from`
// copies nothing. Throws utils::FileError when a copy fails.
void copyXmlFiles(const QString& from, const QString& to);
// Copies the regular files of `from` named "modsconfig.xml" in any letter case into
// `to` under their own names.
void copyModsConfig(const QString& from, const QString& to);
// Runs the copies of a plan in order.
void runPlan(const std::vector<ConfigCopy>& plan);

}  // namespace pack
