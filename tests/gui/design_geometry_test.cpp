// The form shown on screen (under the virtual X server), in the style the program uses: what
// keeps its size, what takes extra room, and that every page fits the default window size.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

#include "form_window.h"

namespace formtest {
namespace {

class DesignGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    previousStyle_ = QApplication::style()->objectName();
    QApplication::setStyle(QStringLiteral("Fusion"));
    window_ = std::make_unique<FormWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    settle();
  }
  void TearDown() override {
    window_.reset();
    QApplication::setStyle(previousStyle_);
  }

  // Lets pending layout requests run.
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void resizeTo(int width, int height) {
    window_->resize(width, height);
    settle();
  }
  // Geometry of `widget` in the coordinates of `reference`.
  static QRect rectIn(const QWidget* widget, const QWidget* reference) {
    return QRect(widget->mapTo(reference, QPoint(0, 0)), widget->size());
  }

  FormWindow& w() { return *window_; }

 private:
  QString previousStyle_;
  std::unique_ptr<FormWindow> window_;
};

TEST_F(DesignGeometry, topFrameAndStatusBarShouldKeepTheirHeightsWhenTheWindowGrows) {
  EXPECT_EQ(w().size(), QSize(1100, 805));
  EXPECT_EQ(w().frame->height(), 120);
  EXPECT_EQ(w().Ui_MainWindow::statusBar->height(), 20);
  const int tabsBefore = w().tabWidget->height();
  const int barBefore = w().hiddenButtonsFrame->height();

  resizeTo(1100, 1005);
  EXPECT_EQ(w().frame->height(), 120);
  EXPECT_EQ(w().Ui_MainWindow::statusBar->height(), 20);
  // The central grid shares extra height between the compact bar and the splitter; inside the
  // splitter all of it goes to the tab widget.
  const int tabsGrowth = w().tabWidget->height() - tabsBefore;
  EXPECT_EQ(tabsGrowth + w().hiddenButtonsFrame->height() - barBefore, 200);
  EXPECT_GE(tabsGrowth, 190);
}

TEST_F(DesignGeometry, topFrameShouldEitherCollapseOrStayAt120) {
  const int total = w().frame->height() + w().tabWidget->height();
  w().splitter->setSizes({0, total});
  settle();
  EXPECT_EQ(w().splitter->sizes().value(0), 0);
  EXPECT_LE(w().tabWidget->y(), w().splitter->handleWidth());  // the frame is out of view

  for (int asked : {400, 60}) {
    w().splitter->setSizes({asked, total - asked});
    settle();
    EXPECT_EQ(w().splitter->sizes().value(0), 120) << asked;
    EXPECT_EQ(w().frame->height(), 120) << asked;
  }
}

TEST_F(DesignGeometry, previewPaneAndListsPanelShouldNotCollapse) {
  w().tabWidget->setCurrentWidget(w().tab);
  settle();
  const int total = w().frame_2->width() + w().frame_7->width();
  w().splitter_2->setSizes({0, total});
  settle();
  EXPECT_GE(w().frame_2->width(), 270);
  EXPECT_GE(w().imageLabel->width(), 200);

  w().splitter_2->setSizes({total, 0});
  settle();
  EXPECT_GE(w().frame_3->width(), 470);
  EXPECT_GE(w().listIn->width(), 230);
  EXPECT_GE(w().listOut->width(), 230);
  EXPECT_GE(w().frame_6->width(), w().frame_6->minimumSizeHint().width());
}

TEST_F(DesignGeometry, previewPaneShouldGiveTheImageTwiceTheDescriptionsExtraHeight) {
  w().tabWidget->setCurrentWidget(w().tab);
  settle();
  EXPECT_GE(w().imageLabel->height(), 200);
  EXPECT_GE(w().textEdit->height(), 140);
  const int imageBefore = w().imageLabel->height();
  const int textBefore = w().textEdit->height();
  const int pageBefore = w().tab->height();
  resizeTo(1100, 1105);
  const int imageGrowth = w().imageLabel->height() - imageBefore;
  const int textGrowth = w().textEdit->height() - textBefore;
  EXPECT_EQ(imageGrowth + textGrowth, w().tab->height() - pageBefore);
  EXPECT_NEAR(imageGrowth, 2 * textGrowth, 2);  // stretches 4 and 2
}

TEST_F(DesignGeometry, buttonColumnShouldGiveExtraHeightToItsSpacersAndKeepSaveAndRunTogether) {
  w().tabWidget->setCurrentWidget(w().tab);
  settle();
  auto gap = [this](QWidget* upper, QWidget* lower) {
    return rectIn(lower, w().frame_6).top() - rectIn(upper, w().frame_6).bottom() - 1;
  };
  const int columnWidth = w().frame_6->width();
  const int spacing = w().gridLayout_3->verticalSpacing();
  EXPECT_EQ(gap(w().saveBttn, w().runBttn), spacing);
  EXPECT_EQ(rectIn(w().runBttn, w().frame_6).bottom(), w().frame_6->height() - 1);
  const int belowDonate = gap(w().donateBttn, w().label_13);
  const int belowExport = gap(w().saveListBttn, w().label_7);
  const int belowRentry = gap(w().shareBttn, w().saveBttn);
  const int pageBefore = w().tab->height();

  resizeTo(1500, 1105);
  EXPECT_EQ(w().frame_6->width(), columnWidth);
  EXPECT_EQ(gap(w().saveBttn, w().runBttn), spacing);
  EXPECT_EQ(gap(w().clearBttn, w().restoreBttn), spacing);
  EXPECT_EQ(gap(w().donateBttn, w().label_13) + gap(w().saveListBttn, w().label_7) +
                gap(w().shareBttn, w().saveBttn),
            belowDonate + belowExport + belowRentry + w().tab->height() - pageBefore);
  for (QPushButton* button : w().frame_6->findChildren<QPushButton*>()) {
    EXPECT_GE(button->width(), 87) << button->objectName().toStdString();
    EXPECT_GE(button->height(), 20) << button->objectName().toStdString();
  }
}

TEST_F(DesignGeometry, inactiveListShouldEndWhereTheIssuesStripEnds) {
  w().tabWidget->setCurrentWidget(w().tab);
  settle();
  EXPECT_EQ(rectIn(w().listIn, w().frame_3).bottom(),
            rectIn(w().issuesFrame, w().frame_3).bottom());
  EXPECT_EQ(rectIn(w().listIn, w().frame_3).top(), rectIn(w().listOut, w().frame_3).top());
}

TEST_F(DesignGeometry, issueIconsShouldNeverExceed18Pixels) {
  w().tabWidget->setCurrentWidget(w().tab);
  QPixmap big(64, 64);
  big.fill(Qt::red);
  w().warningLbl->setPixmap(big);
  w().errorsLbl->setPixmap(big);
  settle();
  for (QLabel* label : {w().warningLbl, w().errorsLbl}) {
    EXPECT_LE(label->width(), 18);
    EXPECT_LE(label->height(), 18);
  }
}

TEST_F(DesignGeometry, downloaderLeftColumnShouldStayWithin250PixelsWithNoGapToTheBrowser) {
  w().tabWidget->setCurrentWidget(w().tab_4);
  resizeTo(1600, 805);
  EXPECT_LE(w().frame_9->width(), 250);
  EXPECT_EQ(rectIn(w().frame_10, w().tab_4).left(), rectIn(w().frame_9, w().tab_4).right() + 1);
  EXPECT_EQ(rectIn(w().frame_10, w().tab_4).right(), w().tab_4->width() - 1);
  EXPECT_EQ(rectIn(w().frame_9, w().tab_4).top(), 6);
  EXPECT_GE(w().urlBar->height(), 38);
  EXPECT_LE(w().ignoreDateStampsBox->width(), 85);
  EXPECT_GT(w().webHolder->height(), 400);
}

TEST_F(DesignGeometry, pathFieldsShouldRefuseTyping) {
  for (QLineEdit* field : {static_cast<QLineEdit*>(w().gf), static_cast<QLineEdit*>(w().cf),
                           static_cast<QLineEdit*>(w().sm), static_cast<QLineEdit*>(w().lm),
                           static_cast<QLineEdit*>(w().gv)}) {
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("C:\\typed"));
    EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
  }
}

TEST_F(DesignGeometry, searchFieldsShouldOfferAClearButtonOnceTheyHoldText) {
  w().tabWidget->setCurrentWidget(w().tab);
  settle();
  for (QLineEdit* field : {w().searchIn, w().searchOut}) {
    auto* clear = field->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr) << field->objectName().toStdString();
    QTest::keyClicks(field, QStringLiteral("hugs"));
    EXPECT_EQ(field->text(), "hugs");
    QTest::qWait(300);  // the button fades in
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
  }
}

// Widgets whose width the form caps below what their text needs in wide fonts: the Downloader's
// left column (250 pixels at most) and the "Empty date stamps" box (85), and the 18-pixel icon
// places whose "img" text is replaced by an icon at run time.
bool cappedByForm(const QWidget* widget, const FormWindow& window) {
  return window.frame_9->isAncestorOf(widget) || widget == window.ignoreDateStampsBox ||
         widget == window.warningLbl || widget == window.errorsLbl;
}

// A combo box keeps the minimum width it first measured, and the splitters measure the form
// while it is still being built; that is why the form gives combo items their texts when it
// adds them. A new combo box with the same items tells what the widest item needs.
int freshMinimumWidth(const QComboBox* combo) {
  QComboBox probe;
  probe.setFont(combo->font());
  for (int i = 0; i < combo->count(); ++i) probe.addItem(combo->itemText(i));
  return probe.minimumSizeHint().width();
}

TEST_F(DesignGeometry, everyPageShouldFitTheDefaultWindowWithoutCuttingTexts) {
  for (int page = 0; page < w().tabWidget->count(); ++page) {
    SCOPED_TRACE(w().tabWidget->tabText(page).toStdString());
    w().tabWidget->setCurrentIndex(page);
    settle();
    EXPECT_EQ(w().size(), QSize(1100, 805));
    const QSize needed = w().minimumSizeHint();
    EXPECT_LE(needed.width(), 1100);
    EXPECT_LE(needed.height(), 805);

    for (QWidget* widget : w().findChildren<QWidget*>()) {
      if (!widget->isVisible() || widget->objectName().isEmpty() || cappedByForm(widget, w())) {
        continue;
      }
      QString text;
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
      auto* label = qobject_cast<QLabel*>(widget);
      if (label && !label->wordWrap()) text = label->text();
      int needed = widget->minimumSizeHint().width();
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        text = combo->currentText();
        needed = freshMinimumWidth(combo);
      }
      if (text.isEmpty()) continue;
      EXPECT_GE(widget->width(), needed)
          << widget->objectName().toStdString() << " cuts \"" << text.toStdString() << "\"";
    }
  }
}

}  // namespace
}  // namespace formtest
