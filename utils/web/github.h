#pragma once

// Client of the code-hosting service's issues of the rule-sharing repository. Keeps no
// state between calls; every request has the HTTP client's bounded time-outs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "utils/web/http.h"

namespace github {

using Json = nlohmann::ordered_json;

QString REPO_OWNER();
QString REPO_NAME();
// <API root>/repos/<owner>/<name>/issues
QString issuesUrl();

struct SendIssueResult {
  bool ok = false;
  QString message;            // success: "Request added. Rules were sent."
  QByteArray body;            // failure: the answer's body as received
  std::optional<Json> issue;  // success: the created issue
};

struct IssuesResult {
  bool ok = false;
  Json issues;      // success: the parsed list
  QByteArray body;  // failure: the answer's body as received
};

// A session whose requests carry "Authorization: token <token>".
std::unique_ptr<http::Session> auth(const QString& token);

// Posts the issue record as ASCII JSON with no content type. Only 201 counts as made.
// Throws http::RequestError on a transport failure and on a token holding a line
// break (then nothing is sent), std::runtime_error on a 201 body that is not JSON.
SendIssueResult send_issue(const QString& token, const QString& title, const QString& body,
                           const QStringList& labels = {QStringLiteral("enhancement")});

// The first page (up to 1000) of the repository's issues, asked anonymously.
IssuesResult get_issues();

// Closes the issues with these numbers, in order, through one session. The answers
// are not examined; the first transport failure stops the loop.
void close_issues(const QString& token, const QStringList& issueNumbers);

}  // namespace github
