/*
 * Works out the arguments, paths and checks around a SteamCMD run, keeping no state between calls
 * but one compiled pattern. A batch starts from downloadArguments; after it, readWorkshopLog
 * fetches the log with uniform line ends, and confirmedIds relies on those to find the last block
 * and the ids reported as done. Tool tips and log lines go through the same id search, so both cut
 * an id the same way. The address functions only judge text and load nothing.
 */
#include "utils/steam/steamCmd.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/text/pycompat.h"

namespace steamcmd {
namespace {

const QRegularExpression& idPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\d{7,12}"));
  return pattern;
}

// The leftmost match wins and takes as many digits as it can, up to 12; runs of six digits or
// fewer are passed over.
std::optional<QString> firstId(const QString& text) {
  const QRegularExpressionMatch match = idPattern().match(text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(0);
}

}  // namespace

QString workshopIdOf(const QString& toolTip) {
  return firstId(toolTip).value_or(QStringLiteral("0000000000"));
}

QStringList downloadArguments(const QStringList& ids) {
  QStringList arguments{QStringLiteral("+force_install_dir downloader_helper"),
                        QStringLiteral("+login anonymous")};
  // Each command is one list element with its spaces inside, such as "+workshop_download_item
  // 294100 1234567". Two ids give five elements; no ids still give the login and the quit.
  for (const QString& id : ids) arguments << QStringLiteral("+workshop_download_item 294100 ") + id;
  arguments << QStringLiteral("+quit");
  return arguments;
}

QString linkPath(const QString& steamCmdFolder) {
  return pycompat::pathJoin(steamCmdFolder, QStringLiteral("downloader_helper"),
                            QStringLiteral("steamapps"), QStringLiteral("workshop"),
                            QStringLiteral("content"), QStringLiteral("294100"));
}

QStringList workshopLogCandidates(const QString& steamCmdFolder, const QString& home) {
  return {pycompat::pathJoin(steamCmdFolder, QStringLiteral("logs"),
                             QStringLiteral("workshop_log.txt")),
          pycompat::pathJoin(home, QStringLiteral(".local"), QStringLiteral("share"),
                             QStringLiteral("Steam"), QStringLiteral("logs"),
                             QStringLiteral("workshop_log.txt")),
          pycompat::pathJoin(home, QStringLiteral(".steam"), QStringLiteral("steam"),
                             QStringLiteral("logs"), QStringLiteral("workshop_log.txt"))};
}

QStringList workingStatePaths(const QString& steamCmdFolder) {
  const QString workshop =
      pycompat::pathJoin(steamCmdFolder, QStringLiteral("downloader_helper"),
                         QStringLiteral("steamapps"), QStringLiteral("workshop"));
  // The content folder beside these, the one linkPath names, is not in the list, so removing these
  // paths leaves the downloaded items in place.
  return {pycompat::pathJoin(steamCmdFolder, QStringLiteral("userdata")),
          pycompat::pathJoin(steamCmdFolder, QStringLiteral("appcache")),
          pycompat::pathJoin(steamCmdFolder, QStringLiteral("depotcache")),
          pycompat::pathJoin(workshop, QStringLiteral("appworkshop_294100.acf")),
          pycompat::pathJoin(workshop, QStringLiteral("downloads")),
          pycompat::pathJoin(workshop, QStringLiteral("temp"))};
}

QString readWorkshopLog(const QStringList& candidates) {
  for (const QString& candidate : candidates) {
    if (!QFileInfo::exists(candidate)) continue;
    const std::optional<QByteArray> read = wholeFile::read(candidate);
    // The first candidate that exists decides: when it can't be read, the later ones are not
    // tried.
    if (!read) return QString();
    // Only the ASCII lines matter; Latin-1 decodes every byte, so none ends the read.
    // With the size given: the QByteArray form stops at the first NUL byte.
    const QByteArray& bytes = *read;
    QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    // The pairs must go first. Replacing single CRs first would turn each CR LF into two line
    // feeds, and confirmedIds would take every line end for a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
  }
  return QString();
}

QSet<QString> confirmedIds(const QString& log) {
  QSet<QString> confirmed;
  // Splitting an empty log still gives one empty part, so last() has an element to return and the
  // result is an empty set.
  const QString block = pycompat::strip(log.split(QStringLiteral("\n\n")).last());
  for (const QString& line : block.split(QLatin1Char('\n'))) {
    const std::optional<QString> id = firstId(line);
    if (!id) continue;
    // The id found must stand right between the two fixed texts. "Download item 1234567 result :
    // OK" counts; the same line with another result doesn't. Shorter digit groups earlier in the
    // line, such as a year, are too short to be taken for the id.
    if (line.contains(QStringLiteral("Download item ") + *id + QStringLiteral(" result : OK")))
      confirmed.insert(*id);
  }
  return confirmed;
}

void writeDateStamp(const QString& modFolder, const QString& lastModified) {
  safeWriteFile(pycompat::pathJoin(modFolder, QStringLiteral("DateStamp")),
                lastModified.toLatin1());
}

std::optional<QString> typedAddress(const QString& text, const QString& host) {
  if (!text.left(30).contains(host)) return std::nullopt;
  QString address = text;
  if (!pycompat::lower(address).startsWith(QLatin1String("https://")))
    address.prepend(QStringLiteral("https://"));
  // The text test above also passes when the host stands in the path: with host
  // "steamcommunity.com", "a.com/steamcommunity.com" gets that far, but its parsed host is "a.com"
  // and it is refused.
  if (QUrl(address).host().compare(host, Qt::CaseInsensitive) != 0) return std::nullopt;
  return address;
}

bool isWorkshopItemAddress(const QString& address, const QString& root) {
  return address.contains(root) && address.contains(QLatin1String("/filedetails/?id="));
}

}  // namespace steamcmd
