#pragma once

// The side-by-side comparison of two mod lists, one package identifier a line:
// unchanged runs by Ratcliff/Obershelp matching, changed stretches lined up on
// their most similar pair (a similarity of at least 0.75) or else on an equal
// pair, the rest paired in order.

#include <QStringList>

namespace utils {

struct SideBySide {
  // Entry k of each is the left and the right cell of row k; a side without a
  // line in that row has an empty cell. Both have the same length.
  QStringList left;
  QStringList right;
};

// The rows for `old` (left) against `fresh` (right). A cell is its line trimmed,
// with every "<li>" and "</li>" removed. Two empty lists give no rows.
SideBySide sideBySide(const QStringList& old, const QStringList& fresh);

// 2·M / (length of x + length of y) in code points, M being the characters of
// the runs `x` and `y` have in common, blanks and tabs only joining a run found
// without them.
double lineSimilarity(const QString& x, const QString& y);

}  // namespace utils
