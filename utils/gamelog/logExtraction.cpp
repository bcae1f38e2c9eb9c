/*
 * Cuts a game log into blocks at blank lines and handles each block by the marker found in it.
 * normaliseLog() has to run first, since it moves line feeds to keep a message together with its
 * stack trace and quoted XML. A block with a location marker yields an issue, counted by its text;
 * otherwise a Harmony heading sends it to the patch table and a mods heading to the mods parser.
 * Footprints are worked out after the last block, once per distinct issue. The patch table pairs a
 * vector, which holds the order, with a hash of positions into it.
 */
#include "utils/gamelog/logExtraction.h"

#include <QRegularExpression>
#include <algorithm>

#include "utils/gamelog/highlighter.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace logExtraction {

// --- HarmonyPatches ---

QList<PatchKind>& HarmonyPatches::reset(const QString& method) {
  // A known method keeps its position and loses its kinds, so the caller gets an empty list either
  // way. The reference points into the vector: a later reset() that adds a method can move the
  // entries, so don't hold it across calls.
  if (auto found = index_.constFind(method); found != index_.constEnd()) {
    QList<PatchKind>& kinds = entries_[size_t(*found)].second;
    kinds.clear();
    return kinds;
  }
  index_.insert(method, int(entries_.size()));
  entries_.emplace_back(method, QList<PatchKind>{});
  return entries_.back().second;
}

// Null for an unknown method. The pointer lasts until the table is next changed.
const QList<PatchKind>* HarmonyPatches::find(const QString& method) const {
  const auto found = index_.constFind(method);
  return found == index_.constEnd() ? nullptr : &entries_[size_t(*found)].second;
}

void HarmonyPatches::clear() {
  // Both must be emptied together, or the positions in index_ would point past the end of the
  // vector.
  entries_.clear();
  index_.clear();
}

// `other` must be a different table, because reset() empties the entry before the assignment reads
// it.
void HarmonyPatches::replaceFrom(const HarmonyPatches& other) {
  for (const Entry& entry : other.entries_) reset(entry.first) = entry.second;
}

namespace {

// The first two markers are in lower case because they are looked up in lower-cased text; the two
// headings are matched with their case.
const QString kLocationMarker = QStringLiteral("debug.bindings.h line: ");
const QString kLineZeroMarker = QStringLiteral(" line: 0)");
const QString kHarmonyMarker = QStringLiteral("Active Harmony patches:");
const QString kModsMarker = QStringLiteral("Loaded mods:");
const QString kStackLine = QStringLiteral("  at ");

// Every line trimmed at both ends (Python's white space), joined by LF.
QString cleanLines(const QString& log) {
  QString out;
  out.reserve(log.size());
  const int size = log.size();
  int start = 0;
  while (true) {
    int end = log.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = size;
    int first = start, last = end;
    while (first < last && pycompat::isspace(char32_t(log[first].unicode()))) ++first;
    while (last > first && pycompat::isspace(char32_t(log[last - 1].unicode()))) --last;
    out.append(QStringView(log).mid(first, last - first));
    // After a final LF, one more turn starts at `size`, adds an empty line and stops here, so that
    // LF survives.
    if (end == size) break;
    out.append(QLatin1Char('\n'));
    start = end + 1;
  }
  return out;
}

// A run of blank lines before a stack-trace, "Root node:" or location line shrinks
// to a single line feed, so those lines stay in the block before them. The same as
// repeating the four replacements of one line feed until none applies.
QString mergeContinuations(const QString& text) {
  static const QString heads[] = {QStringLiteral("  at"), QStringLiteral("at"),
                                  QStringLiteral("Root node:"), QStringLiteral("(")};
  QString out;
  out.reserve(text.size());
  const int size = text.size();
  int i = 0;
  while (i < size) {
    const int next = text.indexOf(QLatin1Char('\n'), i);
    if (next < 0) {
      out.append(QStringView(text).mid(i));
      break;
    }
    out.append(QStringView(text).mid(i, next - i));
    int end = next;
    while (end < size && text[end] == QLatin1Char('\n')) ++end;
    bool joins = false;
    // "x\n\n\nat Foo" has a run of three and becomes "x\nat Foo"; before any other text the run
    // keeps its length. The heads are compared as prefixes, so a line starting with "attempt"
    // joins too.
    if (end - next >= 2)
      for (const QString& head : heads)
        if (QStringView(text).mid(end).startsWith(head)) joins = true;
    out.append(QString(joins ? 1 : end - next, QLatin1Char('\n')));
    i = end;
  }
  return out;
}

// Line i of the fix-up pass has a character at Python's index i - 2 (negative
// counts from the end); whatever the original meant by it, it decides where CR
// logs break into blocks.
bool hasCharacterAt(const QString& line, int index) {
  const int length = pycompat::len(line);
  return index >= 0 ? length > index : length >= -index;
}

// Closes stack traces of logs whose lines break on something else than LF.
QString fixUp(const QString& text) {
  const QStringList lines = pycompat::splitlines(text, true);
  QString out;
  out.reserve(text.size());
  const int n = lines.size();
  for (int i = 0; i < n; ++i) {
    const QString& line = lines[i];
    // The first line has no predecessor and looks at the last one instead, as index -1 does in
    // Python.
    const QString& previous = lines[i == 0 ? n - 1 : i - 1];
    const bool plainLine =
        !line.startsWith(QStringLiteral("  at")) && !line.contains(QStringLiteral("-- "));
    if (previous.startsWith(kStackLine) && plainLine) {
      // The inserted text holds kLocationMarker and ends in a blank line, so extractLog() finds an
      // end marker there and begins a new block with the current line.
      if (!line.contains(QStringLiteral(" Line:")))
        out.append(QStringLiteral("[temp fix by Kolvanix] debug.bindings.h line: \n\n"));
      out.append(line);
    } else if (i < n - 1 && lines[i + 1].startsWith(kStackLine) && plainLine &&
               hasCharacterAt(line, i - 2)) {
      out.append(QLatin1Char('\n'));
      out.append(line);
    } else {
      out.append(line);
    }
  }
  return out;
}

// The issue text of an end-marker block; `lowered` is the block in lower case.
QString issueOfEndBlock(const QString& block, const QString& lowered,
                        const QString& previousBlock) {
  const QStringList lines = block.split(QLatin1Char('\n'));
  // Without an issue marker the message is taken to be the line just above the last:
  // "Hello\n(debug.bindings.h line: 39)" gives "Hello". A block of one line has nothing above it,
  // so the block before supplies the text.
  if (!checkMarkers(lowered)) return lines.size() >= 2 ? lines[lines.size() - 2] : previousBlock;
  QString issue;
  bool marked = false;
  for (const QString& line : lines) {
    const QString lowerLine = pycompat::lower(line);
    // Once set, the flag stays set, so stack lines without a marker of their own are kept, while
    // lines before the first marked one are dropped.
    if (!marked) marked = checkMarkers(lowerLine);
    if (marked && !lowerLine.contains(kLocationMarker)) {
      issue += line;
      issue += QLatin1Char('\n');
    }
  }
  return issue;
}

// Accepts either case and returns the kind without its colon; an empty result means the token is
// an owner.
QString kindOf(const QString& token) {
  const QString lowered = pycompat::lower(token);
  for (const char* kind : {"pre", "post", "trans"})
    if (lowered == QLatin1String(kind) + QLatin1Char(':')) return QLatin1String(kind);
  return {};
}

void readHarmonySection(const QString& block, HarmonyPatches& patches) {
  QStringList lines = block.split(QLatin1Char('\n'));
  // The heading stands alone; inside a longer line, no line is taken out.
  lines.removeOne(kHarmonyMarker);
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].contains(QStringLiteral("Harmony versions present:"))) {
      lines.removeAt(i);
      break;
    }
  for (const QString& line : lines) {
    if (line.contains(QStringLiteral("(no patches)"))) continue;
    const int colon = line.indexOf(QStringLiteral(": "));
    if (colon < 0) {
      klog::warning(QStringLiteral("Harmony patch line without \": \" skipped: ") + line);
      continue;
    }
    const QStringList tokens = line.mid(colon + 2).split(QLatin1Char(' '));
    // Tested before reset(), so a malformed line can't wipe an earlier entry, and `kinds` has an
    // element before the first owner is added.
    if (kindOf(tokens.first()).isEmpty()) {
      klog::warning(QStringLiteral("Harmony patch line without a patch kind skipped: ") + line);
      continue;
    }
    QList<PatchKind>& kinds = patches.reset(line.left(colon));
    int selected = 0;
    for (const QString& token : tokens) {
      if (const QString kind = kindOf(token); !kind.isEmpty()) {
        selected = int(std::find_if(kinds.cbegin(), kinds.cend(),
                                    [&](const PatchKind& k) { return k.kind == kind; }) -
                       kinds.cbegin());
        // "A.B: PRE: x y POST: z" gives pre [x, y] and post [z]; a kind repeated on the line adds
        // to its existing list.
        if (selected == kinds.size()) kinds.append(PatchKind{kind, {}});
      } else {
        kinds[selected].owners.append(pycompat::strip(token));
      }
    }
  }
}

}  // namespace

bool checkMarkers(const QString& data) {
  static const QString markers[] = {
      QStringLiteral("<"),
      QStringLiteral("[err]"),
      QStringLiteral("[warn]"),
      QStringLiteral("exception:"),
      QStringLiteral("error"),
      QStringLiteral("failed"),
      QStringLiteral("loading mod with the same"),
      QStringLiteral("not set to an instance of an object"),
      QStringLiteral("could"),
      QStringLiteral("xml"),
      QStringLiteral("unexpected"),
  };
  for (const QString& marker : markers)
    if (data.contains(marker)) return true;
  return false;
}

QStringList footprints(const QString& issue) {
  static const QString curParent = QStringLiteral("curParent=");
  QStringList found;
  for (const footprint::Match& match : footprint::matches(issue)) {
    std::optional<QString> first =
        footprint::firstPart(issue.mid(match.groupStart, match.groupLength));
    if (!first || first->contains(QLatin1Char(',')) || pycompat::parseFloat(*first)) continue;
    // "curParent=MyMod.Thing.Def" arrives as "curParent=MyMod" and leaves as "MyMod". Removing the
    // prefix before the duplicate check makes both spellings count as one.
    first->remove(curParent);
    if (!found.contains(*first)) found.append(*first);
  }
  return found;
}

QString normaliseLog(const QString& log) {
  QString text = cleanLines(log);
  // The blank line after the label would otherwise cut the XML off into a block of its own.
  text.replace(QStringLiteral("\nWhole XML:\n\n"), QStringLiteral("Whole XML:"));
  text.replace(QStringLiteral("\nField contents:"), QStringLiteral("Field contents:"));
  text.replace(QStringLiteral(".<"), QStringLiteral(". <"));
  text.replace(QStringLiteral("\nReflectionTypeLoadException"),
               QStringLiteral("\n\nReflectionTypeLoadException"));
  text.replace(QStringLiteral("\n\nLoader exceptions:"), QStringLiteral("\nLoader exceptions:"));
  // Starts a new block at the line. Where a blank line was already there, the block begins with an
  // extra LF, which issueOfEndBlock() drops as a line before the first marked one.
  text.replace(QStringLiteral("\nError"), QStringLiteral("\n\nError"));
  // fixUp() goes last: merging after it could collapse the blank lines it inserts when "(" or
  // "Root node:" follows.
  return fixUp(mergeContinuations(text));
}

LogAnalysis extractLog(const QString& log) {
  LogAnalysis analysis;
  analysis.text = normaliseLog(log);

  // Issue text to its index in `issues`, so a repeat raises the count of the first occurrence.
  QHash<QString, int> positions;
  QString previousBlock;
  int start = 0;
  const QString& text = analysis.text;
  while (true) {
    int end = text.indexOf(QStringLiteral("\n\n"), start);
    if (end < 0) end = text.size();
    QString block = text.mid(start, end - start);
    const QString lowered = pycompat::lower(block);
    if (lowered.contains(kLocationMarker) || lowered.contains(kLineZeroMarker)) {
      block = issueOfEndBlock(block, lowered, previousBlock);
      if (auto found = positions.constFind(block); found != positions.constEnd()) {
        ++analysis.issues[size_t(*found)].count;
      } else {
        positions.insert(block, int(analysis.issues.size()));
        analysis.issues.push_back(Issue{block, 1, {}});
      }
    } else if (block.contains(kHarmonyMarker)) {
      readHarmonySection(block, analysis.harmonyPatches);
    } else if (block.contains(kModsMarker)) {
      analysis.modsList = utils::parseHugsLibLog(block.split(QLatin1Char('\n'))).entries;
    }
    // After an end block this is the extracted issue text, not the raw block.
    previousBlock = std::move(block);
    if (end == text.size()) break;
    start = end + 2;
  }

  for (Issue& issue : analysis.issues) {
    analysis.count += issue.count;
    issue.footprints = footprints(issue.text);
  }

  static const QRegularExpression version(QStringLiteral(R"(RimWorld ([\d\.]+ rev\d*))"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  // The first match in the log decides the version.
  if (const QRegularExpressionMatch match = version.match(text); match.hasMatch())
    analysis.version = match.captured(1);
  return analysis;
}

}  // namespace logExtraction
