#pragma once
// Colours that stay readable on the current look, light or dark.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QString>

class QWidget;

namespace themeColors {

// What a coloured text tells the user.
enum class Tone { Good, Warning, Bad };

// Whether `palette` draws light text on a dark window.
bool isDark(const QPalette& palette = QGuiApplication::palette());

// The colour of a text of `tone`, readable (contrast at least 4.5:1) on the window
// and base colours of `palette`.
QColor toneColor(Tone tone, const QPalette& palette = QGuiApplication::palette());

// Whether `colour` is the colour of `tone` in either look.
bool isTone(const QColor& colour, Tone tone);

// `text` as rich text in the colour of `tone`.
QString toned(Tone tone, const QString& text, const QPalette& palette = QGuiApplication::palette());

// A rich text of the program's own forms with its fixed colours made readable on
// `palette`: links take the palette's link colour, red warnings the bad tone.
QString withToneColours(QString html, const QPalette& palette = QGuiApplication::palette());

// The program's own rich text made in one look, its tones given in `palette`'s look.
QString retoned(QString html, const QPalette& palette = QGuiApplication::palette());

// Gives every rich label inside `window` its text again, re-toned: links and tones
// take the colours of the look in force, which a label keeps from when it got its text.
void refreshRichLabels(QWidget* window);

// The palette of the dark look: the parts a style sheet can't reach (links, the text
// of rich labels) get the same colours as the sheet.
QPalette darkPalette(const QPalette& base);

}  // namespace themeColors
