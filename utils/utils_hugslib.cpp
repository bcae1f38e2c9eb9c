#include "utils/utils_hugslib.h"

#include "utils/pycompat.h"

#include <QRegularExpression>

namespace utils {

HugsLibMods parseHugsLibLog(const QStringList& lines) {
  static const QRegularExpression identifierPattern(QStringLiteral("\\(([^)]*)\\)[^(]*:"));
  const QString loadedMarker = QStringLiteral("Loaded mods:");
  const QString stopMarker = QStringLiteral("Active Harmony patches:");
  const QString steamEnding = QStringLiteral("_steam");

  // A whole log starts with header lines (upload time, platform...): the mods
  // only begin after the marker.
  int first = 0;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].contains(loadedMarker)) {
      first = i + 1;
      break;
    }
    if (lines[i].contains(stopMarker)) break;
  }

  HugsLibMods mods;
  for (int i = first; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.contains(loadedMarker)) continue;
    if (line.contains(stopMarker)) break;
    const QRegularExpressionMatch match = identifierPattern.match(line);
    if (!match.hasMatch()) continue;  // empty, a bare line end, or no mod line at all
    QString identifier = match.captured(1);
    if (identifier.endsWith(steamEnding)) identifier.chop(steamEnding.size());
    mods.text += QStringLiteral("<li>") + pycompat::lower(identifier) + QStringLiteral("</li>");
    const QString name = line.left(line.indexOf(QLatin1Char('(') + identifier));
    mods.names.append(pycompat::lower(pycompat::strip(name)));
  }
  return mods;
}

}  // namespace utils
