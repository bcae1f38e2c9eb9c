/*
 * Checks how the program's dialogs are wired to the main window and to the data they are given. A
 * parameterised test opens the dialogs from a shared list and looks at their window properties,
 * and single tests then pin down what particular dialogs copy, share or return. The last test
 * takes the part of a web page: it speaks the web channel's JSON protocol to the window's channel
 * and follows a call from the page to the window's download list. The window is built on a machine
 * object that has to outlive it, so the machine is declared first.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWebChannel>
#include <QWebChannelAbstractTransport>
#include <algorithm>
#include <functional>
#include <memory>

#include "dialogs/callHandler.h"
#include "dialogs/compressTexturesDialog.h"
#include "dialogs/conversionDialog.h"
#include "dialogs/downloadDialog.h"
#include "dialogs/downloadMissingModsDialog.h"
#include "dialogs/fixDependenciesDialog.h"
#include "dialogs/fixIntegrityDialog.h"
#include "dialogs/loganalyzer/logAnalyzerDialog.h"
#include "dialogs/merge/mergeModsDialog.h"
#include "dialogs/mismatchDialog.h"
#include "dialogs/modsStrippingDialog.h"
#include "dialogs/packs/packDialog.h"
#include "dialogs/rules/ruleDialog.h"
#include "dialogs/rules/sendDialog.h"
#include "dialogs/startupDialog.h"
#include "dialogs/updatesDialog.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "support/program_dialogs.h"
#include "support/qt_wait.h"
#include "support/recording_prompter.h"
#include "ui_design.h"
#include "ui_fixDependenciesDialog.h"
#include "ui_sendrules.h"  // so that uic makes the form header for this binary
#include "utils/qt_utils.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

// A row of the inactive list carrying a mod record: the row that the rules editor edits.
QTreeWidgetItem* editedRow(Kolvanix* window) {
  // Giving the list as parent appends the row to it and makes the list its owner, so callers don't
  // delete it.
  auto* row = new QTreeWidgetItem(window->listIn, {QStringLiteral("A")});
  row->setData(0, Qt::UserRole,
               rowRecordVariant(Mod::fromValues(
                   {.path = QStringLiteral("a"), .name = "A", .packageId = "a.mod"})));
  return row;
}

using testsupport::DialogCase;

class DialogsFromTheWindow : public ::testing::TestWithParam<DialogCase> {};

// A dialog opened from the main window is a window of its own that reaches the
// main window through its member, never through its Qt parent.
TEST_P(DialogsFromTheWindow, shouldBeTopLevelWithTheProgramIcon) {
  const DialogCase& c = GetParam();
  WindowMachine machine;
  RecordingWindow window(machine);
  // Without a Qt parent nothing else would delete the dialog, so the test owns it. Being declared
  // last, it goes before the window it points to.
  const std::unique_ptr<QDialog> dialog = c.open(&window);
  EXPECT_EQ(dialog->QObject::parent(), nullptr);
  EXPECT_TRUE(dialog->isWindow());
  EXPECT_FALSE(dialog->windowIcon().isNull());
  if (c.keepsMainWindow) {
    // The factory returns a plain QDialog, so the cast also proves that a dialog marked this way
    // derives from the class that holds the main window pointer.
    auto* kept = dynamic_cast<KolvanixDialog*>(dialog.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->mainWindow, &window);
  }
}

INSTANTIATE_TEST_SUITE_P(All, DialogsFromTheWindow,
                         ::testing::ValuesIn(testsupport::programDialogs()),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                           return info.param.name;
                         });

TEST(LogAnalyzerDialog, shouldOfferTheMaximiseButton) {
  WindowMachine machine;
  RecordingWindow window(machine);
  LogAnalyzerDialog dialog(&window);
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST(FixDependenciesDialog, shouldTakeTheListRowsOnceAtConstruction) {
  WindowMachine machine;
  RecordingWindow window(machine);
  auto* inactive = new QTreeWidgetItem(window.listIn, {QStringLiteral("A")});
  auto* active = new QTreeWidgetItem(window.listOut, {QStringLiteral("B")});
  FixDependenciesDialog dialog(&window, {QStringLiteral("a.mod")}, {QStringLiteral("b.mod")});
  // Added after construction on purpose: the dialog collected its rows once, so C must not turn up
  // in the comparison below.
  new QTreeWidgetItem(window.listIn, {QStringLiteral("C")});
  // Items are compared by address, so these have to be the rows of the window's own lists and not
  // copies.
  EXPECT_EQ(dialog.listInItems, QList<QTreeWidgetItem*>{inactive});
  EXPECT_EQ(dialog.listOutItems, QList<QTreeWidgetItem*>{active});
}

// The dialog shares the live rules with its caller but keeps a copy of their state at opening.
// Here b.mod is added afterwards, so it shows in the shared record and is absent from the copy,
// while a.mod is in both.
TEST(RuleDialog, previousRulesShouldStayAsOpenedWhileTheRulesChange) {
  WindowMachine machine;
  RecordingWindow window(machine);
  auto rules = std::make_shared<RulesRecord>(RulesRecord::object());
  (*rules)["a.mod"]["loadAfter"] = RulesRecord::object();
  testsupport::TempDir settingsFolder;
  QTreeWidgetItem* row = editedRow(&window);
  RuleDialog dialog(row, {row}, rules, settingsFolder.path(), db_utils::emptyModDatabase(), nullptr,
                    1700000000, &window);
  (*rules)["b.mod"]["loadBottom"]["value"] = true;
  // Equal shared pointers mean one and the same record, so edits made through the dialog reach the
  // caller's rules.
  EXPECT_EQ(dialog.rules, rules);
  EXPECT_FALSE(dialog.previous_rules.contains("b.mod"));
  EXPECT_TRUE(dialog.previous_rules.contains("a.mod"));
  EXPECT_EQ(dialog.customDB, settingsFolder.filePath(QStringLiteral("userCreatedRules.json")));
  EXPECT_EQ(dialog.communityDB_timestamp, 1700000000);
}

TEST(SendDialog, exec_ShouldGiveNoTimeWhenCancelled) {
  testsupport::TempDir dir;
  testsupport::RecordingPrompter prompter;
  SendDialog dialog(dir.writeFile(QStringLiteral("userCreatedRules.json"), "{}"), dir.path(),
                    prompter);
  EXPECT_EQ(dialog.settingsFolder, dir.path());
  // The file's content, here "{}", is wrapped in a code fence with a line break on either side.
  EXPECT_EQ(dialog.rules, QStringLiteral("```\n{}\n```"));
  // Queued beforehand because exec_() blocks: the timer fires once the dialog's own event loop
  // runs, and the rejection then ends that loop.
  QTimer::singleShot(0, &dialog, &QDialog::reject);
  EXPECT_EQ(dialog.exec_(), std::nullopt);
}

// The page side of a web channel, speaking the channel's JSON messages directly.
class PageTransport : public QWebChannelAbstractTransport {
 public:
  // Called by the channel for whatever it sends to the page; messages are kept in order of arrival
  // for replyTo().
  void sendMessage(const QJsonObject& message) override { replies.append(message); }
  // The channel listens to this signal once connectTo() has been called with this transport, so
  // messages sent earlier would be lost.
  void fromPage(const QJsonObject& message) { emit messageReceived(message, this); }

  // The reply to the request with `id`, once it has come.
  std::optional<QJsonObject> replyTo(int id) const {
    // The channel may also send messages that answer no request, so the type is checked as well as
    // the id.
    for (const QJsonObject& reply : replies) {
      if (reply.value(QStringLiteral("type")).toInt() == kResponse &&
          reply.value(QStringLiteral("id")).toInt() == id)
        return reply;
    }
    return std::nullopt;
  }

  // Message type numbers of Qt's web channel protocol. They have to match the values the channel
  // itself uses, since the messages here are written by hand.
  static constexpr int kInit = 3;
  static constexpr int kInvokeMethod = 6;
  static constexpr int kResponse = 10;
  QList<QJsonObject> replies;
};

TEST(CallHandler, addModFromThePageShouldReachTheWindowsDownloadList) {
  WindowMachine machine;
  RecordingWindow window(machine);
  // The browser is made when its tab is first shown.
  window.tabWidget->setCurrentWidget(window.tab_4);
  window.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return window.channel() != nullptr; }));
  window.calls.clear();  // the tab's own refresh
  PageTransport page;
  window.channel()->connectTo(&page);

  // The reply to the init request describes the published objects. Their methods come as pairs of
  // name and index, and the call below needs the index.
  page.fromPage({{"type", PageTransport::kInit}, {"id", 1}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return page.replyTo(1).has_value(); }));
  const QJsonObject backend = page.replyTo(1)
                                  ->value(QStringLiteral("data"))
                                  .toObject()
                                  .value(QStringLiteral("backend"))
                                  .toObject();
  // Zero is a valid method index, so -1 marks a method that wasn't found.
  int addMod = -1;
  for (const QJsonValue& method : backend.value(QStringLiteral("methods")).toArray()) {
    if (method.toArray().at(0).toString() == QLatin1String("addMod"))
      addMod = method.toArray().at(1).toInt();
  }
  ASSERT_GE(addMod, 0) << "backend offers no addMod";

  // The method is called by its index on the object published as "backend". Waiting for the reply
  // makes sure that the call has run before the window's calls are read.
  page.fromPage({{"type", PageTransport::kInvokeMethod},
                 {"id", 2},
                 {"object", "backend"},
                 {"method", addMod},
                 {"args", QJsonArray()}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return page.replyTo(2).has_value(); }));
  // The first fill's background date scan may report meanwhile; only the page's call counts.
  QStringList pageCalls = window.calls;
  // remove_if moves the calls to keep to the front, and erase cuts off the rest.
  pageCalls.erase(std::remove_if(pageCalls.begin(), pageCalls.end(),
                                 [](const QString& call) { return call.startsWith("populate"); }),
                  pageCalls.end());
  EXPECT_EQ(pageCalls, QStringList{QStringLiteral("addModToDownloadList")});
  // The page gets nothing back.
  const QJsonValue result = page.replyTo(2)->value(QStringLiteral("data"));
  // A method without a return value may be answered with a null or with no data at all, and both
  // are accepted.
  EXPECT_TRUE(result.isNull() || result.isUndefined());
}

}  // namespace
