/*
 * Drives the window's embedded browser against a loopback HTTP server that takes the place of the
 * community site. The fixture registers the pages, open() builds the window and waits for its
 * start page, and load() moves on to another address. The tests then compare the view, the address
 * line and the buttons with the requests the server counted. A test that needs a different start
 * page replaces its route before calling open(), because open() already fetches it.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include "app/webAddresses.h"
#include "platform/plainWindows.h"
#include "support/http_server.h"
#include "support/kolvanix_window.h"
#include "support/qt_wait.h"
#include "support/screen_pixel.h"
#include "ui_design.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::RecordingWindow;
using testsupport::WindowMachine;

namespace {

const QByteArray kHome = "/app/294100/workshop/";

// The embedded browser with the loopback server as the Steam Community site.
class KolvanixBrowser : public ::testing::Test {
 protected:
  KolvanixBrowser() : redirect(server.baseUrl()) {}

  void SetUp() override {
    server.route(kHome, HttpReply::html("<html><body>Workshop</body></html>"));
    server.route("/second", HttpReply::html("<html><body>Second</body></html>"));
  }

  // Builds the window on its Downloader tab, whose browser starts loading its
  // start page as the tab is shown, and waits for that load to end.
  void open() {
    window = std::make_unique<RecordingWindow>(machine);
    // The current tab is chosen before show(), and the view may appear only some time later, hence
    // the wait for web() to become non-null. The signal spy needs an existing view to attach to.
    window->tabWidget->setCurrentWidget(window->tab_4);
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->web() != nullptr; }));
    loads = std::make_unique<QSignalSpy>(window->web(), &QWebEngineView::loadFinished);
    ASSERT_TRUE(loads->wait(20000));
  }

  // Loads `url` and gives the success flag of its load.
  bool load(const QUrl& url) {
    // Drops the signals of earlier loads, so the first entry afterwards belongs to this address.
    // If nothing arrives in time, the expectation fails and the result is false.
    loads->clear();
    window->web()->load(url);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !loads->isEmpty(); }, 20000));
    return !loads->isEmpty() && loads->first().first().toBool();
  }

  // Declaration order matters: the redirect is built from the server's base address, and members
  // are destroyed in reverse, so the spy and the window go before the machine, the redirect and
  // the server they depend on.
  HttpServer server;
  testsupport::ScopedWebRedirect redirect;
  WindowMachine machine;
  std::unique_ptr<RecordingWindow> window;
  std::unique_ptr<QSignalSpy> loads;
};

TEST_F(KolvanixBrowser, startPageShouldComeFromTheCommunitySiteAndEnableTheAddButton) {
  open();
  EXPECT_TRUE(loads->first().first().toBool());
  // Exactly one request shows that opening the tab does not load the start page twice.
  EXPECT_EQ(server.requestCount(kHome), 1);
  EXPECT_EQ(window->web()->url(), webAddresses::workshopHome());
  EXPECT_EQ(window->urlBar->text(), webAddresses::workshopHome().toString());
  EXPECT_TRUE(window->addToDownloadListBttn->isEnabled());
  EXPECT_TRUE(window->calls.contains("addButton"));
}

TEST_F(KolvanixBrowser, navigationShouldDisableTheAddButtonAtOnceAndShowTheAddress) {
  open();
  ASSERT_TRUE(window->addToDownloadListBttn->isEnabled());
  // Runs after the window's own handlers of the same signal.
  std::vector<std::pair<bool, QString>> atUrlChange;
  QObject::connect(window->web(), &QWebEngineView::urlChanged, [&] {
    atUrlChange.emplace_back(window->addToDownloadListBttn->isEnabled(), window->urlBar->text());
  });
  const QUrl second(server.url("second"));
  EXPECT_TRUE(load(second));
  ASSERT_FALSE(atUrlChange.empty());
  EXPECT_FALSE(atUrlChange.front().first);
  EXPECT_EQ(atUrlChange.back().second, second.toString());
  EXPECT_TRUE(window->addToDownloadListBttn->isEnabled());

  // No server listens on this port, so the load ends with a false flag and the button has to stay
  // disabled, unlike after the successful load above.
  const QUrl closed(QStringLiteral("http://127.0.0.1:%1/nothing").arg(HttpServer::closedPort()));
  EXPECT_FALSE(load(closed));
  EXPECT_FALSE(window->addToDownloadListBttn->isEnabled());
}

// The window is made without the graphics driver at a start; the page still shows.
TEST_F(KolvanixBrowser, thePageShouldShowInAWindowMadePlain) {
  server.route(kHome, HttpReply::html("<html><body style=\"background:#ff0000\"></body></html>"));
  // Has to come before open(), which builds the window that this setting is meant for.
  platform::makeWindowsPlain();
  open();
  // The limits leave room for small colour shifts in rendering around pure red (255, 0, 0).
  // Painting can lag behind the end of the load, so the pixel is polled rather than read once.
  const auto red = [&] {
    const QColor shown = testsupport::shownAtCentreOf(*window->web());
    return shown.red() > 240 && shown.green() < 16 && shown.blue() < 16;
  };
  EXPECT_TRUE(testsupport::waitUntil(red, 20000))
      << testsupport::shownAtCentreOf(*window->web()).name().toStdString();
}

TEST_F(KolvanixBrowser, finishedLoadsShouldLeaveNoCookieForTheNextRequest) {
  HttpReply withCookie = HttpReply::html("<html><body><img src=\"/pixel\"></body></html>");
  withCookie.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
  server.route(kHome, withCookie);
  server.route("/pixel", HttpReply::bytes("GIF89a", "image/gif"));
  open();
  // The page's own image, fetched before the load finished, carried the cookie.
  ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount("/pixel") > 0; }));
  // Shows that the browser did accept and send the cookie during the load; without this, its
  // absence from the next request would prove nothing.
  for (const auto& request : server.requests()) {
    if (request.path == "/pixel") {
      EXPECT_EQ(request.header("Cookie").value_or(""), "session=abc");
    }
  }
  EXPECT_TRUE(load(QUrl(server.url("second"))));
  // Keeps the loop from passing merely because no request for "/second" was recorded.
  bool seen = false;
  for (const auto& request : server.requests()) {
    if (request.path != "/second") continue;
    seen = true;
    EXPECT_FALSE(request.header("Cookie").has_value()) << request.header("Cookie")->constData();
  }
  EXPECT_TRUE(seen);
}

TEST_F(KolvanixBrowser, pageScriptShouldReachTheWindowThroughBackend) {
  // The page polls every 20 ms because `backend` may not be defined yet when the script starts.
  // The timer is stopped before the call, so addMod() runs once.
  server.route(kHome, HttpReply::html(R"(<html><body><script>
      var timer = setInterval(function () {
        if (typeof backend !== "undefined" && backend) {
          clearInterval(timer);
          backend.addMod();
        }
      }, 20);
    </script></body></html>)"));
  open();
  EXPECT_TRUE(testsupport::waitUntil([&] { return window->calls.contains("addModToDownloadList"); },
                                     20000));
}

TEST_F(KolvanixBrowser, homeBackAndForwardButtonsShouldNavigate) {
  open();
  const QUrl second(server.url("second"));
  EXPECT_TRUE(load(second));

  // The history is now start page, then second page: back must give the first and forward the
  // second again.
  loads->clear();
  QTest::mouseClick(window->prevPageBttn, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return window->web()->url() == webAddresses::workshopHome(); }, 20000));
  QTest::mouseClick(window->forwPageBttn, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return window->web()->url() == second; }, 20000));

  // Home loads the start page whatever the address line holds.
  window->urlBar->show();
  window->urlBar->setText("http://elsewhere.invalid/");
  // Going back may or may not have fetched the start page again, so the count is taken right
  // before the click and only has to grow.
  const int before = server.requestCount(kHome);
  QTest::mouseClick(window->homePageBttn, Qt::LeftButton);
  EXPECT_TRUE(testsupport::waitUntil([&] { return server.requestCount(kHome) > before; }, 20000));
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return window->web()->url() == webAddresses::workshopHome(); }, 20000));
}

}  // namespace
