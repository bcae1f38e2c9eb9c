/*
 * Checks header handling, raw bodies and cookies for single requests and for sessions, using a
 * loopback server that records what arrives. A session adds state to the plain client: default
 * headers that go out with its requests, and cookies it has received. The tests compare recorded
 * requests to show which of that state is sent and that none of it leaks into another session or
 * the plain client. Requests with line breaks in a header must fail before anything reaches the
 * server.
 */
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "utils/web/http.h"

using testsupport::HttpReply;
using testsupport::HttpServer;

namespace {

HttpReply withCookie(const QByteArray& cookie) {
  HttpReply reply = HttpReply::html("<p>home</p>");
  // Path=/ makes the cookie valid for the whole host, so one set by the home page is also sent to
  // /echo.
  reply.headers.emplace_back("Set-Cookie", cookie + "; Path=/");
  return reply;
}

}  // namespace

TEST(HttpClient, shouldRefuseHeaderLineBreaksBeforeSendingAndNeverQuoteTheValue) {
  HttpServer server;
  server.route("/x", HttpReply::html("ok"));
  // The first two values end in a lone line feed or carriage return. The third would start a
  // header line of its own if it were written out unchanged.
  const QByteArray values[] = {"secret\n", "secret\r", "sec\r\nX-Injected: 1"};
  for (const QByteArray& value : values) {
    SCOPED_TRACE(value.toStdString());
    try {
      http::HttpClient().get(server.url("x"), {{"Authorization", value}});
      FAIL() << "sent";
    } catch (const http::RequestError& e) {
      EXPECT_TRUE(e.reason().contains(QStringLiteral("Authorization"))) << e.what();
      EXPECT_EQ(QString::fromUtf8(e.what()).indexOf(QStringLiteral("secret")), -1) << e.what();
    }
    http::Session session;
    // A session's default headers take another way into the request than per-call headers, so they
    // are tested separately.
    session.headers.emplace_back("Authorization", value);
    EXPECT_THROW(session.postRaw(server.url("x"), "{}"), http::RequestError);
  }
  // The name of a header is held to the same rule as its value.
  EXPECT_THROW(http::HttpClient().get(server.url("x"), {{"X-\nBad", "v"}}), http::RequestError);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, postRawShouldSendTheBodyAsItIsWithNoContentType) {
  HttpServer server;
  server.route("/raw", HttpReply::json("{}", 201));
  const QByteArray body = "{\"a\": \"\\u00e9\"}";
  http::Response response = http::HttpClient().postRaw(server.url("raw"), body, {{"X-Extra", "1"}});
  EXPECT_EQ(response.status(), 201);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[0].header("X-Extra"), QByteArray("1"));
}

TEST(Session, shouldSendItsDefaultHeadersWithEveryRequestAndLetARequestReplaceOne) {
  HttpServer server;
  server.route("/a", HttpReply::html("a"));
  http::Session session;
  session.headers = {{"Authorization", "token abc"}, {"X-Kept", "k"}};
  session.get(server.url("a"));
  // The header given here replaces the session's X-Kept for this one request, while Authorization
  // still comes from the defaults. The form encoding turns the space in "a b" into a plus sign.
  session.postForm(server.url("a"), {{QStringLiteral("f"), QStringLiteral("a b")}},
                   {{"X-Kept", "mine"}});
  session.postRaw(server.url("a"), "raw");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests)
    EXPECT_EQ(request.header("Authorization"), QByteArray("token abc"));
  EXPECT_EQ(requests[0].header("X-Kept"), QByteArray("k"));
  EXPECT_EQ(requests[1].header("X-Kept"), QByteArray("mine"));
  EXPECT_EQ(requests[1].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
  EXPECT_EQ(requests[1].body, "f=a+b");
  EXPECT_EQ(requests[2].header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[2].body, "raw");
}

TEST(Session, shouldKeepItsCookiesForItselfOnly) {
  HttpServer server;
  server.route("/", withCookie("csrftoken=first"));
  server.route("/echo", HttpReply::html("echo"));

  http::Session session;
  // Before the first answer, a cookie lookup gives no value instead of an empty one.
  EXPECT_EQ(session.cookie("csrftoken"), std::nullopt);
  session.get(server.url("/"));
  EXPECT_EQ(session.cookie("csrftoken"), QByteArray("first"));
  EXPECT_EQ(session.cookie("other"), std::nullopt);
  session.get(server.url("echo"));

  http::Session fresh;
  EXPECT_EQ(fresh.cookie("csrftoken"), std::nullopt);
  fresh.get(server.url("echo"));
  http::HttpClient().get(server.url("echo"));

  const auto requests = server.requests();
  // The log holds, in order, the session's home page and echo requests, then the echo requests of
  // the fresh session and the plain client.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].header("Cookie"), QByteArray("csrftoken=first"));
  EXPECT_EQ(requests[2].header("Cookie"), std::nullopt);
  EXPECT_EQ(requests[3].header("Cookie"), std::nullopt);
}

TEST(Endpoints, shouldNameTheRealHostsOfTheSharingServices) {
  EXPECT_EQ(http::Endpoints::defaultBase(http::Service::GitHubApi),
            QStringLiteral("https://api.github.com/"));
  EXPECT_EQ(http::Endpoints::defaultBase(http::Service::Rentry),
            QStringLiteral("https://rentry.co/"));
}
