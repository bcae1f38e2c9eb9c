/*
 * Tests the readers that turn mod list files into text. TextLines hands out a file's lines one by
 * one, decoded and with line breaks turned into LF; readListFile, readSaveFile and readHugsLibFile
 * take a path, while currentListText works on text already in memory. Input that can't be used is
 * expected to end in ListReadError, whether the file is absent, a pipe, badly encoded, too long in
 * one line or lacking its closing tag.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <functional>
#include <vector>

#include "support/pipe_wait.h"
#include "support/temp_dir.h"
#include "utils/mods/modListReaders.h"

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// The loop tests whether a line was returned, not whether it has text: a blank line arrives as a
// line feed and doesn't end it.
QStringList allLines(const QString& path) {
  utils::TextLines lines(path);
  QStringList out;
  while (const auto line = lines.next()) out << *line;
  return out;
}

TEST(TextLines, crLfAndCrLfShouldEachEndOneLineAndBecomeLf) {
  const testsupport::TempDir dir;
  EXPECT_EQ(allLines(dir.writeFile("a", "one\r\ntwo\rthree\n\nlast")),
            (QStringList{"one\n", "two\n", "three\n", "\n", "last"}));
  EXPECT_EQ(allLines(dir.writeFile("b", "")), QStringList());
  // The byte order mark is kept as U+FEFF at the start of the first line, so callers have to
  // expect it.
  EXPECT_EQ(allLines(dir.writeFile("c", "\xEF\xBB\xBFx\r")),
            QStringList{QChar(0xFEFF) + QString("x\n")});
}

TEST(TextLines, aCrLfSplitBetweenTwoReadsShouldStayOneBreak) {
  const testsupport::TempDir dir;
  // 65535 letters put the CR at byte 65536, the last of a 64 KiB block, and the LF at the start of
  // the next.
  const QByteArray head(64 * 1024 - 1, 'a');
  const QStringList lines = allLines(dir.writeFile("big", head + "\r\nb\r\n"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].size(), head.size() + 1);
  EXPECT_EQ(lines[1], "b\n");
}

TEST(TextLines, bytesThatAreNotUtf8ShouldFailOnlyWhenTheirLineIsRead) {
  const testsupport::TempDir dir;
  // C3 opens a two-byte sequence, but 28 can't continue one. The good line before it must still be
  // delivered.
  utils::TextLines lines(dir.writeFile("bad", "good\n\xC3\x28\n"));
  EXPECT_EQ(lines.next(), QString("good\n"));
  EXPECT_THROW(lines.next(), utils::ListReadError);
  EXPECT_THROW(utils::TextLines(dir.filePath("missing")), utils::ListReadError);
}

// A pipe picked as the file to import is refused at once instead of holding the window.
TEST(TextLines, aPipeShouldBeRefusedWithoutWaitingForAWriter) {
  const testsupport::TempDir dir;
  const QString pipe = dir.filePath("list.xml");
  ASSERT_TRUE(testsupport::makePipe(pipe));
  for (const auto& read : std::vector<std::function<void()>>{
           [&] { utils::TextLines{pipe}; }, [&] { utils::readListFile(pipe); },
           [&] { utils::readSaveFile(pipe); }, [&] { utils::readHugsLibFile(pipe); }}) {
    bool refused = false;
    // The exception is caught inside the callback, so the helper only reports whether the call
    // ended without a writer. The flag then tells a refusal from a read that simply returned.
    EXPECT_TRUE(testsupport::endsWithoutWaitingOnPipe(pipe, [&] {
      try {
        read();
      } catch (const utils::ListReadError&) {
        refused = true;
      }
    }));
    EXPECT_TRUE(refused);
  }
}

TEST(TextLines, aLineBeyondTheCapShouldBeRefusedAndShorterOnesRead) {
  const testsupport::TempDir dir;
  QFile file(dir.writeFile("long", "first\n"));
  // "first" and its line feed take 6 bytes, so the second line is two bytes over the cap.
  ASSERT_TRUE(file.resize(6 + utils::TextLines::kMaxLine + 2));  // zero bytes, no break
  utils::TextLines lines(file.fileName());
  EXPECT_EQ(lines.next(), QString("first\n"));
  EXPECT_THROW(lines.next(), utils::ListReadError);
}

TEST(ListReaders, listFormShouldKeepSpacesAndTrailingTabsBeforeTheLineFeed) {
  const testsupport::TempDir dir;
  // Tabs before the li element go, but the spaces before version and the tab after li stay. Output
  // starts at the version line and stops before the closing activeMods tag, without which the read
  // fails.
  const QString path =
      dir.writeFile("l.xml", "<a>\n  <version>1.4</version>\n\t\t<li>x</li>\t\n</activeMods>\n");
  EXPECT_EQ(utils::readListFile(path), "  <version>1.4</version>\n<li>x</li>\t\n");
  EXPECT_THROW(utils::readListFile(dir.writeFile("n.xml", "<version>1</version>\n<li>x</li>\n")),
               utils::ListReadError);
}

TEST(ListReaders, saveFormShouldAddVersionOneOnlyWithoutADotInTheLastLine) {
  const testsupport::TempDir dir;
  // The last line before the closing modIds tag is the one examined: "core" has no dot, so a
  // version line without a line feed is added, while "a.b" in the next check gets none.
  EXPECT_EQ(utils::readSaveFile(dir.writeFile("a", "<modIds>\n<li>core</li>\n</modIds>\n")),
            "<modIds>\n<li>core</li>\n<version>1.0</version>");
  EXPECT_EQ(utils::readSaveFile(dir.writeFile("b", "<modIds>\n<li>a.b</li>\n</modIds>\n")),
            "<modIds>\n<li>a.b</li>\n");
  EXPECT_THROW(utils::readSaveFile(dir.writeFile("c", "<modIds>\n<li>a.b</li>\n")),
               utils::ListReadError);
}

TEST(ListReaders, currentListTextShouldTrimTheActiveModsSection) {
  // Indentation, the blank line and everything from the closing activeMods tag onwards are
  // dropped, so knownExpansions never reaches the result.
  EXPECT_EQ(utils::currentListText("<?xml?>\n<ModsConfigData>\n    <version>1.4</version>\n"
                                   "    <activeMods>\n        <li>a</li>\n\n    </activeMods>\n"
                                   "    <knownExpansions>\n    </knownExpansions>\n"),
            "<version>1.4</version>\n<activeMods>\n<li>a</li>\n");
}

}  // namespace
