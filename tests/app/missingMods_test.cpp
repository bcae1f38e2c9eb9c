/*
 * Tests the dialog that offers Workshop ids for missing mods and passes the chosen ones on. Each
 * package id gets a row with a combo box, filled from a small mod database and preset to the
 * candidate nearest the game version. One button queues the choices in the window's SteamCMD
 * download list; the other runs a child program that subscribes to them and then opens Steam's
 * downloads page. SteamChildWindow chooses that child and notes whether it had left its trace
 * before the page was opened. Tests of the buttons edit the boxes first and read the window's
 * list, messages or files afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <nlohmann/json.hpp>

#include "child_programs.h"
#include "dialogs/downloadMissingModsDialog.h"
#include "steam_child.h"
#include "support/fake_steam.h"
#include "support/http_server.h"
#include "support/mod_database.h"
#include "support/qt_printers.h"
#include "support/workshop_pages.h"
#include "ui_design.h"
// After the form header.
#include "support/kolvanix_window.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

// The window whose Steam child is `program` (the fixture's recording `subscribe` unless
// a test says otherwise); it notes whether that child had ended when the Steam client's
// download page was asked for.
class SteamChildWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  QString childProgram() const override { return program; }
  bool tryToOpen(const QString& filename, const launching::LaunchParams& params = {},
                 bool sh = false, bool shell = false, bool wait = false,
                 const std::optional<QString>& cwd = std::nullopt) override {
    // Worked out before the opening is recorded. Either trace of a child's work counts: the file
    // left by the fixture's `subscribe`, or a line in the fake Steam log. A page opened before the
    // child did anything would leave this false.
    childEndedFirst =
        QFileInfo::exists(subscribed()) || !testsupport::fakeSteamLog(workingFolder()).isEmpty();
    return RecordingWindow::tryToOpen(filename, params, sh, shell, wait, cwd);
  }
  // The recorded starts and openings.
  QStringList opened() const { return calls.filter(QRegularExpression("^tryToOpen ")); }
  // Where the fixture's `subscribe` leaves what it got.
  QString subscribed() const { return QDir(workingFolder()).filePath("subscribe.json"); }

  QString program = testsupport::childFixture();
  bool childEndedFirst = false;
};

class MissingModsDialog : public ::testing::Test {
 protected:
  std::unique_ptr<DownloadMissingModsDialog> open(const QStringList& ids,
                                                  const QString& gameVersion = "1.4.3901 rev1") {
    // The version goes in before the dialog is built, because the rows choose their candidates by
    // it while they are made. Only its start matters to the choice: "1.4.3901 rev1" is compared as
    // 1.4.
    window.gv->setText(gameVersion);
    return std::make_unique<DownloadMissingModsDialog>(&window, ids);
  }
  static QTreeWidgetItem* row(DownloadMissingModsDialog& dialog, const QString& id) {
    return dialog.missingModsTree->findItems(id, Qt::MatchExactly, 0).value(0);
  }
  static QComboBox* combo(DownloadMissingModsDialog& dialog, const QString& id) {
    return qobject_cast<QComboBox*>(dialog.missingModsTree->itemWidget(row(dialog, id), 2));
  }

  WindowMachine machine;
  SteamChildWindow window{machine};
};

}  // namespace

TEST_F(MissingModsDialog, layoutShouldFollowTheForm) {
  auto dialog = open({});
  EXPECT_EQ(dialog->windowTitle(), "Download missing mods dialog");
  EXPECT_EQ(dialog->missingModsTree->columnCount(), 5);
  EXPECT_EQ(dialog->missingModsTree->headerItem()->text(2), "SteamID");
  EXPECT_TRUE(dialog->missingModsTree->isSortingEnabled());
  EXPECT_EQ(dialog->instructions->text().split('\n').size(), 3);
  EXPECT_FALSE(dialog->instructions->wordWrap());
}

TEST_F(MissingModsDialog, rowsShouldOfferCandidatesNearestTheGameVersion) {
  window.setModDatabase(testsupport::modDatabase(R"({
    "1": {"packageId": "a.b", "gameVersions": ["1.0", "1.1", "1.2", "1.3"], "steamName": "A"},
    "2": {"packageId": "a.b", "gameVersions": ["1.4"], "steamName": "B"},
    "3": {"packageId": "tie", "gameVersions": ["1.3"], "steamName": "T1"},
    "4": {"packageId": "tie", "gameVersions": ["1.5"], "steamName": "T2"},
    "5": {"packageId": "far", "gameVersions": ["3.0"], "steamName": "F"},
    "6": {"gameVersions": ["1.4"], "steamName": "no id"},
    "7": {"packageId": "odd", "gameVersions": ["x"], "steamName": "O1"},
    "8": {"packageId": "odd", "steamName": "O2"}})"));
  // Six ids give five rows: "a.b_steam" and "a.b" share one.
  auto dialog = open({"a.b_steam", "none.here", "a.b", "tie", "far", "odd"});
  EXPECT_EQ(dialog->missingModsTree->topLevelItemCount(), 5);
  // Candidate 1 offers 1.3 at best, about 0.1 from 1.4, while candidate 2 offers 1.4 itself and
  // wins.
  EXPECT_EQ(combo(*dialog, "a.b")->currentText(), "2");
  EXPECT_EQ(row(*dialog, "a.b")->text(3), "1.4");
  EXPECT_EQ(row(*dialog, "a.b")->text(4), "B");
  // The count of candidates is stored as a number, not as text, which lets the sortable tree put
  // 10 after 2.
  EXPECT_EQ(row(*dialog, "a.b")->data(1, Qt::DisplayRole), QVariant(2));
  // 1.3 and 1.5 stand 0.0999... and 0.1000... from 1.4: 1.3 is nearer.
  EXPECT_EQ(combo(*dialog, "tie")->currentText(), "3");
  // A lone candidate is chosen however far off it is: 3.0 lies 1.6 away from 1.4.
  EXPECT_EQ(combo(*dialog, "far")->currentText(), "5");
  EXPECT_EQ(row(*dialog, "far")->text(3), "3.0");
  // Neither candidate has a version that reads as a number: 7 has "x" and 8 has none. The first
  // one is kept.
  EXPECT_EQ(combo(*dialog, "odd")->currentText(), "7");
  EXPECT_EQ(row(*dialog, "odd")->text(3), "x");
  EXPECT_EQ(combo(*dialog, "none.here")->count(), 0);
  EXPECT_EQ(row(*dialog, "none.here")->data(1, Qt::DisplayRole), QVariant(0));
  EXPECT_EQ(row(*dialog, "none.here")->text(3), "NONE");
  EXPECT_EQ(row(*dialog, "none.here")->text(4), "NONE");

  // 1.5 lies as far from 1.4 as from 1.6: the later candidate wins the tie.
  auto between = open({"tie"}, "1.5.0");
  EXPECT_EQ(combo(*between, "tie")->currentText(), "4");
  // No version: each row keeps its first candidate.
  auto noVersion = open({"a.b"}, "");
  EXPECT_EQ(combo(*noVersion, "a.b")->currentText(), "1");

  QComboBox* box = combo(*dialog, "a.b");
  box->lineEdit()->clear();
  // Key presses show that the row follows what is typed. 999 is no candidate, so version and name
  // fall back to NONE; setting the candidate id 1 below brings back A.
  QTest::keyClicks(box->lineEdit(), "999");
  EXPECT_EQ(row(*dialog, "a.b")->text(3), "NONE");
  EXPECT_EQ(row(*dialog, "a.b")->text(4), "NONE");
  QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
  box->setEditText("1");
  EXPECT_EQ(row(*dialog, "a.b")->text(4), "A");
}

TEST_F(MissingModsDialog, aWorkshopIdShouldShowWholeInItsBoxAtEveryFontSize) {
  window.setModDatabase(testsupport::modDatabase(
      R"({"3012345678": {"packageId": "a.b", "gameVersions": ["1.4"], "steamName": "A"}})"));
  // The font belongs to the whole application, so it is kept here and given back at the end for
  // the tests that follow.
  const QFont font = QApplication::font();
  for (const int points : {9, 14, 24}) {
    QFont sized = font;
    sized.setPointSize(points);
    QApplication::setFont(sized);
    auto dialog = open({"a.b", "none.here"});
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Chosen from the database, and typed where there is no candidate.
    combo(*dialog, "none.here")->setEditText("3087654321");
    for (const QString& id : {QStringLiteral("a.b"), QStringLiteral("none.here")}) {
      QLineEdit* field = combo(*dialog, id)->lineEdit();
      QCoreApplication::processEvents();
      // A line edit keeps two pixels on each side of its text.
      EXPECT_GE(field->contentsRect().width() - 4,
                field->fontMetrics().horizontalAdvance(field->text()))
          << id.toStdString() << " at " << points << " points";
      EXPECT_EQ(combo(*dialog, id)->toolTip(), field->text());
    }
  }
  QApplication::setFont(font);
}

TEST_F(MissingModsDialog, steamCmdShouldQueueEveryNonEmptyChoice) {
  testsupport::HttpServer server;
  // While this lives, web addresses lead to the local server, which is why the expected pages are
  // built from `server.url`.
  testsupport::ScopedWebRedirect redirect(server.baseUrl());
  window.ignoreDateStampsBox->setChecked(true);
  machine.prompter->answers.push_back(0);
  window.setModDatabase(testsupport::modDatabase(R"({"1": {"packageId": "a.b"}})"));
  // Only "empty" keeps an empty box and is left out. The other texts are queued as they stand:
  // letters are accepted, and the spaces of " 12 " stay both in the text and in the address.
  auto dialog = open({"a.b", "letters", "blank", "empty"});
  combo(*dialog, "letters")->setEditText("abc");
  combo(*dialog, "blank")->setEditText(" 12 ");
  dialog->show();
  dialog->downloadSteamCMDBttn->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(window.tabWidget->currentWidget()->objectName(), "tab_4");
  QStringList rows;
  for (int i = 0; i < window.modsDownloadList->count(); ++i)
    rows << window.modsDownloadList->item(i)->text() + " | " +
                window.modsDownloadList->item(i)->toolTip();
  // Sorted so that the queue's own order does not matter; a space comes before digits, and digits
  // before letters.
  rows.sort();
  const QString page = server.url("sharedfiles/filedetails/?id=");
  EXPECT_EQ(rows,
            (QStringList{" 12  | " + page + " 12 ", "1 | " + page + "1", "abc | " + page + "abc"}));
}

TEST_F(MissingModsDialog, MissingModAddressOfAFailedLookupShouldBeItsOwnAndTheOthersQueued) {
  testsupport::HttpServer server;
  testsupport::ScopedWebRedirect redirect(server.baseUrl());
  // This answer serves the lookup of id 1, whose row then shows the title Big Mod in place of the
  // number.
  server.route(workshoppages::kApiPath, testsupport::HttpReply::json(workshoppages::apiAnswer(
                                            workshoppages::apiItem("Big Mod", 1615000000))));
  window.setModDatabase(testsupport::modDatabase(R"({"1": {"packageId": "a.b"}})"));
  auto dialog = open({"a.b", "letters"});
  // No whole-number id: its lookup fails.
  combo(*dialog, "letters")->setEditText("abc");
  dialog->show();
  dialog->downloadSteamCMDBttn->click();

  const QString page = server.url("sharedfiles/filedetails/?id=");
  // A failed lookup does not stop the rest: id 1 is queued, while "abc" appears only in the
  // details of the second message, under its own address.
  ASSERT_EQ(window.modsDownloadList->count(), 1);
  EXPECT_EQ(window.modsDownloadList->item(0)->text(), "Big Mod");
  EXPECT_EQ(window.modsDownloadList->item(0)->toolTip(), page + "1");
  const auto& messages = machine.prompter->messages;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].title, "Date Stamping");
  EXPECT_EQ(messages[1].title, "Some mods were not checked");
  EXPECT_EQ(
      messages[1].details,
      "Next mods were not checked and will not be added to download list:\n\n" + page + "abc");
}

TEST_F(MissingModsDialog, steamShouldSubscribeEveryWholeNumberThenOpenTheDownloads) {
  window.setModDatabase(testsupport::modDatabase(R"({"1": {"packageId": "a.b"}})"));
  const QString steamMods = machine.dir.makeDir("workshop");
  window.sm->setText(steamMods);
  auto dialog = open({"a.b", "letters", "blank", "signed"});
  combo(*dialog, "letters")->setEditText("abc");
  combo(*dialog, "blank")->setEditText(" 12 ");
  combo(*dialog, "signed")->setEditText("+7");
  dialog->show();
  dialog->downloadSteamBttn->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(window.opened(), QStringList{"tryToOpen [steam://open/downloads] [defaults]"});
  EXPECT_TRUE(window.childEndedFirst);
  // The rows as the tree shows them (descending names); the code a whole number, the
  // path the text as it was typed.
  const auto record = [&](int code, const QString& text) {
    return nlohmann::json{{"code", code}, {"path", QDir(steamMods).filePath(text).toStdString()}};
  };
  const nlohmann::json expected = {
      {"toSub", {record(7, "+7"), record(12, " 12 "), record(1, "1")}}};
  // With exceptions turned off, text that is not JSON parses to a discarded value, so the
  // comparison fails instead of the test throwing.
  EXPECT_EQ(nlohmann::json::parse(testsupport::readFileBytes(window.subscribed()).toStdString(),
                                  nullptr, false)
                .dump(),
            expected.dump());
}

TEST_F(MissingModsDialog, steamWithNothingChosenShouldStillRunTheChild) {
  auto dialog = open({"none.here", "blank"});
  combo(*dialog, "blank")->setEditText("  ");
  dialog->show();
  dialog->downloadSteamBttn->click();
  EXPECT_FALSE(dialog->isVisible());
  // Two spaces are no whole number and "none.here" has no candidate, so the list is empty. The
  // child still writes its file, and that file is what makes `childEndedFirst` true below.
  EXPECT_EQ(testsupport::readFileBytes(window.subscribed()), R"({"toSub":[]})");
  EXPECT_EQ(window.opened(), QStringList{"tryToOpen [steam://open/downloads] [defaults]"});
  EXPECT_TRUE(window.childEndedFirst);
}

TEST_F(MissingModsDialog, steamShouldReachTheClientThroughTheGamesLibrary) {
  testsupport::TempDir dir;
  testsupport::ChildShown shown{dir};
  const QString game = dir.makeDir("Game");
  testsupport::installFakeSteamInGame(game);
  window.gf->setText(game);
  // Steam's client library reads the app id from a file of this name in the working directory of
  // the process.
  machine.dir.writeFile("work/steam_appid.txt", "294100");
  machine.dir.writeFile("work/fake_steam.txt", "");
  // The built program takes the place of the recording fixture, so the proof of its work is the
  // fake Steam log, not `subscribe.json`.
  window.program = testsupport::builtProgram(QStringLiteral("Kolvanix"));
  window.setModDatabase(testsupport::modDatabase(R"({"1": {"packageId": "a.b"}})"));
  auto dialog = open({"a.b", "blank"});
  combo(*dialog, "blank")->setEditText(" 12 ");
  dialog->downloadSteamBttn->click();
  // Each request gets its answer before the next one is sent, and the shutdown comes last. 12
  // precedes 1 because the tree sorts names downwards and "blank" stands above "a.b".
  EXPECT_EQ(testsupport::fakeSteamLog(window.workingFolder()),
            (QStringList{"init", "request subscribe 12", "answer 12 1", "request subscribe 1",
                         "answer 1 1", "shutdown"}));
  // The child showed its own progress window.
  EXPECT_EQ(shown.summary(), (QStringList{"progress 2", "step 1 shown", "step 2 hidden"}));
  EXPECT_EQ(window.opened(), QStringList{"tryToOpen [steam://open/downloads] [defaults]"});
  EXPECT_TRUE(window.childEndedFirst);
}
