#include "utils/gamelog/highlighter.h"

#include <QRegularExpression>
#include <QTextCharFormat>

#include "utils/text/pycompat.h"

namespace footprint {

const QString pattern = QStringLiteral(R"([\[(\.]*(\S+)\.\S+)");

const QStringList stopList = {
    QStringLiteral("patch"),     QStringLiteral("System"),     QStringLiteral("Verse"),
    QStringLiteral("RimWorld"),  QStringLiteral("exception"),  QStringLiteral("Exception"),
    QStringLiteral("Harmony"),   QStringLiteral("HarmonyLib"), QStringLiteral("UnityEngine"),
    QStringLiteral("Microsoft"), QStringLiteral("HugsLib"),
};

namespace {

// The white space of \s in the expressions (no Unicode properties).
bool isRegexSpace(QChar c) {
  const ushort u = c.unicode();
  return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isPrefixChar(QChar c) {
  return c == '[' || c == '(' || c == '.';
}

}  // namespace

// Every part of the expression matches non-space characters only and its tail is
// greedy, so a match is always a whole token, and a token matches as soon as it
// holds a "." with at least one character on each side. Group 1 ends at the last
// such "."; the leading run of "[(." gives back what group 1 needs to be non-empty.
QList<Match> matches(const QString& line) {
  QList<Match> found;
  const int size = line.size();
  int start = 0;
  while (start < size) {
    while (start < size && isRegexSpace(line[start])) ++start;
    int end = start;
    int lastDot = -1;
    while (end < size && !isRegexSpace(line[end])) {
      if (line[end] == '.') lastDot = end;
      ++end;
    }
    if (lastDot == end - 1) {  // a final "." has nothing after it
      lastDot = -1;
      for (int i = end - 2; i > start; --i)
        if (line[i] == '.') {
          lastDot = i;
          break;
        }
    }
    if (lastDot > start) {
      int prefix = 0;
      while (start + prefix < end && isPrefixChar(line[start + prefix])) ++prefix;
      prefix = std::min(prefix, lastDot - start - 1);
      found.append(Match{start, end - start, start + prefix, lastDot - start - prefix});
    }
    start = end;
  }
  return found;
}

std::optional<QString> firstPart(const QString& group) {
  const QString first = group.section(QLatin1Char('.'), 0, 0);
  if (stopList.contains(first)) return std::nullopt;
  for (QChar c : QStringLiteral("\\/:'<)"))
    if (first.contains(c)) return std::nullopt;
  if (first.contains('=') && !first.contains(QStringLiteral("curParent="))) return std::nullopt;
  if (pycompat::len(first) < 3) return std::nullopt;
  return first;
}

}  // namespace footprint

namespace {

struct PlainRule {
  QRegularExpression expression;
  Qt::GlobalColor color;
  bool patchTail;
};

// The red words and the magenta patch classes, applied in this order.
const QList<PlainRule>& plainRules() {
  static const QList<PlainRule> rules = {
      {QRegularExpression(QStringLiteral(R"((?:^|(?<= ))[A-Z][a-z\.A-Z\+\_\d\/\\]+)")), Qt::red,
       false},
      {QRegularExpression(QStringLiteral(R"(\s(\S*_patch\d*))")), Qt::magenta, true},
      {QRegularExpression(QStringLiteral(R"(\s(\S*_Patch\d*))")), Qt::magenta, true},
  };
  return rules;
}

// Length of what stays magenta before the last two dotted components.
int patchPrefixLength(const QString& matched) {
  QStringList pieces = matched.split(QLatin1Char('.'));
  pieces = pieces.mid(0, std::max(0, int(pieces.size()) - 2));
  return int(pieces.join(QLatin1Char('.')).size()) + 1;
}

bool isWholeNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral(R"(\A[+-]?\d+\z)"));
  return number.match(text).hasMatch();
}

}  // namespace

void MyHighlighter::highlightBlock(const QString& text) {
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);

  for (const PlainRule& rule : plainRules()) {
    auto it = rule.expression.globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch match = it.next();
      format.setForeground(rule.color);
      setFormat(match.capturedStart(), match.capturedLength(), format);
      if (!rule.patchTail) continue;
      const int prefix = patchPrefixLength(match.captured());
      format.setForeground(Qt::cyan);
      setFormat(match.capturedStart() + prefix, match.capturedLength() - prefix, format);
    }
  }

  static const QString curParent = QStringLiteral("curParent=");
  for (const footprint::Match& match : footprint::matches(text)) {
    const auto first = footprint::firstPart(text.mid(match.groupStart, match.groupLength));
    // A number is no namespace: it keeps whatever the rows before gave it.
    if (!first || isWholeNumber(*first)) continue;
    format.setForeground(Qt::green);
    if (first->contains(curParent)) {
      setFormat(match.groupStart + curParent.size(), first->size() - curParent.size(), format);
    } else {
      setFormat(match.groupStart, first->size(), format);
    }
  }
}
