#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <optional>

// A mod's footprint in a game log: the leading namespace of a dotted name.
// The log highlighter and the log analyzer's footprint column share these.
namespace footprint {

// Group 1 runs from the token's start (after any "[", "(" and ".") to the last
// "." that has text after it.
extern const QString pattern;
// First components that name the game, its libraries or the runtime, never a mod.
extern const QStringList stopList;

struct Match {
  int start = 0;  // the whole match, in UTF-16 units of the line
  int length = 0;
  int groupStart = 0;  // group 1
  int groupLength = 0;
};

// Every match of `pattern` in `line`, left to right, exactly as the expression
// finds them, in one pass: the expression itself backtracks over every start of a
// long token, which freezes the window on a huge log line.
QList<Match> matches(const QString& line);

// The text of group 1 up to its first "." (all of it without one), when it passes
// the footprint tests: not a stop word; none of \ / : ' < ); no "=" unless it holds
// "curParent="; at least 3 characters.
std::optional<QString> firstPart(const QString& group);

}  // namespace footprint

// Colours the lines of a game log: capitalised words and dotted names red,
// Harmony patch classes magenta with their last two components cyan, and a
// mod's footprint green.
class MyHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  void highlightBlock(const QString& text) override;
};
