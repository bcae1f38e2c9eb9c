#pragma once
// Check boxes, radio buttons and icons that grow with the font they stand beside, so a
// large font leaves no tiny boxes and pictures beside its texts.

class QFont;
class QWidget;

namespace fontScaled {

// `side` pixels, a size that suits the forms' default font (9 points), scaled to
// `font`; never smaller than `side`.
int side(const QFont& font, int side);

// Gives the application a style whose check-box and radio-button indicators and
// default icon sizes follow each widget's font, message boxes' pictures included (drawn
// larger than the style's own). Once: later calls keep that style.
void install();

// Gives `widget` (a view, a button or a choice box: anything with an icon size)
// icons of `side` pixels at the default font, scaled to its font now and after
// every change of it.
void keepIconSize(QWidget* widget, int side);

}  // namespace fontScaled
