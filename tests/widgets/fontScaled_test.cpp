/*
 * Checks that sizes and pictures follow a widget's font, with 9 points as the design size. One
 * test covers the bare arithmetic of `side`, another the widgets that keep a design icon size. The
 * tests on ScaledStyle install the scaling style for the whole application, so the fixture notes
 * the former style and sets it again. Two of them compare what a widget shows at 24 points with
 * `side` applied to what it shows at 9.
 */
#include "widgets/fontScaled.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "widget_test_helpers.h"

namespace {

QFont fontOf(double points) {
  QFont font = QApplication::font();
  font.setPointSizeF(points);
  return font;
}

struct SideCase {
  double points;
  int side;
  int expected;
};

// Up to 9 points the side stays as it is; above that it is multiplied by points / 9 and rounded to
// the nearest pixel. 16 pixels at 12 points make 21.33, so 21; 14 pixels at 14 points make 21.78,
// so 22.
TEST(FontScaledSide, shouldGrowWithThePointSizeAndNeverShrink) {
  const SideCase cases[] = {{9, 16, 16},  {8, 16, 16},  {6, 13, 13},  {12, 16, 21},
                            {14, 14, 22}, {18, 13, 26}, {24, 16, 43}, {24, 32, 85}};
  for (const SideCase& c : cases)
    EXPECT_EQ(fontScaled::side(fontOf(c.points), c.side), c.expected)
        << c.points << " points, " << c.side << " pixels";
}

// The application's style for one test: the process keeps its own afterwards.
class ScaledStyle : public ::testing::Test {
 protected:
  ScaledStyle() { fontScaled::install(); }
  ~ScaledStyle() override { QApplication::setStyle(QStyleFactory::create(styleName_)); }

 private:
  // Initialised before the constructor body calls install(), so it names the style that was in
  // force before the test.
  const QString styleName_ = QApplication::style()->objectName();
};

int indicatorWidth(const QCheckBox& box) {
  QStyleOptionButton option;
  // Copies the box's present font metrics and state, so the option has to be filled anew after a
  // font change.
  option.initFrom(&box);
  return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).width();
}

TEST_F(ScaledStyle, aCheckBoxIndicatorShouldGrowWithItsFont) {
  QCheckBox box(QStringLiteral("Dark theme"));
  box.setFont(fontOf(9));
  const int atDesign = indicatorWidth(box);
  box.setFont(fontOf(24));
  const int large = indicatorWidth(box);
  EXPECT_EQ(large, fontScaled::side(fontOf(24), atDesign));
  // 24 / 9 is about 2.67, which leaves room for rounding above the factor 2.
  EXPECT_GT(large, 2 * atDesign);
  EXPECT_GE(box.sizeHint().height(), large);
}

// The style's message box pictures come in one small size: they are drawn larger all the same.
TEST_F(ScaledStyle, aMessageBoxIconShouldGrowWithItsFont) {
  for (const QMessageBox::Icon icon : {QMessageBox::Information, QMessageBox::Warning,
                                       QMessageBox::Critical, QMessageBox::Question}) {
    QMessageBox design, large;
    design.setFont(fontOf(9));
    large.setFont(fontOf(24));
    design.setIcon(icon);
    large.setIcon(icon);
    // The huge request yields the largest size the icon offers, an upper bound for the picture at
    // the design font.
    const QSize picture = QApplication::style()
                              ->standardIcon(QStyle::SP_MessageBoxQuestion)
                              .actualSize(QSize(1000, 1000));
    ASSERT_FALSE(design.iconPixmap().isNull()) << icon;
    EXPECT_LE(design.iconPixmap().width(), picture.width()) << icon;
    EXPECT_EQ(large.iconPixmap().width(), fontScaled::side(fontOf(24), design.iconPixmap().width()))
        << icon;
    EXPECT_EQ(large.iconPixmap().height(), large.iconPixmap().width()) << icon;
  }
}

TEST_F(ScaledStyle, installingTwiceShouldKeepTheStyle) {
  const QStyle* first = QApplication::style();
  fontScaled::install();
  EXPECT_EQ(QApplication::style(), first);
}

// The picture on the button the field shows at its edge.
QImage clearButtonPicture(const QLineEdit& field) {
  // The button is an internal child of the field, so it is found by type; without one that has an
  // icon the result is a null image.
  for (const QToolButton* button : field.findChildren<QToolButton*>())
    if (!button->icon().isNull()) return button->icon().pixmap(16).toImage();
  return {};
}

TEST_F(ScaledStyle, everyFieldShouldShowTheBaseStylesClearButtonForItsDirection) {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
  // Left to right comes again at the end, so a picture wrongly kept from the right-to-left field
  // would show.
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft, Qt::LeftToRight}) {
    QLineEdit field;
    field.setLayoutDirection(direction);
    field.setClearButtonEnabled(true);
    const QImage expected =
        fusion->standardIcon(QStyle::SP_LineEditClearButton, nullptr, &field).pixmap(16).toImage();
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(clearButtonPicture(field), expected) << direction;
  }
}

TEST(FontScaledIcons, aKeptIconSizeShouldFollowEachFontChange) {
  QTreeWidget tree;
  QPushButton button;
  tree.setFont(fontOf(9));
  button.setFont(fontOf(9));
  fontScaled::keepIconSize(&tree, 16);
  fontScaled::keepIconSize(&button, 32);
  EXPECT_EQ(tree.iconSize(), QSize(16, 16));
  EXPECT_EQ(button.iconSize(), QSize(32, 32));

  tree.setFont(fontOf(18));
  button.setFont(fontOf(18));
  EXPECT_EQ(tree.iconSize(), QSize(32, 32));
  EXPECT_EQ(button.iconSize(), QSize(64, 64));

  // A new design size (a list filled again) is scaled at once.
  fontScaled::keepIconSize(&tree, 8);
  EXPECT_EQ(tree.iconSize(), QSize(16, 16));
  // Scaling starts from the design size 8 and not from the 16 in use, or the size would drift with
  // each font change.
  tree.setFont(fontOf(9));
  EXPECT_EQ(tree.iconSize(), QSize(8, 8));
}

}  // namespace
