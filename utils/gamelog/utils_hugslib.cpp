#include "utils/gamelog/utils_hugslib.h"

#include <optional>
#include <vector>

#include "utils/text/pycompat.h"

namespace utils {

namespace {

struct Span {
  int start;
  int length;
};

// The group of the first match of "\(([^)]*)\)[^(]*:" in one pass from the right, so a
// long line costs no more than its length: a "(" matches when the first ")" after it is
// followed by a ":" before any further "(".
std::optional<Span> identifierIn(const QString& line) {
  int nextOpen = -1, nextColon = -1, nextClose = -1;
  bool closeLeadsToColon = false;
  std::optional<Span> found;
  for (int k = line.size() - 1; k >= 0; --k) {
    const QChar c = line[k];
    if (c == QLatin1Char(')')) {
      closeLeadsToColon = nextColon >= 0 && (nextOpen < 0 || nextColon < nextOpen);
      nextClose = k;
    } else if (c == QLatin1Char(':')) {
      nextColon = k;
    } else if (c == QLatin1Char('(')) {
      if (nextClose >= 0 && closeLeadsToColon) found = Span{k + 1, nextClose - k - 1};
      nextOpen = k;
    }
  }
  return found;
}

// First index of `needle` in `text` (Knuth-Morris-Pratt): Qt's own search degrades to
// length times length on long runs of one character.
int firstIndexOf(const QString& text, const QString& needle) {
  const int m = needle.size();
  if (m == 0) return 0;
  std::vector<int> border(m, 0);
  for (int i = 1, k = 0; i < m; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }
  for (int i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != needle[k]) k = border[k - 1];
    if (text[i] == needle[k]) ++k;
    if (k == m) return i - m + 1;
  }
  return -1;
}

}  // namespace

HugsLibMods parseHugsLibLog(const QStringList& lines) {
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
    const std::optional<Span> span = identifierIn(line);
    if (!span) continue;  // empty, a bare line end, or no mod line at all
    QString identifier = line.mid(span->start, span->length);
    if (identifier.endsWith(steamEnding)) identifier.chop(steamEnding.size());
    const QString packageId = pycompat::lower(identifier);
    mods.text += QStringLiteral("<li>") + packageId + QStringLiteral("</li>");
    const QString name =
        pycompat::strip(line.left(firstIndexOf(line, QLatin1Char('(') + identifier)));
    mods.names.append(pycompat::lower(name));
    mods.entries.append(LoadedMod{name, packageId, pycompat::strip(line)});
  }
  return mods;
}

}  // namespace utils
