#include "utils/gamelog/highlighter.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// One letter per character of the line's first block: r red, m magenta, c cyan,
// g green, b bold without colour, - unformatted. Every coloured span is bold.
std::string colourMap(const QString& line) {
  QTextDocument document;
  MyHighlighter highlighter(&document);
  document.setPlainText(line);
  highlighter.rehighlight();  // the first pass is otherwise queued
  const QTextBlock block = document.firstBlock();
  std::string map(block.length() - 1, '-');
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    char mark = 'b';
    if (range.format.hasProperty(QTextFormat::ForegroundBrush)) {
      const QColor colour = range.format.foreground().color();
      mark = colour == Qt::red       ? 'r'
             : colour == Qt::magenta ? 'm'
             : colour == Qt::cyan    ? 'c'
             : colour == Qt::green   ? 'g'
                                     : '?';
    }
    EXPECT_EQ(range.format.fontWeight(), QFont::Bold);
    for (int i = range.start; i < range.start + range.length; ++i) map[i] = mark;
  }
  return map;
}

QList<footprint::Match> expressionMatches(const QString& line) {
  static const QRegularExpression expression(footprint::pattern);
  QList<footprint::Match> found;
  auto it = expression.globalMatch(line);
  while (it.hasNext()) {
    const auto m = it.next();
    found.append({int(m.capturedStart()), int(m.capturedLength()), int(m.capturedStart(1)),
                  int(m.capturedLength(1))});
  }
  return found;
}

std::string describe(const QList<footprint::Match>& matches) {
  std::string text;
  for (const auto& m : matches)
    text += "(" + std::to_string(m.start) + "," + std::to_string(m.length) + "," +
            std::to_string(m.groupStart) + "," + std::to_string(m.groupLength) + ")";
  return text;
}

}  // namespace

TEST(MyHighlighter, shouldColourTheLogLinesAsTheReaderExpects) {
  struct Case {
    const char* line;
    const char* map;
  };
  const Case cases[] = {
      // A mod's root namespace is green, the rest of the name red.
      {" MyMod.Things.Foo", "-gggggrrrrrrrrrrr"},
      {"Exception in MyMod.Comp", "rrrrrrrrr----gggggrrrrr"},
      // Stop words and short first components are no footprint.
      {" Verse.Thing.Foo", "-rrrrrrrrrrrrrrr"},
      {" System.Linq.Enumerable", "-rrrrrrrrrrrrrrrrrrrrrr"},
      {" AB.Thing", "-rrrrrrrr"},
      // Red needs a capital after a space or at the start; not after tab, ( or [.
      {"\tFoo bar", "--------"},
      {"(Foo [Bar baz", "-------------"},
      {"foo Bar", "----rrr"},
      // Patch classes: magenta up to the last two components, which are cyan; what
      // follows the patch's digits is red in a capitalised token.
      {" MyMod.Patches.HarmonyPatches.Thing_Patch2.Postfix",
       "mgggggmmmmmmmmmcccccccccccccccccccccccccccrrrrrrrr"},
      {" lower.case.some_patch", "mgggggmccccccccccccccc"},
      // With one or two components only the space stays magenta.
      {" Mod_Patch", "mccccccccc"},
      {" MyMod.Foo_Patch", "mgggggcccccccccc"},
      // Only the name after "curParent=" counts.
      {" curParent=MyMod.Things.Foo", "-----------ggggg-----------"},
      // Forbidden characters in the first component.
      {" My=Mod.Foo", "-rr--------"},
      {" C:/Mods/Foo.dll", "----------------"},
      {" it's.here now", "--------------"},
      {" <Mod>.Type", "-----------"},
      // A word without a dot, a number, nothing at all.
      {" Foo bar", "-rrr----"},
      {" 123.45.6", "---------"},
      {"", ""},
      {"no matches at all", "-----------------"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(colourMap(QString::fromUtf8(c.line)), c.map);
  }
}

TEST(MyHighlighter, numberFirstPartShouldKeepTheColourOfTheRowsBefore) {
  // A version number is no namespace: it stays as the rows before left it.
  EXPECT_EQ(colourMap(" Foo 1234.5"), "-rrr-------");
}

TEST(FootprintMatches, shouldFindWhatTheExpressionFinds) {
  const QString alphabet = QStringLiteral("aB1._[( \t\v\u00a0=\u00e9");
  const QString astral = QString::fromUcs4(U"\U0001F600");
  QRandomGenerator random(20261217);
  for (int round = 0; round < 20000; ++round) {
    QString line;
    const int length = random.bounded(24);
    for (int i = 0; i < length; ++i) {
      const int pick = random.bounded(alphabet.size() + 1);
      line += pick == alphabet.size() ? astral : QString(alphabet[pick]);
    }
    ASSERT_EQ(describe(footprint::matches(line)), describe(expressionMatches(line)))
        << line.toStdString();
  }
}

TEST(FootprintMatches, longTokensShouldMatchLikeTheExpression) {
  const QString a = QString(5000, 'a');
  for (const QString& line : QStringList{a + ".b", "[(" + a + " x.y", a + ". " + a + "..",
                                         "." + a + ".z" + a, "[[[.x", "((((.", ".a.b.c. d"}) {
    SCOPED_TRACE(line.left(12).toStdString());
    EXPECT_EQ(describe(footprint::matches(line)), describe(expressionMatches(line)));
  }
}

TEST(FootprintFirstPart, shouldPassOnlyNamespacesThatCanBeAMod) {
  struct Case {
    const char* group;
    const char* first;  // null: no footprint
  };
  const Case cases[] = {
      {"MyMod.Things", "MyMod"},  {"MyMod", "MyMod"},       {"Verse.AI", nullptr},
      {"HugsLib.Utils", nullptr}, {"harmony.x", "harmony"}, {"Abc", "Abc"},
      {"Ab.Cdef", nullptr},       {"a/b.c", nullptr},       {"a\\bc.d", nullptr},
      {"abc:.d", nullptr},        {"abc'.d", nullptr},      {"abc<.d", nullptr},
      {"abc).d", nullptr},        {"x=abc.d", nullptr},     {"curParent=Mod.d", "curParent=Mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const auto first = footprint::firstPart(c.group);
    if (c.first == nullptr) {
      EXPECT_FALSE(first.has_value());
    } else {
      ASSERT_TRUE(first.has_value());
      EXPECT_EQ(first->toStdString(), c.first);
    }
  }
  EXPECT_EQ(footprint::stopList.size(), 11);
}
