/*
 * Keeps a light and a dark shade for each tone and picks between them by how bright the palette's
 * window colour is. Markup gets its shade when it is made, so after a change of look
 * refreshRichLabels sends the text of rich labels through retoned, which swaps the other look's
 * shades for the current ones. The dark look's palette is built here too.
 */
#include "widgets/themeColors.h"

#include <QLabel>
#include <QTextDocument>

namespace themeColors {

bool isDark(const QPalette& palette) {
  // Lightness runs from 0 to 255: the window colour 0x2b2d31 set by darkPalette has (49 + 43) / 2
  // = 46 and counts as dark.
  return palette.color(QPalette::Window).lightness() < 128;
}

namespace {

struct ToneColours {
  Tone tone;
  QRgb light, dark;
};
const ToneColours kTones[] = {{Tone::Good, 0x1b7a2e, 0x7bd88f},
                              {Tone::Warning, 0x8a5a00, 0xf0c75e},
                              {Tone::Bad, 0xc0262d, 0xff7b72}};

}  // namespace

QColor toneColor(Tone tone, const QPalette& palette) {
  for (const ToneColours& colours : kTones)
    if (colours.tone == tone) return QColor(isDark(palette) ? colours.dark : colours.light);
  return palette.color(QPalette::Text);
}

// The table's numbers carry no alpha while rgb() returns an opaque one, so they pass through
// QColor before the comparison; compared raw, they would never match.
bool isTone(const QColor& colour, Tone tone) {
  for (const ToneColours& colours : kTones)
    if (colours.tone == tone)
      return colour.rgb() == QColor(colours.light).rgb() ||
             colour.rgb() == QColor(colours.dark).rgb();
  return false;
}

QString retoned(QString html, const QPalette& palette) {
  const bool dark = isDark(palette);
  // Only colours that open a style attribute, as the program's own markup writes them.
  for (const QString& opening :
       {QStringLiteral("style=\"color:"), QStringLiteral("style='color:")}) {
    for (const ToneColours& colours : kTones) {
      const QString other = QColor(dark ? colours.light : colours.dark).name();
      // On a dark palette a style opening with #1b7a2e gets #7bd88f instead; one already in the
      // current shade doesn't match and stays as it is.
      html.replace(opening + other, opening + QColor(dark ? colours.dark : colours.light).name(),
                   Qt::CaseInsensitive);
    }
  }
  return html;
}

void refreshRichLabels(QWidget* window) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich || text.isEmpty()) continue;
    // The same text set again is ignored: cleared first, it is laid out anew.
    label->clear();
    label->setText(retoned(text));
  }
}

QString toned(Tone tone, const QString& text, const QPalette& palette) {
  // Both values go in with a single arg() call, so a %1 inside the text stays as written; escaping
  // makes markup in it show literally.
  return QStringLiteral("<span style=\"color:%1\">%2</span>")
      .arg(toneColor(tone, palette).name(), text.toHtmlEscaped());
}

QString withToneColours(QString html, const QPalette& palette) {
  html.replace(QStringLiteral(" color:#0000ff;"), QString(), Qt::CaseInsensitive);
  html.replace(QStringLiteral("color:#ff0000"),
               QStringLiteral("color:") + toneColor(Tone::Bad, palette).name(),
               Qt::CaseInsensitive);
  return html;
}

QPalette darkPalette(const QPalette& base) {
  QPalette palette = base;
  const auto set = [&palette](QPalette::ColorRole role, QRgb colour) {
    palette.setColor(QPalette::All, role, QColor(colour));
  };
  set(QPalette::Window, 0x2b2d31);
  set(QPalette::WindowText, 0xdcdde0);
  set(QPalette::Base, 0x1f2124);
  set(QPalette::AlternateBase, 0x282a2f);
  set(QPalette::Text, 0xdcdde0);
  set(QPalette::Button, 0x3a3d44);
  set(QPalette::ButtonText, 0xdcdde0);
  set(QPalette::BrightText, 0xffffff);
  set(QPalette::Highlight, 0x3d6fb4);
  set(QPalette::HighlightedText, 0xffffff);
  set(QPalette::ToolTipBase, 0x1f2023);
  set(QPalette::ToolTipText, 0xe8e9ec);
  set(QPalette::PlaceholderText, 0x9a9ea6);
  set(QPalette::Link, 0x8ab4f8);
  set(QPalette::LinkVisited, 0xc5a3f5);
  // These come after the calls above, whose All covers the disabled group too and would overwrite
  // the greys.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8a8d94));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8a8d94));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8a8d94));
  return palette;
}

}  // namespace themeColors
