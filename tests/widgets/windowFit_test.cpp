#include "widgets/windowFit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A dialog `dialogWidth` wide with one list whose first column is `firstWidth` wide and whose
// last, stretched column has a long header.
struct ListDialog {
  QDialog dialog;
  QTreeWidget* tree = new QTreeWidget(&dialog);

  ListDialog(int firstWidth, int dialogWidth) {
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tree);
    tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("A long last column header")});
    tree->setColumnWidth(0, firstWidth);
    dialog.resize(dialogWidth, 200);
  }

  int lastSection() const { return tree->header()->sectionSize(1); }
  int lastHint() const { return tree->header()->sectionSizeHint(1); }

  void showFittedAndNarrowed() {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    windowFit::fit(&dialog);
    // The player narrows the window until the view leaves the last column half of what
    // its header needs: the header lays its sections out again.
    const int left = tree->viewport()->width() - tree->header()->sectionSize(0);
    dialog.resize(dialog.width() - left + lastHint() / 2, dialog.height());
    QTest::qWait(50);
  }
};

TEST(FitColumns, aStretchedLastColumnShouldShowItsHeaderWholeAfterTheWindowIsNarrowed) {
  const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
  struct Case {
    const char* name;
    int firstWidth;
    int dialogWidth;
    bool stretches;
  } cases[] = {
      {"columns narrower than the screen: the view widens", 100, 150, true},
      // The view leaves the last column a little room, less than its header needs.
      {"columns wider than most of the screen: they scroll", screen * 3 / 4, screen * 3 / 4 + 400,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListDialog list(c.firstWidth, c.dialogWidth);
    list.showFittedAndNarrowed();
    EXPECT_GE(list.lastSection(), list.lastHint());
    EXPECT_EQ(list.tree->header()->stretchLastSection(), c.stretches);
  }
}

}  // namespace
