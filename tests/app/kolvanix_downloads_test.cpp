/*
 * Drives a download window through SteamCMD's set-up and through a download run, with the outside
 * world replaced by test objects. A test HTTP server answers archive requests, a recording
 * prompter hands out queued folders and answers and keeps the messages, and a fake SteamCMD acts
 * out a plan. A test prepares these first, calls the window's slot, then compares message titles
 * in order and looks at the disk. The set-up fixture leaves building the window to the test; the
 * download fixture derives from it and starts with a finished set-up and an open window.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "app/warnMessageBox.h"
#include "platform/directoryLink.h"
#include "settings/settings.h"
#include "support/archives.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/files/utils_files.h"
// After the form header.
#include "app/download_window.h"
#include "app/fake_steamcmd.h"
#include "rmods/dummyMod.h"
#include "rmods/steamMod.h"
#include "utils/qt_utils.h"

using testsupport::ArchiveEntry;
using testsupport::DownloadWindow;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::readFileBytes;
using testsupport::titles;
using testsupport::WindowMachine;

namespace {

// A set-up's result is read from the title of its last message, which is one of these two.
const char* const kNotCompleted = "SteamCMD setup is not completed";
const char* const kCompleted = "SteamCMD setup is completed";

// The place where SteamCMD puts the items of app 294100 when its install folder is
// "downloader_helper". A link here that leads to the local mods folder makes downloaded items
// arrive there directly.
QString linkOf(const QString& folder) {
  return folder + "/downloader_helper/steamapps/workshop/content/294100";
}

// A window whose SteamCMD folder lies in an ASCII-only temporary folder (the shared
// temporary folders hold a non-ASCII character), in the system's temporary folder the
// environment names, and whose local mods folder is set.
class SteamCmdFixture : public ::testing::Test {
 protected:
  // QTemporaryDir replaces the XXXXXX with letters that make the folder unique, and removes the
  // folder with its content when the fixture ends.
  SteamCmdFixture()
      : redirect(server.baseUrl()),
        ascii(QDir::tempPath() + QStringLiteral("/kolvanix-steamcmd-XXXXXX")) {}

  void SetUp() override {
    server.route("/app/294100/workshop/", HttpReply::html("<html><body>home</body></html>"));
    ASSERT_TRUE(ascii.isValid());
    // A subfolder rather than the temporary folder itself, so that an archive entry starting with
    // "../" would still land inside the temporary folder, where a test can look for it.
    steamCmd = ascii.path() + "/steamcmd";
    ASSERT_TRUE(QDir().mkpath(steamCmd));
    localMods = machine.dir.makeDir("local mods");
    // One known mod. Tests look for this file through the link to prove where the link leads, and
    // in the folder itself to prove that nothing was deleted.
    machine.dir.writeFile("local mods/1234567/About/About.xml", "<ModMetaData/>");
  }

  // The window is built here and not in SetUp, so that a test can first change the machine or add
  // server routes. Messages shown until then are dropped, so that messages[0] is the first one the
  // test itself causes.
  void open(bool realLaunches = false) {
    window = std::make_unique<DownloadWindow>(machine, realLaunches);
    window->lm->setText(localMods);
    prompter().messages.clear();
  }

  testsupport::RecordingPrompter& prompter() { return *machine.prompter; }

  // Creates the file without the execute permission. That is enough for the set-up tests, which
  // need it to be found and do not start it.
  void writeSteamCmd(const QString& name = QStringLiteral("steamcmd.sh")) {
    QFile file(steamCmd + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
  }

  // The order of these members matters. They are built from top to bottom, and the redirect takes
  // the server's address, so the server has to come first. They are destroyed in reverse, so the
  // window goes before the machine and the server it works with.
  HttpServer server;
  testsupport::ScopedWebRedirect redirect;
  QTemporaryDir ascii;
  WindowMachine machine;
  QString steamCmd;
  QString localMods;
  std::unique_ptr<DownloadWindow> window;
};

using SteamCmdSetup = SteamCmdFixture;

// SteamCMD's start file, executable, and a program beside it.
QByteArray steamCmdArchive() {
  ArchiveEntry start;
  start.name = QStringLiteral("steamcmd.sh");
  start.content = "#!/bin/sh\n";
  // The unpacked file has to keep this mode: a test asks whether steamcmd.sh is executable after
  // the download.
  start.mode = 0755;
  ArchiveEntry program;
  // The name brings a folder that has no entry of its own in this list, so unpacking must also
  // yield linux32.
  program.name = QStringLiteral("linux32/steamcmd");
  program.content = "elf";
  return testsupport::makeTarGz({start, program});
}

TEST_F(SteamCmdSetup, cancelledFolderDialogShouldGiveTheReportAlone) {
  open();
  // No folder is queued with the prompter, which acts as a cancelled dialog.
  window->setupSteamCmd->click();
  EXPECT_EQ(
      prompter().folderCaptions,
      std::vector<QString>{"Choose folder with SteamCMD or where you want it to be installed"});
  // An ASSERT, because the next line indexes the list and must not run on an empty one.
  ASSERT_EQ(prompter().messages.size(), 1u);
  const Prompter::Message& report = prompter().messages[0];
  EXPECT_EQ(report.icon, "critical");
  EXPECT_EQ(report.title, kNotCompleted);
  EXPECT_TRUE(report.richText);
  EXPECT_TRUE(report.text.contains("<a href='https://www.youtube.com/"));
  // Compared character by character, including the space between "False" and the line break.
  // "None" takes the place of the folder when none was chosen.
  EXPECT_EQ(report.details,
            "SteamCMD executable exists: False \nSymbolic link exists: False\n\n"
            "SteamCMD folder:\nNone\n\nSteamCMD setup is not complete.");
  EXPECT_FALSE(window->steamCmdSetupNotification());
}

TEST_F(SteamCmdSetup, nonAsciiFolderShouldBeStoredAndRefused) {
  open();
  // This folder lies in the machine's temporary folder, whose path holds a non-ASCII character;
  // the name "steamcmd" alone would be accepted.
  const QString folder = machine.dir.makeDir("steamcmd");
  prompter().folders.push_back(folder);
  window->setupSteamCmdFolder();
  EXPECT_EQ(window->steamCmdFolder, QDir::toNativeSeparators(folder));
  EXPECT_EQ(window->settings->steam_cmd_folder(), QDir::toNativeSeparators(folder));
  // Neither the download nor the link is offered: the refusal is followed at once by the closing
  // report.
  EXPECT_EQ(titles(prompter().messages), (QStringList{"SteamCMD issue", kNotCompleted}));
  // The report names the refused folder in place of "None", because the choice was stored before
  // it was refused.
  EXPECT_FALSE(prompter().messages[1].details.contains("None"));
}

TEST_F(SteamCmdSetup, executableNameShouldCountForFilesInAnyCaseButNotForFolders) {
  open();
  writeSteamCmd("STEAMCMD.SH");
  prompter().folders.push_back(steamCmd);
  // Answers are button positions, used in the order of the questions: 0 goes ahead and 1 declines.
  // No download question comes up here because STEAMCMD.SH counts as the program.
  prompter().answers = {1};  // no link
  window->setupSteamCmdFolder();
  EXPECT_EQ(titles(prompter().messages), (QStringList{"Create symlink?", kNotCompleted}));
  EXPECT_TRUE(prompter().messages[1].details.startsWith("SteamCMD executable exists: True \n"));

  QFile::remove(steamCmd + "/STEAMCMD.SH");
  // The expected name now belongs to a folder. It must not count as the program, so the download
  // question comes first this time and a second answer is needed.
  ASSERT_TRUE(QDir(steamCmd).mkdir("steamcmd.sh"));
  prompter().messages.clear();
  prompter().folders.push_back(steamCmd);
  prompter().answers = {1, 1};  // no download, no link
  window->setupSteamCmdFolder();
  EXPECT_EQ(titles(prompter().messages),
            (QStringList{"Download SteamCMD?", "Create symlink?", kNotCompleted}));
  // The address in the question is the test server's, which shows that the redirect also reaches
  // the text the user sees.
  EXPECT_TRUE(prompter().messages[0].text.endsWith(
      "We will get it from:\n" + server.url("client/installer/steamcmd_linux.tar.gz")));
}

TEST_F(SteamCmdSetup, downloadShouldUnpackTheArchiveThenOfferTheLink) {
  server.route("/client/installer/steamcmd_linux.tar.gz",
               HttpReply::bytes(steamCmdArchive(), "application/gzip"));
  open();
  prompter().folders.push_back(steamCmd);
  prompter().answers = {0, 0, 0};  // download, its report, link
  window->setupSteamCmdFolder();
  // The first three messages use up the three answers; the closing report comes fourth.
  EXPECT_EQ(
      titles(prompter().messages),
      (QStringList{"Download SteamCMD?", "SteamCMD was insatlled", "Create symlink?", kCompleted}));
  EXPECT_EQ(readFileBytes(steamCmd + "/linux32/steamcmd"), QByteArray("elf"));
  EXPECT_TRUE(QFileInfo(steamCmd + "/steamcmd.sh").isExecutable());
  EXPECT_TRUE(utils::isLinkExists(linkOf(steamCmd)));
  // Reading the known mod through the link proves its target, which the check for a link alone
  // does not.
  EXPECT_TRUE(QFileInfo::exists(linkOf(steamCmd) + "/1234567/About/About.xml"));
  // The third of the four titles above, "Create symlink?".
  const Prompter::Message& question = prompter().messages[2];
  EXPECT_EQ(question.text,
            "We need to connect SteamCMD folder to your local mods folder. This operation will "
            "delete all files and folders stored in:\n" +
                QDir::toNativeSeparators(linkOf(steamCmd)) + "\nAnd create a symlink to:\n" +
                localMods +
                "\n\nWARNING\nOn Windows symlink may be created only from NTFS drive to NTFS "
                "drive and will not work with FAT32 drives.\n\nAre you sure?");
  EXPECT_TRUE(window->steamCmdSetupNotification());
}

// An archive with an entry that leaves the folder it is unpacked into.
QByteArray escapingArchive() {
  // A harmless entry comes first on purpose: the test expects an empty folder afterwards, so this
  // file must not remain either when a later entry is refused.
  ArchiveEntry start;
  start.name = QStringLiteral("steamcmd.sh");
  start.content = "x";
  ArchiveEntry escaping;
  escaping.name = QStringLiteral("../escaped.sh");
  escaping.content = "x";
  return testsupport::makeTarGz({start, escaping});
}

TEST_F(SteamCmdSetup, downloadShouldUnpackTheZipWhereTheSystemGetsOne) {
  // Windows facts: the archive is "steamcmd.zip" and the program "steamcmd.exe".
  machine.system = platform::System::Windows;
  ArchiveEntry program;
  program.name = QStringLiteral("steamcmd.exe");
  program.content = "MZ";
  server.route("/client/installer/steamcmd.zip",
               HttpReply::bytes(testsupport::makeZip({program}), "application/zip"));
  // Opened after the system was changed, so that the window is built with the Windows facts.
  open();
  prompter().folders.push_back(steamCmd);
  prompter().answers = {0, 0, 1};  // download, its report, no link
  window->setupSteamCmdFolder();
  EXPECT_EQ(titles(prompter().messages),
            (QStringList{"Download SteamCMD?", "SteamCMD was insatlled", "Create symlink?",
                         kNotCompleted}));
  EXPECT_EQ(readFileBytes(steamCmd + "/steamcmd.exe"), QByteArray("MZ"));
  // The closing report says "not completed" just because the link was declined; the program itself
  // is found under its Windows name.
  EXPECT_TRUE(window->steamCMDCheck());
}

TEST_F(SteamCmdSetup, failedDownloadsShouldBeReportedAndStillOfferTheLink) {
  // Three different ways to fail: the server has no file, the file is no archive, and the archive
  // unpacks outside its folder. The user sees the same messages for all three.
  const std::pair<const char*, HttpReply> cases[] = {
      {"missing", HttpReply::html("gone", 404)},
      {"damaged", HttpReply::bytes("not an archive at all", "application/gzip")},
      {"escaping", HttpReply::bytes(escapingArchive(), "application/gzip")},
  };
  open();
  // One window serves the three rounds. Each round replaces the reply at the same address and
  // clears the messages, so that the titles compared belong to that round alone.
  for (const auto& [name, reply] : cases) {
    server.route("/client/installer/steamcmd_linux.tar.gz", reply);
    prompter().messages.clear();
    prompter().folders.push_back(steamCmd);
    prompter().answers = {0, 0, 1};  // download, its report, no link
    window->setupSteamCmdFolder();
    EXPECT_EQ(titles(prompter().messages),
              (QStringList{"Download SteamCMD?", "Unable to download SteamCMD", "Create symlink?",
                           kNotCompleted}))
        << name;
    // Nothing may be left of a failed download, neither the archive nor the entries that could be
    // unpacked. A leftover steamcmd.sh would also count as the program in the next round, and the
    // download question would not appear.
    EXPECT_EQ(QDir(steamCmd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << name;
    // From the steamcmd folder, "../escaped.sh" resolves to this path.
    EXPECT_FALSE(QFileInfo::exists(ascii.path() + "/escaped.sh")) << name;
  }
}

TEST_F(SteamCmdSetup, linkPathShouldBeReplacedOnlyWhereThatIsSafe) {
  writeSteamCmd();
  open();
  const QString link = linkOf(steamCmd);
  // Only the parent folders are made, because the link needs its own path to be free.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));

  // A link already there: only the link goes, the local mods stay.
  ASSERT_EQ(platform::createDirectoryLink(link, localMods), std::nullopt);
  prompter().folders.push_back(steamCmd);
  prompter().answers = {0};
  window->setupSteamCmdFolder();
  EXPECT_EQ(titles(prompter().messages), (QStringList{"Create symlink?", kCompleted}));
  EXPECT_TRUE(utils::isLinkExists(link));
  // Deleting through the link instead of the link itself would have emptied this folder.
  EXPECT_TRUE(QFileInfo::exists(localMods + "/1234567/About/About.xml"));

  // A real folder with earlier downloads goes with its content.
  ASSERT_TRUE(utils::delete_file_or_dir(link));
  ASSERT_TRUE(QDir().mkpath(link + "/7777777"));
  // No answer is queued for this round, and the expected link shows that the question still counts
  // as confirmed.
  prompter().messages.clear();
  prompter().folders.push_back(steamCmd);
  window->setupSteamCmdFolder();
  EXPECT_EQ(titles(prompter().messages), (QStringList{"Create symlink?", kCompleted}));
  EXPECT_TRUE(utils::isLinkExists(link));
  // The earlier download 7777777 is dropped with the folder, not moved to the local mods.
  EXPECT_FALSE(QFileInfo::exists(localMods + "/7777777"));

  // The local mods folder itself at the link path is refused and kept.
  ASSERT_TRUE(utils::delete_file_or_dir(link));
  ASSERT_TRUE(QDir().mkpath(link + "/1234567"));
  // The field now names the link path itself, so replacing that folder would delete the user's
  // mods and leave a link to itself.
  window->lm->setText(link);
  prompter().messages.clear();
  prompter().folders.push_back(steamCmd);
  prompter().answers = {0, 0};
  window->setupSteamCmdFolder();
  EXPECT_EQ(titles(prompter().messages),
            (QStringList{"Create symlink?", "Unable to create symlink", kNotCompleted}));
  EXPECT_EQ(prompter().messages[1].text, "Kolvanix was unable to create symlink from\n " +
                                             QDir::toNativeSeparators(link) + " to\n" + link +
                                             "\n\nProbably, you installed SteamCMD on non-NTFS "
                                             "drive.");
  // The confirmed question must not have cost the mod inside, and the path is still a real folder.
  EXPECT_TRUE(QFileInfo(link + "/1234567").isDir());
  EXPECT_FALSE(utils::isLinkExists(link));
}

TEST_F(SteamCmdSetup, completeSetUpShouldPassQuietlyUnlessAskedToConfirm) {
  writeSteamCmd();
  open();
  const QString link = linkOf(steamCmd);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
  ASSERT_EQ(platform::createDirectoryLink(link, localMods), std::nullopt);
  // Set directly instead of through setupSteamCmdFolder, which would bring up its own questions.
  window->steamCmdFolder = steamCmd;
  // With a complete set-up the default call returns true and shows nothing; passing true asks for
  // the confirming message as well.
  EXPECT_TRUE(window->steamCmdSetupNotification());
  EXPECT_TRUE(prompter().messages.empty());
  EXPECT_TRUE(window->steamCmdSetupNotification(true));
  ASSERT_EQ(titles(prompter().messages), QStringList{kCompleted});
  EXPECT_EQ(prompter().messages[0].text,
            "SteamCMD executable and symbolic link exists. Setup is right.");
}

// Not a check: the "Create symlink?" question as the message box shows it, saved for a
// look when KOLVANIX_SHOTS names a folder.
TEST_F(SteamCmdSetup, screenshotOfTheLinkQuestion) {
  const QByteArray shots = qgetenv("KOLVANIX_SHOTS");
  if (shots.isEmpty()) GTEST_SKIP() << "KOLVANIX_SHOTS not set";
  writeSteamCmd();
  open();
  prompter().folders.push_back(steamCmd);
  prompter().answers = {1};
  window->setupSteamCmdFolder();
  ASSERT_EQ(prompter().messages[0].title, "Create symlink?");
  // The timer has to be started before ::warning, because that call shows a modal box and the code
  // after it waits until the box is closed. The timer fires while the box is open, saves the
  // picture and closes it.
  QTimer::singleShot(800, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    box->grab().save(QString::fromLocal8Bit(shots) + "/create_symlink.png");
    box->close();
  });
  ::warning(prompter().messages[0]);
}

// ---------------------------------------------------------------------------

class SteamCmdDownload : public SteamCmdFixture {
 protected:
  // The base SetUp comes first, since it creates the two folders the fake is installed with. The
  // window is opened with real launches, so that the fake program is actually started, and gets
  // its folder without a dialog.
  void SetUp() override {
    SteamCmdFixture::SetUp();
    ASSERT_TRUE(testsupport::installFakeSteamCmd(steamCmd, localMods));
    open(true);
    window->steamCmdFolder = steamCmd;
  }  // namespace

  void plan(const QByteArray& text) { testsupport::planFakeSteamCmd(steamCmd, text); }

  // Builds a row with the mod's record under UserRole and its address in the tooltip. For a
  // DummyMod made from a name alone, the tooltip is the one place that holds the id.
  void queue(const QString& name, const QString& id, const RowRecord& record) {
    auto* row = new QListWidgetItem(name);
    row->setData(Qt::UserRole, rowRecordVariant(record));
    window->modsDownloadList->addItem(row);
    row->setToolTip("https://steamcommunity.com/sharedfiles/filedetails/?id=" + id);
  }

  // The date is kept as text and is expected unchanged in the DateStamp file after a download.
  static std::shared_ptr<SteamMod> steamMod(const QString& id, const QString& date) {
    return std::make_shared<SteamMod>(
        SteamMod::Values{.url = "https://steamcommunity.com/sharedfiles/filedetails/?id=" + id,
                         .steam_name = "Mod " + id,
                         .last_modified = date});
  }
};

TEST_F(SteamCmdDownload, shouldStampWhatArrivedAndKeepTheRestQueued) {
  // Items 1111111 and 2222222 arrive, 4444444 is confirmed without arriving, and 3333333 is not
  // mentioned. Only arrived items may leave the list, so the last two stay.
  plan("arrive 1111111\narrive 2222222\nconfirm 4444444\n");
  // An older stamp is already there and has to be overwritten with the record's date.
  machine.dir.writeFile("local mods/1111111/DateStamp", "1 Jan, 2020 @ 1:00am");
  // This pointer and the one to the dummy are kept, so that their codes can be read after the rows
  // are gone.
  const auto first = steamMod("1111111", "5 Mar, 2021 @ 7:06pm");
  DummyMod::Args args;
  args.name = QStringLiteral("Dummy two");
  auto dummy = std::make_shared<DummyMod>(args);
  queue("Mod one", "1111111", first);
  queue("Dummy two", "2222222", dummy);
  queue("Mod three", "3333333", steamMod("3333333", "1 Feb, 2022 @ 2:00pm"));
  queue("Mod four", "4444444", steamMod("4444444", "2 Feb, 2022 @ 2:00pm"));
  // An earlier run's log in the home is no evidence for this run.
  machine.dir.writeFile("home/.steam/steam/logs/workshop_log.txt",
                        "Download item 3333333 result : OK\n");

  window->downloadBttn->click();

  // The commands follow the order of the list, between the login and the final quit.
  EXPECT_EQ(readFileBytes(steamCmd + "/args.txt"),
            QByteArray("+force_install_dir downloader_helper\n+login anonymous\n"
                       "+workshop_download_item 294100 1111111\n"
                       "+workshop_download_item 294100 2222222\n"
                       "+workshop_download_item 294100 3333333\n"
                       "+workshop_download_item 294100 4444444\n+quit\n"));
  EXPECT_TRUE(window->calls.contains(
      "tryToOpen [" + QDir::toNativeSeparators(steamCmd + "/steamcmd.sh") + "] [waiting]"));
  // The download writes the id from the row into the mod's record, also for the dummy, which had
  // none.
  EXPECT_EQ(first->code, "1111111");
  EXPECT_EQ(dummy->code, std::optional<QString>("2222222"));
  EXPECT_EQ(
      window->rows(),
      (QStringList{"Mod three | https://steamcommunity.com/sharedfiles/filedetails/?id=3333333",
                   "Mod four | https://steamcommunity.com/sharedfiles/filedetails/?id=4444444"}));
  EXPECT_EQ(readFileBytes(localMods + "/1111111/DateStamp"), QByteArray("5 Mar, 2021 @ 7:06pm"));
  EXPECT_TRUE(QFileInfo::exists(localMods + "/2222222/DateStamp"));
  // The dummy has no date, so its stamp file exists but is empty.
  EXPECT_EQ(readFileBytes(localMods + "/2222222/DateStamp"), QByteArray());
  EXPECT_FALSE(QFileInfo::exists(localMods + "/3333333"));
  EXPECT_FALSE(QFileInfo::exists(machine.dir.filePath("home/.steam/steam/logs/workshop_log.txt")));
  for (const char* path : {"userdata", "appcache", "depotcache",
                           "downloader_helper/steamapps/workshop/appworkshop_294100.acf",
                           "downloader_helper/steamapps/workshop/downloads",
                           "downloader_helper/steamapps/workshop/temp"})
    EXPECT_FALSE(QFileInfo::exists(steamCmd + "/" + path)) << path;
  // The link's parent lies beside the removed "downloads" and "temp" folders and must survive the
  // clearing.
  EXPECT_TRUE(utils::isLinkExists(linkOf(steamCmd)));

  ASSERT_EQ(prompter().messages.size(), 1u);
  const Prompter::Message& report = prompter().messages[0];
  EXPECT_EQ(report.icon, "warning");
  EXPECT_EQ(report.title, "Issue occured");
  EXPECT_EQ(report.text,
            "An issue occured, some mods were not downloaded or updated. Press 'Show details' "
            "button for more information. \n\nThis mods were added to download list, press "
            "'Download' button to try again. Reload mod list in Kolvanix to update it.");
  EXPECT_EQ(report.details, "Next mods were not downloaded:\n\nMod three\nMod four");
  EXPECT_FALSE(report.richText);
  // Comparing with a list of one proves a single flash, and its text proves that the flash came
  // after the report.
  EXPECT_EQ(window->calls.filter("flash"), QStringList{"flash after 1 messages"});
}

// SteamCMD's working state is cleared inside its folder only: a folder of it that is a
// link leads outside, and what lies there stays.
TEST_F(SteamCmdDownload, workingStateBehindALinkedFolderShouldStay) {
  const QString outside = machine.dir.makeDir("outside/steamapps/workshop/content");
  const QStringList canaries{"workshop/appworkshop_294100.acf", "workshop/downloads/x",
                             "workshop/temp/x"};
  for (const QString& canary : canaries)
    machine.dir.writeFile("outside/steamapps/" + canary, "canary");
  // An empty optional means success. This link gives the outside tree the same way to the local
  // mods, so the set-up still counts as complete when reached through it.
  ASSERT_FALSE(platform::createDirectoryLink(outside + "/294100", localMods));
  const QString steamapps = steamCmd + "/downloader_helper/steamapps";
  // The real steamapps folder has to go first, as the next link takes its path.
  ASSERT_TRUE(utils::delete_file_or_dir(steamapps));
  // QFile::link takes the target first and the link second, the reverse of createDirectoryLink.
  ASSERT_TRUE(QFile::link(machine.dir.filePath("outside/steamapps"), steamapps));
  plan("arrive 1111111\n");
  queue("Mod one", "1111111", steamMod("1111111", "5 Mar, 2021 @ 7:06pm"));

  window->steamDownload();

  EXPECT_EQ(window->modsDownloadList->count(), 0);
  for (const QString& canary : canaries)
    EXPECT_TRUE(QFileInfo::exists(machine.dir.filePath("outside/steamapps/" + canary)))
        << canary.toStdString();
  // Folders that lie directly in SteamCMD's own folder are still cleared.
  for (const char* path : {"userdata", "appcache", "depotcache"})
    EXPECT_FALSE(QFileInfo::exists(steamCmd + "/" + path)) << path;
}

TEST_F(SteamCmdDownload, everyItemArrivedShouldBeReportedAsSuccess) {
  plan("arrive 1111111\n");
  queue("Mod one", "1111111", steamMod("1111111", "5 Mar, 2021 @ 7:06pm"));
  // The same id is queued twice: both rows get a command, and one arrival clears them both.
  queue("Mod one again", "1111111", steamMod("1111111", "5 Mar, 2021 @ 7:06pm"));
  window->steamDownload();
  EXPECT_EQ(readFileBytes(steamCmd + "/args.txt").count("294100 1111111"), 2);
  EXPECT_EQ(window->modsDownloadList->count(), 0);
  ASSERT_EQ(titles(prompter().messages), QStringList{"Successful download"});
  EXPECT_EQ(prompter().messages[0].text,
            "All mods were downloaded successfully. Reload mod list in Kolvanix to update it.");
  EXPECT_EQ(window->calls.filter("flash"), QStringList{"flash after 1 messages"});
}

TEST_F(SteamCmdDownload, emptyListOrIncompleteSetUpShouldTouchNothing) {
  plan("arrive 1111111\n");
  window->steamDownload();
  EXPECT_TRUE(prompter().messages.empty());
  // The fake writes its arguments to this file, so its absence shows that it was not started.
  EXPECT_FALSE(QFileInfo::exists(steamCmd + "/args.txt"));
  EXPECT_TRUE(window->calls.filter("flash").isEmpty());

  queue("Mod one", "1111111", steamMod("1111111", "5 Mar, 2021 @ 7:06pm"));
  // A log from an earlier run must survive here, because an incomplete set-up has to end the call
  // before old logs are removed.
  const QString log = machine.dir.writeFile("home/.local/share/Steam/logs/workshop_log.txt", "x");
  QFile::remove(steamCmd + "/steamcmd.sh");
  window->steamDownload();
  EXPECT_EQ(titles(prompter().messages), QStringList{kNotCompleted});
  EXPECT_EQ(window->modsDownloadList->count(), 1);
  EXPECT_TRUE(QFileInfo::exists(log));
  EXPECT_TRUE(window->calls.filter("tryToOpen").isEmpty());
  EXPECT_TRUE(window->calls.filter("flash").isEmpty());
}

TEST_F(SteamCmdDownload, steamCmdThatCannotStartShouldEndLikeARunWithoutLog) {
  // The file stays in place, so the set-up check passes, but without the execute permission the
  // start fails. The error comes first, then the usual report with the mod kept in the list.
  QFile::setPermissions(steamCmd + "/steamcmd.sh",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  queue("Mod one", "1111111", steamMod("1111111", "5 Mar, 2021 @ 7:06pm"));
  window->steamDownload();
  EXPECT_EQ(titles(prompter().messages), (QStringList{"Error", "Issue occured"}));
  EXPECT_EQ(window->modsDownloadList->count(), 1);
  EXPECT_EQ(window->calls.filter("flash"), QStringList{"flash after 2 messages"});
}

}  // namespace
