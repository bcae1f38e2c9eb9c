#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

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

// The least size `page` needs now: a layout changed while it was hidden (the button column
// put into its scroll area) leaves its widgets' old least sizes cached until it is shown.
QSize leastSizeNow(QWidget* page) {
  for (QWidget* widget : page->findChildren<QWidget*>()) widget->updateGeometry();
  return page->minimumSizeHint();
}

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
  // On a short screen at a large font the folder fields stand two by two (the config
  // folder's beside the game folder's, the local mods' beside the Steam mods'), so that
  // the tabs keep the height their pages need.
  windowFit::giveListsRows(this);
  windowFit::pairRowsToHeight(gridLayout_2, {{2, 3}, {4, 6}},
                              windowFit::room(this).height() - heightBelowTopBlock());
  const bool collapsed = splitter->sizes().value(0) == 0;
  frame->setFixedHeight(frame->layout()->minimumSize().height());
  if (!collapsed) splitter->setSizes({frame->height(), splitter->height()});
  gv->setMinimumWidth(fieldWidthFor(gv, gv->text()));
  if (auto* column = qobject_cast<QScrollArea*>(frame_6->parentWidget()->parentWidget())) {
    windowFit::keepColumnWidth(column);
    windowFit::wrapColumnToHeight(column, gridLayout_3);
  }
}

int Kolvanix::heightBelowTopBlock() const {
  int page = 0, wide = 0;
  for (int i = 0; i < tabWidget->count(); ++i) {
    const QSize least = leastSizeNow(tabWidget->widget(i));
    page = std::max(page, least.height());
    wide = std::max(wide, least.width());
  }
  const QMargins margins = gridLayout->contentsMargins();
  int height = page + tabWidget->tabBar()->sizeHint().height() + splitter->handleWidth() +
               margins.top() + margins.bottom();
  // Pages wider than the screen scroll sideways below a scroll bar of their own.
  if (wide > windowFit::room(this).width() - margins.left() - margins.right())
    height += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  if (!mainStatusBar()->isHidden())
    height += std::min(mainStatusBar()->sizeHint().height(), mainStatusBar()->maximumHeight());
  return height;
}

void Kolvanix::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::FontChange || fitPending_) return;
  // The window learns of a new font before its widgets do: it is fitted once they all have it.
  fitPending_ = true;
  QTimer::singleShot(0, this, [this] {
    fitPending_ = false;
    fitTexts();
    if (!isVisible()) return;
    // A font chosen while the window is shown may make it need more than its screen, or
    // less once its layouts have given way: they settle first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layout()->activate();
    windowFit::fit(this);
  });
}
