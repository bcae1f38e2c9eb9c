#include "widgets/themeColors.h"

namespace themeColors {

bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor toneColor(Tone tone, const QPalette& palette) {
  const bool dark = isDark(palette);
  switch (tone) {
    case Tone::Good: return QColor(dark ? 0x7bd88f : 0x1b7a2e);
    case Tone::Warning: return QColor(dark ? 0xf0c75e : 0x8a5a00);
    case Tone::Bad: return QColor(dark ? 0xff7b72 : 0xc0262d);
  }
  return palette.color(QPalette::Text);
}

QString toned(Tone tone, const QString& text, const QPalette& palette) {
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
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8a8d94));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8a8d94));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8a8d94));
  return palette;
}

}  // namespace themeColors
