#include "utils/text/gameRichText.h"

#include <QRegularExpression>
#include <QVector>
#include <algorithm>

namespace gameRichText {
namespace {

enum class Kind { Bold, Italic, Color, Size };

struct Open {
  Kind kind;
  QString html;  // the opening HTML, to open the tag again after an inner one closes
};

QString closingHtml(Kind kind) {
  switch (kind) {
    case Kind::Bold: return QStringLiteral("</b>");
    case Kind::Italic: return QStringLiteral("</i>");
    default: return QStringLiteral("</span>");
  }
}

// A colour value made only of what HTML can't misread: a name or hex digits. The game
// writes alpha last (#RRGGBBAA), Qt would read it first, so it is dropped.
QString colourValue(const QString& value) {
  if (!value.startsWith(QLatin1Char('#'))) return value;
  if (value.size() == 9) return value.left(7);
  if (value.size() == 5) return value.left(4);
  return value;
}

}  // namespace

QString toHtml(const QString& text) {
  // Values are limited to characters that can't leave the attribute they go into.
  static const QRegularExpression tag(
      QStringLiteral("\\G<(?:(/?)(b|i)|(/)(color|size)|(color)=\"?(#[0-9a-f]{3,8}|[a-z]{1,20})\"?"
                     "|(size)=\"?([0-9]{1,3})\"?)>"),
      QRegularExpression::CaseInsensitiveOption);
  QVector<Open> open;
  QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
  QString plain;
  const auto flush = [&] {
    QString escaped = plain.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html += escaped;
    plain.clear();
  };
  for (int at = 0; at < text.size();) {
    const QRegularExpressionMatch match =
        text.at(at) == QLatin1Char('<') ? tag.match(text, at) : QRegularExpressionMatch();
    if (!match.hasMatch()) {
      plain += text.at(at++);
      continue;
    }
    const QString name =
        (match.captured(2) + match.captured(4) + match.captured(5) + match.captured(7)).toLower();
    const Kind kind = name == QLatin1String("b")       ? Kind::Bold
                      : name == QLatin1String("i")     ? Kind::Italic
                      : name == QLatin1String("color") ? Kind::Color
                                                       : Kind::Size;
    const bool closing = !match.captured(1).isEmpty() || !match.captured(3).isEmpty();
    if (!closing) {
      flush();
      QString opening;
      if (kind == Kind::Bold) opening = QStringLiteral("<b>");
      if (kind == Kind::Italic) opening = QStringLiteral("<i>");
      if (kind == Kind::Color)
        opening = QStringLiteral("<span style=\"color:%1\">").arg(colourValue(match.captured(6)));
      if (kind == Kind::Size)
        opening = QStringLiteral("<span style=\"font-size:%1px\">")
                      .arg(std::clamp(match.captured(8).toInt(), 6, 48));
      open.append({kind, opening});
      html += opening;
    } else {
      const auto found = std::find_if(open.rbegin(), open.rend(),
                                      [kind](const Open& o) { return o.kind == kind; });
      if (found == open.rend()) {
        // A closing tag with nothing to close shows as written.
        plain += match.captured(0);
      } else {
        flush();
        // Tags opened inside it close with it and open again after it.
        const int index = int(open.rend() - found) - 1;
        for (int i = open.size() - 1; i >= index; --i) html += closingHtml(open[i].kind);
        open.remove(index);
        for (int i = index; i < open.size(); ++i) html += open[i].html;
      }
    }
    at += match.capturedLength(0);
  }
  flush();
  for (int i = open.size() - 1; i >= 0; --i) html += closingHtml(open[i].kind);
  return html + QStringLiteral("</span>");
}

}  // namespace gameRichText
