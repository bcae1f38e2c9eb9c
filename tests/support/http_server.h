#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "utils/web/http.h"

namespace testsupport {

// One canned answer of the loopback server.
struct HttpReply {
  enum class Encoding { Identity, Gzip, Deflate };
  enum class Behaviour {
    Answer,             // status, headers and body (after delayMs)
    NeverAnswer,        // keeps the connection open and sends nothing
    CloseWithoutReply,  // drops the connection without a byte
    StallAfterHeaders,  // sends the headers (with the body's length) and nothing more
    Trickle,            // sends the headers, then the body one byte per trickleIntervalMs
  };

  int status = 200;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  Encoding encoding = Encoding::Identity;
  Behaviour behaviour = Behaviour::Answer;
  int delayMs = 0;
  int trickleIntervalMs = 1000;
  // `body` is already in `encoding` and goes out as it is (a prepared gzip bomb).
  bool preEncoded = false;
  // The "Content-Length" sent in place of the body's size; an empty one sends none,
  // so the body ends when the connection closes.
  std::optional<QByteArray> declaredLength;

  static HttpReply html(const QByteArray& body, int status = 200);
  static HttpReply json(const QByteArray& body, int status = 200);
  static HttpReply bytes(const QByteArray& body, const QByteArray& contentType, int status = 200);
  // `location` may be a path ("/b") or a whole address.
  static HttpReply redirect(const QByteArray& location, int status = 302);
  static HttpReply behaving(Behaviour behaviour);
  // `body` one byte per `intervalMs` after the headers.
  static HttpReply trickling(const QByteArray& body, int intervalMs);
  // `gzipBody` sent as it is, declared gzip-encoded.
  static HttpReply preGzipped(const QByteArray& gzipBody);
  // This reply sent with its body compressed.
  HttpReply encodedAs(Encoding bodyEncoding) const;
};

struct RecordedRequest {
  QByteArray method;
  QByteArray path;   // without the query
  QByteArray query;  // after "?", empty when none
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // First header of that name, compared without regard to case.
  std::optional<QByteArray> header(const QByteArray& name) const;
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, running on a thread of its
// own. Answers by path (query ignored) from canned replies; unknown paths get 404.
// Every request is recorded.
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  quint16 port() const;
  // "http://127.0.0.1:<port>/"
  QString baseUrl() const;
  // baseUrl() + path (a leading "/" is optional).
  QString url(const QString& path) const;

  void route(const QByteArray& path, HttpReply reply);
  // Successive requests of `path` get these replies in turn; the last one repeats.
  void routeSequence(const QByteArray& path, std::vector<HttpReply> replies);

  std::vector<RecordedRequest> requests() const;
  int requestCount(const QByteArray& path) const;
  // The most requests that were received and not yet answered at one time.
  int peakOpenRequests() const;

  // A loopback port on which nothing listens.
  static quint16 closedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Every web endpoint of the program pointed at `baseUrl` for a scope.
class ScopedWebRedirect {
 public:
  explicit ScopedWebRedirect(const QString& baseUrl);
  ~ScopedWebRedirect();
  ScopedWebRedirect(const ScopedWebRedirect&) = delete;
  ScopedWebRedirect& operator=(const ScopedWebRedirect&) = delete;

 private:
  std::vector<QString> previous_;
};

// The HTTP client's default options replaced for a scope.
class ScopedHttpOptions {
 public:
  explicit ScopedHttpOptions(const http::Options& options);
  ~ScopedHttpOptions();
  ScopedHttpOptions(const ScopedHttpOptions&) = delete;
  ScopedHttpOptions& operator=(const ScopedHttpOptions&) = delete;

 private:
  http::Options previous_;
};

// A loopback address on which nothing listens.
QString noNetworkBaseUrl();

// Run by every test binary before its tests: connections leave the loopback interface
// never, endpoints point at a closed loopback port, and time-outs are short.
void installNoNetworkGuard();

}  // namespace testsupport
