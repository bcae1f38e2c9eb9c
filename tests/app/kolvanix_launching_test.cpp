/*
 * Checks how the main window opens folders, web pages, Steam pages and programs, and what it tells
 * the user when it cannot. One fixture gives the window a fake launcher, so a test compares the
 * recorded calls, the prompter's messages and the recorded fills with exact texts and nothing is
 * started. The other fixture starts small shell scripts for real and reads back the working folder
 * and arguments they wrote to a record file. In both, the machine object is prepared first and the
 * window is built from it, and tests that act more than once empty the recorded state in between.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/webAddresses.h"
#include "platform/processes.h"
#include "recorded_fill_window.h"
#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "support/clipboard.h"
#include "support/fake_launcher.h"
#include "support/kolvanix_window.h"
#include "support/log_capture.h"
#include "support/mod_database.h"
#include "support/qt_wait.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

using testsupport::FakeLauncher;
using testsupport::WindowMachine;

// GoogleTest finds these printers by argument-dependent lookup, so they stand in the global
// namespace beside QString and not in the unnamed namespace below. They make a failed comparison
// show readable text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
// Elements are joined without quotes, so {"a", "b"} prints as [a, b] and an element that itself
// holds a comma looks like two.
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

using LaunchWindow = testsupport::RecordedFillWindow;

// The record goes into column 0 under Qt::UserRole, where the window's actions look for it. The
// list owns the new row, so the returned pointer is dead once the list is cleared. The row is
// neither selected nor made current here; the caller does that.
QTreeWidgetItem* addRow(QTreeWidget* list, const RowRecord& record) {
  auto* row = new QTreeWidgetItem({QStringLiteral("row")});
  row->setData(0, Qt::UserRole, rowRecordVariant(record));
  list->addTopLevelItem(row);
  return row;
}

std::shared_ptr<Mod> mod(Mod::Values values) {
  return Mod::fromValues(std::move(values));
}

// ---- context actions and the launcher's decisions, nothing started -------------

class ModActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The launcher has to be in the machine before the window is built from it, or the window
    // would not be working with this fake.
    machine.launcher = launcher;
    window = std::make_unique<LaunchWindow>(machine);
    work = machine.services().environment.workingFolder;
    // The four entries cover a web page (200), a local program path (300), a file address (301)
    // and an entry without any address (302). Only the first may ever be opened as a page.
    window->db = testsupport::modDatabase(R"({
      "200": {"url": "https://steamcommunity.com/sharedfiles/filedetails/?id=200"},
      "300": {"url": "C:\\tools\\x.exe"},
      "301": {"url": "file:///etc/passwd"},
      "302": {"name": "no url"}
    })");
    // Drops whatever building the window may have recorded, so a test's expected list starts from
    // its own first action.
    launcher->calls.clear();
  }
  const std::vector<Prompter::Message>& messages() const { return machine.prompter->messages; }
  // Joins icon, title and text into one string per message, so a single list comparison checks
  // content, order and number of messages, for example "critical|Error|No such directory".
  QStringList messageTexts() const {
    QStringList texts;
    for (const auto& m : messages()) texts << m.icon + "|" + m.title + "|" + m.text;
    return texts;
  }
  // Builds the text the fake launcher records for an open from the working folder. Both values are
  // filled in by one arg call, so a percent sequence inside the target is not taken for the second
  // placeholder.
  QString opened(const QString& target) const {
    return QStringLiteral("open [%1] in [%2]").arg(target, work);
  }

  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  WindowMachine machine;
  // Declared after the machine, so it is destroyed before the machine it was built from.
  std::unique_ptr<LaunchWindow> window;
  QString work;
};

TEST_F(ModActions, openFolderShouldOpenEachExistingFolderAndReportEachMissingOne) {
  const QString a = machine.dir.makeDir("mods/A"), b = machine.dir.makeDir("mods/B"),
                c = machine.dir.makeDir("mods/C");
  // The name is the last letter of the path. The missing folder sits in the middle, so the call
  // recorded for C proves that a failure does not end the loop over the selected rows.
  for (const QString& path : {a, b, c})
    addRow(window->listIn, mod({.path = path, .name = path.right(1)}))->setSelected(true);
  // Removed after its row was made, so the record still holds a path that no longer exists.
  QDir(b).removeRecursively();
  window->openModFolder(window->listIn, nullptr);
  EXPECT_EQ(launcher->calls, QStringList({opened(a), opened(c)}));
  EXPECT_EQ(messageTexts(), QStringList{"critical|Error|No such directory"});

  // A folder button whose field is empty; a file is no folder either.
  machine.prompter->messages.clear();
  launcher->calls.clear();
  window->lm->clear();
  QTest::mouseClick(window->lmBttn, Qt::LeftButton);
  window->openFolder(machine.dir.writeFile("file.txt", "x"));
  EXPECT_EQ(messageTexts(),
            QStringList({"critical|Error|No such directory", "critical|Error|No such directory"}));
  EXPECT_TRUE(launcher->calls.isEmpty());
}

TEST_F(ModActions, withoutSelectedOrCurrentRowsNothingShouldHappen) {
  // This row would work for the folder, page and Steam actions, as its folder exists and code 200
  // is in the database. Silence below can therefore only come from the missing selection.
  addRow(window->listOut, mod({.path = machine.dir.makeDir("m"), .code = "200"}));
  // A Qt row can stay current while it is not selected, so both states are cleared.
  window->listOut->setCurrentItem(nullptr);
  window->listOut->clearSelection();
  const testsupport::Clipboard clipboard("before");
  window->openModFolder(window->listOut, nullptr);
  window->openURL(window->listOut, nullptr);
  window->openSteam(window->listOut, nullptr);
  window->copySiteUrl(window->listOut, nullptr);
  window->copyPackageId(window->listOut, nullptr);
  window->openPackFolder(window->modPackList, nullptr);
  window->switchConfigFolder(window->modPackList, nullptr);
  EXPECT_TRUE(launcher->calls.isEmpty());
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(window->populates.isEmpty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

// A mod's own address comes first and the database is asked by code when there is none. Mods left
// without a page are named together in one warning, after the others were opened. In the last case
// code 200 has a good database page, yet the mod's own file address is still refused and the
// database is not used instead.
TEST_F(ModActions, openUrlShouldOpenOwnThenDatabasePagesAndNameTheRest) {
  const struct Case {
    const char* name;
    std::vector<Mod::Values> rows;
    QStringList opened;
    QStringList messages;
  } cases[] = {
      {"ownDatabaseNone",
       {{.code = "100", .url = "https://example.org/a", .name = "A"},
        {.code = "200", .name = "B"},
        {.code = "999", .name = "C"}},
       {"https://example.org/a", "https://steamcommunity.com/sharedfiles/filedetails/?id=200"},
       {"warning|No URL|No URL found for that mods:\nC"}},
      {"onlyModsWithoutPage",
       {{.code = "1", .name = "First"}, {.code = "2", .name = "Second"}},
       {},
       {"warning|No URL|No URL found for that mods:\nFirst\nSecond"}},
      {"plainHttpOwnPage",
       {{.url = "http://example.org/b", .name = "B"}},
       {"http://example.org/b"},
       {}},
      {"databaseAddressesThatAreNoPages",
       {{.code = "300", .name = "Exe"},
        {.code = "301", .name = "File"},
        {.code = "302", .name = "Bare"}},
       {},
       {"warning|No URL|No URL found for that mods:\nExe\nFile\nBare"}},
      {"ownAddressThatIsNoPage",
       {{.code = "200", .url = "file:///etc/passwd", .name = "Own"}},
       {},
       {"warning|No URL|No URL found for that mods:\nOwn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing deletes the rows of the case before, which were selected and would otherwise be
    // opened again.
    window->listIn->clear();
    launcher->calls.clear();
    machine.prompter->messages.clear();
    for (const Mod::Values& values : c.rows) addRow(window->listIn, mod(values))->setSelected(true);
    window->openURL(window->listIn, nullptr);
    QStringList expected;
    for (const QString& page : c.opened) expected << opened(page);
    EXPECT_EQ(launcher->calls, expected);
    EXPECT_EQ(messageTexts(), c.messages);
  }
}

TEST_F(ModActions, updateLogRowsShouldOpenTheirOwnPage) {
  auto* row = new QTreeWidgetItem(window->updatesTree);
  DummyMod::Args logged;
  // Code 5 is not in the database, so the expected page can only come from the address stored in
  // the row's own record.
  logged.code = "5";
  logged.name = "Logged";
  logged.url = "https://example.org/logged";
  row->setData(0, Qt::UserRole, rowRecordVariant(std::make_shared<DummyMod>(logged)));
  row->setSelected(true);
  window->openURL(window->updatesTree, nullptr);
  EXPECT_EQ(launcher->calls, QStringList{opened("https://example.org/logged")});
}

TEST_F(ModActions, copyShouldTakeOnlyTheDatabaseUrlAndTheIdentifierAsStored) {
  const testsupport::Clipboard clipboard("before");
  // Subscribed and with an address of its own, but code 555 is not in the database. Copying must
  // then warn and leave the clipboard as it was, unlike opening, which would use the mod's own
  // address.
  QTreeWidgetItem* subscribed =
      addRow(window->listOut,
             mod({.steam = true, .code = "555", .url = "https://own/555", .name = "Sub"}));
  window->listOut->setCurrentItem(subscribed);
  window->copySiteUrl(window->listOut, nullptr);
  EXPECT_EQ(messageTexts(), QStringList{"warning|No URL|No URL found for that mods: Sub"});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

  machine.prompter->messages.clear();
  QTreeWidgetItem* known =
      addRow(window->listOut, mod({.code = "200", .name = "Known", .packageId = "Gen.Id_X"}));
  window->listOut->setCurrentItem(known);
  window->copySiteUrl(window->listOut, nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "https://steamcommunity.com/sharedfiles/filedetails/?id=200");
  // The mixed case of the identifier must survive the copy.
  window->copyPackageId(window->listOut, nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Gen.Id_X");
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(launcher->calls.isEmpty());
}

// Code 777 is not in the database and opens because the mod is a subscription; code 200 is local
// and opens because the database knows it; code 888 is neither and gives the warning.
TEST_F(ModActions, openSteamShouldNeedASubscriptionOrAKnownId) {
  const struct Case {
    const char* name;
    Mod::Values values;
    QStringList calls;
    QStringList messages;
  } cases[] = {
      {"subscription", {.steam = true, .code = "777"}, {"steam://url/CommunityFilePage/777"}, {}},
      {"localKnownToTheDatabase", {.code = "200"}, {"steam://url/CommunityFilePage/200"}, {}},
      {"localUnknown", {.code = "888"}, {}, {"warning|No URL|No URL found for that mod."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    launcher->calls.clear();
    machine.prompter->messages.clear();
    // Rows of earlier cases stay in the list, so the action has to go by the current row.
    window->listIn->setCurrentItem(addRow(window->listIn, mod(c.values)));
    window->openSteam(window->listIn, nullptr);
    QStringList expected;
    for (const QString& target : c.calls) expected << opened(target);
    EXPECT_EQ(launcher->calls, expected);
    EXPECT_EQ(messageTexts(), c.messages);
  }
}

TEST_F(ModActions, packActionsShouldNeedAnInstalledPack) {
  // The content view of the selected pack is not what this test looks at.
  const QSignalBlocker quiet(window->modPackList);
  auto* row = new QListWidgetItem(QStringLiteral("My pack"), window->modPackList);
  DummyMod::Args record;
  record.code = "My pack";
  record.path = "/packs/mod";
  row->setData(Qt::UserRole, rowRecordVariant(std::make_shared<DummyMod>(record)));
  window->modPackList->setCurrentItem(row);
  // Starts on the second tab, so that staying there after the refusal and moving to the first tab
  // after success can be told apart.
  window->tabWidget->setCurrentIndex(1);
  window->openPackFolder(window->modPackList, nullptr);
  window->switchConfigFolder(window->modPackList, nullptr);
  EXPECT_EQ(messageTexts(), QStringList({"warning|Not installed|Mod pack is not installed!",
                                         "warning|Not installed|Mod pack is not installed!"}));
  EXPECT_TRUE(launcher->calls.isEmpty());
  EXPECT_TRUE(window->populates.isEmpty());
  EXPECT_TRUE(window->changeCF->isEnabled());
  EXPECT_EQ(window->tabWidget->currentIndex(), 1);

  machine.prompter->messages.clear();
  // Native separators are needed because the launcher's record is compared as text.
  const QString pack =
      QDir::toNativeSeparators(window->settings->settingsFolder() + "/ModPacks/My pack");
  QDir().mkpath(pack + "/Config");
  // Opening for writing creates an empty marker file, and the temporary closes it at the end of
  // the statement. With the folder, its Config folder and this marker in place, the same two
  // actions must now succeed.
  QFile(pack + "/installed").open(QIODevice::WriteOnly);
  window->openPackFolder(window->modPackList, nullptr);
  EXPECT_EQ(launcher->calls, QStringList{opened(pack)});
  window->switchConfigFolder(window->modPackList, nullptr);
  const QString config = pack + QDir::separator() + "Config";
  // The fill must read ModsConfig.xml from the pack's own Config folder and take that folder as
  // the config folder.
  EXPECT_EQ(window->populates, QStringList{"populate [" + config + QDir::separator() +
                                           "ModsConfig.xml] [" + config + "] []"});
  EXPECT_FALSE(window->changeCF->isEnabled());
  EXPECT_EQ(window->tabWidget->currentIndex(), 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ModActions, donateShouldOpenTheDonationPage) {
  QTest::mouseClick(window->donateBttn, Qt::LeftButton);
  EXPECT_EQ(launcher->calls, QStringList{opened(webAddresses::donation)});
  EXPECT_TRUE(webAddresses::donation.startsWith("https://"));
}

TEST_F(ModActions, aTargetThatCannotBeOpenedShouldBeShownOnceAndLogged) {
  // Makes the fake launcher fail with this reason, which must then appear in both the message and
  // the log line.
  launcher->failure = QStringLiteral("No such file or directory");
  const testsupport::LogCapture log;
  window->show();
  window->tryToOpen(QStringLiteral("/games/Missing.exe"), QStringLiteral("-x"));
  EXPECT_EQ(messageTexts(), QStringList{"critical|Error|Could not open or start:\n"
                                        "/games/Missing.exe\n\nNo such file or directory"});
  EXPECT_TRUE(
      log.messages().contains("Could not open /games/Missing.exe: No such file or directory"));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ModActions, detachedWaitShouldGiveUpOnANameThatNeverLeaves) {
  // The word "steam" is replaced by this program path, and the wait then looks for its file name,
  // steam.exe.
  machine.registry->setText("SOFTWARE\\Valve\\Steam", "SteamExe", "/steam/steam.exe");
  // This one list serves all polls. The name mysteam.exe contains steam.exe and counts as a match,
  // so the wait runs to its limit.
  launcher->processLists = {{"init", "mysteam.exe"}};
  const testsupport::LogCapture log;
  // The fourth argument asks for a detached start, which the fake records as "session", and the
  // fifth asks to wait for the program's end.
  window->tryToOpen(QStringLiteral("steam"), QStringLiteral("-shutdown"), false, true, true);
  ASSERT_FALSE(launcher->calls.isEmpty());
  EXPECT_EQ(launcher->calls.first(), "session [/steam/steam.exe] [-shutdown]");
  EXPECT_EQ(launcher->calls.count("processes"), launching::kDetachedWaitPolls);
  // Pauses lie between polls and none follows the last one, so 60 checks make 59 pauses.
  EXPECT_EQ(launcher->calls.count("pause"), launching::kDetachedWaitPolls - 1);
  EXPECT_TRUE(log.messages().contains(
      "Stopped waiting for steam.exe to end: still running after 60 checks"))
      << log.messages().join('\n').toStdString();
  EXPECT_TRUE(messages().empty());
}

TEST_F(ModActions, detachedWaitShouldEndWhenTheNameIsGoneOrNeverMatches) {
  // Steam's client is found in the second list, gone in the third.
  launcher->processLists = {{"steam"}, {"bash", "steam"}, {"bash"}};
  window->tryToOpen(QStringLiteral("steam"), QStringList{"-shutdown"}, false, true, true);
  EXPECT_EQ(launcher->calls, QStringList({"session [steam] [-shutdown]", "processes", "pause",
                                          "processes", "pause", "processes"}));
  // Capitals in the program's name match no lower-cased process name.
  launcher->calls.clear();
  launcher->processLists = {{"captool"}};
  window->tryToOpen(QStringLiteral("/opt/CapTool"), {}, false, true, true);
  EXPECT_EQ(launcher->calls, QStringList({"session [/opt/CapTool]", "processes"}));
  // Without wait nothing is polled.
  launcher->calls.clear();
  window->tryToOpen(QStringLiteral("/opt/tool"), {}, false, true, false);
  EXPECT_EQ(launcher->calls, QStringList({"session [/opt/tool]"}));
}

// ---- real starts of small fake programs ------------------------------------

// A fake program that writes, once it has slept `sleepSeconds`, its working folder
// and arguments into `record`, one per line.
void writeRecorder(const QString& program, const QString& record, int sleepSeconds = 0) {
  QFile file(program);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QString script = QStringLiteral("#!/bin/sh\n");
  // The sleep comes before the record is written, so the record's existence proves that the delay
  // has passed.
  if (sleepSeconds > 0) script += QStringLiteral("sleep %1\n").arg(sleepSeconds);
  // The text is written to a .part file and then renamed, so a reader waiting for the record never
  // sees half of it. Quoting "$@" keeps an argument such as "-a b" on one line. The record path
  // stands in single quotes and must not contain one itself.
  script += QStringLiteral(
                "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '%1.part'\n"
                "mv '%1.part' '%1'\n")
                .arg(record);
  file.write(script.toUtf8());
  file.close();
  // Without the execute permission the system would refuse to start the script.
  file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Waits for the record, then splits it: "/g\n-quicktest\n" gives three parts, and the last, empty
// one is dropped. The folder line is resolved because pwd may report a path through a symbolic
// link. The file is removed so that the next call waits for the next start and does not read an
// old record. A program that never wrote gives "(never ran)", which fails the comparison readably.
QStringList recorded(const QString& record) {
  if (!testsupport::waitUntil([&] { return QFileInfo::exists(record); })) return {"(never ran)"};
  QStringList lines = QString::fromUtf8(testsupport::readFileBytes(record)).split('\n');
  lines.removeLast();
  if (!lines.isEmpty()) lines[0] = QFileInfo(lines[0]).canonicalFilePath();
  QFile::remove(record);
  return lines;
}

QString canonical(const QString& path) {
  return QFileInfo(path).canonicalFilePath();
}

// Needs the exact process name, capitals included. A process list that could not be read counts as
// not running.
bool running(const QString& name) {
  const std::optional<QStringList> names = platform::runningProcessNames();
  return names && names->contains(name);
}

class RealStarts : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The skip returns from SetUp at once and GoogleTest then leaves out the test body, so the
    // null window is not touched.
    GTEST_SKIP() << "the fake programs are shell scripts";
#endif
    bin = machine.dir.makeDir("bin");
    // Programs named without a path are looked up in this folder alone, which lets a test put its
    // own xdg-open there and keeps a real Steam out of reach.
    machine.searchPath = bin;
    // The space and the umlaut make the starts prove that such paths arrive whole.
    game = machine.dir.makeDir("RimWorld ü");
    writeRecorder(game + "/RimWorldLinux", record);
    window = std::make_unique<LaunchWindow>(machine);
    window->settings->saveSettings("Folders", "Game folder", game);
    window->gf->setText(game);
  }

  WindowMachine machine;
  QString bin, game;
  // Its initializer uses the machine, so it must stay declared below it.
  QString record = machine.dir.filePath("record.txt");
  std::unique_ptr<LaunchWindow> window;
};

TEST_F(RealStarts, directStartShouldRunInTheGivenTheGameOrOurFolder) {
  const QString elsewhere = machine.dir.makeDir("elsewhere");
  const QString program = game + "/RimWorldLinux";
  // A folder passed in wins over the game folder. Without one the game folder is used, and once
  // that field is empty, the program's working folder.
  window->tryToOpen(program, QStringList{"-a b", "-savedatafolder=x y"}, false, false, false,
                    elsewhere);
  EXPECT_EQ(recorded(record), QStringList({canonical(elsewhere), "-a b", "-savedatafolder=x y"}));
  window->tryToOpen(program, QStringLiteral("-quicktest"));
  EXPECT_EQ(recorded(record), QStringList({canonical(game), "-quicktest"}));
  window->gf->clear();
  window->tryToOpen(program);
  EXPECT_EQ(recorded(record), QStringList{canonical(machine.services().environment.workingFolder)});
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(RealStarts, waitShouldReturnOnlyAfterTheProgramEnded) {
  writeRecorder(game + "/RimWorldLinux", record, 1);
  QElapsedTimer clock;
  clock.start();
  window->tryToOpen(game + "/RimWorldLinux", {}, false, false, true);
  // The script sleeps for one second; the lower bound of 900 ms leaves room for timer inaccuracy.
  EXPECT_GE(clock.elapsed(), 900);
  // Checked without waiting: the record must already be there when the call returns.
  EXPECT_TRUE(QFileInfo::exists(record));
}

TEST_F(RealStarts, otherTargetsShouldGoToTheSystemsOpenerAlone) {
  writeRecorder(bin + "/xdg-open", record);
  window->tryToOpen(QStringLiteral("steam://open/downloads"));
  EXPECT_EQ(recorded(record), QStringList({canonical(game), "steam://open/downloads"}));
  // The address must arrive as one argument with its ? and & untouched, and the extra argument
  // must not reach the opener. Unlike the steam address above, it is opened from the working
  // folder.
  window->tryToOpen(QStringLiteral("https://example.org/?a=1&b=2"), QStringLiteral("-ignored"));
  EXPECT_EQ(recorded(record), QStringList({canonical(machine.services().environment.workingFolder),
                                           "https://example.org/?a=1&b=2"}));
}

TEST_F(RealStarts, detachedSteamShouldBeWaitedForUntilTheClientIsGone) {
  // A name of our own (under the kernel's 15 characters), so no other process holds it.
  const QString name = QStringLiteral("fksteam%1").arg(QCoreApplication::applicationPid() % 100000);
  const QString client = bin + "/" + name;
  QFile file(client);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Not written by writeRecorder, because this script must record first and stay alive afterwards,
  // so that the wait finds it running.
  file.write(
      QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nsleep 2\n").arg(record).toUtf8());
  file.close();
  file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
  machine.registry->setText("SOFTWARE\\Valve\\Steam", "SteamExe", client);

  QElapsedTimer clock;
  clock.start();
  window->tryToOpen(QStringLiteral("steam"), QStringLiteral("-shutdown"), false, true, true);
  // The client lives for about two seconds. Half of that is enough to show that the call waited,
  // without depending on exact timing.
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_FALSE(running(name));
  EXPECT_EQ(testsupport::readFileBytes(record), QByteArray("-shutdown\n"));
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(RealStarts, capitalsShouldEndTheDetachedWaitAtOnce) {
  const QString program = bin + "/CapTool";
  QFile file(program);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\nsleep 2\n");
  file.close();
  file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
  QElapsedTimer clock;
  clock.start();
  window->tryToOpen(program, {}, false, true, true);
  // The script sleeps for two seconds, so a return within 900 ms means the call did not wait for
  // it.
  EXPECT_LT(clock.elapsed(), 900);
  // Shows that the program really was started and is still alive, so the quick return was not a
  // failed start.
  EXPECT_TRUE(testsupport::waitUntil([] { return running("CapTool"); }, 1000));
}

TEST_F(RealStarts, aMissingProgramShouldGiveOneCriticalMessage) {
  window->show();
  window->tryToOpen(game + "/Missing.exe", {}, false, false, true);
  // No registry value is set in this test and the search folder holds no steam, so the lookup by
  // name has to fail.
  window->tryToOpen(QStringLiteral("steam"), {}, false, true, true);
  // Fatal on purpose, since the checks below index both messages. They come in the order of the
  // two calls.
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  for (const auto& message : machine.prompter->messages) {
    EXPECT_EQ(message.icon, "critical");
    EXPECT_EQ(message.title, "Error");
  }
  EXPECT_TRUE(machine.prompter->messages[0].text.contains(game + "/Missing.exe"));
  EXPECT_TRUE(machine.prompter->messages[1].text.contains("steam was not found on the search path"))
      << machine.prompter->messages[1].text.toStdString();
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
