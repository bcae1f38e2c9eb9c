/*
 * Runs rentry::send_list against a local HTTP server and checks the requests it makes and how it
 * reads the answers. PasteService starts the server, points web addresses at it and serves a home
 * page with a token cookie; tests then set further routes, make the call and look at the recorded
 * requests. A complete call is a GET of the home page followed by a POST that carries the token.
 */
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "utils/web/rentry.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::ScopedWebRedirect;

namespace {

// The expected Cookie header holds just the name and token; Path and SameSite stay behind.
HttpReply homeWithCookie(const QByteArray& token) {
  HttpReply reply = HttpReply::html("<form></form>");
  reply.headers.emplace_back("Set-Cookie", "csrftoken=" + token + "; Path=/; SameSite=Lax");
  return reply;
}

// The service as the test sees it: its home page sets the cookie.
struct PasteService {
  // Must stay above redirect, whose initializer reads the server's address: members are built in
  // declaration order.
  HttpServer server;
  ScopedWebRedirect redirect{server.baseUrl()};
  PasteService() { server.route("/", homeWithCookie("tok1")); }
  QByteArray base() const { return server.baseUrl().chopped(1).toUtf8(); }
};

}  // namespace

TEST(Rentry, sendListShouldFetchTheCookieThenPostTheFormAsABrowserDoes) {
  PasteService service;
  service.server.route("/api/new",
                       HttpReply::json(R"({"status": "200", "url": "https://rentry.co/x1"})"));
  // In the form a blank becomes +, so a real + has to become %2B; & becomes %26, or it would end
  // the field, and é goes out as its two UTF-8 bytes.
  EXPECT_EQ(rentry::send_list(QString::fromUtf8("a b+c&d\n# \xC3\xA9")),
            QStringList{QStringLiteral("https://rentry.co/x1")});
  const auto requests = service.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].path, "/api/new");
  EXPECT_EQ(requests[1].body,
            "csrfmiddlewaretoken=tok1&url=&edit_code=&text=a+b%2Bc%26d%0A%23+%C3%A9");
  EXPECT_EQ(requests[1].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
  EXPECT_EQ(requests[1].header("Referer"), service.base());
  EXPECT_EQ(requests[1].header("Cookie"), QByteArray("csrftoken=tok1"));
}

// Success needs the string "200"; the number 200 takes the error path and gives "error: True".
// That path writes content in Python's notation (null as None), appends a text in errors directly
// after it without its full stops, and passes over errors that are a list.
TEST(Rentry, sendListShouldReadTheAnswerAsTheServiceMeansIt) {
  struct Case {
    const char* name;
    QByteArray answer;
    QStringList pieces;
  } cases[] = {
      {"success",
       R"({"status": "200", "content": "OK", "url": "https://rentry.co/ab"})",
       {"https://rentry.co/ab"}},
      {"two sentences",
       R"({"status": "400", "content": "Invalid data", "errors": "Text is too long. Try less."})",
       {"Error:\n", "error: Invalid dataText is too long Try less"}},
      {"no errors",
       R"({"status": "400", "content": {"text": ["bad", null]}})",
       {"Error:\n", "error: {'text': ['bad', None]}"}},
      {"errors a list",
       R"({"status": "403", "content": 5, "errors": ["Nope."]})",
       {"Error:\n", "error: 5"}},
      {"number 200",
       R"({"status": 200, "content": true, "url": "u"})",
       {"Error:\n", "error: True"}},
  };
  PasteService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.server.route("/api/new", HttpReply::json(c.answer));
    EXPECT_EQ(rentry::send_list(QStringLiteral("list")), c.pieces);
  }
  // Each lacks something its path needs: the number 200 leads to the error text but brings no
  // content, the string "200" has no url, the third has no status, and the last two are not JSON
  // objects.
  const QByteArray broken[] = {R"({"status": 200, "url": "u"})", R"({"status": "200"})",
                               R"({"content": "x"})", "[1]", "<html>"};
  for (const QByteArray& answer : broken) {
    SCOPED_TRACE(answer.toStdString());
    service.server.route("/api/new", HttpReply::json(answer));
    EXPECT_THROW(rentry::send_list(QStringLiteral("list")), std::runtime_error);
  }
}

TEST(Rentry, withoutACookieNothingShouldBePosted) {
  PasteService service;
  service.server.route("/", HttpReply::html("no cookie here"));
  // A POST would succeed here, so the exception has to come from the missing cookie.
  service.server.route("/api/new", HttpReply::json(R"({"status": "200", "url": "u"})"));
  EXPECT_THROW(rentry::send_list(QStringLiteral("list")), std::runtime_error);
  EXPECT_EQ(service.server.requestCount("/api/new"), 0);
}

TEST(Rentry, everyCallShouldStartWithAnEmptyCookieStore) {
  PasteService service;
  service.server.routeSequence("/", {homeWithCookie("first"), homeWithCookie("second")});
  service.server.route("/api/new", HttpReply::json(R"({"status": "200", "url": "u"})"));
  rentry::send_list(QStringLiteral("one"));
  rentry::send_list(QStringLiteral("two"));
  const auto requests = service.server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].path, "/");
  // Index 2 is the second call's GET; a cookie kept from the first call would show here as
  // csrftoken=first.
  EXPECT_EQ(requests[2].header("Cookie"), std::nullopt);
  EXPECT_TRUE(requests[3].body.startsWith("csrfmiddlewaretoken=second&"));
  EXPECT_EQ(requests[3].header("Cookie"), QByteArray("csrftoken=second"));
}

TEST(Rentry, aDeadServiceShouldReachTheCallerAsATransportFailure) {
  ScopedWebRedirect redirect(testsupport::noNetworkBaseUrl());
  EXPECT_THROW(rentry::send_list(QStringLiteral("list")), http::RequestError);
}
