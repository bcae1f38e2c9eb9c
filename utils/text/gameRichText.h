#pragma once
// The game's own rich-text tags in a mod's description, made safe to show as HTML.

#include <QString>

namespace gameRichText {

// HTML for `text`: the game's tags <b>, <i>, <color=…> and <size=…> (and their closing
// tags) become formatting; everything else, other markup included, is escaped and shows
// as written. Line feeds become line breaks and runs of spaces are kept.
QString toHtml(const QString& text);

}  // namespace gameRichText
