/*
 * Checks the reader and writer of Steam's ACF text: loads turns text into nested sections, dumps
 * writes them back in one fixed layout, and load and dump do the same with files. Expected
 * sections are built by two small helpers and compared as values, and the written text is compared
 * too. The cases fix how odd input is read, what ends in acf::Error, and which bytes and line ends
 * a file gets.
 */
#include "utils/steam/acf.h"

#include <gtest/gtest.h>

#include <QFile>

#include "platform/lineEnd.h"
#include "support/temp_dir.h"

namespace {

const QString kExample = QStringLiteral(
    "\"Catalog\"\n{\n\t\"title\"\t\t\"Sample\"\n\t\"Entries\"\n\t{\n\t\t\"first\"\t\t\"1\"\n"
    "\t\t\"second\"\t\t\"2\"\n\t}\n\t\"note\"\t\t\"end\"\n}\n");

// Builds a flat section. The order of the items matters, because a section keeps its insertion
// order and is written in it.
acf::Section pairs(std::initializer_list<std::pair<QString, QString>> items) {
  acf::Section section;
  for (const auto& [key, value] : items) section.insert(key, acf::Entry(value));
  return section;
}

// Returns the section with one nested section inserted under key. Both sections come in by value,
// so a caller can pass a named one and keep it unchanged.
acf::Section with(acf::Section section, const QString& key, acf::Section inner) {
  section.insert(key, acf::Entry(std::move(inner)));
  return section;
}

}  // namespace

TEST(Acf, theTwoLevelExampleShouldReadAndWriteBackByteForByte) {
  acf::Section entries = pairs({{"first", "1"}, {"second", "2"}});
  acf::Section catalog = with(pairs({{"title", "Sample"}}), "Entries", entries);
  // Inserted after Entries, so that a pair following a nested section is seen to belong to the
  // outer one and to keep its place.
  catalog.insert("note", acf::Entry(QStringLiteral("end")));
  const acf::Section expected = with({}, "Catalog", catalog);

  const acf::Section read = acf::loads(kExample);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(read.section("Catalog")->keys(), (std::vector<QString>{"title", "Entries", "note"}));
  EXPECT_EQ(acf::dumps(read), kExample);
}

struct ReadCase {
  const char* what;
  QString text;
  acf::Section expected;
  QString rewritten;
};

TEST(Acf, edgeCasesShouldReadAsSteamWritesThem) {
  // The later S replaces the content of the first, so a is gone and b is left, yet S keeps its
  // place ahead of after.
  acf::Section dupSections = with({}, "S", pairs({{"b", "2"}}));
  dupSections.insert("after", acf::Entry(QStringLiteral("x")));
  // A line is cut at its first white space into key and value, and quotes are dropped from both.
  // That explains the odd rows: "my key" followed by two tabs and "v" gives the key my and the
  // value key, two tabs, v. The same cut makes a pair of a section name with a blank in it and of
  // a name line that carries its brace.
  const std::vector<ReadCase> cases = {
      {"empty text", "", {}, "\n"},
      {"blank lines only", "\n  \n\t\n", {}, "\n"},
      {"tabs and blanks alike", "\"a\" \t \"1\"\n\"b\"\t\"2\"\n", pairs({{"a", "1"}, {"b", "2"}}),
       "\"a\"\t\t\"1\"\n\"b\"\t\t\"2\"\n"},
      {"quotes inside dropped, value's trailing blank lost, leading kept",
       "\"k\"ey\"\t\"  v\"a\"l  \"\n", pairs({{"key", "  val"}}), "\"key\"\t\t\"  val\"\n"},
      {"backslashes pass through", "\"p\"\t\t\"C:\\\\Steam\\\\x\"\n",
       pairs({{"p", "C:\\\\Steam\\\\x"}}), "\"p\"\t\t\"C:\\\\Steam\\\\x\"\n"},
      {"white space inside a key cuts it", "\"my key\"\t\t\"v\"\n", pairs({{"my", "key\t\tv"}}),
       "\"my\"\t\t\"key\t\tv\"\n"},
      {"section name with white space is a pair", "\"my sec\"\n", pairs({{"my", "sec"}}),
       "\"my\"\t\t\"sec\"\n"},
      {"name line carrying its brace is a pair", "\"S\" {\n", pairs({{"S", "{"}}),
       "\"S\"\t\t\"{\"\n"},
      {"duplicate key keeps first place, last value", "\"a\" \"1\"\n\"b\" \"2\"\n\"a\" \"3\"\n",
       pairs({{"a", "3"}, {"b", "2"}}), "\"a\"\t\t\"3\"\n\"b\"\t\t\"2\"\n"},
      {"duplicate section keeps the later content at the first place",
       "\"S\"\n{\n\"a\" \"1\"\n}\n\"after\" \"x\"\n\"S\"\n{\n\"b\" \"2\"\n}\n", dupSections,
       "\"S\"\n{\n\t\"b\"\t\t\"2\"\n}\n\"after\"\t\t\"x\"\n"},
      {"CR LF reads like LF", "\"S\"\r\n{\r\n\t\"a\"\t\t\"1\"\r\n}\r\n",
       with({}, "S", pairs({{"a", "1"}})), "\"S\"\n{\n\t\"a\"\t\t\"1\"\n}\n"},
      {"other line breaks split too", "\"a\" \"1\"\x0b\"b\" \"2\"\u2028\"c\" \"3\"",
       pairs({{"a", "1"}, {"b", "2"}, {"c", "3"}}),
       "\"a\"\t\t\"1\"\n\"b\"\t\t\"2\"\n\"c\"\t\t\"3\"\n"},
      {"nested empty section", "\"A\"\n{\n\"E\"\n{\n}\n}\n", with({}, "A", with({}, "E", {})),
       "\"A\"\n{\n\t\"E\"\n\t{\n\t}\n}\n"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const acf::Section read = acf::loads(c.text);
    EXPECT_EQ(read, c.expected);
    EXPECT_EQ(acf::dumps(read), c.rewritten);
    // The rewritten text has to read back to the same section, so that loading and saving again
    // changes nothing more.
    EXPECT_EQ(acf::loads(acf::dumps(read)), read);
  }
}

TEST(Acf, malformedNestingShouldFailWithNoResult) {
  const std::vector<std::pair<const char*, QString>> cases = {
      {"brace with no name", "{\n}\n"},
      {"closing brace with no section", "\"a\" \"1\"\n}\n"},
      {"name not followed by its brace", "\"A\"\n\"B\"\n{\n}\n"},
      {"closing leads to no section", "\"X\"\n\"Y\"\n}\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(acf::loads(text), acf::Error);
  }
}

TEST(Acf, filesShouldKeepEveryDecodableByteAndGetThePlatformsLineEnds) {
  testsupport::TempDir dir;
  // The bytes are code page 1252, not UTF-8: 0xE9 is é and 0x80 is the euro sign.
  const QByteArray original("\"A\"\r\n{\r\n\t\"n\"\t\t\"caf\xe9 \x80\"\r\n}\r\n");
  const QString path = dir.writeFile("m.acf", original);
  const acf::Section read = acf::load(path);
  EXPECT_EQ(read.section("A")->value("n")->text(), QString::fromUtf8("café €"));
  acf::dump(read, path);
  QByteArray expected = original;
  // Reduced to LF first, because widening LF directly would turn CR LF into CR CR LF where the
  // platform's line end is CR LF.
  expected.replace("\r\n", "\n").replace("\n", platform::textLineEnd());
  EXPECT_EQ(testsupport::readFileBytes(path), expected);
}

TEST(Acf, unreadableFilesShouldFail) {
  testsupport::TempDir dir;
  EXPECT_THROW(acf::load(dir.filePath("missing.acf")), acf::Error);
  // The nesting is fine here; the failure comes from byte 0x81, which has no character in code
  // page 1252.
  EXPECT_THROW(acf::load(dir.writeFile("bad.acf", "\"a\" \"\x81\"\n")), acf::Error);
  EXPECT_THROW(acf::dump(pairs({{"a", "1"}}), dir.makeDir("folder.acf")), acf::Error);
}
