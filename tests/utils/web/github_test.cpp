/*
 * Checks the issue calls against a loopback server: sending an issue, listing issues and closing
 * them. Each test that expects an answer starts a server, redirects the web base address to it,
 * registers replies for the issues path and then inspects the requests the server recorded. The
 * expectations separate three outcomes: a result with ok set, a result carrying the raw body of a
 * refusal, and an exception for a transport failure, an unusable token or an unreadable answer.
 */
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "utils/web/deployment.h"
#include "utils/web/github.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::ScopedWebRedirect;

namespace {

QByteArray issuesPath() {
  return "/repos/" + deployment::rulesRepoOwner().toUtf8() + "/vazidirarOduzo/issues";
}

const QString kTitle = QString::fromUtf8("Rules from \xC3\xA9\xF0\x9F\x98\x80");
const QString kBody = QString::fromUtf8("```\n{\"a\": \"\xC3\xA9\"}\n```");

}  // namespace

TEST(Github, sendIssueShouldPostTheRecordAsAsciiJsonWithTheTokenAndNoContentType) {
  HttpServer server;
  // Declared after the server, so it is undone first and no redirect points at a server that is
  // already gone.
  ScopedWebRedirect redirect(server.baseUrl());
  server.route(issuesPath(),
               HttpReply::json(R"({"number": 7, "html_url": "h", "state": "open"})", 201));
  struct Case {
    const char* name;
    // Empty means the call is made without a labels argument, which must yield the single label
    // "enhancement".
    std::optional<QStringList> labels;
    QString title, body;
    QByteArray sent;  // python3's json.dumps of the record
  } cases[] = {
      {"default label", std::nullopt, kTitle, kBody,
       R"({"title": "Rules from \u00e9\ud83d\ude00", "body": "```\n{\"a\": \"\u00e9\"}\n```", "labels": ["enhancement"]})"},
      {"explicit labels", QStringList{QStringLiteral("rules"), QString::fromUtf8("\xC3\xA9")},
       QString(), QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"),
       R"({"title": "", "body": "\u00e9\ud83d\ude00", "labels": ["rules", "\u00e9"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = c.labels ? github::send_issue("0123abcd", c.title, c.body, *c.labels)
                                 : github::send_issue("0123abcd", c.title, c.body);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Request added. Rules were sent."));
    // Stops the test here if the issue is absent, because the next lines dereference it.
    ASSERT_TRUE(result.issue);
    EXPECT_EQ(result.issue->at("number"), 7);
    EXPECT_EQ(result.issue->at("html_url"), "h");
    // One server serves both cases and keeps its request log, so the last entry belongs to the
    // current case.
    const auto request = server.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, issuesPath());
    EXPECT_EQ(request.header("Authorization"), QByteArray("token 0123abcd"));
    EXPECT_EQ(request.header("Content-Type"), std::nullopt);
    EXPECT_EQ(request.body, c.sent);
  }
}

TEST(Github, sendIssueShouldGiveTheRawBodyForEveryStatusBut201) {
  HttpServer server;
  ScopedWebRedirect redirect(server.baseUrl());
  // A 200 answer holding a valid issue still counts as a refusal, since success is tied to 201
  // alone. The 422 case shows that an empty body is handed back as empty.
  const std::pair<int, QByteArray> answers[] = {
      {200, R"({"number": 1})"}, {401, R"({"message": "Bad credentials"})"}, {422, ""}};
  for (const auto& [status, body] : answers) {
    SCOPED_TRACE(status);
    server.route(issuesPath(), HttpReply::json(body, status));
    const auto result = github::send_issue("t", "x", "y");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.body, body);
    EXPECT_FALSE(result.issue);
  }
  // With status 201 the body has to be parsed, so text that isn't JSON ends in an exception
  // instead of a result.
  server.route(issuesPath(), HttpReply::json("not json", 201));
  EXPECT_THROW(github::send_issue("t", "x", "y"), std::runtime_error);
}

TEST(Github, aTokenEndingInALineBreakShouldFailBeforeAnythingIsSent) {
  HttpServer server;
  ScopedWebRedirect redirect(server.baseUrl());
  server.route(issuesPath(), HttpReply::json("{}", 201));
  try {
    github::send_issue("abc123\n", "x", "y");
    // Reached when no exception came; FAIL also leaves the test function.
    FAIL() << "sent";
  } catch (const http::RequestError& e) {
    // The error text may end up in a log or dialog, so the token must not appear in it.
    EXPECT_EQ(QString::fromUtf8(e.what()).indexOf(QStringLiteral("abc123")), -1);
  }
  EXPECT_THROW(github::close_issues("abc123\r\n", {QStringLiteral("1")}), http::RequestError);
  EXPECT_TRUE(server.requests().empty());
}

TEST(Github, sendIssueShouldLetATransportFailureReachTheCaller) {
  ScopedWebRedirect redirect(testsupport::noNetworkBaseUrl());
  EXPECT_THROW(github::send_issue("t", "x", "y"), http::RequestError);
}

TEST(Github, getIssuesShouldAskAnonymouslyForOneLargePage) {
  HttpServer server;
  ScopedWebRedirect redirect(server.baseUrl());
  server.route(issuesPath(), HttpReply::json(R"([{"number": 3}, {"number": 2}])"));
  const auto listed = github::get_issues();
  EXPECT_TRUE(listed.ok);
  EXPECT_EQ(listed.issues.size(), 2u);
  EXPECT_EQ(listed.issues[0]["number"], 3);
  const auto request = server.requests().back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, issuesPath());
  EXPECT_EQ(request.query, "per_page=1000");
  EXPECT_EQ(request.header("Authorization"), std::nullopt);

  server.route(issuesPath(), HttpReply::json("rate limited", 403));
  const auto refused = github::get_issues();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, "rate limited");
  // An unclosed array under status 200 throws, whereas the 403 above returns its text in the
  // result although that isn't JSON either.
  server.route(issuesPath(), HttpReply::json("[", 200));
  EXPECT_THROW(github::get_issues(), std::runtime_error);
}

TEST(Github, closeIssuesShouldPostOneCloseRecordPerIssueInOrder) {
  HttpServer server;
  ScopedWebRedirect redirect(server.baseUrl());
  server.route(issuesPath() + "/12", HttpReply::json("{}", 404));  // refused, yet not stopping
  server.route(issuesPath() + "/5", HttpReply::json("{}"));
  github::close_issues("tok", {QStringLiteral("12"), QStringLiteral("5")});
  const auto requests = server.requests();
  // Guards the indexing below: with fewer than two recorded requests, requests[1] would be out of
  // range.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, issuesPath() + "/12");
  EXPECT_EQ(requests[1].path, issuesPath() + "/5");
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, R"({"state": "closed"})");
    EXPECT_EQ(request.header("Authorization"), QByteArray("token tok"));
    EXPECT_EQ(request.header("Content-Type"), std::nullopt);
  }
  // An empty list sends nothing, so the count stays at the two requests made above.
  github::close_issues("tok", {});
  EXPECT_EQ(server.requests().size(), 2u);
}
