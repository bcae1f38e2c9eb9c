/*
 * Drives the mod update dialog against a local HTTP server that plays the Workshop, and checks its
 * layout, lookups, date comparison, filtering and the final download. Each row starts from a mod
 * and the stamp it was last given; a check looks up the ticked rows, leaves ticked those whose
 * date differs and unticks those that are equal or failed. Only after such a check will an update
 * queue the rows and hand them to SteamCMD, here a fake one. A test therefore sets the server's
 * reply before it clicks the check button, and that click returns once the lookups are over.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "dialogs/downloadDialog.h"
#include "rmods/mod.h"
#include "rmods/steamMod.h"
#include "support/http_server.h"
#include "support/workshop_pages.h"
#include "ui_design.h"
// After the form header.
#include "app/download_window.h"
#include "app/fake_steamcmd.h"
#include "support/qt_printers.h"
#include "utils/qt_utils.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::titles;
using testsupport::WindowMachine;

namespace {

// 2021-06-05 13:33:20 UTC, on the Workshop "5 Jun, 2021 @ 6:33am" (US Pacific).
constexpr qint64 kUpdated = workshoppages::kPageTime2021;
// The same moment as kUpdated in the form the stamps have, without the 20 seconds.
const QString kUpdatedText = QStringLiteral("5 Jun, 2021 @ 6:33am");
// 2021-06-05 00:05 US Pacific.
constexpr qint64 kJustAfterMidnight = 1622876700;

// Members are built in the order of their declaration, and that order matters: the window is
// created while pageRedirect points at pageServer, and only then do the second server and its
// redirect take over for the lookups.
class UpdateCheckerDialog : public ::testing::Test {
 protected:
  // The window's browser loads its start page from a server of its own, so the
  // lookups' server counts the lookups alone.
  UpdateCheckerDialog()
      : pageRedirect(pageServer.baseUrl()),
        redirect(std::make_unique<testsupport::ScopedWebRedirect>(server.baseUrl())) {}

  // Every lookup gets this same item whatever id it asks for, so rows differ only in their stamps.
  // A later call puts a new reply in place of the old one.
  void answer(qint64 updated, int delayMs = 0) {  // NOLINT
    HttpReply reply =
        HttpReply::json(workshoppages::apiAnswer(workshoppages::apiItem("Big Mod", updated)));
    reply.delayMs = delayMs;
    server.route(workshoppages::kApiPath, reply);
  }

  // A dialog over mods named by `names`, each with its stamp; ids 1001, 1002, ...
  std::unique_ptr<DownloadDialog> open(const std::vector<std::pair<QString, QString>>& mods,
                                       const QStringList& unconverted = {}) {
    std::vector<DownloadDialog::CheckEntry> entries;
    // Incremented before use, so the first mod gets 1001.
    int id = 1000;
    for (const auto& [name, stamp] : mods)
      entries.emplace_back(
          Mod::fromValues({.path = "/mods/" + name, .code = QString::number(++id), .name = name}),
          stamp);
    return std::make_unique<DownloadDialog>(&window, std::move(entries), unconverted);
  }

  // Finds hidden rows too. Without a match value(0) gives a null pointer, and with equal names the
  // first match.
  static QTreeWidgetItem* row(DownloadDialog& dialog, const QString& name) {
    return dialog.downloadTree->findItems(name, Qt::MatchExactly, 0).value(0);
  }
  // Counts hidden rows as well, so a test can see whether a filtered row kept its tick.
  static QStringList checkedNames(DownloadDialog& dialog) {
    QStringList names;
    for (int i = 0; i < dialog.downloadTree->topLevelItemCount(); ++i)
      if (dialog.downloadTree->topLevelItem(i)->checkState(0) == Qt::Checked)
        names << dialog.downloadTree->topLevelItem(i)->text(0);
    // Sorted, so the result does not depend on how the tree is sorted; expected lists have to be
    // alphabetical.
    names.sort();
    return names;
  }
  static void checkAll(DownloadDialog& dialog) {
    for (int i = 0; i < dialog.downloadTree->topLevelItemCount(); ++i)
      dialog.downloadTree->topLevelItem(i)->setCheckState(0, Qt::Checked);
  }

  // Destruction runs in reverse: the lookups' redirect and server go first, then the window, and
  // the page server last.
  HttpServer pageServer;
  testsupport::ScopedWebRedirect pageRedirect;
  WindowMachine machine;
  testsupport::DownloadWindow window{machine, true};
  HttpServer server;
  std::unique_ptr<testsupport::ScopedWebRedirect> redirect;
};

}  // namespace

// Covers what the dialog shows before any lookup, so no reply is set on the server.
TEST_F(UpdateCheckerDialog, layoutShouldFollowTheForm) {
  auto dialog = open({{"b", "5 Mar, 2021 @ 2:30pm"}, {"a", ""}});
  EXPECT_EQ(dialog->windowTitle(), "Mods Updater");
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->downloadTree->columnCount(), 6);
  EXPECT_TRUE(dialog->downloadTree->isColumnHidden(1));
  EXPECT_TRUE(dialog->downloadTree->isColumnHidden(4));
  EXPECT_FALSE(dialog->downloadTree->isColumnHidden(5));
  EXPECT_EQ(dialog->downloadTree->headerItem()->text(5), "Outdated (days)");
  EXPECT_TRUE(dialog->downloadTree->isSortingEnabled());
  EXPECT_EQ(dialog->unconvertedBttn->text(), "Unsupported mods (needs conversion): 0");
  // In the tree's sort order (Qt's default indicator: column 0, descending), not
  // in the order given.
  EXPECT_EQ(dialog->downloadTree->topLevelItem(0)->text(0), "b");
  dialog->downloadTree->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(dialog->downloadTree->topLevelItem(0)->text(0), "a");
  // The stamp text is parsed into a date and time, 2:30pm becoming 14:30, while the empty stamp of
  // "a" leaves its cell empty.
  EXPECT_EQ(row(*dialog, "b")->data(2, Qt::DisplayRole).toDateTime(),
            QDateTime(QDate(2021, 3, 5), QTime(14, 30)));
  EXPECT_EQ(row(*dialog, "a")->text(2), "");
  EXPECT_EQ(row(*dialog, "a")->checkState(0), Qt::Unchecked);

  // With no unconverted mods the button still opens its message, and the details end after the
  // heading.
  dialog->unconvertedBttn->click();
  ASSERT_EQ(titles(machine.prompter->messages), QStringList{"Unsupported mods"});
  EXPECT_EQ(machine.prompter->messages[0].details,
            "Next mods do not support Kolvanix Update feature and should be converted:\n\n");
}

TEST_F(UpdateCheckerDialog, twentyRowsShouldBeLookedUpEightAtATime) {
  // Early arrivals wait longest, so later lookups end first.
  std::vector<HttpReply> answers;
  for (int i = 0; i < 20; ++i) {
    HttpReply reply =
        HttpReply::json(workshoppages::apiAnswer(workshoppages::apiItem("Big Mod", kUpdated)));
    // From 400 ms for the first arrival down to 400 - 15 * 19 = 115 ms for the last, so replies
    // come back in a different order than they were asked for.
    reply.delayMs = 400 - 15 * i;
    answers.push_back(reply);
  }
  server.routeSequence(workshoppages::kApiPath, answers);
  std::vector<std::pair<QString, QString>> mods;
  // Padded to two digits, mod00 to mod19, which gives every row a name of its own.
  for (int i = 0; i < 20; ++i)
    mods.emplace_back(QStringLiteral("mod%1").arg(i, 2, 10, QChar('0')), kUpdatedText);
  auto dialog = open(mods);
  checkAll(*dialog);
  dialog->checkBttn->click();
  EXPECT_EQ(server.requestCount(workshoppages::kApiPath), 20);
  // Exactly 8 says two things: the limit is never exceeded, and it is really reached rather than
  // the lookups running one by one.
  EXPECT_EQ(server.peakOpenRequests(), 8);
  // Equal dates: nothing marked.
  EXPECT_TRUE(checkedNames(*dialog).isEmpty());
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(UpdateCheckerDialog, datesShouldMarkRowsWithTheirDayCounts) {
  answer(kUpdated);
  auto dialog = open({{"equal", kUpdatedText}, {"later", "6 Jun, 2021 @ 6:33am"}, {"empty", ""}});
  // A value planted beforehand: it has to survive, which shows that an equal row's day count is
  // not touched.
  row(*dialog, "equal")->setData(5, Qt::DisplayRole, 7);
  checkAll(*dialog);
  dialog->checkBttn->click();
  // Any difference keeps the tick, even a stamp newer than the Workshop's, and so does a missing
  // stamp.
  EXPECT_EQ(checkedNames(*dialog), (QStringList{"empty", "later"}));
  EXPECT_EQ(row(*dialog, "equal")->data(5, Qt::DisplayRole), QVariant(7));
  // The Workshop's date is shown in US Pacific time to the minute: 13:33:20 UTC becomes 6:33.
  // Dropping the seconds is what lets it equal a stamp that has none.
  EXPECT_EQ(row(*dialog, "equal")->data(3, Qt::DisplayRole).toDateTime(),
            QDateTime(QDate(2021, 6, 5), QTime(6, 33)));
  // Workshop date minus stamp: 5 June less 6 June is -1. The row without a stamp has nothing to
  // subtract and shows 0.
  EXPECT_EQ(row(*dialog, "later")->data(5, Qt::DisplayRole), QVariant(-1));
  EXPECT_EQ(row(*dialog, "empty")->data(5, Qt::DisplayRole), QVariant(0));
  // The lookup replaces the row's record with a SteamMod, while open() gave it a plain Mod.
  EXPECT_TRUE(rowRecordAs<SteamMod>(row(*dialog, "later")->data(0, Qt::UserRole)));

  // The two times are ten minutes apart, 11:55pm and 12:05am, but on different Pacific days, so
  // the count is 1. Counting full 24 hours would give 0, and so would UTC days, as both fall on 5
  // June there.
  answer(kJustAfterMidnight);
  auto late = open({{"late", "4 Jun, 2021 @ 11:55pm"}});
  checkAll(*late);
  late->checkBttn->click();
  EXPECT_EQ(row(*late, "late")->data(5, Qt::DisplayRole), QVariant(1));
}

TEST_F(UpdateCheckerDialog, aFailedLookupShouldBeReportedOnce) {
  server.route(workshoppages::kApiPath, HttpReply::json(workshoppages::kUnknownItem));
  auto dialog = open({{"gone", kUpdatedText}, {"fine", kUpdatedText}});
  // Nothing is ticked yet, so the click ends in a message.
  dialog->checkBttn->click();
  EXPECT_EQ(machine.prompter->messages[0].text,
            "You should choose atleast one mod before doing that.");
  machine.prompter->messages.clear();

  row(*dialog, "gone")->setCheckState(0, Qt::Checked);
  dialog->checkBttn->click();
  ASSERT_EQ(titles(machine.prompter->messages), QStringList{"Some mods were not checked"});
  EXPECT_EQ(machine.prompter->messages[0].details, "Next mods were not checked:\n\ngone");
  // A failed row loses its tick, so the next check leaves it out unless it is ticked again.
  EXPECT_EQ(row(*dialog, "gone")->checkState(0), Qt::Unchecked);

  // The second check succeeds for another row and must stay silent: failures of an earlier check
  // are not carried over.
  machine.prompter->messages.clear();
  answer(kUpdated);
  row(*dialog, "fine")->setCheckState(0, Qt::Checked);
  dialog->checkBttn->click();
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(UpdateCheckerDialog, aWorkshopThatNeverAnswersShouldEndTheCheckInBoundedTime) {
  http::Options shortWaits;
  // Even if the two lookups ran one after the other, 2 * 300 ms would stay far below the 3000 ms
  // allowed further down.
  shortWaits.connectTimeout = std::chrono::milliseconds(300);
  shortWaits.totalTimeout = std::chrono::milliseconds(300);
  const testsupport::ScopedHttpOptions options(shortWaits);
  server.route(workshoppages::kApiPath, HttpReply::behaving(HttpReply::Behaviour::NeverAnswer));
  auto dialog = open({{"silent", kUpdatedText}, {"mute", kUpdatedText}});
  checkAll(*dialog);
  QElapsedTimer timer;
  timer.start();
  dialog->checkBttn->click();
  EXPECT_LT(timer.elapsed(), 3000);
  // One request for each row, so a timeout is not followed by another try.
  EXPECT_EQ(server.requestCount(workshoppages::kApiPath), 2);
  ASSERT_EQ(titles(machine.prompter->messages), QStringList{"Some mods were not checked"});
  EXPECT_EQ(machine.prompter->messages[0].details, "Next mods were not checked:\n\nsilent\nmute");
  EXPECT_TRUE(checkedNames(*dialog).isEmpty());
  // The busy window came and went.
  const auto& busy = *machine.prompter->busyRecords().back();
  EXPECT_EQ(busy.title, "Please wait");
  EXPECT_EQ(busy.label, "Checking mod updates...");
  EXPECT_FALSE(busy.open);
}

TEST_F(UpdateCheckerDialog, selectionAndFilterShouldSpareHiddenRows) {
  auto dialog = open({{"xabcx", ""}, {"other", ""}, {"active", ""}});
  // Typed in capitals against "xabcx": the filter ignores letter case and matches inside the name.
  QTest::keyClicks(dialog->filterName, "ABC");
  EXPECT_FALSE(row(*dialog, "xabcx")->isHidden());
  EXPECT_TRUE(row(*dialog, "other")->isHidden());
  dialog->selectAllBttn->click();
  EXPECT_EQ(checkedNames(*dialog), QStringList{"xabcx"});
  // The button toggles: with the visible rows all ticked, a second click unticks them.
  dialog->selectAllBttn->click();
  EXPECT_TRUE(checkedNames(*dialog).isEmpty());
  // A tick on a hidden row neither turns the next click into an untick nor gets lost by it.
  row(*dialog, "other")->setCheckState(0, Qt::Checked);
  dialog->selectAllBttn->click();
  EXPECT_EQ(checkedNames(*dialog), (QStringList{"other", "xabcx"}));

  auto* activeRow = new QTreeWidgetItem(QStringList{"active"});
  activeRow->setData(0, Qt::UserRole,
                     rowRecordVariant(Mod::fromValues({.path = "/mods/active", .name = "active"})));
  // The dialog takes the active mods from this list of the window, so the row can be added while
  // the dialog is already open.
  window.listOut->addTopLevelItem(activeRow);
  dialog->selectActiveBttn->click();
  EXPECT_TRUE(checkedNames(*dialog).isEmpty());  // the active one is hidden
  dialog->filterName->clear();
  EXPECT_FALSE(row(*dialog, "other")->isHidden());
  // The selection is replaced, not extended: the ticks on "other" and "xabcx" went with the click
  // before, and now the visible active row is ticked.
  dialog->selectActiveBttn->click();
  EXPECT_EQ(checkedNames(*dialog), QStringList{"active"});

  QTreeWidgetItem* other = row(*dialog, "other");
  dialog->show();
  // Item rectangles are reliable once the tree is laid out on screen. They are in viewport
  // coordinates, so the clicks go to the viewport.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  const QRect cell = dialog->downloadTree->visualItemRect(other);
  QTest::mouseClick(dialog->downloadTree->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(dialog->downloadTree->viewport(), Qt::LeftButton, {}, cell.center());
  // The row was unticked before, so the click and the double click together toggle it once.
  EXPECT_EQ(other->checkState(0), Qt::Checked);
}

TEST_F(UpdateCheckerDialog, updateShouldQueueCheckedRecordsOnce) {
  window.modsDownloadList->addItem(QStringLiteral("queued before"));
  std::vector<DownloadDialog::CheckEntry> entries;
  // Built by hand because open() would number the mods 1001 and 1002, and here both need the same
  // code.
  for (const QString name : {"a", "b"})
    entries.emplace_back(
        Mod::fromValues({.path = "/mods/" + name, .code = "1234567", .name = name}),
        "1 Jan, 2020 @ 1:00am");
  auto dialog = std::make_unique<DownloadDialog>(&window, std::move(entries), QStringList{});
  dialog->updateBttn->click();
  // The queue is emptied even though there is nothing to update.
  EXPECT_EQ(window.modsDownloadList->count(), 0);
  EXPECT_EQ(titles(machine.prompter->messages), QStringList{"Issue occured"});
  EXPECT_EQ(machine.prompter->messages[0].text, "Nothing to update.");

  machine.prompter->messages.clear();
  window.modsDownloadList->addItem(QStringLiteral("queued before"));
  // Ticked by hand without a lookup, so the update is refused, and this time the queue keeps its
  // entry.
  row(*dialog, "a")->setCheckState(0, Qt::Checked);
  dialog->updateBttn->click();
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].text,
            "All selected mods should be checked for updates before doing that.");
  EXPECT_EQ(window.modsDownloadList->count(), 1);

  // Both rows found outdated, both carry a record of the same item: SteamCMD gets it
  // once, and the arrived mod is stamped with the Workshop's date.
  const QString steamCmd = machine.dir.makeDir("steamcmd");
  const QString localMods = machine.dir.makeDir("local mods");
  ASSERT_TRUE(testsupport::installFakeSteamCmd(steamCmd, localMods));
  testsupport::planFakeSteamCmd(steamCmd, "arrive 1234567\n");
  window.steamCmdFolder = steamCmd;
  window.lm->setText(localMods);
  machine.prompter->messages.clear();
  answer(kUpdated);
  // Shown first, as otherwise the later check that the dialog is no longer visible would prove
  // nothing.
  dialog->show();
  checkAll(*dialog);
  dialog->checkBttn->click();
  ASSERT_EQ(checkedNames(*dialog), (QStringList{"a", "b"}));
  dialog->updateBttn->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(testsupport::readFileBytes(steamCmd + "/args.txt"),
            "+force_install_dir downloader_helper\n+login anonymous\n"
            "+workshop_download_item 294100 1234567\n+quit\n");
  // The stamp is written in the form the dialog reads, so a check against the same Workshop date
  // would find the mod equal.
  EXPECT_EQ(testsupport::readFileBytes(localMods + "/1234567/DateStamp"), kUpdatedText.toUtf8());
  EXPECT_EQ(window.modsDownloadList->count(), 0);
  EXPECT_EQ(titles(machine.prompter->messages), QStringList{"Successful download"});
}
