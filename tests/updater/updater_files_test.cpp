/*
 * Checks the updater's file operations on real temporary folders: deleting one entry, moving an
 * old program into a backup, and moving a release out of temp. Failures are provoked through the
 * Steps argument, whose remove or rename is replaced by a function that returns false for chosen
 * names or for a chosen number of calls. The tests then compare the returned lists and the console
 * text with what is really left on disk. Fixtures lay out the folders, some of them with reserved
 * names in unusual letter case.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/temp_dir.h"
#include "updater/console.h"
#include "updater/staging.h"
#include "updater/updater_files.h"

namespace {

using updater::files::Steps;
using updatertest::entryNames;
using updatertest::snapshot;
namespace files = updater::files;

// Collects what the file operations write.
class TranscriptConsole : public updater::Console {
 public:
  void write(const QString& text) override { output += text; }
  void writeError(const QString& text) override { errors += text; }
  // Behaves like closed input, so an operation that asked a question here would get no answer.
  std::optional<QString> readLine() override { return std::nullopt; }
  QString output;
  QString errors;
};

// The system's steps, counted; `failing` entries (by file name) are never removed or
// moved.
struct CountingSteps {
  explicit CountingSteps(QStringList failingNames = {}) : failing(std::move(failingNames)) {}
  // The returned functions count through `this`, so this object must outlive them. The system's
  // own steps are captured by value and may go out of scope.
  Steps steps() {
    const Steps system = files::systemSteps();
    return {[this, system](const QString& path, platform::EntryKind kind) {
              // Counted before the outcome is known, so refused attempts are part of the total.
              ++removals;
              return !failing.contains(QFileInfo(path).fileName()) && system.remove(path, kind);
            },
            [this, system](const QString& from, const QString& to) {
              ++renames;
              // The name is taken from the source path, and for a failing name the system's rename
              // is not called, so the entry really stays where it was.
              return !failing.contains(QFileInfo(from).fileName()) && system.rename(from, to);
            }};
  }
  QStringList failing;
  int removals = 0;
  int renames = 0;
};

// Shared by the deletion cases and the blocker cases further down, which use three of these kinds.
enum class Kind { FolderLink, DanglingLink, File, Folder, Missing };

struct KindCase {
  const char* name;
  Kind kind;
  bool success;
};

// GoogleTest calls this to describe the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdaterFilesKinds : public ::testing::TestWithParam<KindCase> {};

// The target folder lies outside the entry under test, and its inside.txt shows whether a link was
// removed as a link or followed into the folder behind it.
TEST_P(UpdaterFilesKinds, deleteFileOrDirRemovesTheEntryAsWhatItIsAndNothingOutside) {
  testsupport::TempDir dir;
  const QString target = dir.makeDir(QStringLiteral("target"));
  dir.writeFile(QStringLiteral("target/inside.txt"), "kept");
  const QString path = dir.filePath(QStringLiteral("entry \u00fc"));
  switch (GetParam().kind) {
    case Kind::FolderLink: ASSERT_TRUE(QFile::link(target, path)); break;
    case Kind::DanglingLink: ASSERT_TRUE(QFile::link(dir.filePath("gone"), path)); break;
    case Kind::File: dir.writeFile(QStringLiteral("entry \u00fc"), "x"); break;
    case Kind::Folder:
      dir.writeFile(QStringLiteral("entry \u00fc/sub/deep.txt"), "x");
      // Puts a link two levels deep, so a recursive deletion that followed links would reach
      // inside.txt from here.
      ASSERT_TRUE(QFile::link(target, path + QStringLiteral("/sub/link")));
      break;
    case Kind::Missing: break;
  }

  const files::Removal result = files::delete_file_or_dir(path);

  EXPECT_EQ(result.path, path);
  EXPECT_EQ(result.success, GetParam().success);
  // exists() looks through a link and is false for a dangling one, so isSymLink() is needed to see
  // that the link itself is gone.
  EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
  EXPECT_EQ(testsupport::readFileBytes(target + QStringLiteral("/inside.txt")), "kept");
}

INSTANTIATE_TEST_SUITE_P(UpdaterFiles, UpdaterFilesKinds,
                         ::testing::Values(KindCase{"linkToFolder", Kind::FolderLink, true},
                                           KindCase{"danglingLink", Kind::DanglingLink, true},
                                           KindCase{"file", Kind::File, true},
                                           KindCase{"folderWithLinkInside", Kind::Folder, true},
                                           KindCase{"missing", Kind::Missing, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AttemptCase {
  const char* name;
  int attempts;
  int failuresBeforeSuccess;  // -1: never succeeds
  int expectedCalls;
  bool success;
};

void PrintTo(const AttemptCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdaterFilesAttempts : public ::testing::TestWithParam<AttemptCase> {};

// The entry is an ordinary file, and the injected remove step decides how often deletion fails.
// This makes the number of tries exact, which a real lock would not.
TEST_P(UpdaterFilesAttempts, deleteFileOrDirTriesWhileTheEntryStaysUpToItsAttempts) {
  testsupport::TempDir dir;
  const QString path = dir.writeFile(QStringLiteral("locked.dll"), "x");
  int calls = 0;
  const Steps system = files::systemSteps();
  const Steps steps{[&](const QString& p, platform::EntryKind kind) {
                      ++calls;
                      const int failures = GetParam().failuresBeforeSuccess;
                      // With 3 failures, calls 1 to 3 return false and call 4 reaches the system,
                      // since 4 > 3. With 0 the first call does, and with -1 no call does.
                      return failures >= 0 && calls > failures && system.remove(p, kind);
                    },
                    system.rename};

  const files::Removal result = files::delete_file_or_dir(path, GetParam().attempts, steps);

  EXPECT_EQ(calls, GetParam().expectedCalls);
  EXPECT_EQ(result.success, GetParam().success);
  EXPECT_EQ(QFileInfo::exists(path), !GetParam().success);
}

// An attempts value of 0 is expected to give 10000 tries, not none. The other limits are taken
// literally, and a success ends the tries early.
INSTANTIATE_TEST_SUITE_P(UpdaterFiles, UpdaterFilesAttempts,
                         ::testing::Values(AttemptCase{"noneMeansTenThousand", 0, -1, 10000, false},
                                           AttemptCase{"fifteen", 15, -1, 15, false},
                                           AttemptCase{"one", 1, -1, 1, false},
                                           AttemptCase{"deletableAfterThreeFailures", 15, 3, 4,
                                                       true},
                                           AttemptCase{"deletableAtOnce", 0, 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program folder with its hand-over folder in two letter cases.
class UpdaterFilesFolders : public ::testing::Test {
 protected:
  // Both temp and TEMP are created, which are two folders only on a case-sensitive file system;
  // the expected names below depend on that.
  void SetUp() override {
    program = dir.makeDir(QStringLiteral("program \u00fc"));
    backup = dir.makeDir(QStringLiteral("backup"));
    dir.writeFile(QStringLiteral("program \u00fc/Kolvanix"), "old program");
    dir.writeFile(QStringLiteral("program \u00fc/database/Version.txt"), "1");
    dir.writeFile(QStringLiteral("program \u00fc/temp/Kolvanix"), "new program");
    dir.writeFile(QStringLiteral("program \u00fc/TEMP/other"), "x");
  }
  testsupport::TempDir dir;
  QString program;
  QString backup;
  TranscriptConsole console;
};

TEST_F(UpdaterFilesFolders, deleteDataMovesAllButTempInAnyCaseIntoTheBackup) {
  const QStringList failed = files::delete_data(program, backup, console);

  EXPECT_TRUE(failed.isEmpty());
  EXPECT_EQ(entryNames(program), (QStringList{"TEMP", "temp"}));
  EXPECT_EQ(entryNames(backup), (QStringList{"Kolvanix", "database"}));
  EXPECT_EQ(testsupport::readFileBytes(backup + "/database/Version.txt"), "1");
  EXPECT_TRUE(console.output.contains("Deleting " + QDir::toNativeSeparators(program) +
                                      QDir::separator() + "Kolvanix\n"));
  // One line each for Kolvanix and database; the two kept folders are not announced.
  EXPECT_EQ(console.output.count("Deleting "), 2);
  EXPECT_FALSE(console.output.contains("Failed"));
}

TEST_F(UpdaterFilesFolders, deleteDataReportsAnEntryThatStaysAfterFifteenAttempts) {
  CountingSteps counting({QStringLiteral("database")});

  const QStringList failed = files::delete_data(program, backup, console, counting.steps());

  const QString database = program + QStringLiteral("/database");
  EXPECT_EQ(failed, QStringList{database});
  // Fifteen refused renames of database and one successful rename of Kolvanix make 16.
  EXPECT_EQ(counting.renames, 15 + 1);
  EXPECT_TRUE(
      console.output.contains("Failed to delete " + QDir::toNativeSeparators(database) + "\n"));
  // Kolvanix still reached the backup, so one stubborn entry does not stop the others.
  EXPECT_EQ(entryNames(backup), QStringList{"Kolvanix"});
}

// The first call empties the folder down to its two temp folders, and the output is cleared so
// that the second call is judged alone.
TEST_F(UpdaterFilesFolders, deleteDataOnAFolderHoldingOnlyTempWritesNothing) {
  files::delete_data(program, backup, console);
  console.output.clear();

  EXPECT_TRUE(files::delete_data(program, backup, console).isEmpty());
  EXPECT_TRUE(console.output.isEmpty());
}

// A release in temp beside the updater and a backup in other letter cases.
class UpdaterFilesMove : public ::testing::Test {
 protected:
  void SetUp() override {
    program = dir.makeDir(QStringLiteral("program \u00fc"));
    temp = dir.makeDir(QStringLiteral("program \u00fc/temp"));
    dir.writeFile(QStringLiteral("program \u00fc/temp/Kolvanix"), "new program");
    dir.writeFile(QStringLiteral("program \u00fc/temp/database/Version.txt"), "2");
    dir.writeFile(QStringLiteral("program \u00fc/temp/database/deep/more.txt"), "more");
    dir.writeFile(QStringLiteral("program \u00fc/temp/Updater/updater"), "updater");
    dir.writeFile(QStringLiteral("program \u00fc/temp/PREVIOUS Version/x/old"), "old");
  }
  testsupport::TempDir dir;
  QString program;
  QString temp;
};

TEST_F(UpdaterFilesMove, moveDataMovesEachEntryWholeAndLeavesTheUpdaterAndTheBackup) {
  CountingSteps counting;
  QStringList moved;

  const QStringList failed = files::move_data(temp, program, counting.steps(), &moved);

  EXPECT_TRUE(failed.isEmpty());
  // Sorted because the order in which entries were listed is not part of what is checked.
  moved.sort();
  EXPECT_EQ(moved, (QStringList{"Kolvanix", "database"}));
  EXPECT_EQ(counting.renames, 2);  // a folder goes in one rename, not file by file
  EXPECT_EQ(entryNames(temp), (QStringList{"PREVIOUS Version", "Updater"}));
  EXPECT_EQ(testsupport::readFileBytes(program + "/database/deep/more.txt"), "more");
}

struct BlockerCase {
  const char* name;
  Kind kind;
};

void PrintTo(const BlockerCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture is not parameterised itself, so the parameter interface is added beside it to reuse
// its SetUp() with blocker cases.
class UpdaterFilesBlocked : public UpdaterFilesMove,
                            public ::testing::WithParamInterface<BlockerCase> {};

TEST_P(UpdaterFilesBlocked, moveDataLeavesAnEntryWhoseNameIsTakenAndASecondPassFindsTheRest) {
  const QString taken = program + QStringLiteral("/database");
  // Something already bears the name of the release's database folder. The empty folder is a
  // special case because POSIX rename() puts a moved folder in place of an empty one without an
  // error.
  switch (GetParam().kind) {
    case Kind::Folder: QDir().mkdir(taken); break;  // an empty folder is not replaced either
    case Kind::File: dir.writeFile(QStringLiteral("program \u00fc/database"), "old"); break;
    default: ASSERT_TRUE(QFile::link(temp, taken)); break;
  }
  // Reduces the blocker to one string: a link's target, a folder's entry names or a file's text.
  // Comparing it before and after shows that the blocker was left alone.
  const auto describe = [&] {
    const QFileInfo info(taken);
    if (info.isSymLink()) return info.symLinkTarget();
    return info.isDir() ? entryNames(taken).join('|') : QString(testsupport::readFileBytes(taken));
  };
  const QString before = describe();

  const QStringList failed = files::move_data(temp, program);

  EXPECT_EQ(failed, QStringList{temp + QStringLiteral("/database")});
  EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("/database/Version.txt")));
  EXPECT_TRUE(QFileInfo::exists(program + QStringLiteral("/Kolvanix")));
  EXPECT_EQ(describe(), before);

  // QFile::remove handles the file and the link and returns false for a folder, which rmdir then
  // takes away.
  QFile::remove(taken) || QDir().rmdir(taken);
  QStringList moved;
  EXPECT_TRUE(files::move_data(temp, program, files::systemSteps(), &moved).isEmpty());
  // Only database is left to move, because the first pass already brought Kolvanix over.
  EXPECT_EQ(moved, QStringList{"database"});
  EXPECT_EQ(testsupport::readFileBytes(program + "/database/Version.txt"), "2");
}

INSTANTIATE_TEST_SUITE_P(UpdaterFiles, UpdaterFilesBlocked,
                         ::testing::Values(BlockerCase{"emptyFolder", Kind::Folder},
                                           BlockerCase{"file", Kind::File},
                                           BlockerCase{"link", Kind::FolderLink}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty result means that nothing failed, so a folder that cannot be read must throw; otherwise
// it would look like a finished job.
TEST(UpdaterFiles, aFolderThatCannotBeListedReachesTheCaller) {
  testsupport::TempDir dir;
  TranscriptConsole console;
  const QString missing = dir.filePath(QStringLiteral("temp"));
  EXPECT_THROW(files::move_data(missing, dir.path()), files::ListingError);
  EXPECT_THROW(files::delete_data(missing, dir.path(), console), files::ListingError);
}

}  // namespace
