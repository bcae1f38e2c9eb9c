#pragma once
// Single-line texts that may be longer than their place (paths, messages): shortened
// with "…" to the room they have and shown whole in their tool tip, never cut.

#include <QString>
#include <functional>

class QLabel;
class QStatusBar;

namespace elidedText {

// Turns the text as shown into the label's text (e.g. a link around it).
using Markup = std::function<QString(const QString& shown)>;

// Shows `text` in `label` on one line, shortened with "…" where the label is narrower;
// the tool tip then holds the whole text. The label no longer widens its window for
// the text, and the shortening follows each show, resize and font change; a label off
// screen holds the whole text. Without `markup` the label shows plain text.
void show(QLabel* label, const QString& text, Qt::TextElideMode mode = Qt::ElideMiddle,
          Markup markup = {});

// Shows `path` in `label` as a link to the folder, shortened in its middle.
void showFolderLink(QLabel* label, const QString& path);

// The text last given to show() for `label` (empty when none was).
QString wholeText(const QLabel* label);

// From now on `bar` draws a message longer than its width shortened with "…" at the
// end, and gives the whole message as its tool tip.
void elideMessages(QStatusBar* bar);

}  // namespace elidedText
