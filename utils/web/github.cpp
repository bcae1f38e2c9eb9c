/*
 * Files, lists and closes issues of one repository through the HTTP client, with JSON bodies.
 * Sending and closing go through a session that carries the token, while listing uses a plain
 * client without one. When sending or listing, an unexpected status comes back in the result with
 * the raw body, whereas transport failures and unreadable JSON are thrown.
 */
#include "utils/web/github.h"

#include <stdexcept>

#include "utils/json/pycompat_json.h"
#include "utils/web/deployment.h"

namespace github {
namespace {

// Takes the length from the array rather than from a terminator, and puts the address into the
// error so that a caller can tell which request failed.
Json parse(const QByteArray& bytes, const QString& url) {
  try {
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
  } catch (const Json::exception& e) {
    throw std::runtime_error(url.toStdString() + ": the answer is not JSON: " + e.what());
  }
}

}  // namespace

QString REPO_OWNER() {
  return deployment::rulesRepoOwner();
}

QString REPO_NAME() {
  return QStringLiteral("vazidirarOduzo");
}

QString issuesUrl() {
  return http::Endpoints::url(http::Service::GitHubApi,
                              QStringLiteral("repos/%1/%2/issues").arg(REPO_OWNER(), REPO_NAME()));
}

std::unique_ptr<http::Session> auth(const QString& token) {
  auto session = std::make_unique<http::Session>();
  session->headers.emplace_back("Authorization", "token " + token.toUtf8());
  return session;
}

SendIssueResult send_issue(const QString& token, const QString& title, const QString& body,
                           const QStringList& labels) {
  const QString url = issuesUrl();
  const std::unique_ptr<http::Session> session = auth(token);
  Json record = Json::object();
  record["title"] = title.toStdString();
  record["body"] = body.toStdString();
  record["labels"] = Json::array();
  for (const QString& label : labels) record["labels"].push_back(label.toStdString());
  http::Response response = session->postRaw(url, pycompat::jsonDumps(record));
  SendIssueResult result;
  // Any other status returns before parsing, so an error page that isn't JSON is handed back raw
  // instead of throwing.
  if (response.status() != 201) {
    result.body = response.content();
    return result;
  }
  result.ok = true;
  result.message = QStringLiteral("Request added. Rules were sent.");
  result.issue = parse(response.content(), url);
  return result;
}

IssuesResult get_issues() {
  const QString url = issuesUrl() + QStringLiteral("?per_page=1000");
  http::Response response = http::HttpClient().get(url);
  IssuesResult result;
  if (response.status() != 200) {
    result.body = response.content();
    return result;
  }
  result.ok = true;
  result.issues = parse(response.text().toUtf8(), url);
  return result;
}

void close_issues(const QString& token, const QStringList& issueNumbers) {
  const std::unique_ptr<http::Session> session = auth(token);
  const QString url = issuesUrl();
  // Built once, as each issue gets the same body; number 12 is posted to the issues address
  // followed by /12.
  const QByteArray closed = pycompat::jsonDumps(Json{{"state", "closed"}});
  for (const QString& number : issueNumbers)
    session->postRaw(url + QLatin1Char('/') + number, closed);
}

}  // namespace github
