/*
 * Plays whole update runs on a staged program with scripted answers and a scripted process list,
 * then checks the status, the texts, the files and the recorded start of the fake Kolvanix. Each
 * case of the table runs twice, once by calling updater::run() here and once in a separate test
 * program that gets the same settings through its environment, and both must end alike. The tests
 * after the table call run() with options of their own to reach long waits, an unreadable process
 * list and backups that cannot be deleted or restored. The place of the program folder is checked
 * on paths alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <sstream>

#include "updater/console.h"
#include "updater/fixtures/scripted.h"
#include "updater/fixtures/session.h"
#include "updater/staging.h"
#include "updater/updater_run.h"

namespace {

using updatertest::entryNames;
using updatertest::snapshot;
using updatertest::StagedProgram;

// Answers from a fixed input, read line by line as from a pipe; closed at its end.
class ScriptedConsole : public updater::Console {
 public:
  explicit ScriptedConsole(const QByteArray& input) : input_(input.toStdString()) {}
  void write(const QString& text) override { output += text; }
  void writeError(const QString& text) override { errors += text; }
  // The input "y\n\n" gives "y", then an empty line, then nothing. A last line without a newline
  // still counts, so "y" answers one question and the next read finds the input closed.
  std::optional<QString> readLine() override {
    std::string line;
    if (!std::getline(input_, line)) return std::nullopt;
    return QString::fromStdString(line);
  }
  QString output;
  QString errors;

 private:
  std::istringstream input_;
};

// Untouched and Restored both leave the folder as it was before the run. They differ in the start:
// a restored program is started again, an untouched one is not.
enum class Outcome { Untouched, Installed, Restored };
enum class Mode { InProcess, TestProgram };

struct RunCase {
  const char* name;
  QByteArray input;
  int status;
  Outcome outcome;
  QStringList shown = {};     // texts the output holds ("<program>" and "<temp>" replaced)
  QStringList notShown = {};  // texts it lacks
  // Semicolons separate the passes and commas the names within one pass. Once the passes are used
  // up, Kolvanix counts as closed.
  QString passes = {};        // the scripted process list
  // The default is far longer than the short scripted lists take at a poll of 1 ms, so the wait's
  // question does not come up unless a case lowers it.
  int waitBoundMs = 30000;
  QString failingMove = {};  // end of the path of an entry whose moves always fail
  bool withoutProgram = false;
};

// Holds the placeholder that placed() fills in, because the stage's path is not known until a test
// runs.
const QString kFirstQuestion =
    QStringLiteral("WARNING!!! All data in \"<program>\" will be deleted, continue? [y/n]");

// For example, "Kolvanix" three times gives "Kolvanix;Kolvanix;Kolvanix", which is three passes of
// one name each.
QString repeated(const QString& pass, int times) {
  QStringList passes;
  for (int i = 0; i < times; ++i) passes.append(pass);
  return passes.join(QLatin1Char(';'));
}

// Each input line answers one question in turn. In "y\ny\nn\n\n" the first y accepts the warning,
// the second asks for another try at the move, n gives up, and the empty line is the last Enter.
// The final case lists 500 passes, which at 1 ms each outlast its bound of 20 ms, so the wait must
// ask; its repeated Kolvanix.exe is expected once in the text.
const RunCase kCases[] = {
    {"answerYInstalls",
     "y\n\n",
     0,
     Outcome::Installed,
     {"Deleting <program>/Kolvanix\n", "All data from <program> was deleted successfully\n",
      "Moving files from <temp> to <program>\n", "Files/folders were moved successfully\n",
      "\n\nPress 'Enter' to close updater and run Kolvanix..."}},
    {"answerCapitalYInstalls", "Y\n\n", 0, Outcome::Installed},
    {"inputClosedAtTheLastEnterStillStarts", "y", 0, Outcome::Installed},
    {"answerYesDeclines",
     "yes\n\n",
     0,
     Outcome::Untouched,
     {"Update process terminated. Press 'Enter' to continue..."},
     {"Deleting"}},
    {"answerBlankYDeclines", " y\n\n", 0, Outcome::Untouched},
    {"emptyAnswerDeclines", "\n\n", 0, Outcome::Untouched},
    {"inputClosedAtTheFirstQuestion", "", 1, Outcome::Untouched},
    {"releaseWithoutTheProgramIsRefused",
     "y\n\n",
     1,
     Outcome::Untouched,
     {},
     {"WARNING"},
     {},
     30000,
     {},
     true},
    {"moveThatKeepsFailingAnsweredNoRestores",
     "y\ny\nn\n\n",
     1,
     Outcome::Restored,
     {"[ERROR] Failed to move next files/folders:\n<temp>/database\n\nOne or several files in "
      "destination folder might be open in other programs. Make sure to close them. Should we "
      "try to move files/folders one more time? [y/n]",
      "Update was not installed, the previous version was restored\n"},
     {"that may cause issues"},
     {},
     30000,
     QStringLiteral("/temp/database")},
    {"inputClosedAtTheMoveQuestionRestores",
     "y\n",
     1,
     Outcome::Restored,
     {"Update was not installed, the previous version was restored\n"},
     {},
     {},
     30000,
     QStringLiteral("/temp/database")},
    {"deletionThatKeepsFailingAnsweredNoRestores",
     "y\nn\n\n",
     1,
     Outcome::Restored,
     {"Failed to delete <program>/images\n[ERROR] Failed to delete next files/folders:\n"
      "<program>/images\n\nYou should close files and/or folders an try again. Try to delete "
      "mentioned files/folders one more time? [y/n]",
      "Update was not installed, the previous version was restored\n"},
     {"Moving files"},
     {},
     30000,
     QStringLiteral("Manager \u00fc/images")},
    {"kolvanixForThreePassesThenGone",
     "y\n\n",
     0,
     Outcome::Installed,
     {},
     {"Keep waiting"},
     QStringLiteral("Kolvanix;Kolvanix.exe,other;KOLVANIX-helper")},
    {"kolvanixPastTheBoundAnsweredNo",
     "n\n\n",
     0,
     Outcome::Untouched,
     {"Waiting for Kolvanix to close: Kolvanix.exe, kolvanix_helper\nKeep waiting? [y/n]",
      "Update process terminated. Press 'Enter' to continue..."},
     {"WARNING"},
     repeated(QStringLiteral("Kolvanix.exe,kolvanix_helper,Kolvanix.exe"), 500),
     20},
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

void PrintTo(Mode mode, std::ostream* os) {
  *os << (mode == Mode::InProcess ? "in process" : "test program");
}

// Crosses a mode with a case, and the stage is built anew for each pair, so no run sees the files
// of another.
class UpdaterRun : public ::testing::TestWithParam<std::tuple<Mode, RunCase>> {
 protected:
  struct Result {
    int status = -1;
    QString output;
    QString errors;
  };

  // Calls the updater directly and passes it the program folder, so the updater file in the stage
  // is there just as an entry that must survive.
  Result runInProcess(const RunCase& c) {
    ScriptedConsole console(c.input);
    updater::RunOptions options;
    options.pollInterval = std::chrono::milliseconds(1);
    options.waitBound = std::chrono::milliseconds(c.waitBoundMs);
    // Wraps the default steps, so moves other than the chosen one still happen on disk.
    options.steps = updatertest::failingMoves(options.steps, c.failingMove);
    Result result;
    result.status =
        updater::run(console, updatertest::scriptedProcesses(c.passes), stage.program(), options);
    result.output = console.output;
    result.errors = console.errors;
    return result;
  }

  // Carries the same case over to a real process. The program gets no arguments and starts in the
  // outside folder, so neither tells it where the program folder is.
  Result runTestProgram(const RunCase& c) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("KOLVANIX_FAKE_RECORD"), stage.record());
    environment.insert(QStringLiteral("KOLVANIX_TEST_PASSES"), c.passes);
    environment.insert(QStringLiteral("KOLVANIX_TEST_POLL_MS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KOLVANIX_TEST_WAIT_MS"), QString::number(c.waitBoundMs));
    environment.insert(QStringLiteral("KOLVANIX_TEST_FAILING_MOVE"), c.failingMove);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(stage.outside());
    process.start(stage.updater(), QStringList());
    EXPECT_TRUE(process.waitForStarted());
    process.write(c.input);
    process.closeWriteChannel();
    // Allows twice the default wait bound of 30 seconds.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // `text` with the folders of the stage as the updater writes them.
  QString placed(QString text) const {
    // The forms with a slash are replaced first, so that the separator after the folder becomes
    // native as well. If the bare placeholders went first, that slash would stay as written.
    return text.replace(QStringLiteral("<program>/"), native(stage.program() + '/'))
        .replace(QStringLiteral("<temp>/"), native(stage.temp() + '/'))
        .replace(QStringLiteral("<program>"), native(stage.program()))
        .replace(QStringLiteral("<temp>"), native(stage.temp()));
  }
  static QString native(const QString& path) { return QDir::toNativeSeparators(path); }

  // The parameter is already set when the fixture is constructed, so the stage can pick its
  // updater by mode here.
  StagedProgram stage{std::get<0>(GetParam()) == Mode::InProcess
                          ? updatertest::builtProgram(QStringLiteral("updater"))
                          : updatertest::builtProgram(QStringLiteral("updater_test_program"))};
};

TEST_P(UpdaterRun, endsAsTheAnswersAndTheProcessListLeadIt) {
  const auto& [mode, c] = GetParam();
  // Removed before the snapshot, so a refused run is compared with a release that already lacks
  // its program.
  if (c.withoutProgram) QFile::remove(stage.temp() + QStringLiteral("/Kolvanix"));
  const auto outsideBefore = snapshot(stage.outside());
  const auto before = snapshot(stage.program());

  const Result result = mode == Mode::InProcess ? runInProcess(c) : runTestProgram(c);

  EXPECT_EQ(result.status, c.status) << result.output.toStdString() << result.errors.toStdString();
  for (const QString& text : c.shown)
    EXPECT_TRUE(result.output.contains(placed(text))) << result.output.toStdString();
  for (const QString& text : c.notShown)
    EXPECT_FALSE(result.output.contains(placed(text))) << result.output.toStdString();
  // With a scripted process list the wait may write first, and a refused release asks nothing, so
  // the opening question is required only in the remaining cases.
  if (c.passes.isEmpty() && !c.withoutProgram) {
    EXPECT_TRUE(result.output.startsWith(placed(kFirstQuestion))) << result.output.toStdString();
  }
  // Works in both directions: a run that ends with 0 or restores must write no error, and one that
  // fails with the folder untouched must write one. Closed input at the first question is such a
  // failure, with status 1.
  EXPECT_EQ(result.errors.isEmpty(), c.status == 0 || c.outcome == Outcome::Restored)
      << result.errors.toStdString();
  EXPECT_EQ(snapshot(stage.outside()), outsideBefore);

  switch (c.outcome) {
    case Outcome::Untouched:
      EXPECT_EQ(snapshot(stage.program()), before);
      EXPECT_FALSE(QFileInfo::exists(stage.record()));
      break;
    case Outcome::Restored:
      // The snapshot covers temp too, so the release must be back in its place there and no backup
      // folder may remain.
      EXPECT_EQ(snapshot(stage.program()), before);
      // A recorded line holds the working folder, a tab and the session. If no start arrives in
      // time, value(0) is an empty string and the comparison fails without reading past the list.
      EXPECT_EQ(stage.recordedStarts().value(0).section('\t', 0, 0), stage.program());
      break;
    case Outcome::Installed: {
      auto after = snapshot(stage.program());
      // erase() returns the following entry, so the iterator moves on by itself only when an entry
      // is kept. What is left after dropping temp must equal the release, which also proves that
      // the old images and the link are gone.
      for (auto it = after.begin(); it != after.end();)
        it = it.key().startsWith(QStringLiteral("temp")) ? after.erase(it) : std::next(it);
      EXPECT_EQ(after, stage.release());
      EXPECT_EQ(entryNames(stage.program()).contains(QStringLiteral("temp")), true);
      // The release has moved out and the backup has been deleted, which leaves the updater alone.
      EXPECT_EQ(entryNames(stage.temp()), QStringList{QStringLiteral("updater")});
      const QString start = stage.recordedStarts().value(0);
      EXPECT_EQ(start.section('\t', 0, 0), stage.program());
      // Detached: a session of its own, not the one of the updater or of this test.
      if (!updatertest::currentSession().isEmpty()) {
        EXPECT_NE(start.section('\t', 1), updatertest::currentSession());
      }
      break;
    }
  }
}

// Test names join the mode and the case, as in inProcess_answerYInstalls.
INSTANTIATE_TEST_SUITE_P(UpdaterRun, UpdaterRun,
                         ::testing::Combine(::testing::Values(Mode::InProcess, Mode::TestProgram),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Mode::InProcess
                                                  ? "inProcess_"
                                                  : "testProgram_") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace

namespace {

// Answers the wait's question with y and the first question with n.
class WaitingConsole : public updater::Console {
 public:
  void write(const QString& text) override {
    output += text;
    // readLine() decides by the latest text alone, so the wait's question has to arrive as a write
    // of its own for the "y" to be given.
    last = text;
  }
  void writeError(const QString& text) override { errors += text; }
  std::optional<QString> readLine() override {
    return last.startsWith(QStringLiteral("Keep waiting")) ? QStringLiteral("y")
                                                           : QStringLiteral("n");
  }
  QString output;
  QString errors;
  QString last;
};

TEST(UpdaterRunWait, yesKeepsWaitingUntilKolvanixHasClosed) {
  StagedProgram stage;
  const auto before = snapshot(stage.program());
  WaitingConsole console;
  updater::RunOptions options;
  options.pollInterval = std::chrono::milliseconds(1);
  // A bound of 5 ms against 200 passes at 1 ms each makes the question come back several times.
  options.waitBound = std::chrono::milliseconds(5);
  int calls = 0;

  const int status =
      updater::run(console, updatertest::scriptedProcesses(repeated("Kolvanix", 200), &calls),
                   stage.program(), options);

  EXPECT_EQ(status, 0);
  // The 200 passes with Kolvanix and the one that no longer shows it; the list is not read again
  // after that.
  EXPECT_EQ(calls, 201);
  // A lower limit, because the exact number of questions depends on how long the sleeps really
  // take.
  EXPECT_GE(console.output.count(QStringLiteral("Keep waiting? [y/n]")), 2);
  EXPECT_TRUE(console.output.contains(QStringLiteral("WARNING!!!")));
  EXPECT_EQ(snapshot(stage.program()), before);
}

// The console would agree to the update, so the unchanged folder is due to the failed process list
// and not to an answer.
TEST(UpdaterRunWait, anUnreadableProcessListEndsTheRunWithNothingChanged) {
  StagedProgram stage;
  const auto before = snapshot(stage.program());
  ScriptedConsole console("y\n\n");

  const int status = updater::run(
      console,
      [](QString* error) -> std::optional<QStringList> {
        *error = QStringLiteral("no /proc");
        return std::nullopt;
      },
      stage.program());

  EXPECT_EQ(status, 1);
  EXPECT_TRUE(console.errors.contains(QStringLiteral("no /proc")));
  // The run ends before it asks or announces anything.
  EXPECT_TRUE(console.output.isEmpty());
  EXPECT_EQ(snapshot(stage.program()), before);
}

TEST(UpdaterRunBackup, aPreviousEntryThatCannotBeDeletedIsReportedAndStaysInTemp) {
  StagedProgram stage;
  ScriptedConsole console("y\n\n");
  updater::RunOptions options;
  // Copied before the member is replaced. Reading options.steps.remove inside the new function
  // would make it call itself.
  const auto remove = options.steps.remove;
  options.steps.remove = [remove](const QString& path, platform::EntryKind kind) {
    // The old images folder leaves the program by a rename, which still works; this refusal takes
    // effect later, when the backup is deleted.
    return !path.endsWith(QStringLiteral("/images")) && remove(path, kind);
  };

  const int status =
      updater::run(console, updatertest::scriptedProcesses(QString()), stage.program(), options);

  // A leftover in the backup is reported but does not turn an installed update into a failure.
  EXPECT_EQ(status, 0);
  const QString backupRoot = stage.temp() + QStringLiteral("/previous version");
  const QStringList runs = entryNames(backupRoot);
  // Must stop the test on failure, since first() below needs an entry.
  ASSERT_EQ(runs.size(), 1);
  const QString kept = backupRoot + '/' + runs.first() + QStringLiteral("/images");
  EXPECT_EQ(entryNames(backupRoot + '/' + runs.first()), QStringList{"images"});
  EXPECT_TRUE(console.output.contains("Failed to delete " + QDir::toNativeSeparators(kept) + "\n"));
  EXPECT_TRUE(QFileInfo::exists(stage.program() + QStringLiteral("/readme \u00fc.txt")));
  EXPECT_FALSE(QFileInfo::exists(stage.program() + QStringLiteral("/images")));
  EXPECT_EQ(stage.recordedStarts().size(), 1);
}

TEST(UpdaterRunBackup, anEarlierRunsLeftoversNeitherBlockNorGetInstalled) {
  StagedProgram stage;
  // Uses another letter case than the updater's own "previous version", so the folder has to be
  // recognised without regard to case.
  QDir().mkpath(stage.temp() + QStringLiteral("/Previous Version/20200101-000000/images"));
  ScriptedConsole console("y\n\n");

  EXPECT_EQ(updater::run(console, updatertest::scriptedProcesses(QString()), stage.program()), 0);

  // The release and this run's own backup are gone from temp, while the older folder keeps its
  // name and its content.
  EXPECT_EQ(entryNames(stage.temp()), (QStringList{"Previous Version", "updater"}));
  EXPECT_EQ(entryNames(stage.temp() + QStringLiteral("/Previous Version")),
            QStringList{"20200101-000000"});
  EXPECT_FALSE(QFileInfo::exists(stage.program() + QStringLiteral("/Previous Version")));
}

// An empty programFolder stands for an executable that does not lie in temp/updater.
struct PlaceCase {
  const char* executable;
  const char* programFolder;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.executable;
}

class UpdaterRunPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(UpdaterRunPlace, theProgramFolderHoldsTempUpdaterInAnyLetterCase) {
  EXPECT_EQ(updater::programFolderOf(QString::fromUtf8(GetParam().executable)),
            QString::fromUtf8(GetParam().programFolder));
}

// For /games/K/TEMP/Updater/updater, the file name, Updater and TEMP are taken off and /games/K is
// left. With temp directly under the root, the root itself is the answer. Paths cannot serve as
// test names, so the cases are numbered.
INSTANTIATE_TEST_SUITE_P(UpdaterRun, UpdaterRunPlace,
                         ::testing::Values(PlaceCase{"/games/K\u00f6lvanix/temp/updater/updater",
                                                     "/games/K\u00f6lvanix"},
                                           PlaceCase{"/games/K/TEMP/Updater/updater", "/games/K"},
                                           PlaceCase{"/games/K/updater/updater", ""},
                                           PlaceCase{"/games/K/temp/other/updater", ""},
                                           PlaceCase{"/temp/updater/updater", "/"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace

namespace {

// Two failures follow each other: the release's database cannot be moved in, and while the old
// program is put back, its images folder cannot leave the backup.
TEST(UpdaterRunBackup, anEntryThatCannotBeRestoredIsNamedWithTheFolderThatKeepsIt) {
  StagedProgram stage;
  ScriptedConsole console("y\nn\n\n");
  updater::RunOptions options;
  options.steps = updatertest::failingMoves(options.steps, QStringLiteral("/temp/database"));
  // Taken after failingMoves() has been applied, so the function below adds its refusal to the one
  // for database.
  const auto rename = options.steps.rename;
  options.steps.rename = [rename](const QString& from, const QString& to) {
    // Both conditions are needed. The way into the backup starts at the program's images folder
    // and goes through; only the way back has the backup folder in its source path.
    return !(from.contains(QStringLiteral("/previous version/")) &&
             from.endsWith(QStringLiteral("/images"))) &&
           rename(from, to);
  };

  const int status =
      updater::run(console, updatertest::scriptedProcesses(QString()), stage.program(), options);

  EXPECT_EQ(status, 1);
  const QString backupRoot = stage.temp() + QStringLiteral("/previous version");
  const QString backup = backupRoot + '/' + entryNames(backupRoot).value(0);
  // The other old entries have returned to the program, so the backup holds just the one that was
  // refused.
  EXPECT_EQ(entryNames(backup), QStringList{"images"});
  EXPECT_TRUE(console.output.contains("Failed to restore " +
                                      QDir::toNativeSeparators(stage.program() + "/images") +
                                      ", it is kept in " + QDir::toNativeSeparators(backup) + "\n"))
      << console.output.toStdString();
  EXPECT_TRUE(console.output.contains(
      "Update was not installed, the previous version was not fully restored\n"));
  // The old version number shows that the rest of the program was restored in spite of the
  // refusal.
  EXPECT_EQ(testsupport::readFileBytes(stage.program() + "/database/Version.txt"), "1.0.0.0\n");
  // The release is complete in temp again, and the backup folder stays beside it because it still
  // holds the images.
  EXPECT_EQ(entryNames(stage.temp()), (QStringList{"Kolvanix", "database", "previous version",
                                                   "readme \u00fc.txt", "updater"}));
  // The restored program is started once even though one entry is missing from it.
  EXPECT_EQ(stage.recordedStarts().size(), 1);
}

}  // namespace
