/*
 * Exercises the page, archive and parsing helpers against a local server that can also drop
 * connections or stay silent. get_html hands back whatever answer arrives, get_file turns a
 * successful download into an Archive, and get_soup parses either a given text or a fetched page.
 * Tests route a reply, call the helper, then compare its result, the printed lines and the request
 * counts. Those that wait for timeouts or retries first install fastOptions, which bounds their
 * running time.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/archives.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "utils/web/soup_web.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using Behaviour = HttpReply::Behaviour;
using namespace std::chrono_literals;

namespace {

// Expected on the requests of get_html and ruled out on those of get_file.
const QByteArray kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/92.0.4515.107 Safari/537.36";

// One such line is printed for each failed attempt, so repeated(n) is the expected output of n
// failures.
QString failureLine(const QString& url) {
  return QStringLiteral("Ошибка открытия URL: ") + url + '\n';
}

// Ends the capture begun by CaptureStdout. Call it once for each capture and before starting
// another, since googletest allows only one at a time.
QString captured() {
  return QString::fromStdString(testing::internal::GetCapturedStdout());
}

// A silent server costs at most 500 ms per attempt, because the total limit runs out before the
// stall limit of 1000 ms. Three attempts therefore take about 1.5 s, and the time limits in the
// tests rest on that.
http::Options fastOptions() {
  http::Options options;
  options.connectTimeout = 500ms;
  options.totalTimeout = 500ms;
  options.stallTimeout = 1000ms;
  options.maxAttempts = 3;
  return options;
}

}  // namespace

TEST(GetHtml, shouldReturnEveryAnswerOnceWithTheFixedHeaders) {
  HttpServer server;
  server.route("/moved-here", HttpReply::html("moved"));
  struct Case {
    const char* name;
    HttpReply reply;
    long status;
    QByteArray body;
  };
  const Case cases[] = {
      {"ok", HttpReply::html("page"), 200, "page"},
      {"not found is an answer, not retried", HttpReply::html("gone", 404), 404, "gone"},
      {"redirect followed", HttpReply::redirect("/moved-here"), 200, "moved"},
      {"gzip", HttpReply::html("zipped").encodedAs(HttpReply::Encoding::Gzip), 200, "zipped"},
  };
  for (const Case& c : cases) {
    for (bool runOnce : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (runOnce ? " once" : ""));
      server.route("/page", c.reply);
      // The counter runs on over all cases and both modes, so each call is measured from its own
      // starting value.
      const int before = server.requestCount("/page");
      testing::internal::CaptureStdout();
      std::optional<http::Response> response = soup::get_html(server.url("page"), runOnce);
      EXPECT_EQ(captured(), QString());
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status(), c.status);
      EXPECT_EQ(response->content(), c.body);
      EXPECT_EQ(server.requestCount("/page"), before + 1);
    }
  }
  // This covers the request to /moved-here too: the headers must survive a redirect.
  for (const testsupport::RecordedRequest& request : server.requests()) {
    EXPECT_EQ(request.header("Accept-Language"), "en-US");
    EXPECT_EQ(request.header("User-Agent"), kBrowserAgent);
  }
}

TEST(GetHtml, runOnceShouldPrintOneLineAndGiveNothingWhenNoAnswerComes) {
  testsupport::ScopedHttpOptions quick(fastOptions());
  HttpServer server;
  server.route("/silent", HttpReply::behaving(Behaviour::NeverAnswer));
  server.route("/dropped", HttpReply::behaving(Behaviour::CloseWithoutReply));
  // Three ways to get no answer: nothing listens, the server accepts but stays silent, or it
  // closes the connection. All must look the same to the caller.
  const QString addresses[] = {
      QStringLiteral("http://127.0.0.1:%1/closed").arg(HttpServer::closedPort()),
      server.url("silent"), server.url("dropped")};
  for (const QString& url : addresses) {
    SCOPED_TRACE(url.toStdString());
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(soup::get_html(url, true));
    EXPECT_EQ(captured(), failureLine(url));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  }
  // A retry would show up as a second request.
  EXPECT_EQ(server.requestCount("/silent"), 1);
}

TEST(GetHtml, withoutRunOnceShouldRetryAtOnceUntilAnAnswerComes) {
  testsupport::ScopedHttpOptions quick(fastOptions());
  HttpServer server;
  // The answer comes on the third attempt, the last that maxAttempts allows, so two failure lines
  // are printed and nothing is thrown.
  server.routeSequence(
      "/flaky", {HttpReply::behaving(Behaviour::CloseWithoutReply),
                 HttpReply::behaving(Behaviour::CloseWithoutReply), HttpReply::html("third time")});
  testing::internal::CaptureStdout();
  std::optional<http::Response> response = soup::get_html(server.url("flaky"));
  EXPECT_EQ(captured(), failureLine(server.url("flaky")).repeated(2));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->content(), "third time");
}

TEST(GetHtml, withoutRunOnceShouldGiveUpAfterTheAttemptBoundWithTheRequestError) {
  testsupport::ScopedHttpOptions quick(fastOptions());
  HttpServer server;
  server.route("/silent", HttpReply::behaving(Behaviour::NeverAnswer));
  const QString url = server.url("silent");
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStdout();
  // With run_once unset, running out of attempts throws instead of giving an empty optional; the
  // last attempt still prints its line, which makes three.
  EXPECT_THROW(soup::get_html(url), http::RequestError);
  EXPECT_EQ(captured(), failureLine(url).repeated(3));
  EXPECT_EQ(server.requestCount("/silent"), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(GetHtml, streamShouldLeaveTheBodyToBeReadInBlocks) {
  HttpServer server;
  const QByteArray body(20000, 'r');
  server.route("/release.zip", HttpReply::bytes(body, "application/zip"));
  std::optional<http::Response> response = soup::get_html(server.url("release.zip"), true, true);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->header("Content-Length"), "20000");
  QByteArray joined;
  // An empty block marks the end, so the loop needs no length. With full blocks, 20000 bytes
  // arrive as 8192, 8192 and 3616.
  for (QByteArray block; !(block = response->readBlock(8192)).isEmpty();) joined += block;
  EXPECT_EQ(joined, body);
}

TEST(GetFile, shouldOpenArchivesByTheAddressEndingOnlyOnSuccess) {
  testsupport::ArchiveEntry entry;
  entry.name = "steamcmd.exe";
  entry.content = "exe";
  const QByteArray zip = testsupport::makeZip({entry});
  const QByteArray tarGz = testsupport::makeTarGz({entry});
  struct Case {
    const char* path;
    HttpReply reply;
    std::optional<Archive::Kind> kind;
  };
  // The ending of the address decides, in lower case only: neither the zip content nor its content
  // type helps steamcmd.bin or STEAMCMD.ZIP. A 404 gives nothing even though its body is a valid
  // zip, while a redirect to an archive is followed.
  const Case cases[] = {
      {"/steamcmd.zip", HttpReply::bytes(zip, "application/zip"), Archive::Kind::Zip},
      {"/steamcmd_linux.tar.gz", HttpReply::bytes(tarGz, "application/gzip"), Archive::Kind::TarGz},
      {"/STEAMCMD.ZIP", HttpReply::bytes(zip, "application/zip"), std::nullopt},
      {"/steamcmd.TAR.GZ", HttpReply::bytes(tarGz, "application/gzip"), std::nullopt},
      {"/steamcmd.bin", HttpReply::bytes(zip, "application/zip"), std::nullopt},
      {"/missing.zip", HttpReply::bytes(zip, "application/zip", 404), std::nullopt},
      {"/moved.zip", HttpReply::redirect("/steamcmd.zip"), Archive::Kind::Zip},
  };
  HttpServer server;
  for (const Case& c : cases) server.route(c.path, c.reply);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<Archive> archive = soup::get_file(server.url(c.path));
    // Has to stop the test on a mismatch, because c.kind is dereferenced below whenever an archive
    // came back.
    ASSERT_EQ(archive.has_value(), c.kind.has_value());
    if (!archive) continue;
    EXPECT_EQ(archive->kind(), *c.kind);
    testsupport::TempDir dir;
    archive->extractAll(dir.path());
    EXPECT_EQ(testsupport::readFileBytes(dir.filePath("steamcmd.exe")), "exe");
  }
  // A missing header passes as well.
  for (const testsupport::RecordedRequest& request : server.requests())
    EXPECT_NE(request.header("User-Agent"), kBrowserAgent);
}

TEST(GetFile, downloadedArchiveWithAnEntryLeavingItsFolderShouldWriteNothing) {
  testsupport::ArchiveEntry good;
  good.name = "steamcmd.exe";
  good.content = "exe";
  testsupport::ArchiveEntry evil = good;
  evil.name = "../x";
  HttpServer server;
  // The good entry comes first, so extraction that checks entries one by one while writing would
  // already have left steamcmd.exe behind.
  server.route("/evil.zip",
               HttpReply::bytes(testsupport::makeZip({good, evil}), "application/zip"));
  server.route("/evil.tar.gz",
               HttpReply::bytes(testsupport::makeTarGz({good, evil}), "application/gzip"));
  for (const char* path : {"evil.zip", "evil.tar.gz"}) {
    SCOPED_TRACE(path);
    const std::optional<Archive> archive = soup::get_file(server.url(path));
    // Opening succeeds; the entry is refused only at extraction.
    ASSERT_TRUE(archive);
    testsupport::TempDir dir;
    // The target is a subfolder, so "../x" would end up in the temporary folder itself, where the
    // next check can find it.
    EXPECT_THROW(archive->extractAll(dir.filePath("steamcmd")), ArchiveError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("steamcmd/steamcmd.exe")));
  }
}

TEST(GetFile, shouldLetFailuresReachTheCaller) {
  testsupport::ScopedHttpOptions quick(fastOptions());
  HttpServer server;
  server.route("/broken.zip", HttpReply::bytes("not a zip at all", "application/zip"));
  server.route("/broken.tar.gz", HttpReply::bytes("not gzip", "application/gzip"));
  // Damaged archives already fail while get_file opens them, not later at extraction.
  EXPECT_THROW(soup::get_file(server.url("broken.zip")), ArchiveError);
  EXPECT_THROW(soup::get_file(server.url("broken.tar.gz")), ArchiveError);
  EXPECT_THROW(
      soup::get_file(QStringLiteral("http://127.0.0.1:%1/x.zip").arg(HttpServer::closedPort())),
      http::RequestError);
}

TEST(GetSoup, shouldParseTheGivenTextWithoutAnyRequest) {
  HttpServer server;
  const soup::DocumentPtr tree =
      soup::get_soup({}, QStringLiteral("<DIV class='workshopItemTitle'>Name</DIV>"));
  ASSERT_TRUE(tree);
  ASSERT_TRUE(tree->find("div"));
  EXPECT_EQ(tree->find("div")->text(), "Name");
  // A text that is not empty wins over the address: the server is never asked.
  EXPECT_TRUE(soup::get_soup(server.url("page"), QStringLiteral("<p>x</p>")));
  EXPECT_TRUE(server.requests().empty());
}

TEST(GetSoup, shouldGiveATreeOnlyForAFetchedPageWithStatus200) {
  HttpServer server;
  server.route("/target", HttpReply::html("<p>moved</p>"));
  struct Case {
    const char* name;
    HttpReply reply;
    std::optional<QString> text;
  };
  // Any status other than 200 gives no tree, 201 included. Bytes are read as UTF-8 whatever
  // charset the reply declares, and an invalid byte such as 0xFF is dropped, leaving "café". That
  // literal is split after \xff because the f that follows is a hex digit and would be taken into
  // the escape.
  const Case cases[] = {
      {"ok", HttpReply::html("<p>page</p>"), QStringLiteral("page")},
      {"bad bytes dropped",
       HttpReply::html("<p>ca\xff"
                       "f\xc3\xa9</p>"),
       QStringLiteral("café")},
      {"declared charset ignored",
       HttpReply::bytes("<p>caf\xc3\xa9</p>", "text/html; charset=cp1251"), QStringLiteral("café")},
      {"redirect", HttpReply::redirect("/target"), QStringLiteral("moved")},
      {"gzip", HttpReply::html("<p>zipped</p>").encodedAs(HttpReply::Encoding::Gzip),
       QStringLiteral("zipped")},
      {"not found", HttpReply::html("<p>missing</p>", 404), std::nullopt},
      {"created is no page either", HttpReply::html("<p>new</p>", 201), std::nullopt},
      {"server error", HttpReply::html("<p>boom</p>", 500), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("/page", c.reply);
    const int before = server.requestCount("/page");
    // An empty text means "fetch".
    const soup::DocumentPtr tree = soup::get_soup(server.url("page"), QString());
    EXPECT_EQ(server.requestCount("/page"), before + 1);
    // Stops before the text of a case that expects none could be dereferenced.
    ASSERT_EQ(tree != nullptr, c.text.has_value());
    if (tree) {
      EXPECT_EQ(tree->find("p")->text(), *c.text);
    }
  }
}

TEST(GetSoup, runOnceWithoutAnAnswerShouldThrowAfterOneLine) {
  const QString url = QStringLiteral("http://127.0.0.1:%1/page").arg(HttpServer::closedPort());
  testing::internal::CaptureStdout();
  // Unlike get_html, which gives an empty optional in this mode, get_soup throws, so a null tree
  // is left to mean a page with another status.
  EXPECT_THROW(soup::get_soup(url, {}, nullptr, true), http::RequestError);
  EXPECT_EQ(captured(), failureLine(url));
}

TEST(GetSoup, shouldParseOnlyWhileHoldingTheGivenLock) {
  std::mutex lock;
  lock.lock();
  std::thread holder([&lock] {
    std::this_thread::sleep_for(200ms);
    lock.unlock();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(soup::get_soup({}, QStringLiteral("<p>x</p>"), &lock));
  // The bound is below the 200 ms sleep because the clock starts after the thread does, when part
  // of the sleep may have passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  holder.join();
  // get_soup must have released the lock by the time it returns.
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}
