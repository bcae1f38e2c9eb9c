// A Workshop collection read in a window: the question box and the busy indicator of
// the program's own prompter, driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "app/warnMessageBox.h"
#include "rmods/dummyMod.h"
#include "rmods/steamCollection.h"
#include "rmods/steamMod.h"
#include "support/http_server.h"
#include "support/workshop_pages.h"

using testsupport::HttpReply;
using namespace workshoppages;

namespace {

// What a test saw of the dialogs. Timers write to it while read() is running, so it has to outlive
// that call.
struct Shown {
  QString title;
  QString text;
  bool windowModalBusy = false;
};

// Clicks `button` on the question box once it is open, noting what it showed; then
// queues `next` for the next processing of events.
void answerQuestion(const QString& button, Shown& shown, std::function<void()> next = {}) {
  // Has to be queued before read(), which blocks while the question is open. The timer then fires
  // in the box's event loop and clicks from there.
  QTimer::singleShot(0, [button, &shown, next] {
    auto* box = qobject_cast<WarnMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ADD_FAILURE() << "no question box open";
      return;
    }
    shown.title = box->windowTitle();
    shown.text = box->text();
    for (auto* candidate : box->findChildren<QPushButton*>())
      if (candidate->text() == button) QTest::mouseClick(candidate, Qt::LeftButton);
    // Queued only after the click, so it runs at the first event processing after the question is
    // answered.
    if (next) QTimer::singleShot(0, next);
  });
}

bool anyVisibleProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible()) return true;
  return false;
}

// Gives each test a visible window with the checkbox, a prompter tied to that window, and a local
// server to which web requests are redirected.
class CollectionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(&ignoreDateStampsBox);
    window.show();
    // The clicks and the modal dialogs need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  SteamCollection read(const std::vector<std::pair<QString, QString>>& items) {
    // The box is read through a callback, so its state counts at the time of asking. The
    // collection page is passed in as text, which leaves lookups as the only requests the server
    // should see.
    return SteamCollection({prompter, [this] { return ignoreDateStampsBox.isChecked(); }},
                           itemUrl(server, "3000"), collectionPage(items), std::nullopt);
  }

  // Has to be declared before the checkbox: the layout makes the window its parent, and members
  // are destroyed in reverse order. The box thus leaves the window before the window deletes its
  // children.
  QWidget window;
  QCheckBox ignoreDateStampsBox{QStringLiteral("Empty\ndate stamps")};
  MessageBoxPrompter prompter{&window, nullptr};
  testsupport::HttpServer server;
  // Needs the server's address, so it comes after the server and is also undone before the server
  // goes.
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
};

}  // namespace

TEST_F(CollectionWindow, tickedBoxShouldBeReportedAndGiveRecordsWithoutLookups) {
  QTest::mouseClick(&ignoreDateStampsBox, Qt::LeftButton);
  ASSERT_TRUE(ignoreDateStampsBox.isChecked());
  Shown shown;
  answerQuestion(QStringLiteral("Yes"), shown);
  const SteamCollection collection =
      read({{"One", itemUrl(server, "1")}, {"Two", itemUrl(server, "2")}});

  EXPECT_EQ(shown.title, "Date Stamping");
  // The box means ignoring the stamps, so ticked reads as "enabled: False".
  EXPECT_TRUE(shown.text.startsWith("Date stamping enabled: False\n\n"))
      << shown.text.toStdString();
  ASSERT_EQ(collection.mods.size(), 2u);
  // std::get throws for another alternative, so this also checks that the record is a DummyMod and
  // not a looked-up SteamMod.
  EXPECT_EQ(std::get<std::shared_ptr<DummyMod>>(collection.mods[1])->name, "Two");
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_FALSE(anyVisibleProgressDialog());
}

TEST_F(CollectionWindow, noShouldCloseTheQuestionAndReadNothing) {
  Shown shown;
  answerQuestion(QStringLiteral("No"), shown);
  const SteamCollection collection = read({{"One", itemUrl(server, "1")}});
  EXPECT_TRUE(shown.text.startsWith("Date stamping enabled: True\n\n"));
  EXPECT_TRUE(collection.mods.empty());
  // Declining leaves an empty collection, which is kept apart from a broken one.
  EXPECT_FALSE(collection.isBroken);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CollectionWindow, lookupsShouldRunUnderAWindowModalBusyIndicatorThatCloses) {
  HttpReply slow = HttpReply::json(apiAnswer(apiItem("Item", 1615000000)));
  // Keeps the replies pending for a while, so the lookups cannot be over before the indicator is
  // looked at.
  slow.delayMs = 200;
  server.route(kApiPath, slow);
  Shown shown;
  // The indicator is shown and events are processed once before the wait: a zero timer
  // queued as the question closes fires then.
  answerQuestion(QStringLiteral("Yes"), shown, [&shown] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(widget);
      // A maximum of 0 is how Qt shows a busy bar without a percentage.
      if (dialog && dialog->isVisible() && dialog->windowTitle() == "Please wait" &&
          dialog->labelText() == "Checking mods before adding to the list..." &&
          dialog->windowModality() == Qt::WindowModal && dialog->maximum() == 0)
        shown.windowModalBusy = true;
    }
  });
  const SteamCollection collection =
      read({{"One", itemUrl(server, "1")}, {"Two", itemUrl(server, "2")}});
  EXPECT_TRUE(shown.windowModalBusy);
  ASSERT_EQ(collection.mods.size(), 2u);
  EXPECT_FALSE(std::get<std::shared_ptr<SteamMod>>(collection.mods[0])->isBroken());
  // One request for each of the two items.
  EXPECT_EQ(server.requestCount(kApiPath), 2);
  EXPECT_FALSE(anyVisibleProgressDialog());
}
