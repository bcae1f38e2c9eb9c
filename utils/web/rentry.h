#pragma once

// Client of the Rentry paste service: publishes a text as a new page. Each call has a
// session (and cookie store) of its own; every request has the HTTP client's bounded
// time-outs.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace rentry {

using Json = nlohmann::ordered_json;

// The service's root address, without a final "/".
QString baseUrl();

// Creates a page ("new" in the service's own terms): fetches the csrftoken cookie,
// then posts the form. Gives the answer's JSON whatever the status. Throws
// http::RequestError on a transport failure, std::runtime_error when no csrftoken
// cookie came (nothing is posted then) or the answer is not JSON.
Json newPage(const QString& url, const QString& edit_code, const QString& text);

// Publishes `data`; the pieces joined give the page's address, or "Error:\n" and the
// service's complaint. Throws as newPage does, and when the answer lacks what it needs.
QStringList send_list(const QString& data);

}  // namespace rentry
