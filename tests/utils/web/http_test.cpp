/*
 * Runs the HTTP client against a scripted loopback server and pins down its answers, redirects,
 * encodings, size limits, timeouts and cancellation. A test registers a reply for a path, sends a
 * request and compares the response, or the request the server recorded, with what is expected.
 * Several tests run once with the body read whole and once streamed, because the limits take
 * effect at different moments: during the request in the first mode, while the body is being read
 * in the second. Failures are expected as RequestError, often with a bound on the elapsed time so
 * that a hang is noticed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/archives.h"
#include "support/http_server.h"
#include "support/memory_peak.h"
#include "utils/web/http.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using namespace std::chrono_literals;

namespace {

// Short limits keep the failure tests fast. The total limit lies below the stall limit, yet it
// must not cut off a stream: the trickle test uses these options and expects its streams to live
// longer than 700 ms.
http::Options quickOptions() {
  http::Options options;
  options.connectTimeout = 1000ms;
  options.totalTimeout = 700ms;
  options.stallTimeout = 1000ms;
  return options;
}

// Joins the counting numbers as "0,1,2,..." until at least 100000 bytes are reached, which gives
// 100004. The text hardly repeats itself, so a lost or swapped block changes the result.
QByteArray bigBody() {
  QByteArray body;
  for (int i = 0; body.size() < 100000; ++i) body += QByteArray::number(i) + ',';
  return body;
}

}  // namespace

struct AnswerCase {
  const char* name;
  HttpReply reply;
  long status;
  QByteArray body;
  // The ending expected of the response's address, which after a redirect is the address of the
  // target and not the one requested.
  const char* finalPath;
};

TEST(HttpClient, getShouldGiveEveryAnswerWithItsStatusAndPlainBody) {
  HttpServer server;
  server.route("/target", HttpReply::html("arrived"));
  const AnswerCase cases[] = {
      {"ok", HttpReply::html("<p>hi</p>"), 200, "<p>hi</p>", "/case"},
      {"not found", HttpReply::html("missing", 404), 404, "missing", "/case"},
      {"server error", HttpReply::html("boom", 500), 500, "boom", "/case"},
      {"found", HttpReply::redirect("/target"), 200, "arrived", "/target"},
      {"moved permanently", HttpReply::redirect("/target", 301), 200, "arrived", "/target"},
      {"see other", HttpReply::redirect("/target", 303), 200, "arrived", "/target"},
      {"gzip", HttpReply::html("zipped body").encodedAs(HttpReply::Encoding::Gzip), 200,
       "zipped body", "/case"},
      {"deflate", HttpReply::html("deflated body").encodedAs(HttpReply::Encoding::Deflate), 200,
       "deflated body", "/case"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Registering the path again replaces the reply of the previous case, so one server is enough.
    server.route("/case", c.reply);
    for (bool stream : {false, true}) {
      SCOPED_TRACE(stream);
      http::Response response = http::HttpClient().get(server.url("case"), {}, stream);
      // Redirect cases expect 200 here: the client follows them and reports the status of the last
      // answer.
      EXPECT_EQ(response.status(), c.status);
      EXPECT_EQ(response.content(), c.body);
      EXPECT_TRUE(response.url().endsWith(c.finalPath)) << response.url().toStdString();
    }
  }
}

// A redirect must not take a request from https down to plain http. The scheme has to be
// recognised in capitals and after a leading space too, or such addresses would get the looser
// list.
TEST(HttpClient, aRequestBegunOverHttpsShouldOnlyBeRedirectedToHttps) {
  const struct {
    const char* url;
    const char* allowed;
  } cases[] = {{"https://steamcommunity.com/a", "https"},
               {"HTTPS://steamcommunity.com/a", "https"},
               {" https://steamcommunity.com/a", "https"},
               {"http://api.steampowered.com/news", "http,https"}};
  for (const auto& c : cases) EXPECT_STREQ(http::redirectProtocols(c.url), c.allowed) << c.url;
}

TEST(HttpClient, shouldThrowWhenNoAnswerComesAndStopAtItsTimeouts) {
  HttpServer server;
  server.route("/silent", HttpReply::behaving(HttpReply::Behaviour::NeverAnswer));
  server.route("/dropped", HttpReply::behaving(HttpReply::Behaviour::CloseWithoutReply));
  const http::HttpClient client(quickOptions());
  // Nothing listens on this port, so the connection itself is refused, unlike the two server paths
  // where a connection is made first.
  const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(HttpServer::closedPort());
  const QString addresses[] = {server.url("silent"), server.url("dropped"), closed,
                               QStringLiteral("not a url"), QStringLiteral("ftp://127.0.0.1/x")};
  for (const QString& address : addresses) {
    for (bool stream : {false, true}) {
      SCOPED_TRACE(address.toStdString() + (stream ? " streamed" : ""));
      const auto start = std::chrono::steady_clock::now();
      EXPECT_THROW(client.get(address, {}, stream), http::RequestError);
      // Well above the limits of at most one second in quickOptions, which leaves room for a slow
      // machine but still catches a request that ignores them.
      EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    }
  }
}

TEST(HttpClient, streamShouldGiveHeadersFirstAndTheBodyInBlocks) {
  HttpServer server;
  const QByteArray body = bigBody();
  server.route("/big", HttpReply::bytes(body, "application/octet-stream"));
  http::Response response = http::HttpClient().get(server.url("big"), {}, true);
  // The header is available before a block has been read, and its lower-case name shows that the
  // lookup ignores case.
  EXPECT_EQ(response.header("content-length"), QByteArray::number(body.size()));
  QByteArray joined;
  // An empty block marks the end of the body, so the loop needs no length. The 100004 bytes take
  // at least 13 blocks of up to 8192.
  for (QByteArray block = response.readBlock(8192); !block.isEmpty();
       block = response.readBlock(8192)) {
    EXPECT_LE(block.size(), 8192);
    joined += block;
  }
  EXPECT_EQ(joined, body);
}

TEST(HttpClient, streamedBodyThatStallsShouldThrowWhileBeingRead) {
  HttpServer server;
  HttpReply stalled = HttpReply::bytes("never sent", "text/plain");
  stalled.behaviour = HttpReply::Behaviour::StallAfterHeaders;
  server.route("/stall", stalled);
  http::Response response = http::HttpClient(quickOptions()).get(server.url("stall"), {}, true);
  // A stream returns once the headers are in, so the status is already 200 although the body never
  // comes. The failure can surface only in the read that follows.
  EXPECT_EQ(response.status(), 200);
  EXPECT_THROW(response.readBlock(), http::RequestError);
}

namespace {

// Reads a streamed body to its end in blocks, keeping none of it.
qint64 drain(http::Response& response) {
  qint64 total = 0;
  for (QByteArray block = response.readBlock(); !block.isEmpty(); block = response.readBlock())
    total += block.size();
  return total;
}

// Runs `call`, expecting a RequestError whose reason holds `reason`.
void expectRequestError(const std::function<void()>& call, const QString& reason) {
  // Another type of exception isn't caught here and fails the test by itself. A call that returns
  // normally is recorded as a failure, without ending the test.
  try {
    call();
    ADD_FAILURE() << "no RequestError";
  } catch (const http::RequestError& e) {
    EXPECT_TRUE(e.reason().contains(reason)) << e.reason().toStdString();
  }
}

}  // namespace

TEST(HttpClient, bodyReadWholeShouldStopAtItsLimitWhileStreamedBlocksDoNot) {
  HttpServer server;
  const QByteArray body = bigBody();
  server.route("/big", HttpReply::bytes(body, "application/octet-stream"));
  server.route("/zipped", HttpReply::bytes(body, "text/html").encodedAs(HttpReply::Encoding::Gzip));
  // The gzipped path has to meet the same limits as the plain one, which shows that decompressed
  // bytes are counted and not those on the wire.
  for (const QByteArray path : {"/big", "/zipped"}) {
    SCOPED_TRACE(path.toStdString());
    const QString url = server.url(path);
    http::Request request{"GET", url, {}, {}, false, body.size()};
    EXPECT_EQ(http::HttpClient().send(request).content(), body);  // exactly at the limit
    // One byte less than the body: a limit of 100004 passes above, 100003 must fail.
    request.maxBodySize = body.size() - 1;
    expectRequestError([&] { http::HttpClient().send(request); }, "body larger than");
    request.stream = true;
    // Read whole, a stream fails as the body passes the limit (still streaming or not).
    expectRequestError([&] { http::HttpClient().send(request).content(); }, "body larger than");
    // Read in blocks, a stream holds little at a time and may be of any length.
    request.maxBodySize = 20000;
    // The limit is now 20000 for a body of 100004 bytes. Reading in blocks must still reach the
    // end, because the limit concerns what is held in memory at once.
    http::Response blocks = http::HttpClient().send(request);
    EXPECT_EQ(drain(blocks), body.size());
  }
  // The default limit fits pages and answers, and stops a larger body.
  EXPECT_GE(http::HttpClient::defaultOptions().maxBodySize, 16 << 20);
  // 40 MiB must be refused while the line above asks for at least 16 MiB, so the default limit has
  // to lie between the two.
  server.route("/huge", HttpReply::bytes(QByteArray(40 << 20, 'x'), "text/html"));
  expectRequestError([&] { http::HttpClient().get(server.url("huge")); }, "body larger than");
}

TEST(HttpClient, gzipBombShouldEndWithRequestErrorAndLittleMemory) {
  HttpServer server;
  // About 4 MB on the wire, 4 GiB of zeros once decompressed.
  const QByteArray bomb = testsupport::gzipOfZeros(4096);
  // Makes sure the compressed reply is itself small, so that a failure comes from its expansion
  // and not from the size of the transfer.
  ASSERT_LT(bomb.size(), 8 << 20);
  server.route("/bomb", HttpReply::preGzipped(bomb));
  // A gzipped body that expands as text does passes, read whole or streamed.
  QByteArray text;
  while (text.size() < (3 << 20)) text += bigBody();
  // 32 copies of the 100004-byte text, about 3 MiB. The check on expansion must let ordinary
  // compressed text through.
  server.route("/text", HttpReply::html(text).encodedAs(HttpReply::Encoding::Gzip));
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    http::Response fine = http::HttpClient().get(server.url("text"), {}, stream);
    EXPECT_EQ(stream ? drain(fine) : fine.content().size(), text.size());
    const std::optional<qint64> growth = testsupport::peakMemoryGrowth([&] {
      expectRequestError(
          [&] {
            // In whole mode the call to get throws and drain isn't reached. In streamed mode get
            // returns and the exception comes from a read inside drain.
            http::Response response = http::HttpClient().get(server.url("bomb"), {}, stream);
            drain(response);
          },
          "expands more than");
    });
    // Empty when the growth couldn't be measured; the memory check is then skipped, but the error
    // is still required.
    if (growth) {
      // 200 MiB is about a twentieth of the 4 GiB the reply expands to, so a client that collected
      // the output would exceed it.
      EXPECT_LT(*growth, qint64(200) << 20);
    }
  }
}

TEST(HttpClient, streamShouldEndWhenTooFewBytesArriveOrItsTimeIsUp) {
  struct Case {
    const char* name;
    int intervalMs;  // one byte per interval
    // Zero must not act as a limit that has already passed: the trickle case uses it and still has
    // to run until the speed check ends it.
    std::chrono::milliseconds streamTimeout;
    const char* reason;
  };
  const Case cases[] = {
      // 10 bytes/s against at least 100 bytes in the one-second window.
      {"trickle", 100, 0ms, "too slow"},
      {"steady but past the caller's limit", 5, 1500ms, "timed out"},
  };
  HttpServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 5 ms per byte the second case gets about 200 bytes a second, above the minimum of 100.
    // The whole body would take some 500 seconds, so the 1500 ms stream limit has to end it.
    server.route("/trickle", HttpReply::trickling(QByteArray(100000, 't'), c.intervalMs));
    http::Options options = quickOptions();
    options.stallTimeout = 1000ms;
    options.stallMinBytes = 100;
    options.streamTimeout = c.streamTimeout;
    const auto start = std::chrono::steady_clock::now();
    expectRequestError(
        [&] {
          http::Response response = http::HttpClient(options).get(server.url("trickle"), {}, true);
          drain(response);
        },
        c.reason);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the stream wasn't cut at the 700 ms total limit and that the
    // speed was judged over about a full second.
    EXPECT_GT(took, 900ms);
    EXPECT_LT(took, 4s);
  }
}

TEST(HttpClient, postFormShouldSendFieldsInOrderUrlEncoded) {
  HttpServer server;
  server.route("/form", HttpReply::json("{}"));
  http::HttpClient().postForm(server.url("form"),
                              {{"itemcount", "2"}, {"ids[0]", "a b&c"}, {"name", "Ünï~._-"}});
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // Brackets and the ampersand are escaped so that they can't be taken for form syntax, a space
  // becomes a plus sign, and non-ASCII letters are escaped byte by byte from UTF-8. The characters
  // ~ . _ - stay as they are.
  EXPECT_EQ(requests[0].body, "itemcount=2&ids%5B0%5D=a+b%26c&name=%C3%9Cn%C3%AF~._-");
}

TEST(HttpClient, postJsonAndHeadersShouldReachTheServer) {
  HttpServer server;
  server.route("/json", HttpReply::json("{}"));
  http::HttpClient().postJson(server.url("json"), R"({"a":1})",
                              {{"User-Agent", "Custom"}, {"Accept-Language", "en-US"}});
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.body, R"({"a":1})");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "Custom");
  EXPECT_EQ(request.header("Accept-Language"), "en-US");
  EXPECT_TRUE(request.header("Accept-Encoding").value_or("").contains("gzip"));
}

TEST(HttpClient, textShouldFollowTheDeclaredCharsetElseTheTypesDefault) {
  struct Case {
    QByteArray contentType;
    QByteArray body;
    QString text;
  };
  // The second case has its charset in quotes, which must be stripped before the codec is looked
  // up. JSON without a charset is read as UTF-8, and so is a text type whose charset is unknown.
  // For plain text without one, the two bytes of é become two characters.
  const Case cases[] = {
      {"text/html; charset=utf-8", "caf\xc3\xa9", QStringLiteral("café")},
      {"text/plain; charset=\"windows-1251\"", "\xcf\xf0\xe8", QStringLiteral("При")},
      {"text/plain", "caf\xc3\xa9", QStringLiteral("cafÃ©")},  // text/* without charset: Latin-1
      {"application/json", "\"\xc3\xa9\"", QStringLiteral("\"é\"")},
      {"text/html; charset=no-such-codec", "caf\xc3\xa9", QStringLiteral("café")},
  };
  HttpServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType.toStdString());
    server.route("/t", HttpReply::bytes(c.body, c.contentType));
    EXPECT_EQ(http::HttpClient().get(server.url("t")).text(), c.text);
  }
}

TEST(HttpClient, shouldServeManyThreadsAtOnce) {
  HttpServer server;
  HttpReply slow = HttpReply::html("done");
  slow.delayMs = 100;
  server.route("/slow", slow);
  // Sized before the threads start, because each thread keeps a reference to its own element.
  // Growing the vector later would leave those references dangling, and separate elements need no
  // lock.
  std::vector<long> statuses(16);
  std::vector<std::thread> threads;
  for (long& status : statuses)
    threads.emplace_back([&] { status = http::HttpClient().get(server.url("slow")).status(); });
  // The threads must be joined before statuses is read, and before the server and the vector go
  // out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(statuses, std::vector<long>(16, 200));
  EXPECT_EQ(server.requestCount("/slow"), 16);
}

TEST(HttpClient, testsShouldNeverLeaveTheLoopbackInterface) {
  const auto start = std::chrono::steady_clock::now();
  // A routable documentation address: the guard refuses it before any packet is sent.
  EXPECT_THROW(http::HttpClient().get(QStringLiteral("http://192.0.2.1/")), http::RequestError);
  // A quick failure tells a refusal apart from a connection attempt that waits for its timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(Endpoints, shouldDefaultToRealHostsAndFollowATestRedirect) {
  for (http::Service service : http::Endpoints::all()) {
    const QString base = http::Endpoints::defaultBase(service);
    // The news service is the one exception to https, and its base is checked to be plain http
    // below. The closing slash matters because paths such as "a/b" are appended to the base.
    EXPECT_TRUE(base.startsWith("https://") || service == http::Service::SteamNews);
    EXPECT_TRUE(base.endsWith('/'));
  }
  EXPECT_TRUE(http::Endpoints::defaultBase(http::Service::SteamNews).startsWith("http://"));
  HttpServer server;
  {
    testsupport::ScopedWebRedirect redirect(server.baseUrl());
    EXPECT_EQ(http::Endpoints::url(http::Service::SteamWebApi, "a/b"), server.url("a/b"));
  }
  // The redirect ended with the block above, so the base must no longer be the test server's.
  EXPECT_NE(http::Endpoints::base(http::Service::SteamWebApi), server.baseUrl());
}

TEST(HttpClient, cancelScopeShouldEndItsThreadsRequestsAtOnce) {
  HttpServer server;
  server.route("/silent", HttpReply::behaving(HttpReply::Behaviour::NeverAnswer));
  server.route("/ok", HttpReply::html("fine"));
  http::Options patient;
  // With limits of 60 seconds, cancellation is the only thing that can end the silent request
  // inside the two seconds allowed below.
  patient.totalTimeout = 60s;
  patient.stallTimeout = 60s;
  const http::HttpClient client(patient);
  const auto cancelled = std::make_shared<std::atomic<bool>>(false);
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "streamed" : "whole");
    *cancelled = false;
    const auto start = std::chrono::steady_clock::now();
    // Sets the flag 200 ms later from another thread, when the request below is normally already
    // waiting. The pause gives it time to get that far.
    std::thread canceller([&] {
      std::this_thread::sleep_for(200ms);
      *cancelled = true;
    });
    {
      // The scope ties the flag to the thread that creates it, so the client calls need no extra
      // argument.
      const http::CancelScope scope(cancelled);
      EXPECT_THROW(client.get(server.url("silent"), {}, stream), http::RequestError);
      // Once set, a new request of this thread fails without being sent.
      const int sent = server.requestCount("/ok");
      EXPECT_THROW(client.get(server.url("ok")), http::RequestError);
      EXPECT_EQ(server.requestCount("/ok"), sent);
    }
    // Joined before the next round, which sets the flag back to false; a late canceller would
    // otherwise set it again.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  }
  // Outside the scope, and on other threads, requests go on as before.
  EXPECT_EQ(client.get(server.url("ok")).status(), 200);
  // The flag is still true from the last round, so this thread is now cancelled. The request on
  // the other thread must succeed all the same.
  const http::CancelScope scope(cancelled);
  std::thread other([&] { EXPECT_EQ(client.get(server.url("ok")).status(), 200); });
  other.join();
}
