/*
 * Checks that coloured rich text follows a change between a dark and a light palette. The first
 * test works on strings: markup made for one look is retoned and must equal markup made directly
 * for the other. The second shows real labels, switches the application's palette, refreshes them
 * and reads the colours from the labels' own text documents.
 */
#include "widgets/themeColors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "widget_test_helpers.h"

namespace {

using themeColors::Tone;

// Only the window and link colours differ between the two looks; the other roles come from the
// application's present palette.
QPalette lookOf(bool dark) {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, dark ? QColor(0x2b2d31) : QColor(0xefefef));
  palette.setColor(QPalette::Link, dark ? QColor(0x8ab4f8) : QColor(0x0000ff));
  return palette;
}

TEST(ThemeColorsRetoned, shouldGiveTheProgramsToneColoursOfOneLookTheOthers) {
  for (const bool dark : {false, true}) {
    // `from` is the opposite look of `to`, so the loop covers both light to dark and dark to
    // light.
    const QPalette from = lookOf(!dark), to = lookOf(dark);
    for (const Tone tone : {Tone::Good, Tone::Warning, Tone::Bad}) {
      const QString made = themeColors::toned(tone, QStringLiteral("OK"), from);
      EXPECT_EQ(themeColors::retoned(made, to), themeColors::toned(tone, "OK", to));
      // Made in the look in force already: unchanged.
      EXPECT_EQ(themeColors::retoned(themeColors::toned(tone, "OK", to), to),
                themeColors::toned(tone, "OK", to));
      EXPECT_TRUE(themeColors::isTone(themeColors::toneColor(tone, from), tone));
    }
    const QString notice = themeColors::withToneColours(
        QStringLiteral("<span style='color:#ff0000;'>Warning!!!</span>"), from);
    EXPECT_EQ(themeColors::retoned(notice, to),
              themeColors::withToneColours(
                  QStringLiteral("<span style='color:#ff0000;'>Warning!!!</span>"), to));
  }
  // A text that merely names a colour is left as it is.
  const QString named =
      QStringLiteral("color:") + themeColors::toneColor(Tone::Bad, lookOf(true)).name();
  // The text holds a real tone colour but lacks the markup around it, so a plain search and
  // replace of colour values would fail here.
  EXPECT_EQ(themeColors::retoned(named, lookOf(false)), named);
  EXPECT_FALSE(themeColors::isTone(QColor(Qt::red), Tone::Bad));
}

// The colour a label's own document gives its first run of text.
QColor firstRunColour(const QLabel* label) {
  // QLabel keeps the document for rich text as an internal child; a label without one gives an
  // invalid colour, which equals none of the expected ones.
  const QTextDocument* document = label->findChild<QTextDocument*>();
  if (!document) return QColor();
  const QTextBlock block = document->begin();
  return block.begin().fragment().charFormat().foreground().color();
}

TEST(ThemeColorsRefresh, richLabelsShouldTakeTheLinksAndTonesOfTheLookInForce) {
  const QPalette start = QApplication::palette();
  QApplication::setPalette(lookOf(true));
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* link = new QLabel(QStringLiteral("<a href=\"file:///mods\">/mods</a>"), &window);
  auto* toned = new QLabel(themeColors::toned(Tone::Good, QStringLiteral("OK")), &window);
  auto* plain = new QLabel(QStringLiteral("<b>not markup</b>"), &window);
  plain->setTextFormat(Qt::PlainText);
  for (QLabel* label : {link, toned, plain}) layout->addWidget(label);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Makes sure the label really began with the dark link colour, or the later check would prove no
  // change.
  ASSERT_EQ(firstRunColour(link), QColor(0x8ab4f8));

  QApplication::setPalette(lookOf(false));
  themeColors::refreshRichLabels(&window);
  // A label lays its text out when it is painted next.
  for (QLabel* label : {link, toned}) label->repaint();
  // Both colours are read before the palette is set back, as that may recolour the labels; the
  // checks wait until the application has its own palette again.
  const QColor lightLink = firstRunColour(link);
  const QColor lightGood = firstRunColour(toned);
  QApplication::setPalette(start);
  EXPECT_EQ(lightLink, QColor(0x0000ff));
  EXPECT_EQ(lightGood, themeColors::toneColor(Tone::Good, lookOf(false)));
  EXPECT_EQ(plain->text(), "<b>not markup</b>");
}

}  // namespace
