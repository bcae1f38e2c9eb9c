/*
 * Tests the ways a mod list leaves and enters the main window: export to a file, import from list
 * files, saves and logs, the clipboard, and a paste service. A fixture builds the window in a
 * temporary folder, and the tests put scripted file names and answers in the prompter's queues;
 * these must be queued before the click that uses them. Imports are observed through
 * `onExecDialog`, which receives the comparison dialog in place of a user. The sharing tests
 * extend that fixture with a loopback HTTP server and a settable clock, so requests and waiting
 * times can be checked exactly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QUrlQuery>
#include <deque>
#include <memory>

#include "dialogs/mismatchDialog.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/clipboard.h"
#include "support/http_server.h"
#include "support/kolvanix_window.h"
#include "support/mod_database.h"
#include "support/mod_records.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/qt_utils.h"
#include "widgets/customQPushButton.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

// Stays outside the unnamed namespace because GoogleTest looks it up by argument, which searches
// the namespace of QString, here the global one.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// The window with its list files, import and sharing at work.
class ListFilesWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  // The qualified calls go straight to Kolvanix's implementation, so the steps under test really
  // run and are not handled by RecordingWindow.
  void openMismatchDialog(bool save = false) override { Kolvanix::openMismatchDialog(save); }
  void toClipboard() override { Kolvanix::toClipboard(); }
  void share_with_rentry() override { Kolvanix::share_with_rentry(); }
  void saveList() override { Kolvanix::saveList(); }
};

// A window over a game whose folders pass the folder check, three active mods.
class ListFiles : public ::testing::Test {
 protected:
  // Order matters: the window is made first since the settings and folder fields belong to it, and
  // the messages are cleared last so that a test counts just its own. The baseline in `lists` is
  // taken once the rows are in place.
  void SetUp() override {
    window = std::make_unique<ListFilesWindow>(machine);
    const QString game = machine.dir.makeDir("RimWorld");
    machine.dir.writeFile("RimWorld/RimWorldLinux", "");
    machine.dir.makeDir("RimWorld/Mods/Core");
    config = machine.dir.makeDir("Game data/Config");
    machine.dir.writeFile("Game data/Config/ModsConfig.xml", "the game's list");
    window->settings->saveSettings("Folders", "Game folder", game);
    window->gf->setText(game);
    window->cf->setText(config);
    window->lm->setText(machine.dir.filePath("RimWorld/Mods"));
    window->rimworld->config_name = "ModsConfig.xml";
    window->rimworld->version = "1.4.3901 rev1";
    for (const char* id : {"ludeon.rimworld", "brrainz.harmony", "author.mod"})
      add(window->listOut, testsupport::localMod(id));
    add(window->listIn, testsupport::localMod("spare.mod"));
    lists = listState();
    machine.prompter->messages.clear();
  }

  void add(QTreeWidget* list, const std::shared_ptr<Mod>& mod) {
    auto* row = new QTreeWidgetItem({mod->name});
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    list->addTopLevelItem(row);
  }

  // Prefixing the list's object name makes a mod that moved between the two lists count as a
  // change, as well as one that was added, removed or reordered.
  QStringList listState() const {
    QStringList state;
    for (QTreeWidget* list : {window->listIn, window->listOut})
      for (QTreeWidgetItem* row : getQTreeItems({list})) state << list->objectName() + row->text(0);
    return state;
  }

  QString modLists() const { return window->settings->settingsFolder() + "/ModLists"; }

  // Opens an import of `file`, through "Import list" or "Import save"; the dialog
  // is handed to `inDialog` while it would run.
  void importFile(const QString& file, bool save,
                  const std::function<void(MismatchDialog&)>& inDialog = {}) {
    machine.prompter->fileNames.push_back(file);
    // Runs inside the click, so `opened` is filled when the click returns; it stays empty if no
    // dialog was opened. A failed ASSERT leaves just this lambda.
    window->onExecDialog = [&](QDialog& dialog) {
      auto* mismatch = qobject_cast<MismatchDialog*>(&dialog);
      ASSERT_NE(mismatch, nullptr);
      opened = rowsOf(*mismatch);
      openedVersion = mismatch->loaded_ver;
      if (inDialog) inDialog(*mismatch);
    };
    QTest::mouseClick(save ? window->loadSaveBttn : window->loadListBttn, Qt::LeftButton);
  }

  // Writes one line per row, left and right text joined by ` | `, or by ` * ` when either side is
  // marked. A side counts as marked when its `Qt::UserRole` data is a list of two strings. The
  // loop runs over the right list and indexes both, so they must have equally many rows.
  static QStringList rowsOf(const MismatchDialog& dialog) {
    QStringList rows;
    for (int i = 0; i < dialog.loadedList->count(); ++i) {
      const QListWidgetItem* left = dialog.currentList->item(i);
      const QListWidgetItem* right = dialog.loadedList->item(i);
      const bool marked = left->data(Qt::UserRole).toStringList().size() == 2 ||
                          right->data(Qt::UserRole).toStringList().size() == 2;
      rows << left->text() + (marked ? " * " : " | ") + right->text();
    }
    return rows;
  }

  QStringList messageTitles() const {
    QStringList titles;
    for (const auto& message : machine.prompter->messages) titles << message.title;
    return titles;
  }

  WindowMachine machine;
  std::unique_ptr<ListFilesWindow> window;
  QString config;
  QStringList lists;
  std::optional<QStringList> opened;
  QString openedVersion;
};

// ---- export ------------------------------------------------------------------

struct ExportCase {
  const char* name;
  const char* typed;
  const char* written;
};

class ExportNames : public ListFiles, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportNames, shouldReplaceOnlyTheLastExtensionByXml) {
  const testsupport::TempDir target;
  // Needed by the dottedFolder case, whose dot sits in the folder name and must not be taken for
  // an extension.
  target.makeDir("x.y");
  machine.prompter->fileNames.push_back(target.filePath(GetParam().typed));
  QTest::mouseClick(window->saveListBttn, Qt::LeftButton);
  // Both folders are listed, hidden files included since `.xml.xml` starts with a dot, so a stray
  // extra file fails the test too.
  const QStringList written = QDir(target.path()).entryList(QDir::Files | QDir::Hidden) +
                              QDir(target.filePath("x.y")).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(written, QStringList{QFileInfo(GetParam().written).fileName()});
  EXPECT_TRUE(QFileInfo::exists(target.filePath(GetParam().written)));
  ASSERT_EQ(machine.prompter->fileDialogs.size(), 1u);
  EXPECT_EQ(machine.prompter->fileDialogs[0], (QStringList{"save", "Save mod list", modLists()}));
}

// The text after the last dot is replaced: `a.b.c` gives `a.b.xml` and `list.` gives `list.xml`.
// An existing xml extension keeps its case, and a dot at the very start begins a name, so `.xml`
// becomes `.xml.xml`.
INSTANTIATE_TEST_SUITE_P(Table, ExportNames,
                         ::testing::Values(ExportCase{"plain", "mylist", "mylist.xml"},
                                           ExportCase{"txt", "mylist.txt", "mylist.xml"},
                                           ExportCase{"upperXml", "mylist.XML", "mylist.XML"},
                                           ExportCase{"twoDots", "a.b.c", "a.b.xml"},
                                           ExportCase{"bak", "list.xml.bak", "list.xml.xml"},
                                           ExportCase{"endingDot", "list.", "list.xml"},
                                           ExportCase{"dotXmlOnly", ".xml", ".xml.xml"},
                                           ExportCase{"dottedFolder", "x.y/list", "x.y/list.xml"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFiles, cancellingTheExportShouldWriteAndShowNothing) {
  QTest::mouseClick(window->saveListBttn, Qt::LeftButton);
  EXPECT_EQ(QDir(modLists()).entryList(QDir::Files), QStringList());
  EXPECT_TRUE(machine.prompter->messages.empty());
  EXPECT_TRUE(machine.prompter->statuses.empty());
  EXPECT_EQ(listState(), lists);
}

TEST_F(ListFiles, aCorrectedNameOfAnExistingFileShouldBeReplacedOnlyAfterYes) {
  const QString existing = modLists() + "/mylist.xml";
  machine.dir.writeFile(QDir(machine.dir.path()).relativeFilePath(existing), "keep me");
  machine.prompter->fileNames = {modLists() + "/mylist", modLists() + "/mylist"};
  // One name and one answer are used per click: answer 1 declines the replacement and leaves `keep
  // me`, answer 0 confirms it. The typed name lacks `.xml`, so the clash arises only after the
  // extension has been added.
  machine.prompter->answers = {1, 0};
  QTest::mouseClick(window->saveListBttn, Qt::LeftButton);
  EXPECT_EQ(testsupport::readFileBytes(existing), "keep me");
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_TRUE(machine.prompter->messages[0].question);
  EXPECT_TRUE(machine.prompter->messages[0].text.contains("mylist.xml"));

  QTest::mouseClick(window->saveListBttn, Qt::LeftButton);
  EXPECT_TRUE(testsupport::readFileBytes(existing).contains("<li>author.mod</li>"));
  ASSERT_FALSE(machine.prompter->statuses.empty());
  EXPECT_EQ(machine.prompter->statuses.back(), "[OK] Config file (mylist.xml) saved!");
}

TEST_F(ListFiles, anExportThatCantBeWrittenShouldSayWhyAndKeepTheLists) {
  machine.dir.writeFile("plain file", "");
  // A plain file stands where the parent folder would have to be, so the write fails whatever the
  // user's permissions are.
  machine.prompter->fileNames.push_back(machine.dir.filePath("plain file/list.xml"));
  QTest::mouseClick(window->saveListBttn, Qt::LeftButton);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].icon, "critical");
  EXPECT_TRUE(machine.prompter->messages[0].text.contains("list.xml"));
  EXPECT_EQ(listState(), lists);
}

// ---- import ------------------------------------------------------------------

TEST_F(ListFiles, anExportedListShouldComeBackUnchangedThroughTheDialog) {
  machine.prompter->fileNames.push_back(modLists() + "/round");
  QTest::mouseClick(window->saveListBttn, Qt::LeftButton);
  const QString file = modLists() + "/round.xml";
  ASSERT_TRUE(QFileInfo::exists(file));
  // The file carries another game version than the running game.
  QByteArray bytes = testsupport::readFileBytes(file);
  // The running game stays at 1.4.3901 rev1, so seeing 1.3.3200 later proves that the version was
  // read from the file.
  bytes.replace("1.4.3901 rev1", "1.3.3200");
  machine.dir.writeFile(QDir(machine.dir.path()).relativeFilePath(file), bytes);

  importFile(file, false,
             [](MismatchDialog& dialog) { QTest::mouseClick(dialog.loadBttn, Qt::LeftButton); });
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, (QStringList{"ludeon.rimworld | ludeon.rimworld",
                                  "brrainz.harmony | brrainz.harmony", "author.mod | author.mod"}));
  EXPECT_EQ(openedVersion, "1.3.3200");
  EXPECT_EQ(machine.prompter->fileDialogs.back(),
            (QStringList{"open", "Load mod list", modLists()}));
  const QString populated = window->calls.filter("populate").join(',');
  EXPECT_TRUE(
      populated.contains("<version>1.3.3200</version>\n    <activeMods>\n"
                         "        <li>ludeon.rimworld</li>\n"
                         "        <li>brrainz.harmony</li>\n"
                         "        <li>author.mod</li>\n    </activeMods>"))
      << populated.toStdString();
}

TEST_F(ListFiles, cancellingAnImportShouldKeepTheSaveButtonFlashingAndTheLists) {
  window->saveBttn->flashingOn();
  // No name is queued here, so this round stops at the file dialog; the next reaches the
  // comparison dialog and cancels there.
  QTest::mouseClick(window->loadListBttn, Qt::LeftButton);
  importFile(machine.dir.writeFile("l.xml", "<version>1</version>\n<li>x</li>\n</activeMods>\n"),
             false, [](MismatchDialog& dialog) { dialog.cancel(); });
  EXPECT_TRUE(window->saveBttn->flashing);
  EXPECT_EQ(listState(), lists);
  EXPECT_TRUE(window->calls.filter("populate").isEmpty());
  EXPECT_TRUE(machine.prompter->messages.empty());
}

struct ReaderCase {
  const char* name;
  const char* file;
  QByteArray content;
  bool save;
  // The right side of the dialog, or empty for the "Mod list issue" message.
  QStringList loaded;
  const char* version;
};

class Readers : public ListFiles, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(Readers, shouldGiveTheImportOrTheMessage) {
  const ReaderCase& c = GetParam();
  importFile(machine.dir.writeFile(c.file, c.content), c.save);
  if (c.loaded.isEmpty()) {
    EXPECT_FALSE(opened);
    EXPECT_EQ(messageTitles(), QStringList{"Mod list issue"});
    EXPECT_EQ(listState(), lists);
    return;
  }
  ASSERT_TRUE(opened) << messageTitles().join(',').toStdString();
  QStringList right;
  // Keeps what follows the separator, the right side of the row. Rows with a mod on the left alone
  // give an empty string, removed on the next line: `a | ` yields nothing and `a | b` yields `b`.
  for (const QString& row : *opened) right << row.section(QRegularExpression(" [|*] "), 1);
  right.removeAll("");
  EXPECT_EQ(right, c.loaded);
  EXPECT_EQ(openedVersion, c.version);
}

// Ends inside the open `modIds` element, so a case appends its ids and the closing tags.
const QByteArray kSaveHead =
    "<savegame>\n\t<meta>\n\t\t<gameVersion>1.4.3704 rev1</gameVersion>\n"
    "\t\t<modIds>\n";

// A reader that fails can leave the file to the next. In `bad.xml` the invalid byte comes before
// the end of `activeMods`, so that list is dropped and the log block gives `brrainz.harmony` with
// the running game's version; in `late.xml` the bad bytes follow the end and change nothing.
// `one.xml` has its list on one line and is refused even though a `modIds` block follows. The
// button counts too: a list file through Import save is refused. `c.rws`, whose last id has no
// dot, gets 1.0, while `d.rws` through Import list gets the running game's version.
INSTANTIATE_TEST_SUITE_P(
    Files, Readers,
    ::testing::Values(
        ReaderCase{"crLfList",
                   "crlf.xml",
                   "<?xml version=\"1.0\"?>\r\n<ModsConfigData>\r\n  <version>1.2</version>\r\n"
                   "  <activeMods>\r\n    <li>A.b</li>\r\n\t<li>c.d</li>\t\r\n  </activeMods>\r\n"
                   "</ModsConfigData>\r\n",
                   false,
                   {"A.b", "c.d"},
                   "1.2"},
        ReaderCase{"crOnlyList",
                   "cr.xml",
                   "<version>1.2</version>\r<activeMods>\r<li>a.b</li>\r</activeMods>\r",
                   false,
                   {"a.b"},
                   "1.2"},
        ReaderCase{"singleLineListTriesNoOtherReader",
                   "one.xml",
                   "<version>1.2</version><activeMods><li>a.b</li></activeMods>\n<modIds>\n"
                   "<li>x.y</li>\n</modIds>\n",
                   false,
                   {},
                   ""},
        ReaderCase{"saveWithGameVersionFirst",
                   "a.rws",
                   kSaveHead + "\t\t\t<li>ludeon.rimworld</li>\n\t\t\t<li>author.mod</li>\n"
                               "\t\t</modIds>\n\t</meta>\n",
                   true,
                   {"ludeon.rimworld", "author.mod"},
                   "1.4.3704 rev1"},
        ReaderCase{"saveWhoseLastIdHasNoDotGetsVersionOne",
                   "c.rws",
                   "<modIds>\n<li>core</li>\n</modIds>\n",
                   true,
                   {"core"},
                   "1.0"},
        ReaderCase{"saveThroughImportList",
                   "d.rws",
                   "<modIds>\n<li>a.b</li>\n</modIds>\n",
                   false,
                   {"a.b"},
                   "1.4.3901 rev1"},
        ReaderCase{"hugsLibLog",
                   "log.txt",
                   "Loaded mods:\nHarmony(brrainz.harmony)[mv:2.2]: 0Harmony(2.2)\n\n"
                   "Core(Ludeon.RimWorld): (no assemblies)\nActive Harmony patches:\n"
                   "Bad(\xff\xfe):\n",
                   false,
                   {"brrainz.harmony", "ludeon.rimworld"},
                   "1.4.3901 rev1"},
        ReaderCase{"hugsLibLogWithoutMods",
                   "empty.txt",
                   "Loaded mods:\nActive Harmony patches:\n",
                   false,
                   {},
                   ""},
        ReaderCase{"invalidUtf8BeforeTheEndLeavesItToTheNextReader",
                   "bad.xml",
                   "Loaded mods:\nHarmony(brrainz.harmony)[mv:2.2]: 0Harmony(2.2)\n"
                   "Active Harmony patches:\n<version>1.2</version>\n<li>a\xff</li>\n"
                   "</activeMods>\n",
                   false,
                   {"brrainz.harmony"},
                   "1.4.3901 rev1"},
        ReaderCase{"invalidUtf8AfterTheEndIsNeverRead",
                   "late.xml",
                   "<version>1.2</version>\n<li>a.b</li>\n</activeMods>\n\xff\xfe\n",
                   false,
                   {"a.b"},
                   "1.2"},
        ReaderCase{"listFileThroughImportSave",
                   "list.xml",
                   "<version>1.2</version>\n<li>a.b</li>\n</activeMods>\n",
                   true,
                   {},
                   ""},
        ReaderCase{"anyOtherFile", "x.png", "\x89PNG\r\n\x1a\n", false, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFiles, aSaveWithEmptyModIdsShouldOpenTheDialogWithNothingToLoad) {
  // Has its own test because an empty `loaded` in the reader table means that a message is
  // expected, while here the dialog opens and its right side is blank.
  importFile(machine.dir.writeFile("e.rws", "<modIds>\n</modIds>\n"), true);
  ASSERT_TRUE(opened);
  EXPECT_EQ(openedVersion, "1.0");
  EXPECT_EQ(opened->filter(QRegularExpression("\\| .+$")), QStringList());
}

TEST_F(ListFiles, theSaveDialogShouldStartInSavesBesideTheConfigurationFolder) {
  // The click ends at the file dialog for want of a queued name. The configuration folder is `Game
  // data/Config`, so the start folder is its sibling `Saves`, which the fixture does not create.
  QTest::mouseClick(window->loadSaveBttn, Qt::LeftButton);
  ASSERT_EQ(machine.prompter->fileDialogs.size(), 1u);
  EXPECT_EQ(machine.prompter->fileDialogs[0],
            (QStringList{"open", "Load mod list from save file",
                         machine.dir.filePath("Game data/Saves")}));
  EXPECT_TRUE(machine.prompter->messages.empty());
}

}  // namespace

namespace {

// ---- sharing -------------------------------------------------------------------

using testsupport::HttpReply;

const QByteArray kDetailsPath = "/ISteamRemoteStorage/GetPublishedFileDetails/v0001/";

// The paste service and the Steam Web API on one loopback server.
class Sharing : public ListFiles {
 protected:
  // The base set-up must run first because it creates the window. The rows it added are then
  // cleared from `listOut`, so pages hold just the mods a test adds. The database has a link for
  // id 11 alone, which leaves 22 and the local mods to be handled without one.
  void SetUp() override {
    ListFiles::SetUp();
    window->listOut->clear();
    window->setModDatabase(testsupport::modDatabase(R"({"11": {"url": "https://db/11"}})"));
    HttpReply home = HttpReply::html("<form></form>");
    home.headers.emplace_back("Set-Cookie", "csrftoken=tok; Path=/");
    server.route("/", home);
    server.route("/api/new", HttpReply::json(R"({"status": "200", "url": "https://paste/new1"})"));
    // Time comes from the `clock` member, so a test moves past the waiting period without
    // sleeping.
    window->now = [this] { return clock; };
  }

  void addMod(const QString& name, const QString& packageId, const QString& code, bool steam) {
    add(window->listOut, Mod::fromValues({.path = "/m/" + code,
                                          .steam = steam,
                                          .code = code,
                                          .name = name,
                                          .packageId = packageId}));
  }

  // Clicks "Share"; `answers` go to the pictures question and the success box.
  void share(std::deque<int> answers) {
    machine.prompter->answers = std::move(answers);
    QTest::mouseClick(window->shareBttn, Qt::LeftButton);
  }

  // Picks the page text out of each form-encoded post. QUrlQuery leaves `+` alone, so it is turned
  // into a space first; a real plus arrives as `%2B` and is decoded only afterwards, so it
  // survives.
  QStringList posted() const {
    QStringList pages;
    for (const auto& request : server.requests())
      if (request.path == "/api/new")
        pages << QUrlQuery(QString::fromUtf8(request.body).replace('+', ' '))
                     .queryItemValue("text", QUrl::FullyDecoded);
    return pages;
  }

  testsupport::HttpServer server;
  // Declared after `server` because it needs its address; destruction runs in reverse, so the
  // redirect ends before the server does.
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
  testsupport::Clipboard clipboard{QString()};
  double clock = 1000.0;
};

TEST_F(Sharing, clipboardButtonShouldCopyTheListWithItsLinks) {
  addMod("Listed", "a.listed", "11", true);
  addMod("Local", "a.local", "Local", false);
  // A hidden row is still part of the list: the expected length is 2 and its line is copied.
  window->listOut->topLevelItem(1)->setHidden(true);
  QTest::mouseClick(window->clipboardBttn, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(),
            "[Mod list length: 2]\nListed [https://db/11]\nLocal [https:// no link (local mod)]\n");
  EXPECT_EQ(machine.prompter->statuses, std::vector<QString>{"[OK] Mod list copied to clipboard!"});
}

TEST_F(Sharing, aSharedPageWithPreviewsShouldAskSteamOnceAndCopyTheAddress) {
  addMod("Listed", "a.listed", "11", true);
  addMod("Workshop", "a.workshop", "22", true);
  addMod("Local", "a.local", "Local", false);
  server.route(kDetailsPath, HttpReply::json(R"({"response": {"publishedfiledetails": [
      {"publishedfileid": "11", "preview_url": "https://img/11.png"},
      {"publishedfileid": "22", "preview_url": "https://img/22.png"}]}})"));
  // The first 0 accepts previews and the second presses Ok on the success box, which copies the
  // address.
  share({0, 0});
  EXPECT_EQ(server.requestCount(kDetailsPath), 1);
  const auto requests = server.requests();
  const auto details = *std::find_if(requests.begin(), requests.end(),
                                     [](const auto& r) { return r.path == kDetailsPath; });
  // Both ids go in one request, and `itemcount` is 2 for three mods because the local one has no
  // workshop id to ask for. `%5B` and `%5D` are the encoded brackets.
  EXPECT_EQ(details.body, "itemcount=2&publishedfileids%5B0%5D=11&publishedfileids%5B1%5D=22");
  ASSERT_EQ(posted().size(), 1);
  EXPECT_TRUE(
      posted()[0].contains("1. ![](https://img/11.png?imw=100&imh=100&impolicy=Letterbox) "
                           "[Listed](https://db/11 packageId: a.listed)\r"));
  EXPECT_TRUE(posted()[0].contains("!!! warning 3. Local {packageId: a.local}\r"));
  EXPECT_EQ(QApplication::clipboard()->text(), "https://paste/new1");
  EXPECT_EQ(window->rentryTime, std::optional<double>(1000.0));
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  EXPECT_EQ(machine.prompter->messages[0].ok, "Share with previews");
  EXPECT_EQ(machine.prompter->messages[1].ok, "Ok");
  for (const auto& busy : machine.prompter->busyRecords()) EXPECT_FALSE(busy->open);
}

TEST_F(Sharing, aFailedDetailsRequestShouldStillShareWithTheDefaultPicture) {
  addMod("Workshop", "a.workshop", "22", true);
  server.route(kDetailsPath, HttpReply::html("not json"));
  // Answer 1 closes the success box without copying, hence the empty clipboard at the end.
  share({0, 1});
  ASSERT_EQ(posted().size(), 1);
  EXPECT_TRUE(posted()[0].contains("steam_workshop_default_image.png?imw=100"));
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST_F(Sharing, anEmptyIdListShouldAskSteamNothing) {
  addMod("Local", "a.local", "Local", false);
  share({0, 0});
  EXPECT_EQ(server.requestCount(kDetailsPath), 0);
  EXPECT_EQ(posted().size(), 1);
}

TEST_F(Sharing, pagesUpTo199999CharactersShouldBeSentAndLongerOnesRefused) {
  // An unlinked mod's line: the page's length follows its name's.
  addMod("", "x", "Local", false);
  // An empty name measures everything on the page except the name. A name of `length - bare`
  // characters then makes the page exactly `length` long; if the bare page took 80, the two names
  // would have 199919 and 199920.
  window->toRentry(false);
  const int bare = posted().at(0).size();
  // An answered share starts a ten-second wait, so the clock is moved on or the next page would be
  // refused for its timing, not its length.
  clock += 20;
  for (const int length : {199999, 200000}) {
    window->listOut->clear();
    addMod(QString(length - bare, 'n'), "x", "Local", false);
    // Clears the box from the previous share, so the single message checked at the end belongs to
    // the 200000 round.
    machine.prompter->messages.clear();
    window->toRentry(false);
    clock += 20;
  }
  ASSERT_EQ(posted().size(), 2);
  EXPECT_EQ(posted()[1].size(), 199999);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Mod list length exceeded");
  EXPECT_TRUE(machine.prompter->messages[0].text.contains("too long 200000 chars."));
}

TEST_F(Sharing, aShareWithinTenSecondsOfAnAnswerShouldBeRefused) {
  addMod("Local", "a.local", "Local", false);
  window->toRentry(false);
  // 9.9 seconds after the answer is refused and exactly 10 is allowed. The refused try must not
  // restart the wait, or the share at 1010.0, a tenth of a second later, would fail as well.
  clock = 1009.9;
  window->toRentry(false);
  EXPECT_EQ(posted().size(), 1);
  EXPECT_EQ(machine.prompter->messages.back().text,
            "Do not send lists to often, wait for 10 seconds.");
  clock = 1010.0;
  window->toRentry(false);
  EXPECT_EQ(posted().size(), 2);
  EXPECT_EQ(window->rentryTime, std::optional<double>(1010.0));
}

TEST_F(Sharing, anErrorAnswerShouldBeShownAndStartTheWait) {
  addMod("Local", "a.local", "Local", false);
  server.route("/api/new",
               HttpReply::json(R"({"status": "400", "content": "Bad", "errors": "No."})"));
  window->toRentry(false);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "An issue occured");
  // `content` and `errors` are joined without a space, and the full stop is gone: `Bad` and `No.`
  // become `BadNo`.
  EXPECT_EQ(machine.prompter->messages[0].text, "Error:\nerror: BadNo");
  // A refusal by the service is still an answer, so it starts the wait like a success does.
  EXPECT_EQ(window->rentryTime, std::optional<double>(1000.0));
}

TEST_F(Sharing, aServiceThatNeverAnswersShouldGiveUpInBoundedTime) {
  addMod("Local", "a.local", "Local", false);
  server.route("/api/new", HttpReply::behaving(HttpReply::Behaviour::NeverAnswer));
  http::Options options = http::HttpClient::defaultOptions();
  // Brings the total limit down to 1.5 seconds so the test ends soon; it applies while `shortWait`
  // is in scope.
  options.totalTimeout = std::chrono::milliseconds(1500);
  const testsupport::ScopedHttpOptions shortWait(options);
  // 900 is 100 seconds before the clock, far enough to pass the wait check. It is also a marker:
  // with no answer the value must stay, so the user can retry at once.
  window->rentryTime = 900.0;
  QElapsedTimer timer;
  timer.start();
  window->toRentry(false);
  EXPECT_LT(timer.elapsed(), 10000);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "An issue occured");
  EXPECT_TRUE(machine.prompter->messages[0].text.contains("Internet connection"));
  EXPECT_EQ(window->rentryTime, std::optional<double>(900.0));
}

}  // namespace
