/*
 * Tests the Downloader tab: what the window's scripts change in Workshop pages, which typed
 * addresses it opens, and how mods get into the download list and out of it. One fixture serves an
 * item page, a collection page and a plain page from a loopback server and opens the browser on
 * its start page. Mods reach the list along several paths that meet in modAdditionToDownloadList:
 * a click in the page, the add button, page HTML handed over directly, a list of id and address
 * pairs, or a finished record. Each path is checked for the rows it makes, for duplicates and for
 * the messages shown.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <mutex>

#include "app/webAddresses.h"
#include "support/workshop_pages.h"
#include "ui_design.h"
// After the form header.
#include "app/download_window.h"
#include "rmods/dummyMod.h"
#include "rmods/steamMod.h"
#include "utils/qt_utils.h"

using testsupport::DownloadWindow;
using testsupport::evaluate;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::waitUntil;
using testsupport::WindowMachine;
using workshoppages::itemUrl;

namespace {

// The part of an item page that holds the site's own button. The download button is expected to be
// appended to the same parent element.
const QString kSubscribe = QStringLiteral(
    "<div class=\"game_area_purchase_game\"><span>Subscribe</span>"
    "<a id=\"SubscribeItemBtn\" class=\"btn_green_white_innerfade\">Subscribe</a></div>");

// The browser on the loopback server as the community site, with an item page, a
// collection page and a page with neither.
class BrowserFixture : public ::testing::Test {
 protected:
  BrowserFixture() : redirect(server.baseUrl()) {}

  // Unlike a fixture that opens its window on demand, this one has the start page loaded before
  // the test body begins, so routes a test adds later affect later requests only.
  void SetUp() override {
    server.route("/app/294100/workshop/", HttpReply::html("<html><body>home</body></html>"));
    server.route(workshoppages::kItemPath,
                 HttpReply::html(workshoppages::itemPage({.more = kSubscribe}).toUtf8()));
    server.route("/plain/", HttpReply::html(R"(<html><body>
        <a id="away" href="/app/294100/workshop/" target="_blank">away</a></body></html>)"));
    // Two spans, of which the second is expected to be removed, and two links, of which just the
    // first would open a new window.
    server.route("/collection/filedetails/", HttpReply::html(R"(<html><body>
        <div class="subscribeCollection"><span id="first">a</span><span id="control">b</span>
        </div>
        <a id="one" href="/x" target="_blank">one</a><a id="two" href="/y" target="_self">two</a>
        </body></html>)"));
    window = std::make_unique<DownloadWindow>(machine);
    window->resize(1400, 900);
    window->show();
    window->tabWidget->setCurrentWidget(window->tab_4);
    // The view may be created some time after its tab is shown, and the spy can be attached only
    // once it exists.
    ASSERT_TRUE(waitUntil([&] { return window->web() != nullptr; }));
    loads = std::make_unique<QSignalSpy>(window->web(), &QWebEngineView::loadFinished);
    ASSERT_TRUE(loads->wait(20000));
    // Drops anything shown while starting, so tests can count messages from zero.
    machine.prompter->messages.clear();
  }

  // Loads `url`, then waits until the page scripts of its load have run.
  void load(const QString& url) {
    loads->clear();
    window->web()->load(QUrl(url));
    ASSERT_TRUE(waitUntil([&] { return !loads->isEmpty(); }, 20000));
    // The scripts run in order: one more script after them has seen their effect.
    evaluate(window->web(), "1");
  }

  testsupport::RecordingPrompter& prompter() { return *machine.prompter; }

  HttpServer server;
  testsupport::ScopedWebRedirect redirect;
  WindowMachine machine;
  std::unique_ptr<DownloadWindow> window;
  std::unique_ptr<QSignalSpy> loads;
};

using WorkshopBrowser = BrowserFixture;

TEST_F(WorkshopBrowser, itemPageShouldGetOneDownloadButtonThatQueuesTheItem) {
  load(itemUrl(server, "1234567"));
  EXPECT_EQ(
      evaluate(window->web(), "document.querySelectorAll('#DownloadWithSteamCMDItemBttn').length")
          .toInt(),
      1);
  // The button must be the last child of the element around the Subscribe button. The comparison
  // covers the complete markup, so a changed class, id or handler shows here.
  EXPECT_EQ(evaluate(window->web(),
                     "document.getElementById('SubscribeItemBtn').parentElement.lastElementChild"
                     ".outerHTML")
                .toString(),
            "<a onclick=\"backend.addMod();\" id=\"DownloadWithSteamCMDItemBttn\" "
            "class=\"btn_green_white_innerfade btn_border_2px btn_medium \"><span "
            "class=\"subscribeText\"><div id=\"DownloadItemOptionAdd\" class=\"subscribeOption "
            "subscribe selected\">Download with SteamCMD</div></span></a>");
  // `backend` is connected to the page asynchronously. A click before that would fail inside the
  // page's handler and queue nothing, so the test waits for the object first.
  ASSERT_TRUE(waitUntil(
      [&] {
        return evaluate(window->web(), "typeof backend !== 'undefined' && !!backend").toBool();
      },
      20000));
  // The trailing 1 gives the script a plain result to return.
  evaluate(window->web(), "document.getElementById('DownloadWithSteamCMDItemBttn').click(); 1");
  ASSERT_TRUE(waitUntil([&] { return window->modsDownloadList->count() == 1; }, 20000));
  EXPECT_EQ(window->rows(), QStringList{"Big Mod | " + itemUrl(server, "1234567")});
  // The row stores its record as user data. It must be a SteamMod carrying the date read from the
  // page, not just a title and an address.
  const auto record = rowRecordAs<SteamMod>(window->modsDownloadList->item(0)->data(Qt::UserRole));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->last_modified, std::optional<QString>("5 Jun, 2021 @ 10:02am"));
  EXPECT_TRUE(prompter().messages.empty());
  EXPECT_EQ(evaluate(window->web(), "document.cookie").toString(), QString());
}

TEST_F(WorkshopBrowser, pagesShouldOpenLinksInPlaceAndLoseTheCollectionControl) {
  // The collection page has no Subscribe button, so besides losing its second span it must not get
  // a download button either.
  load(server.url("collection/filedetails/?id=7654321"));
  EXPECT_EQ(evaluate(window->web(),
                     "Array.from(document.querySelectorAll('.subscribeCollection span'))"
                     ".map(function (e) { return e.id; }).join(',')")
                .toString(),
            "first");
  // Without its target the link opens in the same view instead of asking for a new window. The
  // second link's "_self" already does that and is left alone.
  EXPECT_EQ(
      evaluate(window->web(), "document.getElementById('one').hasAttribute('target')").toBool(),
      false);
  EXPECT_EQ(evaluate(window->web(), "document.getElementById('two').target").toString(), "_self");
  EXPECT_EQ(
      evaluate(window->web(), "document.querySelectorAll('#DownloadWithSteamCMDItemBttn').length")
          .toInt(),
      0);

  // A page that is neither an item nor a collection still has its links changed.
  load(server.url("plain/"));
  EXPECT_FALSE(
      evaluate(window->web(), "document.getElementById('away').hasAttribute('target')").toBool());
  EXPECT_EQ(
      evaluate(window->web(), "document.querySelectorAll('#DownloadWithSteamCMDItemBttn').length")
          .toInt(),
      0);
}

TEST_F(WorkshopBrowser, urlButtonShouldToggleTheAddressLine) {
  EXPECT_FALSE(window->urlBar->isVisible());
  QTest::mouseClick(window->urlBttn, Qt::LeftButton);
  EXPECT_TRUE(window->urlBar->isVisible());
  // Opening the line selects the whole address, so typing replaces it.
  EXPECT_EQ(window->urlBar->selectedText(), window->urlBar->text());
  EXPECT_FALSE(window->urlBar->text().isEmpty());
  QTest::mouseClick(window->urlBttn, Qt::LeftButton);
  EXPECT_FALSE(window->urlBar->isVisible());
}

// Every address the browser asks for, as it asks (an HTTPS request to the loopback
// server never commits, so the view's own address stays behind).
class RequestRecorder : public QWebEngineUrlRequestInterceptor {
 public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // Appending and searching take the same lock, so a request that arrives while a test polls
    // asked() cannot change the list in the middle of the search.
    const std::lock_guard<std::mutex> lock(mutex);
    urls.append(info.requestUrl());
  }
  bool asked(const QUrl& url) {
    const std::lock_guard<std::mutex> lock(mutex);
    return urls.contains(url);
  }
  std::mutex mutex;
  QList<QUrl> urls;
};

TEST_F(WorkshopBrowser, typedAddressesShouldLoadOnlyOnTheCommunityHost) {
  RequestRecorder recorder;
  QWebEngineProfile* profile = window->web()->page()->profile();
  profile->setUrlRequestInterceptor(&recorder);
  // The profile keeps a bare pointer to the recorder. The guard is declared after the recorder and
  // so runs before it is destroyed, also when an ASSERT leaves the test early.
  const auto restore = qScopeGuard([&] { profile->setUrlRequestInterceptor(nullptr); });
  // A host with letters, so that its case can differ.
  http::Endpoints::setBase(http::Service::SteamCommunity,
                           QStringLiteral("http://localhost:%1/").arg(server.port()));
  const QString port = QString::number(server.port());
  const std::pair<QString, std::optional<QString>> cases[] = {
      {"localhost:" + port + "/plain/", "https://localhost:" + port + "/plain/"},
      {"HTTPS://localhost:" + port + "/second", "HTTPS://localhost:" + port + "/second"},
      {"https://LOCALHOST:" + port + "/plain/", std::nullopt},
      {"https://example.com/abcdefghijklmn/localhost", std::nullopt},
      {"https://elsewhere.example/?localhost", std::nullopt},
  };
  for (const auto& [typed, loaded] : cases) {
    prompter().messages.clear();
    const QUrl before = window->web()->url();
    window->urlBar->setText(typed);
    window->openUrlInWeb();
    if (loaded) {
      EXPECT_TRUE(prompter().messages.empty()) << typed.toStdString();
      // QUrl lowers the case of the scheme, so the row typed with "HTTPS" matches the recorded
      // request.
      EXPECT_TRUE(waitUntil([&] { return recorder.asked(QUrl(*loaded)); }, 20000))
          << typed.toStdString();
    } else {
      ASSERT_EQ(prompter().messages.size(), 1u) << typed.toStdString();
      EXPECT_EQ(prompter().messages[0].title, "Wrong site");
      EXPECT_EQ(prompter().messages[0].text,
                "You should open links only on localhost. Do not open other sites, that is not "
                "safe! ");
      // A refusal gives no signal to wait for, so a load started by mistake gets a short time to
      // show itself before the address is compared.
      QTest::qWait(50);
      EXPECT_EQ(window->web()->url(), before);
      EXPECT_TRUE(recorder.urls.isEmpty() || !recorder.urls.last().toString().contains(typed));
    }
  }
}

// ---------------------------------------------------------------------------

using DownloadList = BrowserFixture;

TEST_F(DownloadList, pageTestShouldIgnoreOtherPagesAndListAnItemOnce) {
  // The home page holds no item.
  window->addToDownloadListBttn->click();
  // The page's HTML arrives asynchronously, and a page without an item leaves nothing to wait for,
  // hence the fixed delay.
  QTest::qWait(200);
  EXPECT_EQ(window->modsDownloadList->count(), 0);
  window->modAdditionToDownloadList(QStringLiteral("<html></html>"));
  EXPECT_EQ(window->modsDownloadList->count(), 0);

  load(itemUrl(server, "1234567"));
  // Handing over the HTML directly avoids the asynchronous read. The expected row joins the title
  // from this HTML with the address of the page loaded above.
  const QString html = workshoppages::itemPage({.more = kSubscribe});
  window->modAdditionToDownloadList(html);
  // The repeated call must add no row and, as the last check shows, must not complain either.
  window->modAdditionToDownloadList(html);
  EXPECT_EQ(window->rows(), QStringList{"Big Mod | " + itemUrl(server, "1234567")});
  // The empty override counts as none.
  window->modAdditionToDownloadList(html, nullptr, {});
  EXPECT_EQ(window->modsDownloadList->count(), 1);
  EXPECT_TRUE(prompter().messages.empty());
}

TEST_F(DownloadList, clickedAddressShouldStayWithItsRowWhenTheViewMovesOn) {
  load(itemUrl(server, "1234567"));
  // The address has to be taken at the click: the HTML arrives later, when the view may already
  // show the start page, and reading the address then would give the row the wrong one.
  window->addToDownloadListBttn->click();
  // Navigates away while the page's HTML is on its way.
  window->web()->load(webAddresses::workshopHome());
  ASSERT_TRUE(waitUntil([&] { return window->modsDownloadList->count() == 1; }, 20000));
  EXPECT_EQ(window->rows(), QStringList{"Big Mod | " + itemUrl(server, "1234567")});
  const auto record = rowRecordAs<SteamMod>(window->modsDownloadList->item(0)->data(Qt::UserRole));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->url, itemUrl(server, "1234567"));
  EXPECT_EQ(record->last_modified, std::optional<QString>("5 Jun, 2021 @ 10:02am"));
}

TEST_F(DownloadList, itemWithoutTitleShouldBeReportedNotQueued) {
  load(itemUrl(server, "1234567"));
  // The HTML has no title, so the report can name the mod only by the address of the loaded page.
  window->modAdditionToDownloadList(workshoppages::itemPage({.title = std::nullopt}));
  EXPECT_EQ(window->modsDownloadList->count(), 0);
  ASSERT_EQ(prompter().messages.size(), 1u);
  EXPECT_EQ(prompter().messages[0].title, "Some mods were not checked");
  EXPECT_EQ(prompter().messages[0].details,
            "Next mods were not checked and will not be added to download list:\n\n" +
                itemUrl(server, "1234567"));
  // The collected addresses are emptied once reported, so the next report does not repeat them.
  EXPECT_TRUE(window->downloadTabNotAdded.isEmpty());
}

TEST_F(DownloadList, overrideShouldQueueReadableItemsOnceAndReportTheOthersInOrder) {
  // Every Web API read fails, so each item falls back to its page: the good ones
  // have one, the others are gone.
  server.route(workshoppages::kApiPath, HttpReply::json(workshoppages::kUnknownItem));
  // These paths have no page registered, so the fallback fails for them as well.
  const QString gone2 = server.url("gone/filedetails/?id=2222222");
  const QString gone3 = server.url("gone/filedetails/?id=3333333");
  // 1111111 occurs twice and must give one row. 4444444 stands after a failed item and shows that
  // a failure does not end the run. Both good ids are served the same page, hence the same title
  // "Big Mod" in both rows.
  const Kolvanix::DownloadPairs pairs = {{"1111111", itemUrl(server, "1111111")},
                                         {"2222222", gone2},
                                         {"1111111", itemUrl(server, "1111111")},
                                         {"3333333", gone3},
                                         {"4444444", itemUrl(server, "4444444")}};
  window->modAdditionToDownloadList(std::nullopt, nullptr, pairs);
  EXPECT_EQ(window->rows(), (QStringList{"Big Mod | " + itemUrl(server, "1111111"),
                                         "Big Mod | " + itemUrl(server, "4444444")}));
  // Date stamping speaks first. The failures are then gathered into one message, in the order of
  // the pairs, instead of one message each.
  ASSERT_EQ(prompter().messages.size(), 2u);
  EXPECT_EQ(prompter().messages[0].title, "Date Stamping");
  EXPECT_EQ(prompter().messages[1].title, "Some mods were not checked");
  EXPECT_EQ(prompter().messages[1].text, "There were issues when checking some of the mods");
  EXPECT_EQ(prompter().messages[1].details,
            "Next mods were not checked and will not be added to download list:\n\n" + gone2 +
                "\n" + gone3);
}

TEST_F(DownloadList, overrideWithEmptyStampsShouldQueueDummyRecordsWhateverThePage) {
  // With date stamps ignored, no title is read for the item: the row shows the first part of the
  // pair, here "5555555", and its record is a DummyMod. The view still shows the start page, which
  // holds no item and must not matter.
  window->ignoreDateStampsBox->setChecked(true);
  window->modAdditionToDownloadList(std::nullopt, nullptr,
                                    {{"5555555", itemUrl(server, "5555555")}});
  EXPECT_EQ(window->rows(), QStringList{"5555555 | " + itemUrl(server, "5555555")});
  EXPECT_TRUE(rowRecordAs<DummyMod>(window->modsDownloadList->item(0)->data(Qt::UserRole)));
}

TEST_F(DownloadList, modFormShouldQueueTheRecordItself) {
  const auto mod =
      std::make_shared<SteamMod>(SteamMod::Values{.url = itemUrl(server, "6666666"),
                                                  .steam_name = "Updated Mod",
                                                  .last_modified = "5 Mar, 2021 @ 7:06pm"});
  window->modAdditionToDownloadList(std::nullopt, mod);
  window->modAdditionToDownloadList(std::nullopt, mod);
  EXPECT_EQ(window->rows(), QStringList{"Updated Mod | " + itemUrl(server, "6666666")});
  // Compares pointers, so the row must hold the very object passed in and not a rebuilt record
  // with equal values. The second call with the same record added no row.
  EXPECT_EQ(rowRecordAs<SteamMod>(window->modsDownloadList->item(0)->data(Qt::UserRole)), mod);
}

TEST_F(DownloadList, removeSelectedAndOpenUrlShouldWorkOnTheRows) {
  // Each row's tooltip holds the address to open, and its text is just the id, so the address
  // loaded at the end must have come from the tooltip.
  for (const char* id : {"1111111", "2222222", "3333333"}) {
    auto* row = new QListWidgetItem(QString::fromLatin1(id));
    window->modsDownloadList->addItem(row);
    row->setToolTip(server.url("plain/?id=") + id);
  }
  // Row -1 means no current row, and opening must then leave the view where it is.
  window->modsDownloadList->setCurrentRow(-1);
  const QUrl shown = window->web()->url();
  window->openUrlInWebEngine(window->modsDownloadList, nullptr);
  QTest::qWait(50);
  EXPECT_EQ(window->web()->url(), shown);

  // Rows 0 and 2 are selected but not row 1. Removing the first shifts the others, so deleting by
  // stale indices would leave the wrong row behind.
  window->modsDownloadList->item(0)->setSelected(true);
  window->modsDownloadList->item(2)->setSelected(true);
  window->clearModsFromDownloadList(window->modsDownloadList, nullptr);
  ASSERT_EQ(window->modsDownloadList->count(), 1);
  EXPECT_EQ(window->modsDownloadList->item(0)->text(), "2222222");

  // What was row 1 is row 0 after the removal.
  window->modsDownloadList->setCurrentRow(0);
  window->openUrlInWebEngine(window->modsDownloadList, nullptr);
  EXPECT_TRUE(waitUntil(
      [&] { return window->web()->url() == QUrl(server.url("plain/?id=2222222")); }, 20000));
}

// Not a check: the Downloader tab with an item page and three queued rows, saved for a
// look when KOLVANIX_SHOTS names a folder.
TEST_F(DownloadList, screenshotOfTheDownloaderTab) {
  // Skipped in ordinary runs; the variable has to name a folder for the picture to be written to.
  const QByteArray folder = qgetenv("KOLVANIX_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "KOLVANIX_SHOTS not set";
  load(itemUrl(server, "1234567"));
  // Lets the three rows appear under the names given in the pairs, without looking the mods up.
  window->ignoreDateStampsBox->setChecked(true);
  window->modAdditionToDownloadList(std::nullopt, nullptr,
                                    {{"Harmony", itemUrl(server, "2009463077")},
                                     {"HugsLib", itemUrl(server, "818773962")},
                                     {"Big Mod", itemUrl(server, "1234567")}});
  // Gives the page time to paint, since the end of a load does not mean that its content is on the
  // screen.
  QTest::qWait(1500);
  window->grab().save(QString::fromLocal8Bit(folder) + "/downloader_tab.png");
}

}  // namespace
