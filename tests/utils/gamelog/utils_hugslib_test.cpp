/*
 * Checks how parseHugsLibLog turns the lines of a shared log into mods, given as one string of
 * list items, as lower-cased names and as full entries. Reading starts after the "Loaded mods:"
 * line if there is one and stops at the Harmony heading. Fixed samples and a table of line rules
 * cover the markers and the spelling, and linesOf cuts the sample log into the list of lines that
 * the parser takes. The last test compares the parser with referenceParse, a plain pattern
 * version, on random and very long lines.
 */
#include "utils/gamelog/utils_hugslib.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

namespace {

// A log as HugsLib shares it: header, the loaded mods, then the patches and more.
const char* const kSharedLog = R"(Log uploaded on Thursday, December 17, 2026, 8:31:06 AM
Loaded mods:
Harmony(brrainz.harmony)[mv:2.3.1.0]: 0Harmony(2.3.3), HarmonyMod(2.3.1)
Core(Ludeon.RimWorld): (no assemblies)
Royalty(Ludeon.RimWorld.Royalty): (no assemblies)
HugsLib(UnlimitedHugs.HugsLib)[ov:11.0.3]: 0Harmony(av:2.3.3,fv:1.2.0.1), HugsLib(av:1.0.0,fv:11.0.3)
Vanilla Expanded Framework (1.5)(OskarPotocki.VanillaFactionsExpanded.Core_steam)[mv:1.0.0]: 0Harmony(2.3.3), VFECore(1.1.7)
Allow Tool(UnlimitedHugs.AllowTool): AllowTool(av:%,fv:3.14.0)

Active Harmony patches:
AlienRace.HarmonyPatches:ChooseStyleItem: PRE: Mod(fake.mod): looks like a mod line
Pawn.Kill: PRE: Verse.Pawn_HealthTracker
Harmony versions present: 2.3.3: brrainz.harmony, UnlimitedHugs.HugsLib
Platform information: (Linux) Vulkan
)";

// Splits at each line feed and keeps it only when asked. "a\nb" gives "a" or "a\n", then "b"; a
// line feed at the very end adds no empty line, and empty text gives no lines.
QStringList linesOf(const QString& text, bool keepEnds) {
  QStringList lines;
  int start = 0;
  while (start < text.size()) {
    const int end = text.indexOf('\n', start);
    const int stop = end < 0 ? text.size() : end + 1;
    // Without a closing line feed both settings take the rest of the text, so the last line is not
    // lost.
    lines.append(text.mid(start, (keepEnds ? stop : (end < 0 ? stop : end)) - start));
    start = stop;
  }
  return lines;
}

}  // namespace

TEST(ParseHugsLibLog, shouldReadTheLoadedModsOfASharedLogWithOrWithoutLineEnds) {
  // Callers may pass lines with or without their line feeds, and the result must not depend on it.
  // The sample also has a patch line holding "Mod(fake.mod):" after the Harmony heading, which
  // would add a seventh mod if reading went on.
  for (const bool keepEnds : {false, true}) {
    SCOPED_TRACE(keepEnds);
    const utils::HugsLibMods mods = utils::parseHugsLibLog(linesOf(kSharedLog, keepEnds));
    EXPECT_EQ(mods.text,
              "<li>brrainz.harmony</li><li>ludeon.rimworld</li><li>ludeon.rimworld.royalty</li>"
              "<li>unlimitedhugs.hugslib</li><li>oskarpotocki.vanillafactionsexpanded.core</li>"
              "<li>unlimitedhugs.allowtool</li>");
    // The name runs up to the parenthesis that opens the identifier, so "(1.5)" stays part of it.
    EXPECT_EQ(mods.names, (QStringList{"harmony", "core", "royalty", "hugslib",
                                       "vanilla expanded framework (1.5)", "allow tool"}));
  }
}

// The analyzer's entries follow the same lines as the names, with the name in its
// own case, the identifier cut and lower-cased, and the line trimmed.
TEST(ParseHugsLibLog, shouldGiveOneEntryPerModLineWithNameIdentifierAndLine) {
  // The first mod line has leading spaces and a CR LF at its end to show the trimming. The empty
  // line and the line of plain words give no entry, and the last line comes after the Harmony
  // heading.
  const QStringList lines = {"Loaded mods:",
                             "  Vanilla Expanded (1.5)(Oskar.VFE_steam)[mv:1]: VFECore(1.1)\r\n",
                             "Core(Ludeon.RimWorld): (no assemblies)",
                             "",
                             "no mod here",
                             "Active Harmony patches:",
                             "B(c.d): x"};
  const QList<utils::LoadedMod> entries = utils::parseHugsLibLog(lines).entries;
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].name, "Vanilla Expanded (1.5)");
  EXPECT_EQ(entries[0].packageId, "oskar.vfe");
  EXPECT_EQ(entries[0].line, "Vanilla Expanded (1.5)(Oskar.VFE_steam)[mv:1]: VFECore(1.1)");
  EXPECT_EQ(entries[1].name, "Core");
  EXPECT_EQ(entries[1].packageId, "ludeon.rimworld");
  EXPECT_EQ(entries[1].line, "Core(Ludeon.RimWorld): (no assemblies)");
}

TEST(ParseHugsLibLog, shouldFollowTheLineRules) {
  struct Case {
    const char* name;
    QStringList lines;
    QString text;
    QStringList names;
  };
  // "Uploaded by (someone): today" has the shape of a mod line, so only the later "Loaded mods:"
  // line keeps it out. Without that marker reading starts at the first line. A line with both
  // markers must not stop the reading, or the mod after it would be lost.
  const Case cases[] = {
      {"nothing", {}, "", {}},
      {"steam ending only at the end",
       {"A(x_steam.y):", "B(Some.Mod_steam):"},
       "<li>x_steam.y</li><li>some.mod</li>",
       {"a", "b"}},
      {"mixed case identifier, name found in its own case",
       {"  My Mod  (Author.MyMod)[mv:1]: dll"},
       "<li>author.mymod</li>",
       {"my mod"}},
      {"same identifier twice", {"A(a.b):", "A(a.b):"}, "<li>a.b</li><li>a.b</li>", {"a", "a"}},
      {"stop line ends the reading",
       {"A(a.b):", "Active Harmony patches:", "B(c.d):"},
       "<li>a.b</li>",
       {"a"}},
      {"a line with both markers is skipped",
       {"Loaded mods: Active Harmony patches:", "A(a.b):"},
       "<li>a.b</li>",
       {"a"}},
      {"no marker: every matching line counts",
       {"A(a.b):", "just words", "B(c.d): x"},
       "<li>a.b</li><li>c.d</li>",
       {"a", "b"}},
      {"header before the marker is skipped even when it looks like a mod line",
       {"Uploaded by (someone): today", "Loaded mods:", "A(a.b):"},
       "<li>a.b</li>",
       {"a"}},
      {"non-ASCII name",
       {QStringLiteral("ÜBER Mod(über.mod):")},
       QStringLiteral("<li>über.mod</li>"),
       {QStringLiteral("über mod")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const utils::HugsLibMods mods = utils::parseHugsLibLog(c.lines);
    EXPECT_EQ(mods.text, c.text);
    EXPECT_EQ(mods.names, c.names);
  }
}

namespace {

// The reading as first written: the identifier pattern and the name found by a plain
// search for "(" + identifier.
utils::HugsLibMods referenceParse(const QStringList& lines) {
  // Takes the first parenthesised group with a colon after it and no opening parenthesis in
  // between. In "Mod (1.5)(a.b)[mv:1]:" the group 1.5 fails because another group follows at once,
  // so a.b is the identifier.
  static const QRegularExpression pattern(QStringLiteral("\\(([^)]*)\\)[^(]*:"));
  utils::HugsLibMods mods;
  for (const QString& line : lines) {
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) continue;
    QString identifier = match.captured(1);
    // Six is the length of "_steam"; the test is case-sensitive and runs before the lower-casing.
    if (identifier.endsWith(QLatin1String("_steam"))) identifier.chop(6);
    mods.text += "<li>" + identifier.toLower() + "</li>";
    // The search finds the first place where the identifier starts, even inside a longer group.
    // "Y(a.bc)(a.b):" gives the name "Y", not "Y(a.bc)", and the parser has to agree with that.
    mods.names.append(line.left(line.indexOf('(' + identifier)).trimmed().toLower());
  }
  return mods;
}

}  // namespace

TEST(ParseHugsLibLog, shouldFindTheSameModsAsThePatternOnAnyMixOfItsSpecialCharacters) {
  // Lines made only of the characters the pattern and the name search care about.
  const QString alphabet = QStringLiteral("():\tab_steam ");
  // A fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 random(16);
  QStringList lines;
  for (int n = 0; n < 20000; ++n) {
    QString line;
    // Lengths run from 0 to 23, which includes the empty line.
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) line += alphabet[static_cast<int>(random() % alphabet.size())];
    lines.append(line);
  }
  // Long runs of one character, where a plain search slows down.
  const QString tabs(3000, '\t');
  lines << "(" + tabs + "):" << tabs + "(" + tabs + tabs + "(" + tabs + "):"
        << QString(3000, '(') + "x):"
        << "a(" + QString(3000, ')') + ":" << QString(3000, ':');
  for (const QString& line : lines) {
    SCOPED_TRACE(line.left(40).toStdString());
    // Each line is parsed alone. The alphabet cannot spell either marker, so the parser counts
    // every matching line, just as the reference does.
    const utils::HugsLibMods expected = referenceParse({line});
    const utils::HugsLibMods mods = utils::parseHugsLibLog({line});
    ASSERT_EQ(mods.text, expected.text);
    ASSERT_EQ(mods.names, expected.names);
  }
}
