#include "widgets/giveWay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <tuple>

namespace {

// Four rows as the top block's folder rows are laid out: a caption, a field over many
// columns and a chooser; the last row with two captions and a field reaching the end.
struct FolderRows {
  QWidget panel;
  QGridLayout* grid = new QGridLayout(&panel);
  QPushButton* captions[4];
  QLineEdit* fields[4];
  QPushButton* choosers[3];
  QPushButton* second = new QPushButton(QStringLiteral("Expansions"));
  const std::vector<std::pair<int, int>> pairs = {{0, 1}, {2, 3}};

  FolderRows() {
    for (int row = 0; row < 4; ++row) {
      captions[row] = new QPushButton(QStringLiteral("Folder %1").arg(row));
      fields[row] = new QLineEdit;
      grid->addWidget(captions[row], row, 0);
      if (row < 3) {
        choosers[row] = new QPushButton(QStringLiteral("..."));
        grid->addWidget(fields[row], row, 1, 1, 5);
        grid->addWidget(choosers[row], row, 6);
      }
    }
    grid->addWidget(second, 3, 1);
    grid->addWidget(fields[3], 3, 2, 1, 5);
    panel.resize(900, 200);
    panel.show();
  }

  void pairTo(int most) {
    windowFit::pairRowsToHeight(grid, pairs, most);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }

  std::tuple<int, int, int, int> cellOf(QWidget* widget) const {
    int row = 0, column = 0, rows = 0, columns = 0;
    const int index = grid->indexOf(widget);
    if (index >= 0) grid->getItemPosition(index, &row, &column, &rows, &columns);
    return {index < 0 ? -1 : row, column, rows, columns};
  }
};

TEST(PairRowsToHeight, rowsShouldShareALineBelowTheHeightAndPartAboveIt) {
  FolderRows rows;
  rows.grid->activate();
  const int alone = rows.grid->minimumSize().height();
  rows.pairTo(alone);
  EXPECT_EQ(rows.cellOf(rows.fields[1]), std::make_tuple(1, 1, 1, 5)) << "room enough";

  rows.pairTo(alone - 1);
  EXPECT_LT(rows.grid->minimumSize().height(), alone);
  for (const auto& [first, second] : rows.pairs) {
    EXPECT_EQ(rows.fields[second]->y(), rows.fields[first]->y()) << second;
    EXPECT_GT(rows.captions[second]->x(), rows.fields[first]->x() + rows.fields[first]->width())
        << second;
    EXPECT_TRUE(rows.fields[second]->property(windowFit::kBesideAnother).toBool()) << second;
  }
  // Each side keeps its columns aligned: captions above captions, the second side's field
  // beginning where the other row's second caption does, the fields taking the spare width.
  EXPECT_EQ(rows.captions[1]->x(), rows.captions[3]->x());
  EXPECT_EQ(rows.fields[1]->x(), rows.second->x());
  EXPECT_EQ(rows.choosers[1]->x() + rows.choosers[1]->width(),
            rows.fields[3]->x() + rows.fields[3]->width());
  EXPECT_LE(rows.choosers[1]->width(), rows.choosers[0]->width() + 1);

  rows.pairTo(alone);
  EXPECT_EQ(rows.cellOf(rows.fields[1]), std::make_tuple(1, 1, 1, 5));
  EXPECT_EQ(rows.cellOf(rows.choosers[1]), std::make_tuple(1, 6, 1, 1));
  EXPECT_EQ(rows.cellOf(rows.second), std::make_tuple(3, 1, 1, 1));
  EXPECT_EQ(rows.cellOf(rows.fields[3]), std::make_tuple(3, 2, 1, 5));
  EXPECT_FALSE(rows.fields[1]->property(windowFit::kBesideAnother).isValid());
  EXPECT_EQ(rows.grid->minimumSize().height(), alone);
}

}  // namespace
