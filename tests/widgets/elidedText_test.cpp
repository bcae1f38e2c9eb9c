#include "widgets/elidedText.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include "widget_test_helpers.h"

namespace {

// What a tool tip shows, markup read as a tool tip reads it.
QString shownToolTip(const QWidget* widget) {
  QTextDocument tip;
  tip.setHtml(widget->toolTip());
  return tip.toPlainText();
}

// What a label shows, markup read as the label reads it.
QString shownText(const QLabel* label) {
  if (label->textFormat() == Qt::PlainText) return label->text();
  QTextDocument text;
  text.setHtml(label->text());
  return text.toPlainText();
}

// A label alone in a window 200 pixels wide, shown unless asked otherwise.
struct LabelWindow {
  QWidget window;
  QLabel* label = new QLabel(&window);
  explicit LabelWindow(bool shown = true) {
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(label);
    window.resize(200, 40);
    if (shown) window.show();
  }
};

struct LabelCase {
  const char* name;
  QString text;
  Qt::TextElideMode mode;
  bool cut;  // at a width of 200 pixels
};

class ElidedLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ElidedLabel, shouldShowWhatFitsAndTheWholeTextInItsToolTip) {
  const LabelCase& c = GetParam();
  LabelWindow view;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.window));
  QWidget& window = view.window;
  QLabel* label = view.label;

  elidedText::show(label, c.text, c.mode);
  const QString shown = shownText(label);
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  EXPECT_EQ(elidedText::wholeText(label), c.text);
  if (c.cut) {
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(shownToolTip(label), c.text);
    const QString kept = c.mode == Qt::ElideRight ? shown.left(shown.size() - 1) : shown.right(4);
    EXPECT_TRUE(c.mode == Qt::ElideRight ? c.text.startsWith(kept) : c.text.endsWith(kept))
        << shown.toStdString();
  } else {
    EXPECT_EQ(shown, c.text);
    EXPECT_TRUE(label->toolTip().isEmpty());
  }
  // The label never asks its window for the room its whole text would need.
  EXPECT_LT(window.minimumSizeHint().width(), 200);

  // Room enough: the whole text, and no tool tip left from before.
  window.resize(label->fontMetrics().horizontalAdvance(c.text) + 100, 40);
  EXPECT_TRUE(waitUntil([&] { return shownText(label) == c.text; }))
      << shownText(label).toStdString();
  EXPECT_TRUE(label->toolTip().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ElidedLabel,
    ::testing::Values(
        LabelCase{"shortPath", QStringLiteral("/mods/A"), Qt::ElideMiddle, false},
        LabelCase{"longPath",
                  QStringLiteral("/home/player/.steam/steam/steamapps/workshop/content/294100/"
                                 "2009463077"),
                  Qt::ElideMiddle, true},
        LabelCase{"longName", QString(80, QLatin1Char('n')), Qt::ElideRight, true},
        LabelCase{"markupLookingName", QStringLiteral("<b>bold</b> ") + QString(60, 'x'),
                  Qt::ElideRight, true}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST(ElidedLabelMarkup, aLinkShouldKeepItsWholeTargetAndFollowTheFont) {
  LabelWindow view;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.window));
  QLabel* label = view.label;
  const QString path = QStringLiteral("/a/very/long/folder/name/of/some/mod/") + QString(40, 'p');
  elidedText::show(label, path, Qt::ElideMiddle, [](const QString& shown) {
    return QStringLiteral("<a href=\"file:///target\">%1</a>").arg(shown.toHtmlEscaped());
  });
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("<a href=\"file:///target\">")));
  const QString atDefault = shownText(label);
  EXPECT_TRUE(atDefault.contains(QChar(0x2026)));

  // A larger font leaves room for less of the path.
  QFont large = label->font();
  large.setPointSize(large.pointSize() * 2);
  label->setFont(large);
  EXPECT_LT(shownText(label).size(), atDefault.size());
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shownText(label)),
            label->contentsRect().width());
  EXPECT_EQ(shownToolTip(label), path);
}

TEST(ElidedFolderLink, aPathShouldBeWholeOffScreenAndShortenedOnceShownStillLinkingItsFolder) {
  LabelWindow view(false);
  QLabel* label = view.label;
  const QString path = QStringLiteral("/mods/Say \"hi\" <now>/") + QString(60, 'p');
  const QString link =
      QStringLiteral("<a href=\"%1\">%2</a>")
          .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
               path.toHtmlEscaped());
  // Emptied as plain text in between, the label shows the next path as a link again.
  elidedText::showFolderLink(label, QStringLiteral("/first"));
  elidedText::show(label, QString());
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  elidedText::showFolderLink(label, path);
  EXPECT_EQ(label->text(), link) << "off screen";
  EXPECT_EQ(label->textFormat(), Qt::RichText);

  view.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.window));
  EXPECT_TRUE(shownText(label).contains(QChar(0x2026)));
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shownText(label)),
            label->contentsRect().width());
  EXPECT_EQ(shownToolTip(label), path);
  const QRegularExpressionMatch href =
      QRegularExpression(QStringLiteral("<a href=\"([^\"]*)\">")).match(label->text());
  ASSERT_TRUE(href.hasMatch());
  EXPECT_EQ(QUrl(href.captured(1)).toLocalFile(), path);
}

// The column of the rightmost pixel of the middle half of `image`'s rows that differs
// from the ground at its left end (the panel's own lines lie at its edges).
int rightmostInk(const QImage& image) {
  const QRgb ground = image.pixel(1, image.height() / 2);
  int right = -1;
  for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != ground) right = std::max(right, x);
  return right;
}

TEST(ElidedMessages, aLongMessageShouldEndWithinTheBarAndShowWholeInItsToolTip) {
  QMainWindow window;
  QStatusBar* bar = window.statusBar();
  bar->setSizeGripEnabled(false);
  elidedText::elideMessages(bar);
  window.resize(300, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  struct Case {
    QString message;
    bool cut;
  };
  const Case cases[] = {{QStringLiteral("[OK] Saved"), false},
                        {QStringLiteral("Support the development: ") + QString(100, 'w'), true}};
  for (const Case& c : cases) {
    bar->showMessage(c.message);
    const QImage shot = bar->grab().toImage();
    // QStatusBar keeps its message 12 pixels from its right end.
    EXPECT_LE(rightmostInk(shot), bar->width() - 12) << c.message.toStdString();
    EXPECT_GE(rightmostInk(shot), 6) << "the message is drawn";
    EXPECT_EQ(shownToolTip(bar), c.cut ? c.message : QString()) << c.message.toStdString();
    EXPECT_EQ(bar->currentMessage(), c.message);
  }
  bar->clearMessage();
  EXPECT_TRUE(bar->toolTip().isEmpty());
}

}  // namespace
