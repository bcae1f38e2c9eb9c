#pragma once
// Measures whether a user reaches every control of a window: each button, check box,
// field and list lies whole inside the screen and inside the part of its window that its
// ancestors leave visible, after scrolling the scroll areas it sits in.

#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport {

struct ReachRules {
  // The rows a list shows at least, and lists (by object name) that show more.
  int listRows = 3;
  QHash<QString, int> listRowsByName;
  // How many scroll areas with a shown scroll bar may lie between a control and its window.
  int scrollAreas = 1;
};

// One line per control a user can't see whole: where, what, and how much of it shows.
// Scroll areas on the way to a control are scrolled to it first.
QStringList unreachableControls(QWidget* window, const QRect& screen, const ReachRules& rules);

// One line per scroll area of `window` (not a list or a text box, which scroll their own
// content) whose scroll bar shows.
QStringList shownScrollBars(const QWidget* window);

// The part of `widget` that its ancestors and `screen` leave visible, in global coordinates.
QRect visiblePart(const QWidget* widget, const QRect& screen);

}  // namespace testsupport
