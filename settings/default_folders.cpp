#include "settings/default_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/codepage.h"
#include "platform/listFolder.h"
#include "settings/settings_error.h"
#include "utils/pycompat.h"

using pycompat::pathJoin;

namespace {

const QString kAppManifest = QStringLiteral("appmanifest_294100.acf");

// ---- libraryfolders.vdf ----------------------------------------------------

// A key with either a text value or a block of children.
struct VdfNode {
  QString key;
  std::optional<QString> text;
  std::vector<VdfNode> children;
};

class VdfReader {
 public:
  explicit VdfReader(const QString& text) : text_(text) {}

  // Reads key/value pairs up to the end or to the closing brace of the current block.
  // Forgiving: a missing closing brace ends the block at the end of the text.
  std::vector<VdfNode> readBlock() {
    std::vector<VdfNode> nodes;
    while (true) {
      const std::optional<Token> key = next();
      if (!key || key->kind == Token::Close) return nodes;
      if (key->kind != Token::Text) continue;  // a stray "{": skip it
      const std::optional<Token> value = next();
      if (!value) return nodes;
      VdfNode node{key->text, std::nullopt, {}};
      if (value->kind == Token::Text) {
        node.text = value->text;
      } else if (value->kind == Token::Open) {
        node.children = readBlock();
      } else {
        nodes.push_back(std::move(node));
        return nodes;
      }
      nodes.push_back(std::move(node));
    }
  }

 private:
  struct Token {
    enum Kind { Text, Open, Close } kind;
    QString text;
  };

  std::optional<Token> next() {
    while (pos_ < text_.size()) {
      const QChar c = text_.at(pos_);
      if (c.isSpace()) {
        ++pos_;
      } else if (text_.midRef(pos_, 2) == QLatin1String("//")) {
        const qsizetype end = text_.indexOf(QLatin1Char('\n'), pos_);
        pos_ = end < 0 ? text_.size() : end + 1;
      } else if (c == QLatin1Char('{')) {
        ++pos_;
        return Token{Token::Open, {}};
      } else if (c == QLatin1Char('}')) {
        ++pos_;
        return Token{Token::Close, {}};
      } else if (c == QLatin1Char('"')) {
        // A backslash escapes the next character (\" inside a label); the caller folds
        // the doubled backslashes of paths.
        qsizetype stop = pos_ + 1;
        while (stop < text_.size() && text_.at(stop) != QLatin1Char('"'))
          stop += text_.at(stop) == QLatin1Char('\\') ? 2 : 1;
        stop = std::min<qsizetype>(stop, text_.size());
        Token token{Token::Text, text_.mid(pos_ + 1, stop - pos_ - 1)};
        pos_ = stop + 1;
        return token;
      } else {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && !text_.at(pos_).isSpace() &&
               !QStringLiteral("{}\"").contains(text_.at(pos_)))
          ++pos_;
        return Token{Token::Text, text_.mid(start, pos_ - start)};
      }
    }
    return std::nullopt;
  }

  const QString& text_;
  qsizetype pos_ = 0;
};

bool isDigitsOnly(const QString& text) {
  for (const QChar c : text)
    if (!c.isDigit()) return false;
  return true;
}

QString unescapeBackslashes(QString text) {
  return text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
}

// ---- Player.log --------------------------------------------------------------

// Line breaks of a text-mode read: CR LF, CR and LF.
QStringList textModeLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines.append(text.mid(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.append(text.mid(start));
  return lines;
}

std::optional<QString> readAnsiFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return platform::decodeAnsi(bytes);
}

}  // namespace

QStringList steamLibraryFolders(const QString& vdfText) {
  VdfReader reader(vdfText);
  QStringList folders;
  for (const VdfNode& root : reader.readBlock()) {
    for (const VdfNode& library : root.children) {
      if (!isDigitsOnly(library.key)) continue;
      if (library.text) {
        folders.append(unescapeBackslashes(*library.text));  // old format: "1" "D:\\Lib"
        continue;
      }
      for (const VdfNode& field : library.children) {
        if (field.text && field.key.compare(QLatin1String("path"), Qt::CaseInsensitive) == 0) {
          folders.append(unescapeBackslashes(*field.text));
          break;
        }
      }
    }
  }
  return folders;
}

DefaultFolders::DefaultFolders(const QString& platformType, const QString& executableExt,
                               const QString& userProfile,
                               const std::optional<QString>& steamFolder,
                               const platform::Environment& environment)
    : environment_(environment),
      config(config_folder(platformType, userProfile)),
      game(game_folder(userProfile, executableExt, config, steamFolder)),
      steam(steam_mods_folder(game, executableExt)),
      local(local_mods_folder(game)),
      expansions(expansions_folder(game)) {}

QString DefaultFolders::onDisk(const QString& path) const {
  return QDir(environment_.workingFolder).absoluteFilePath(path);
}

bool DefaultFolders::isFolder(const QString& path) const {
  return QFileInfo(onDisk(path)).isDir();
}

QString DefaultFolders::config_folder(const QString& platformType,
                                      const QString& userProfile) const {
  if (platformType != QLatin1String("win")) return {};
  const QString candidate =
      pathJoin({userProfile, QStringLiteral("AppData"), QStringLiteral("LocalLow"),
                QStringLiteral("Ludeon Studios"), QStringLiteral("RimWorld by Ludeon Studios"),
                QStringLiteral("Config")});
  return isFolder(candidate) ? candidate : QString();
}

std::optional<QStringList> DefaultFolders::steamLibraryCandidates(
    const std::optional<QString>& steamFolder) const {
  if (!steamFolder) return std::nullopt;
  const std::optional<QString> vdf = readAnsiFile(onDisk(
      pathJoin({*steamFolder, QStringLiteral("steamapps"), QStringLiteral("libraryfolders.vdf")})));
  if (!vdf) return std::nullopt;

  QStringList libraries{*steamFolder};
  libraries += steamLibraryFolders(*vdf);
  QStringList manifestFolders;
  for (const QString& library : libraries) {
    const QString steamapps = pathJoin({pycompat::normpath(library), QStringLiteral("steamapps")});
    const auto names = platform::listFolder(onDisk(steamapps));
    if (!names) return std::nullopt;
    for (const QString& name : *names)
      if (name.contains(kAppManifest)) manifestFolders.append(steamapps);
  }
  if (manifestFolders.isEmpty()) return std::nullopt;
  const QString game =
      pathJoin({manifestFolders.first(), QStringLiteral("common"), QStringLiteral("RimWorld")});
  if (!QFileInfo::exists(onDisk(game))) return std::nullopt;
  return QStringList{game};
}

std::optional<QStringList> DefaultFolders::playerLogCandidates(const QString& configFolder) const {
  const QString log = pathJoin({pycompat::dirname(configFolder), QStringLiteral("Player.log")});
  const std::optional<QString> text = readAnsiFile(onDisk(log));
  if (!text) return std::nullopt;
  std::optional<QStringList> found;
  for (const QString& line : textModeLines(*text)) {
    if (!line.contains(QLatin1String("Mono path"))) continue;
    const QStringList pieces = line.split(QLatin1Char('='));
    if (pieces.size() < 2) return std::nullopt;
    // 'D:/Games/RimWorld/RimWorldWin64_Data/Managed': quotes off, two levels up.
    const QString quoted = pycompat::strip(pieces.at(1));
    const QString managed = quoted.size() > 2 ? quoted.mid(1, quoted.size() - 2) : QString();
    found = QStringList{
        pycompat::normpath(pycompat::ntpath::dirname(pycompat::ntpath::dirname(managed)))};
  }
  return found;
}

QStringList DefaultFolders::fixedCandidates(const QString& userProfile) const {
  const QString common =
      pathJoin({QStringLiteral("steamapps"), QStringLiteral("common"), QStringLiteral("RimWorld")});
  return {
      environment_.workingFolder,
      pathJoin({environment_.defaultDriveRoot, QStringLiteral("Steam"), common}),
      pathJoin({userProfile, QStringLiteral(".steam"), QStringLiteral("steam"), common}),
      pathJoin({environment_.workingDriveRoot, QStringLiteral("opt"), QStringLiteral("rimworld")}),
      pathJoin({userProfile, QStringLiteral("Library"), QStringLiteral("Application Support"),
                QStringLiteral("steam"), common}),
  };
}

QString DefaultFolders::game_folder(const QString& userProfile, const QString& executableExt,
                                    const QString& configFolder,
                                    const std::optional<QString>& steamFolder) const {
  std::optional<QStringList> candidates = steamLibraryCandidates(steamFolder);
  if (!candidates) candidates = playerLogCandidates(configFolder);
  if (!candidates) candidates = fixedCandidates(userProfile);

  for (const QString& candidate : *candidates) {
    if (!isFolder(candidate)) continue;
    const auto names = platform::listFolder(onDisk(candidate));
    if (!names) throw SettingsError(candidate, QStringLiteral("Could not list the folder"));
    for (const QString& name : *names) {
      const QString lowered = pycompat::lower(name);
      if (!lowered.contains(QLatin1String("rimworld")) || !lowered.endsWith(executableExt))
        continue;
      const QString entry = pathJoin({candidate, name});
      return isFolder(entry) ? entry : candidate;
    }
  }
  return {};
}

QString DefaultFolders::steam_mods_folder(const QString& gameFolder,
                                          const QString& executableExt) const {
  QStringList pieces = gameFolder.split(QDir::separator());
  const qsizetype drop = gameFolder.contains(executableExt) ? 3 : 2;
  pieces = pieces.mid(0, std::max<qsizetype>(0, pieces.size() - drop));
  const QString folder = pathJoin({pieces.join(QDir::separator()), QStringLiteral("workshop"),
                                   QStringLiteral("content"), QStringLiteral("294100")});
  return isFolder(folder) ? folder : QString();
}

QString DefaultFolders::local_mods_folder(const QString& gameFolder) const {
  const QString folder = pathJoin({gameFolder, QStringLiteral("Mods")});
  return isFolder(folder) ? folder : QString();
}

QString DefaultFolders::expansions_folder(const QString& gameFolder) const {
  const QString folder = pathJoin({gameFolder, QStringLiteral("Data")});
  return isFolder(folder) ? folder : QString();
}

QString DefaultFolders::toString() const {
  return QStringLiteral("Config folder: ") + config + QStringLiteral("\nGame folder: ") + game +
         QStringLiteral("\nSteam mods: ") + steam + QStringLiteral("\nLocal mods: ") + local +
         QStringLiteral("\nExpansion mods: ") + expansions;
}
