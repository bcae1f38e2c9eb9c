/*
 * Covers the platform helpers that deal with the surroundings: the home folder taken from
 * variables, text in the ANSI code page, real paths and drive roots. The first three tests run
 * tables of cases, and the last one starts from the current folder.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "platform/codepage.h"
#include "platform/real_path.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

// The first usable source wins: USERPROFILE if it is not empty, then HOMEDRIVE with HOMEPATH, then
// HOME. HOMEPATH decides the middle step: without a drive it gives "\Ana", while a drive without
// it falls through to HOME.
TEST(UserHome, shouldPreferUserProfileThenHomeDriveAndPathThenHome) {
  const struct {
    const char* what;
    std::vector<std::pair<QString, QString>> variables;
    QString expected;
  } cases[] = {
      {"all set",
       {{"USERPROFILE", "C:\\Users\\Ana"},
        {"HOMEDRIVE", "D:"},
        {"HOMEPATH", "\\Ana"},
        {"HOME", "/home/ana"}},
       "C:\\Users\\Ana"},
      {"no profile",
       {{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Ana"}, {"HOME", "/home/ana"}},
       "D:\\Ana"},
      {"empty profile", {{"USERPROFILE", ""}, {"HOMEPATH", "\\Ana"}}, "\\Ana"},
      {"a drive without a path", {{"HOMEDRIVE", "D:"}, {"HOME", "/home/ana"}}, "/home/ana"},
      {"home only", {{"HOME", "/home/\u00e1na"}}, "/home/\u00e1na"},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : c.variables) environment.insert(name, value);
    EXPECT_EQ(platform::userHome(environment), c.expected) << c.what;
  }
}

// One unassigned byte spoils the whole text: "a\x81" gives nullopt, not "a". Empty input is valid
// and gives empty text.
TEST(AnsiCodePage, shouldDecodeWindows1252AndRefuseItsUnassignedBytes) {
  const struct {
    QByteArray bytes;
    std::optional<QString> expected;
  } cases[] = {
      {"plain", QString("plain")}, {"caf\xE9 \x80 \x9F", QString("caf\u00e9 \u20ac \u0178")},
      {"", QString("")},           {"a\x81", std::nullopt},
      {"\x8D", std::nullopt},      {"\x8F", std::nullopt},
      {"\x90", std::nullopt},      {"\x9D", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::decodeAnsi(c.bytes), c.expected) << c.bytes.toHex().constData();
}

TEST(RealPath, shouldNormaliseAgainstTheWorkingFolderAndResolveTheExistingPart) {
  testsupport::TempDir dir;
  // The temporary folder may itself lie behind a link, so the root is resolved first; otherwise
  // the expected paths would not match the resolved results.
  const QString root = QDir(dir.path()).canonicalPath();
  const QString work = dir.makeDir("work");
  dir.makeDir("target/inner");
  ASSERT_TRUE(QFile::link(root + "/target", root + "/link"));
  const struct {
    const char* what;
    QString text;
    QString expected;  // relative to the root
  } cases[] = {
      {"relative text", "sub", "work/sub"},
      {"dots and doubled separators", "./a//b/../c", "work/a/c"},
      {"a link in the existing part", "../link/inner", "target/inner"},
      {"a missing tail behind a link", "../link/inner/gone/deeper", "target/inner/gone/deeper"},
      {"empty text", "", "work"},
  };
  for (const auto& c : cases) {
    // With `work` as the base, "../link/inner/gone/deeper" goes up to the root, through the link
    // into target/inner, and keeps the missing rest: target/inner/gone/deeper.
    EXPECT_EQ(platform::realPath(QDir::toNativeSeparators(c.text), work),
              QDir::toNativeSeparators(root + "/" + c.expected))
        << c.what;
  }
  EXPECT_EQ(platform::realPath(QDir::toNativeSeparators(root + "/link"), "/elsewhere"),
            QDir::toNativeSeparators(root + "/target"))
      << "absolute text ignores the working folder";
  // Joined from pieces because a plain literal would end at the NUL character; a path that
  // contains one gives no result.
  EXPECT_EQ(platform::realPath(QString("a") + QChar(u'\0') + "b", work), std::nullopt);
}

TEST(DriveRoot, shouldGiveARootThatHoldsThePath) {
  const QString working = QDir::toNativeSeparators(QDir::currentPath());
  EXPECT_TRUE(working.startsWith(platform::driveRoot(working)));
  EXPECT_TRUE(QDir(platform::defaultDriveRoot()).isRoot());
}

}  // namespace
