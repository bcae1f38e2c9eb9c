/*
 * Checks copySteamApi, which looks for the Steam library at fixed places in a game folder and
 * copies what it finds into a target folder under its plain file name. The parameterised test
 * builds a game folder from its case, runs the copy once, and then compares the target's content
 * and the captured log. A separate test covers replacing an older copy and a copy that fails.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/files/utils_files.h"
#include "utils/steam/steamAPI.h"

namespace {

using testsupport::LogCapture;
using testsupport::readFileBytes;
using testsupport::TempDir;

// Paths are relative to the game folder. The Linux library and both Mac ones share the name
// libsteam_api.so, so they compete for one place in the target, while the two Windows names differ
// and can stand side by side.
const QString linuxLib = QStringLiteral("RimWorldLinux_Data/Plugins/libsteam_api.so");
const QString win64Lib = QStringLiteral("RimWorldWin64_Data/Plugins/steam_api64.dll");
const QString win32Lib = QStringLiteral("RimWorldWin_Data/Plugins/steam_api.dll");
const QString macX86Lib = QStringLiteral("RimWorldMac.app/Contents/Plugins/x86/libsteam_api.so");
const QString macX64Lib = QStringLiteral("RimWorldMac.app/Contents/Plugins/x86_64/libsteam_api.so");

// logged can name more sources than copies has entries, since a copy that a later one overwrites
// is still logged.
struct CopyCase {
  const char* name;
  QStringList files;    // candidates present as files, each holding its own path
  QStringList folders;  // candidates present as folders
  std::vector<std::pair<QString, QString>> copies;  // file name in the target -> its source
  QStringList logged;                               // sources logged, in order
};

class CopySteamApi : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopySteamApi, copiesAndLogsEveryCandidateThatIsAFile) {
  const CopyCase& c = GetParam();
  TempDir dir;
  const QString game = dir.makeDir("Game");
  const QString target = dir.makeDir("work");
  // The content tells which source a copy came from, which the file name can't where several
  // candidates share it.
  for (const QString& file : c.files) dir.writeFile("Game/" + file, file.toUtf8());
  for (const QString& folder : c.folders) dir.makeDir("Game/" + folder);
  LogCapture log;
  copySteamApi(game, target);
  QStringList expectedNames;
  for (const auto& [name, source] : c.copies) {
    expectedNames.append(name);
    EXPECT_EQ(readFileBytes(QDir(target).filePath(name)), source.toUtf8()) << name.toStdString();
  }
  // Folders are listed too, so that anything extra in the target shows up. The expected names are
  // sorted because entryList sorts by name, while a case may list steam_api64.dll before
  // steam_api.dll.
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), [&] {
    expectedNames.sort();
    return expectedNames;
  }());
  QStringList expectedLog;
  for (const QString& source : c.logged)
    expectedLog.append("Steam API dll copied from " +
                       QDir::toNativeSeparators(QDir(game).filePath(source)));
  // Order counts: the 64-bit Windows library is logged first even where the case creates the
  // 32-bit one first.
  EXPECT_EQ(log.messages(), expectedLog);
}

// The last two cases fix who gets the shared name. With a Linux library present it alone is copied
// and logged, though both Mac ones exist. Without it the Mac libraries are copied in turn, x86 and
// then x86_64, so the second replaces the first: two log lines, one file.
INSTANTIATE_TEST_SUITE_P(Candidates, CopySteamApi,
                         ::testing::Values(CopyCase{"bothWindowsLibraries",
                                                    {win32Lib, win64Lib},
                                                    {},
                                                    {{"steam_api64.dll", win64Lib},
                                                     {"steam_api.dll", win32Lib}},
                                                    {win64Lib, win32Lib}},
                                           CopyCase{"none", {}, {}, {}, {}},
                                           CopyCase{"aFolderAtACandidateIsSkipped",
                                                    {win32Lib},
                                                    {win64Lib},
                                                    {{"steam_api.dll", win32Lib}},
                                                    {win32Lib}},
                                           CopyCase{"theLinuxLibraryWinsOverTheMacOnes",
                                                    {macX64Lib, linuxLib, macX86Lib},
                                                    {},
                                                    {{"libsteam_api.so", linuxLib}},
                                                    {linuxLib}},
                                           CopyCase{"withoutALinuxLibraryTheLaterMacOneWins",
                                                    {macX86Lib, macX64Lib},
                                                    {},
                                                    {{"libsteam_api.so", macX64Lib}},
                                                    {macX86Lib, macX64Lib}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopySteamApi, replacesAnOlderCopyAndReportsAFailedOne) {
  TempDir dir;
  const QString game = dir.makeDir("Game");
  const QString target = dir.makeDir("work");
  dir.writeFile("Game/" + win64Lib, "new");
  dir.writeFile("work/steam_api64.dll", "old");
  copySteamApi(game, target);
  EXPECT_EQ(readFileBytes(QDir(target).filePath("steam_api64.dll")), "new");
  // The folder missing does not exist under work, so the copy has nowhere to land and the error
  // has to reach the caller.
  EXPECT_THROW(copySteamApi(game, dir.filePath("work/missing/deeper")), utils::FileError);
}

}  // namespace
