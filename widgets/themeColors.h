#pragma once
// Colours that stay readable on the current look, light or dark.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QString>

namespace themeColors {

// What a coloured text tells the user.
enum class Tone { Good, Warning, Bad };

// Whether `palette` draws light text on a dark window.
bool isDark(const QPalette& palette = QGuiApplication::palette());

// The colour of a text of `tone`, readable (contrast at least 4.5:1) on the window
// and base colours of `palette`.
QColor toneColor(Tone tone, const QPalette& palette = QGuiApplication::palette());

// `text` as rich text in the colour of `tone`.
QString toned(Tone tone, const QString& text, const QPalette& palette = QGuiApplication::palette());

// A rich text of the program's own forms with its fixed colours made readable on
// `palette`: links take the palette's link colour, red warnings the bad tone.
QString withToneColours(QString html, const QPalette& palette = QGuiApplication::palette());

// The palette of the dark look: the parts a style sheet can't reach (links, the text
// of rich labels) get the same colours as the sheet.
QPalette darkPalette(const QPalette& base);

}  // namespace themeColors
