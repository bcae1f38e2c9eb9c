// libFuzzer target for the HugsLib log parser: any text read line by line, and on short
// lines the result compared with the identifier pattern's own reading.
#include <QRegularExpression>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "utils/gamelog/utils_hugslib.h"
#include "utils/text/pycompat.h"

namespace {

utils::HugsLibMods patternReading(const QStringList& lines) {
  // Takes the last bracketed text before a colon, as no "(" may stand between the ")" and the ":".
  // In "Foo (old) (a.b): x" the first bracket fails on the second "(", so "a.b" is captured.
  static const QRegularExpression pattern(QStringLiteral("\\(([^)]*)\\)[^(]*:"));
  const QString loaded = QStringLiteral("Loaded mods:");
  const QString stop = QStringLiteral("Active Harmony patches:");
  // Stays 0 when there is no "Loaded mods:" line or the stop line comes first, so reading then
  // starts at the top.
  int first = 0;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].contains(loaded)) {
      first = i + 1;
      break;
    }
    if (lines[i].contains(stop)) break;
  }
  utils::HugsLibMods mods;
  for (int i = first; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.contains(loaded)) continue;
    if (line.contains(stop)) break;
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) continue;
    QString identifier = match.captured(1);
    if (identifier.endsWith(QLatin1String("_steam"))) identifier.chop(6);
    mods.text += "<li>" + pycompat::lower(identifier) + "</li>";
    // For "Core Tools (a.b_steam): x" the identifier is cut to "a.b", "(a.b" is found at 11, and
    // the name becomes "core tools". The search still succeeds after the cut because the shortened
    // text is a prefix of the original.
    mods.names.append(pycompat::lower(pycompat::strip(line.left(line.indexOf('(' + identifier)))));
  }
  return mods;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QStringList lines;
  for (int start = 0; start < text.size();) {
    const int end = text.indexOf(QLatin1Char('\n'), start);
    const int stop = end < 0 ? text.size() : end + 1;
    lines.append(text.mid(start, stop - start));  // with its line end, as a file gives it
    start = stop;
  }
  const utils::HugsLibMods mods = utils::parseHugsLibLog(lines);
  // The limit is in input bytes. Many "(" without a ")" make the pattern rescan the rest of the
  // line from each one, which is quadratic, so longer inputs only exercise the parser.
  if (size <= 4096) {
    const utils::HugsLibMods expected = patternReading(lines);
    if (mods.text != expected.text || mods.names != expected.names) std::abort();
  }
  return 0;
}
