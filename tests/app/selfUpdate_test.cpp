/*
 * Drives the updates dialog, and the window behind it, through a whole update with no outside
 * network. A loopback HTTP server answers the release check and the download, a recording prompter
 * gives canned answers to the questions, and a fake terminal script stands in for the one that
 * would start the updater. Each test sets up that machine, lets the window's checker read a
 * release list and then opens a dialog on the same checker, so the list has to be read before the
 * dialog is built. Results are read from the dialog's widgets, the prompter's messages, the calls
 * the window recorded and the files left in the temporary folder. The last test lets the real
 * updater program install a release.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/updatesDialog.h"
#include "settings/settings.h"
#include "settings/settings_ini.h"
#include "support/archives.h"
#include "support/http_server.h"
#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "ui_kolvanixUpdatesDialog.h"
#include "utils/web/deployment.h"
#include "utils/web/kolvanix_updater.h"
#include "widgets/customQPushButton.h"

using testsupport::ArchiveEntry;
using testsupport::fileEntry;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::readFileBytes;
using testsupport::RecordingWindow;
using testsupport::ScopedWebRedirect;
using testsupport::WindowMachine;

namespace {

// The constructor and relist() both route this path, so a second list replaces the first answer
// instead of standing beside it.
QByteArray releasesPath() {
  return "/repos/" + deployment::releasesRepoOwner().toUtf8() + "/" +
         deployment::releasesRepoName().toUtf8() + "/releases";
}

// A window on a machine whose code-hosting service is the loopback server, with a fake
// terminal program first on the search path that records its arguments and, when asked,
// runs the program it was given with "y" and Enter as its input.
struct UpdateMachine {
  // The order of these members matters: the redirect needs the server's address, both record paths
  // need the machine's folder, and the window comes last so that it is destroyed first, while
  // everything it uses still exists.
  HttpServer server;
  ScopedWebRedirect redirect{server.baseUrl()};
  WindowMachine machine;
  QString terminalRecord = machine.dir.filePath("terminal.txt");
  QString programRecord = machine.dir.filePath("started.txt");
  std::unique_ptr<RecordingWindow> window;

  // The server's address is known only at run time, so a list passed in here may hold "{base}"
  // where the address belongs. The placeholder goes directly before a path without its slash, as
  // in "{base}dl/Kolvanix-linux.zip". Routes, settings file and search path are all set before the
  // window is built, because it may check for updates as soon as it exists.
  explicit UpdateMachine(const QByteArray& releases, const QByteArray& config = {},
                         bool terminal = true, bool runUpdater = false) {
    server.route(releasesPath(), HttpReply::json(QByteArray(releases).replace(
                                     "{base}", server.baseUrl().toUtf8())));
    if (!config.isEmpty()) machine.writeConfig(config);
    const QString bin = machine.dir.makeDir("bin");
    if (terminal) {
      // The script writes each argument on a line of its own. The terminal is called with "-e" and
      // the updater's path, so "$2" is the program to run; its output goes to updater.log, which
      // the end-to-end test prints when it fails.
      QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + terminalRecord.toUtf8() + "'\n";
      if (runUpdater)
        script += "printf 'y\\n\\n' | KOLVANIX_FAKE_RECORD='" + programRecord.toUtf8() +
                  "' KOLVANIX_TEST_PASSES= \"$2\" > '" +
                  machine.dir.filePath("updater.log").toUtf8() + "' 2>&1\n";
      const QString path = machine.dir.writeFile("bin/x-terminal-emulator", script);
      // The execute bit is added to the permissions the file already has; without it the script
      // could not be started as a program.
      QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    // The folder exists even when no script was written, so without a terminal the search path is
    // an empty folder and the lookup finds nothing.
    machine.searchPath = bin;
    window = std::make_unique<RecordingWindow>(machine);
  }

  QString work() const { return machine.dir.filePath("work"); }
  KolvanixUpdater& checker() const { return *window->kolvanix_updater; }
  // The release list answered anew and read by a check of the window's checker.
  void relist(const QByteArray& releases) {
    // No "{base}" is replaced here: links must be complete, as server.url() makes them. The check
    // is finished when get_data() returns, so a dialog built next shows the new list.
    server.route(releasesPath(), HttpReply::json(releases));
    checker().get_data();
  }
  void serve(const QByteArray& path, const QByteArray& archive) {
    server.route(path, HttpReply::bytes(archive, "application/zip"));
  }
  // Texts come in the order the questions were asked, and they add up until a test clears the
  // prompter's list.
  QStringList messages() const {
    QStringList texts;
    for (const auto& message : machine.prompter->messages) texts << message.text;
    return texts;
  }
};

// Builds the service's JSON answer with one asset per release. An empty tag leaves its release
// out, so two empty tags give "[]", and the dev release is listed before the stable one. Tags and
// links go in unescaped, so they must not hold quotes or backslashes.
QByteArray releaseList(const QString& stable, const QString& stableLink, const QString& dev = {},
                       const QString& devLink = {}) {
  QByteArrayList releases;
  auto add = [&](const QString& tag, bool pre, const QString& link) {
    releases << QStringLiteral(R"({"tag_name": "%1", "prerelease": %2, "assets": [)"
                               R"({"name": "Kolvanix-linux.zip", "browser_download_url": "%3"}]})")
                    .arg(tag, pre ? "true" : "false", link)
                    .toUtf8();
  };
  if (!dev.isEmpty()) add(dev, true, devLink);
  if (!stable.isEmpty()) add(stable, false, stableLink);
  return "[" + releases.join(", ") + "]";
}

// The order counts: the refused-release test picks entries 0 and 2 to leave out the program
// itself. The mode 0755 is what lets the unpacked updater pass the executable check.
std::vector<ArchiveEntry> smallRelease() {
  return {fileEntry("updater/updater", "#!/bin/sh\n", 0755), fileEntry("Kolvanix", "program", 0755),
          fileEntry("database/Version.txt", "2.0\n")};
}

// Hidden entries are listed too, so a leftover dot file would show, and sorting by name makes the
// result comparable with a fixed list.
QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Saves a picture of `widget` into the folder KOLVANIX_SCREENSHOTS names, when set.
void snapshot(QWidget& widget, const QString& name) {
  const QString folder = qEnvironmentVariable("KOLVANIX_SCREENSHOTS");
  // Ordinary runs leave here, before the wait that gives the widget time to paint.
  if (folder.isEmpty()) return;
  QTest::qWait(100);
  widget.grab().save(QDir(folder).filePath(name + ".png"));
}

}  // namespace

// An installed 2.0 against a stable 2.0 marks the local version as current, while 1.9.2 against
// "v2.0" marks it as behind: the leading "v" is shown but does not disturb the comparison. With no
// stable release, or a tag that is no version, the local version counts as current. The dev label
// gets no colour in any case.
TEST(SelfUpdateDialog, shouldShowAndColourTheVersions) {
  // The window opens in the dark look, the default of a first start: its status colours.
  struct Case {
    const char* name;
    QString installed;
    QByteArray releases;
    QString local, stable, dev;
    QString localStyle, stableStyle;
  } cases[] = {
      {"equal", "2.0", releaseList("2.0", "l"), "2.0", "2.0", "", "color: #7bd88f;",
       "color: #f0c75e;"},
      {"older", "1.9.2", releaseList("v2.0", "l", "3.0b1", "d"), "1.9.2", "v2.0", "3.0b1",
       "color: #f0c75e;", "color: #7bd88f;"},
      {"no stable", "1.9.2", releaseList("", "", "3.0b1", "d"), "1.9.2", "", "3.0b1",
       "color: #7bd88f;", "color: #f0c75e;"},
      {"markup", "1.9.2", releaseList("<b>9</b>", "l"), "1.9.2", "<b>9</b>", "", "color: #7bd88f;",
       "color: #f0c75e;"},
  };
  UpdateMachine update("[]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog fills its labels while it is constructed, so both the installed version and the
    // list must be in place before that.
    update.window->kolvanixVersion = c.installed;
    update.relist(c.releases);
    UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
    EXPECT_EQ(dialog.localVersionLbl->text(), c.local);
    EXPECT_EQ(dialog.stableVersionLbl->text(), c.stable);
    EXPECT_EQ(dialog.devVersionLbl->text(), c.dev);
    EXPECT_EQ(dialog.localVersionLbl->styleSheet(), c.localStyle);
    EXPECT_EQ(dialog.stableVersionLbl->styleSheet(), c.stableStyle);
    EXPECT_EQ(dialog.devVersionLbl->styleSheet(), QString());
    // text() would return the tag unchanged under any format, so the format is checked by itself:
    // plain text is what keeps "<b>9</b>" from being drawn as bold.
    EXPECT_EQ(dialog.stableVersionLbl->textFormat(), Qt::PlainText);
  }
  // Before the first check: nothing known, the installed version counts as new enough.
  KolvanixUpdater unchecked(QStringLiteral("1.9.2"), {}, update.work(), QStringLiteral("linux"));
  // The dialog holds a pointer to this checker, which is why the checker is declared first and
  // outlives it.
  UpdatesDialog dialog(update.window.get(), &unchecked);
  EXPECT_EQ(dialog.stableVersionLbl->text(), QString());
  EXPECT_EQ(dialog.devVersionLbl->text(), QString());
  EXPECT_EQ(dialog.localVersionLbl->styleSheet(), "color: #7bd88f;");
  // isHidden() tells whether the bar itself was hidden; isVisible() would be false for every child
  // of a dialog that is not shown yet.
  EXPECT_TRUE(dialog.progressBar->isHidden());
}

// A stored "2" is Qt's number for a checked box, and blanks around it are ignored. "True", a
// missing key or a missing section leaves the box unticked.
TEST(SelfUpdateDialog, shouldRestoreTheBoxesAndStoreBothAtEachChange) {
  struct Case {
    QByteArray config;
    bool devNotify, downloadDev;
  } cases[] = {
      {"[UpdatesParams]\ndevNotifyBox = 2\ndownloadDevBox = 0\n", true, false},
      {"[UpdatesParams]\ndevNotifyBox = 0\ndownloadDevBox =  2\n", false, true},
      {"[UpdatesParams]\ndevNotifyBox = True\ndownloadDevBox = 2\n", false, true},
      {"[UpdatesParams]\ndevNotifyBox = 2\n", true, false},
      {"[Settings]\nMinimizeOnClose = False\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.toStdString());
    UpdateMachine update("[]", c.config);
    // Restoring the boxes must not count as a change: the settings file has to be the same byte
    // for byte after the dialog is built.
    const QByteArray before = readFileBytes(update.machine.configPath());
    UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
    EXPECT_EQ(dialog.devNotifyBox->isChecked(), c.devNotify);
    EXPECT_EQ(dialog.downloadDevBox->isChecked(), c.downloadDev);
    EXPECT_EQ(readFileBytes(update.machine.configPath()), before);
  }
  UpdateMachine update("[]");
  UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
  dialog.show();
  // The point (5, 5) lies on the tick mark, whereas the middle of a wide box could miss its
  // clickable part. One click stores both keys, the untouched box as "0".
  QTest::mouseClick(dialog.devNotifyBox, Qt::LeftButton, {}, QPoint(5, 5));
  const IniReadResult read = IniConfig::parse(readFileBytes(update.machine.configPath()));
  const IniSection* section = read.config.section("UpdatesParams");
  ASSERT_TRUE(section);
  EXPECT_EQ(section->get("devNotifyBox"), QString("2"));
  EXPECT_EQ(section->get("downloadDevBox"), QString("0"));
}

// The answer is held back for 1500 ms while a 50 ms timer counts. If events keep running, about 30
// ticks fit in, and the bound of 10 leaves room for a slow machine.
TEST(SelfUpdateDialog, checkForUpdatesShouldKeepPaintingAndTakeNoClicks) {
  UpdateMachine update("[]");
  HttpReply slow = HttpReply::json(releaseList("2.0", "l"));
  slow.delayMs = 1500;
  update.server.route(releasesPath(), slow);
  UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  int ticks = 0;
  bool clickedDuringCheck = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  // The click is made by xdotool, so it arrives through the window system like a user's; QTest
  // would hand the event straight to the widget and pass by whatever holds input back.
  QTimer::singleShot(300, [&] {
    const QPoint at = dialog.devNotifyBox->mapToGlobal(QPoint(5, 5));
    QProcess::execute(
        "xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  });
  // An empty stable label means the check is still running. A click held back and delivered after
  // the label reads "2.0" is therefore not counted.
  QObject::connect(dialog.devNotifyBox, &QCheckBox::stateChanged, [&] {
    if (dialog.stableVersionLbl->text().isEmpty()) clickedDuringCheck = true;
  });
  dialog.checkUpdatesBttn->click();
  EXPECT_GT(ticks, 10);
  EXPECT_FALSE(clickedDuringCheck);
  EXPECT_EQ(dialog.stableVersionLbl->text(), "2.0");
  snapshot(dialog, "updates-after-check");
  EXPECT_TRUE(testsupport::waitUntil([&] { return bool(update.window->updatesBttn->flashing); }));
}

TEST(SelfUpdateDialog, aFailedDownloadShouldAskToRetryUntilCancelled) {
  UpdateMachine update("[]");
  update.relist(releaseList("2.0", update.server.url("r.zip")));
  update.server.routeSequence("/r.zip", {HttpReply::bytes("no", "text/html", 500),
                                         HttpReply::bytes("gone", "text/html", 404)});
  // Answer 0 takes the first button, "Update", and 1 takes "Cancel". The 500 reply brings the
  // first question, 0 requests again, the 404 brings the second and 1 ends it: two questions, two
  // requests.
  update.machine.prompter->answers = {0, 1};
  UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
  dialog.downloadBttn->click();
  const QString retry = "Kolvanix failed to download update, retry?";
  EXPECT_EQ(update.messages(), QStringList({retry, retry}));
  EXPECT_EQ(update.server.requestCount("/r.zip"), 2);
  EXPECT_EQ(update.machine.prompter->messages[0].ok, "Update");
  EXPECT_EQ(update.machine.prompter->messages[0].cancel, "Cancel");
  EXPECT_FALSE(update.window->calls.contains("quitProgram"));

  // No link: the question at once.
  update.machine.prompter->messages.clear();
  update.machine.prompter->answers = {1};
  // The list holds no dev release, so ticking this box leaves nothing to download, and the request
  // count stays at 2.
  dialog.downloadDevBox->setChecked(true);
  dialog.downloadBttn->click();
  EXPECT_EQ(update.messages(), QStringList({retry}));
  EXPECT_EQ(update.server.requestCount("/r.zip"), 2);
}

// The updater starts only when the question is answered with 0 and a terminal is found. Otherwise
// the dialog stays open and the program goes on, though the release is already unpacked.
TEST(SelfUpdateDialog, theFinalQuestionShouldStartTheUpdaterInATerminalAndEndTheProgram) {
  struct Case {
    const char* name;
    QByteArray config;
    std::deque<int> answers;
    bool terminal;
    bool started;
  } cases[] = {
      {"cancel", {}, {1}, true, false},
      {"update", {}, {0}, true, true},
      {"update while minimising on close", "[Settings]\nMinimizeOnClose = True\n", {0}, true, true},
      {"no terminal", {}, {0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateMachine update("[]", c.config, c.terminal);
    update.serve("/r.zip", testsupport::makeZip(smallRelease()));
    update.relist(releaseList("2.0", update.server.url("r.zip")));
    update.machine.prompter->answers = c.answers;
    update.window->show();
    UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
    dialog.show();
    dialog.downloadBttn->click();
    const QString updater = QDir(update.work()).filePath("temp/updater/updater");
    ASSERT_GE(update.messages().size(), 1);
    EXPECT_EQ(update.messages()[0], "Close Kolvanix and initiate program update?");
    EXPECT_TRUE(QFileInfo(updater).isExecutable());
    EXPECT_EQ(dialog.progressBar->value(), dialog.progressBar->maximum());
    EXPECT_EQ(update.window->calls.contains("quitProgram"), c.started);
    EXPECT_EQ(dialog.isVisible(), !c.started);
    if (c.started) {
      ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(update.terminalRecord); }));
      // The shell creates the record before it writes to it. "-e" and its line end are 3 bytes, so
      // more than 3 means that the path has begun to arrive.
      ASSERT_TRUE(
          testsupport::waitUntil([&] { return readFileBytes(update.terminalRecord).size() > 3; }));
      EXPECT_EQ(readFileBytes(update.terminalRecord), "-e\n" + updater.toUtf8() + "\n");
      EXPECT_TRUE(update.window->isHidden());
      const IniReadResult read = IniConfig::parse(readFileBytes(update.machine.configPath()));
      // Stored as a close stores it: nothing while nobody ever ticked the box.
      const IniSection* window = read.config.section("Window");
      EXPECT_EQ(window && window->get("Geometry"), !c.config.isEmpty());
    } else {
      // Something that should not happen cannot be waited for, so this gives an unwanted start
      // time to leave its record.
      QTest::qWait(200);
      EXPECT_FALSE(QFile::exists(update.terminalRecord));
    }
    // Without a terminal a second message follows, which names the unpacked updater so that the
    // user can run it by hand.
    if (!c.terminal) {
      ASSERT_EQ(update.messages().size(), 2);
      EXPECT_TRUE(update.messages()[1].contains(updater)) << update.messages()[1].toStdString();
      EXPECT_TRUE(update.messages()[1].contains("from a terminal"));
    }
  }
}

TEST(SelfUpdateDialog, aRefusedReleaseShouldBeToldAndKeepTheDialogOpen) {
  UpdateMachine update("[]");
  // Entry 1, the program, is left out, which makes the release incomplete. The single message
  // shows that the closing question is not asked after such a failure.
  update.serve("/r.zip", testsupport::makeZip({smallRelease()[0], smallRelease()[2]}));
  update.relist(releaseList("2.0", update.server.url("r.zip")));
  UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
  dialog.downloadBttn->click();
  ASSERT_EQ(update.messages().size(), 1);
  EXPECT_TRUE(update.messages()[0].startsWith("Kolvanix failed to unpack the update: "));
  EXPECT_TRUE(update.messages()[0].contains("Kolvanix")) << update.messages()[0].toStdString();
  EXPECT_FALSE(update.window->calls.contains("quitProgram"));
}

// Escape only closes the dialog, so the window's button keeps reminding the user; the Cancel
// button also ends the flashing.
TEST(SelfUpdateDialog, cancelShouldStopTheFlashingAndEscapeShouldNot) {
  UpdateMachine update("[]");
  update.window->updatesBttn->flashingOn();
  {
    UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(update.window->updatesBttn->flashing);
  }
  UpdatesDialog dialog(update.window.get(), update.window->kolvanix_updater);
  dialog.show();
  dialog.cancelBttn->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(update.window->updatesBttn->flashing);
  dialog.show();
  dialog.progress(10, 3);
  snapshot(dialog, "updates-downloading");
  // The last chunk fills the bar.
  dialog.progress(3, 2);
  EXPECT_FALSE(dialog.progressBar->isHidden());
  EXPECT_EQ(dialog.progressBar->value(), 3);
  EXPECT_EQ(dialog.progressBar->maximum(), 3);
}

TEST(SelfUpdateDialog, theLayoutShouldFollowItsOrderAndKeepTheButtonsAtTheEnds) {
  // The form is set up on a bare dialog, so the labels and the bar still have the values from the
  // form, before UpdatesDialog replaces them.
  QDialog plain;
  Ui_updateNotification ui;
  ui.setupUi(&plain);
  for (QLabel* label : {ui.localVersionLbl, ui.stableVersionLbl, ui.devVersionLbl})
    EXPECT_EQ(label->text(), "ver");
  EXPECT_EQ(ui.progressBar->value(), 24);
  EXPECT_EQ(ui.progressBar->minimum(), 0);
  EXPECT_EQ(ui.progressBar->maximum(), 100);
  EXPECT_EQ(plain.windowTitle(), "Kolvanix Updates");
  QStringList focus;
  // The focus chain is a ring, so the walk ends when it is back at the dialog. Widgets that Tab
  // does not reach are skipped.
  for (QWidget* w = plain.nextInFocusChain(); w != &plain; w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) focus << w->objectName();
  EXPECT_EQ(focus, QStringList({"devNotifyBox", "downloadBttn", "cancelBttn", "checkUpdatesBttn",
                                "downloadDevBox"}));
  plain.show();
  // Two widths show that the spare room goes between the left button and the right pair, as the
  // margins of 20 hold for both.
  for (int width : {400, 760}) {
    SCOPED_TRACE(width);
    plain.resize(width, 215);
    QTest::qWait(50);
    const int frameWidth = ui.frame->width();
    EXPECT_LT(ui.checkUpdatesBttn->geometry().left(), 20);
    EXPECT_GT(ui.cancelBttn->geometry().right(), frameWidth - 20);
    EXPECT_LT(ui.cancelBttn->geometry().left() - ui.downloadBttn->geometry().right(), 20);
  }
}

TEST(SelfUpdateEndToEnd, aNewerReleaseShouldBeDownloadedAndInstalledByTheUpdater) {
  const QString bin = QCoreApplication::applicationDirPath();
  const QByteArray zip = testsupport::makeZip(
      {fileEntry("updater/updater", readFileBytes(bin + "/updater_test_program"), 0755),
       fileEntry("Kolvanix", readFileBytes(bin + "/fake_kolvanix"), 0755),
       fileEntry("database/Version.txt", "2.0\n")});
  // Guards against the built programs not being found: empty contents would make a tiny archive
  // and a confusing failure later.
  ASSERT_GT(zip.size(), 10000);
  UpdateMachine update(releaseList("2.0", "{base}dl/Kolvanix-linux.zip"), {}, true, true);
  update.serve("/dl/Kolvanix-linux.zip", zip);
  // No check is asked for here; the flashing comes from the one the window makes by itself.
  ASSERT_TRUE(testsupport::waitUntil([&] { return bool(update.window->updatesBttn->flashing); }));

  // Must be set before the button is clicked, because it acts inside the dialog's run. The cast
  // relies on the updates dialog being the one this button opens.
  update.window->onExecDialog = [](QDialog& dialog) {
    static_cast<UpdatesDialog&>(dialog).downloadBttn->click();
  };
  QTest::mouseClick(update.window->updatesBttn, Qt::LeftButton);
  EXPECT_EQ(update.messages(), QStringList({"Close Kolvanix and initiate program update?"}));
  EXPECT_TRUE(update.window->calls.contains("quitProgram"));

  // The started program creates its record before it writes the line: wait for the line.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return readFileBytes(update.programRecord).endsWith('\n'); }, 30000))
      << readFileBytes(update.machine.dir.filePath("updater.log")).toStdString();
  // The record's first tab-separated field is the folder the installed program was started in. The
  // canonical path is compared because the temporary folder may be reached through a link.
  EXPECT_EQ(readFileBytes(update.programRecord).split('\t').value(0),
            QDir(update.work()).canonicalPath().toUtf8());
  EXPECT_EQ(readFileBytes(QDir(update.work()).filePath("database/Version.txt")), "2.0\n");
  EXPECT_TRUE(QFileInfo(QDir(update.work()).filePath("Kolvanix")).isExecutable());
  // Only the updater's own folder is left in "temp"; the other entries were moved or cleared out
  // of it.
  EXPECT_EQ(namesIn(QDir(update.work()).filePath("temp")), QStringList({"updater"}));
}
