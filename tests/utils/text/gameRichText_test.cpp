// The game's formatting tags in descriptions render; any other markup shows as written.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "utils/text/gameRichText.h"

namespace {

// The description as the preview box shows it.
struct Shown {
  // The text passes through Qt's own HTML import, so the tests judge what a reader would see and
  // not the exact HTML.
  explicit Shown(const QString& text) { document.setHtml(gameRichText::toHtml(text)); }
  QString plain() const { return document.toPlainText(); }
  // The character format of the first character of `word` in the shown text.
  QTextCharFormat formatOf(const QString& word) const {
    // Finds the first occurrence, so a tested word must not appear earlier in the text, not even
    // inside another word.
    const int at = plain().indexOf(word);
    EXPECT_GE(at, 0) << word.toStdString();
    // QTextCursor takes a non-const document; the cast is only used for reading.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // charFormat() describes the character before the cursor, hence one past the start of the
    // word.
    cursor.setPosition(at + 1);
    return cursor.charFormat();
  }
  QTextDocument document;
};

TEST(RichDescription, gameTagsShouldFormatTheirTextAndVanish) {
  // Tag names work in either case and colour values with or without quotes. Qt reads eight hex
  // digits with alpha first, so #00ff0080 passed on unchanged would come out as a fully
  // transparent ff0080.
  const Shown shown(QStringLiteral(
      "<size=24>Features</size>\n<b>Strong</b> and <i>slanted</i>, <color=#ff0000>red</color>, "
      "<COLOR=\"green\">green</COLOR>, <color=#00ff0080>clear</color>  plain"));
  EXPECT_EQ(shown.plain(),
            QStringLiteral("Features\nStrong and slanted, red, green, clear  plain"));
  EXPECT_EQ(shown.formatOf(QStringLiteral("Features")).font().pixelSize(), 24);
  EXPECT_EQ(shown.formatOf(QStringLiteral("Strong")).fontWeight(), QFont::Bold);
  EXPECT_TRUE(shown.formatOf(QStringLiteral("slanted")).fontItalic());
  EXPECT_EQ(shown.formatOf(QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(shown.formatOf(QStringLiteral("green")).foreground().color(), QColor("green"));
  // The game writes alpha last; the colour itself is kept.
  EXPECT_EQ(shown.formatOf(QStringLiteral("clear")).foreground().color().rgb(),
            QColor(0, 255, 0).rgb());
  EXPECT_NE(shown.formatOf(QStringLiteral("plain")).fontWeight(), QFont::Bold);
}

TEST(RichDescription, otherMarkupShouldShowAsWrittenAndNeverAct) {
  // A tag with an extra attribute, a unit or a broken quote isn't recognised, and then its closing
  // tag shows as text too. Entities aren't decoded either: "&lt;" appears as those four
  // characters.
  for (const char* text : {
           "<script>alert(1)</script>",
           "<img src=\"file:///etc/passwd\">",
           "<a href=\"https://example.com\">link</a>",
           "<color=red onclick=x>not a tag</color>",
           "<color=\"><img src=x>\">quoted</color>",
           "<size=24px>unit</size>",
           "</b>closing alone",
           "<b>unclosed &amp; <u>under</u>",
           "&lt;entity&gt;",
       }) {
    const QString written = QString::fromUtf8(text);
    const Shown shown(written);
    QString expected = written;
    // "<b>" is the one tag here that takes effect, even unclosed. A "</b>" with nothing open stays
    // visible, so it isn't removed.
    expected.remove(QStringLiteral("<b>"));
    EXPECT_EQ(shown.plain(), expected) << text;
    const QString html = gameRichText::toHtml(written);
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << text;
    EXPECT_FALSE(html.contains(QStringLiteral("<a "))) << text;
    EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << text;
  }
}

TEST(RichDescription, crossedTagsShouldCloseTheirOwnKindAndKeepTheOther) {
  // "</b>" closes the bold although the italic was opened later: "two" has both, "three" only
  // italic, "four" neither.
  const Shown shown(QStringLiteral("<b>one <i>two</b> three</i> four"));
  EXPECT_EQ(shown.plain(), QStringLiteral("one two three four"));
  EXPECT_EQ(shown.formatOf(QStringLiteral("two")).fontWeight(), QFont::Bold);
  EXPECT_TRUE(shown.formatOf(QStringLiteral("two")).fontItalic());
  EXPECT_NE(shown.formatOf(QStringLiteral("three")).fontWeight(), QFont::Bold);
  EXPECT_TRUE(shown.formatOf(QStringLiteral("three")).fontItalic());
  EXPECT_FALSE(shown.formatOf(QStringLiteral("four")).fontItalic());
}

TEST(RichDescription, hugeSizesShouldBeBounded) {
  // Sizes are clamped and not rejected: 999 comes down to 48 and 0 goes up to 6.
  const Shown shown(QStringLiteral("<size=999>big</size><size=0>small</size>"));
  EXPECT_EQ(shown.formatOf(QStringLiteral("big")).font().pixelSize(), 48);
  EXPECT_EQ(shown.formatOf(QStringLiteral("small")).font().pixelSize(), 6);
}

}  // namespace
