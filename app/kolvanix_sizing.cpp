#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>

#include "app/kolvanix.h"
#include "widgets/customQComboBox.h"
#include "widgets/customQLineEdit.h"
#include "widgets/giveWay.h"
#include "widgets/windowFit.h"

namespace {

// The list filters' width at the default font.
constexpr int kFilterWidth = 90;

// The column of the top block's first row (the wiki button's) where a wrapped row breaks.
constexpr int kTopRowBreak = 14;

// The column of the File Search tab's first row (the case box's) where a wrapped row breaks.
constexpr int kSearchRowBreak = 4;

// What the tab widget's frame and page take of the width, beside the page's own margins.
constexpr int kTabFrames = 8;

// The width a line edit needs to show `text` whole, frame and margins included.
int fieldWidthFor(const QLineEdit* field, const QString& text) {
  return field->fontMetrics().horizontalAdvance(text) + 16;
}

}  // namespace

void Kolvanix::fitTexts() {
  // Bounds that suit the default font are raised to what the current font needs, so
  // no text of the window is cut; they are worked out again when the font changes.
  ignoreDateStampsBox->setMaximumWidth(QWIDGETSIZE_MAX);
  // The list filters take the width of their own choices, whatever is added to them later.
  for (CustomQComboBox* filter : {listInCombo, listOutCombo}) {
    filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filter->setFixedWidth(std::max(kFilterWidth, windowFit::choicesWidth(filter)));
  }
  windowFit::raiseBoundsToTexts(this);
  // At a large font the top block's first row goes past the screen: from the wiki button
  // on it continues in the empty row below.
  const QMargins margins = gridLayout->contentsMargins();
  windowFit::wrapRowToWidth(gridLayout_2, 0, kTopRowBreak, 1,
                            windowFit::room(this).width() - margins.left() - margins.right());
  // The File Search tab's row: from the case box on it continues below the search field.
  const QMargins page = gridLayout_16->contentsMargins();
  windowFit::wrapRowToWidth(gridLayout_16, 0, kSearchRowBreak, 1,
                            windowFit::room(this).width() - margins.left() - margins.right() -
                                page.left() - page.right() - kTabFrames);
  // The Local copies page's grid counts the least height of its spanning boxes twice unless
  // the list's first row takes its share of spare height; the spacer below the selection
  // buttons takes the same share.
  gridLayout_19->setRowStretch(1, 1);
  gridLayout_19->setRowStretch(3, 1);
  frame_9->setMaximumWidth(std::max(250, frame_9->layout()->minimumSize().width()));
  const bool collapsed = splitter->sizes().value(0) == 0;
  frame->setFixedHeight(frame->layout()->minimumSize().height());
  if (!collapsed) splitter->setSizes({frame->height(), splitter->height()});
  gv->setMinimumWidth(fieldWidthFor(gv, gv->text()));
  if (auto* column = qobject_cast<QScrollArea*>(frame_6->parentWidget()->parentWidget())) {
    windowFit::keepColumnWidth(column);
    windowFit::wrapColumnToHeight(column, gridLayout_3);
  }
}

void Kolvanix::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  fitTexts();
  // A font chosen while the window is shown may make it need more than its screen.
  if (isVisible()) windowFit::fit(this);
}
