#pragma once
// Measures what a window shows: each widget's own text against the room it has, with
// the widget's font and style, and colour contrast as the eye sees it.

#include <QColor>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport {

// Object names of widgets whose texts come from outside (paths, mod names): they may be
// elided or scrolled, so they are left out of the measure.
using OutsideTexts = QSet<QString>;

// One line per shown text that does not fit: where, what, how much room it needs and has.
QStringList cutTexts(const QWidget* window, const OutsideTexts& outside = {});

// The contrast ratio of two colours, 1 to 21, by their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace testsupport
