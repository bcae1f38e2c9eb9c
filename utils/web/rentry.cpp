/*
 * Publishes a text on the Rentry paste service in two requests: one fetches the CSRF cookie, the
 * next posts the form with it. send_list() hands its text to newPage() and turns the JSON answer
 * into either the page address or an error text for display. Transport failures and unusable
 * answers leave as exceptions, whereas a refusal explained by the service comes back as a normal
 * result.
 */
#include "utils/web/rentry.h"

#include <stdexcept>

#include "utils/json/pycompat_json.h"
#include "utils/web/http.h"

namespace rentry {

// Final slashes are dropped so that appending "/api/new" doesn't produce a double slash.
QString baseUrl() {
  QString base = http::Endpoints::base(http::Service::Rentry);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

Json newPage(const QString& url, const QString& edit_code, const QString& text) {
  const QString base = baseUrl();
  // Both requests must use this one session: the token in the form has to belong to the cookie
  // that the session stored.
  const http::Session session;
  session.get(base);  // only for the cookie it sets
  const std::optional<QByteArray> csrf = session.cookie("csrftoken");
  if (!csrf) throw std::runtime_error(base.toStdString() + " set no csrftoken cookie");
  const http::FormFields form{{QStringLiteral("csrfmiddlewaretoken"), QString::fromUtf8(*csrf)},
                              {QStringLiteral("url"), url},
                              {QStringLiteral("edit_code"), edit_code},
                              {QStringLiteral("text"), text}};
  const QString createUrl = base + QStringLiteral("/api/new");
  // The referer names the service's own root, which Django-style CSRF checks look at besides the
  // token.
  http::Response response = session.postForm(createUrl, form, {{"Referer", base.toUtf8()}});
  const QByteArray& body = response.content();
  try {
    return Json::parse(body.constData(), body.constData() + body.size());
  } catch (const Json::exception& e) {
    throw std::runtime_error(createUrl.toStdString() + ": the answer is not JSON: " + e.what());
  }
}

QStringList send_list(const QString& data) {
  const Json answer = newPage(QString(), QString(), data);
  if (!answer.is_object() || !answer.contains("status"))
    throw std::runtime_error("the paste service's answer has no status");
  const Json& status = answer.at("status");
  // The status is expected as text inside the JSON: "200" is success, while a number 200 counts as
  // a refusal.
  if (!status.is_string() || status.get<std::string>() != "200") {
    if (!answer.contains("content"))
      throw std::runtime_error("the paste service refused the page without saying why");
    QString error = QStringLiteral("error: ") + pycompat::pyStr(answer.at("content"));
    // The sentences run together: every full stop drops out.
    if (const auto errors = answer.find("errors"); errors != answer.end() && errors->is_string())
      for (const QString& piece : QString::fromStdString(errors->get<std::string>()).split('.'))
        error += piece;
    return {QStringLiteral("Error:\n"), error};
  }
  const auto url = answer.find("url");
  if (url == answer.end() || !url->is_string())
    throw std::runtime_error("the paste service gave no page address");
  return {QString::fromStdString(url->get<std::string>())};
}

}  // namespace rentry
