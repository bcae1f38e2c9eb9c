/*
 * Manages the data folder of an installed pack and copies settings into it. packDataFolder turns a
 * code into the folder, installPlan lists the copies for a mode without touching the disk, and
 * runPlan carries them out through copySelected. Later copies replace same-named files of earlier
 * ones, so the order in a plan decides whose settings win. The marker file is kept separately:
 * running a plan does not write it.
 */
#include "dialogs/packs/packInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include "dialogs/packs/packFormat.h"
#include "platform/lineEnd.h"
#include "platform/openFolder.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/utils_files.h"
#include "utils/files/wholeFile.h"
#include "utils/text/pycompat.h"

namespace pack {

namespace {

const QString kInstalled = QStringLiteral("installed");

// The extension as the path module gives it: leading dots begin none.
QString extensionOf(const QString& name) {
  // ".xml" has its only dot at 0 while start is 1, so it has no extension; for "a.xml" start is 0
  // and the dot at 1 gives ".xml".
  int start = 0;
  while (start < name.size() && name.at(start) == QLatin1Char('.')) ++start;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > start ? name.mid(dot) : QString();
}

template <typename Select>
void copySelected(const QString& from, const QString& to, Select select) {
  // A folder that can't be opened or listed counts as empty, so a pack without Config or HugsLib
  // raises no error here.
  const std::optional<platform::OpenFolder> folder = platform::OpenFolder::open(from, nullptr);
  if (!folder) return;
  for (const platform::FolderEntry& entry :
       folder->entries(nullptr).value_or(std::vector<platform::FolderEntry>())) {
    if (!select(entry.name) || entry.kind == platform::NodeKind::Folder) continue;
    // Only regular files: a folder named like a settings file is no settings file, and a
    // link in a pack would bring in whatever it points to.
    const QString source = pycompat::pathJoin(from, entry.name);
    // The copy reads from the file opened here, so the file that was checked is the one copied,
    // even if the name changes meanwhile. A failure other than NotRegular ends the whole copy and
    // leaves the files copied before.
    QFile in;
    QString reason;
    const platform::OpenResult opened = folder->openFile(entry.name, in, &reason);
    if (opened == platform::OpenResult::NotRegular) {
      utils::logSkippedEntry(source);
      continue;
    }
    if (opened != platform::OpenResult::Opened)
      throw utils::FileError(QStringLiteral("Cannot read %1").arg(reason).toStdString());
    utils::copyFile(in, source, pycompat::pathJoin(to, entry.name), false, QString(),
                    platform::AtomicFile::Durability::Synced);
  }
}

}  // namespace

std::optional<QString> packDataFolder(const QString& settingsFolder, const QString& code) {
  // The code becomes one folder name below ModPacks: an empty one would give ModPacks itself and
  // ".." the settings folder. Both separators are refused on every platform.
  if (code.isEmpty() || code == QLatin1String(".") || code == QLatin1String("..") ||
      code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')))
    return std::nullopt;
  return pycompat::pathJoin(settingsFolder, QStringLiteral("ModPacks"), code);
}

bool isInstalled(const QString& dataFolder) {
  // Only the file's presence counts: a pack whose list is empty is still installed.
  return QFileInfo(pycompat::pathJoin(dataFolder, kInstalled)).isFile();
}

void writeInstalled(const QString& dataFolder, const QStringList& paths) {
  QByteArray bytes;
  for (const QString& path : paths) bytes += path.toUtf8() + platform::textLineEnd();
  safeWriteFile(pycompat::pathJoin(dataFolder, kInstalled), bytes);
}

std::optional<QStringList> readInstalled(const QString& dataFolder) {
  const QString path = pycompat::pathJoin(dataFolder, kInstalled);
  QString reason;
  const std::optional<QByteArray> read = wholeFile::read(path, &reason);
  if (!read) throw utils::FileError(QStringLiteral("%1: %2").arg(path, reason).toStdString());
  const QByteArray& bytes = *read;
  QTextCodec::ConverterState state;
  const QString text =
      QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
  // invalidChars counts malformed input and remainingChars a sequence cut off at the end; without
  // this test damaged paths would be returned as if they were good.
  if (state.invalidChars > 0 || state.remainingChars > 0) return std::nullopt;
  QStringList lines;
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  return lines;
}

std::vector<ConfigCopy> installPlan(const QString& mode, const QString& packFolder,
                                    const QString& dataFolder, const QString& userConfig) {
  using Kind = ConfigCopy::Kind;
  const QString packConfig = pycompat::pathJoin(packFolder, QStringLiteral("Config"));
  const QString packHugsLib = pycompat::pathJoin(packFolder, QStringLiteral("HugsLib"));
  const QString config = pycompat::pathJoin(dataFolder, QStringLiteral("Config"));
  const QString hugsLib = pycompat::pathJoin(dataFolder, QStringLiteral("HugsLib"));
  const QString userHugsLib = userHugsLibFolder(userConfig);
  // The ".xml" copy of the pack's Config brings its ModsConfig.xml along, so this mode needs no
  // separate copy of the list.
  if (mode == QLatin1String("Mod list + pack configs"))
    return {{Kind::Xml, packConfig, config}, {Kind::Xml, packHugsLib, hugsLib}};
  // The pack's ModsConfig.xml comes last, since the first copy may have brought the user's own mod
  // list.
  if (mode == QLatin1String("Mod list + my configs"))
    return {{Kind::Xml, userConfig, config},
            {Kind::Xml, userHugsLib, hugsLib},
            {Kind::ModsConfig, packConfig, config}};
  // The user's files go first and the pack's over them: a file present in both ends up as the pack
  // has it.
  if (mode == QLatin1String("Mod list + mixed configs"))
    return {{Kind::Xml, userConfig, config},
            {Kind::Xml, userHugsLib, hugsLib},
            {Kind::Xml, packConfig, config},
            {Kind::Xml, packHugsLib, hugsLib}};
  return {{Kind::ModsConfig, packConfig, config}};
}

void copyXmlFiles(const QString& from, const QString& to) {
  copySelected(from, to, [](const QString& name) { return extensionOf(name) == ".xml"; });
}

void copyModsConfig(const QString& from, const QString& to) {
  copySelected(from, to, [](const QString& name) {
    return name.toLower() == QLatin1String("modsconfig.xml");
  });
}

// An exception ends the plan where it stands; copies already made stay.
void runPlan(const std::vector<ConfigCopy>& plan) {
  for (const ConfigCopy& copy : plan) {
    if (copy.kind == ConfigCopy::Kind::Xml)
      copyXmlFiles(copy.from, copy.to);
    else
      copyModsConfig(copy.from, copy.to);
  }
}

}  // namespace pack
