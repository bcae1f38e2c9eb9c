/*
 * Runs a TCP server on a thread of its own and answers HTTP requests with canned replies chosen by
 * path. Received bytes gather in `accept` until parseRequest finds a whole request; replyFor then
 * records it and picks the reply, and `answer` sends it in the way its behaviour asks. Tests and
 * the server thread share the routes, counters and records under one mutex, while sockets are
 * touched on the server thread alone. The remaining helpers point the program's web endpoints and
 * client options at loopback, for a scope or from the call on.
 */
#include "support/http_server.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <map>
#include <mutex>

#include "support/archives.h"
#include "utils/web/http.h"

namespace testsupport {

namespace {

std::optional<QByteArray> findHeader(const std::vector<std::pair<QByteArray, QByteArray>>& headers,
                                     const QByteArray& name) {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Compression happens here, at sending time. A preEncoded body skips it, though headBytes still
// names its encoding in the headers.
QByteArray encodeBody(const HttpReply& reply) {
  if (reply.preEncoded) return reply.body;
  switch (reply.encoding) {
    case HttpReply::Encoding::Gzip: return gzip(reply.body);
    // qCompress puts a four-byte length before the zlib stream; HTTP's "deflate" is the stream
    // alone, so those bytes are cut.
    case HttpReply::Encoding::Deflate: return qCompress(reply.body).mid(4);  // zlib stream
    case HttpReply::Encoding::Identity: break;
  }
  return reply.body;
}

QByteArray headBytes(const HttpReply& reply, int bodySize) {
  QByteArray head =
      "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.encoding == HttpReply::Encoding::Gzip) head += "Content-Encoding: gzip\r\n";
  if (reply.encoding == HttpReply::Encoding::Deflate) head += "Content-Encoding: deflate\r\n";
  // For a 10-byte body, an unset declaredLength sends 10, "99" sends 99, and an empty one leaves
  // the header out. bodySize is the size after encoding.
  const QByteArray length = reply.declaredLength.value_or(QByteArray::number(bodySize));
  if (!length.isEmpty()) head += "Content-Length: " + length + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

// Parses one whole request from `buffer`; nothing while it is incomplete.
std::optional<RecordedRequest> parseRequest(const QByteArray& buffer) {
  const int headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return std::nullopt;
  // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  RecordedRequest request;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  const QByteArray target = first.value(1);
  // "/a?b=1" becomes path "/a" and query "b=1"; routes are looked up by the path alone.
  const int question = target.indexOf('?');
  request.path = question < 0 ? target : target.left(question);
  request.query = question < 0 ? QByteArray() : target.mid(question + 1);
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const int colon = line.indexOf(':');
    if (colon > 0)
      request.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
  // A request without Content-Length counts as having no body and is whole once its headers are.
  const int length = findHeader(request.headers, "Content-Length").value_or("0").toInt();
  // The 4 is the blank line's CR LF CR LF. With headEnd at 50 and a length of 10, the buffer must
  // hold 64 bytes.
  if (buffer.size() - headEnd - 4 < length) return std::nullopt;
  request.body = buffer.mid(headEnd + 4, length);
  return request;
}

}  // namespace

HttpReply HttpReply::bytes(const QByteArray& body, const QByteArray& contentType, int status) {
  HttpReply reply;
  reply.status = status;
  reply.body = body;
  reply.headers.emplace_back("Content-Type", contentType);
  return reply;
}

HttpReply HttpReply::html(const QByteArray& body, int status) {
  return bytes(body, "text/html; charset=utf-8", status);
}

HttpReply HttpReply::json(const QByteArray& body, int status) {
  return bytes(body, "application/json", status);
}

HttpReply HttpReply::redirect(const QByteArray& location, int status) {
  HttpReply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", location);
  return reply;
}

// The body stays empty, so StallAfterHeaders made this way announces a length of 0 unless the
// caller sets a body or declaredLength.
HttpReply HttpReply::behaving(Behaviour behaviour) {
  HttpReply reply;
  reply.behaviour = behaviour;
  return reply;
}

HttpReply HttpReply::trickling(const QByteArray& body, int intervalMs) {
  HttpReply reply = bytes(body, "application/octet-stream");
  reply.behaviour = Behaviour::Trickle;
  reply.trickleIntervalMs = intervalMs;
  return reply;
}

// The encoding makes headBytes declare gzip, and preEncoded keeps encodeBody from compressing a
// second time.
HttpReply HttpReply::preGzipped(const QByteArray& gzipBody) {
  HttpReply reply = bytes(gzipBody, "text/html");
  reply.encoding = Encoding::Gzip;
  reply.preEncoded = true;
  return reply;
}

HttpReply HttpReply::encodedAs(Encoding bodyEncoding) const {
  HttpReply copy = *this;
  copy.encoding = bodyEncoding;
  return copy;
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
  return findHeader(headers, name);
}

struct HttpServer::Impl {
  QThread thread;
  QObject* anchor = nullptr;  // lives on `thread`; owns the server and its sockets
  // Written on the server thread while the constructor waits, and not changed afterwards, so it is
  // read without the lock.
  quint16 port = 0;

  // Guards the members below it, which test threads and the server thread both use.
  mutable std::mutex mutex;
  std::map<QByteArray, std::vector<HttpReply>> routes;
  // Requests answered so far per path, used as the index of the next reply in its sequence.
  std::map<QByteArray, size_t> served;
  std::vector<RecordedRequest> requests;
  int openRequests = 0;
  int peakOpen = 0;

  HttpReply replyFor(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    // Recorded before the lookup, so requests that end in 404 are counted too.
    requests.push_back(request);
    peakOpen = std::max(peakOpen, ++openRequests);
    const auto found = routes.find(request.path);
    if (found == routes.end() || found->second.empty()) return HttpReply::html("Not Found", 404);
    size_t& index = served[request.path];
    // The index stops at the last reply: with two replies, requests one to four get replies 0, 1,
    // 1, 1. The reply is copied, so the route can be replaced once the lock is gone.
    const HttpReply reply = found->second[std::min(index, found->second.size() - 1)];
    ++index;
    return reply;
  }

  void answer(QTcpSocket* socket, const HttpReply& reply) {
    {
      // Counted down before any byte leaves, so a client that sends its next request on seeing
      // this reply doesn't raise the peak. A NeverAnswer request also stops counting here.
      std::lock_guard lock(mutex);
      --openRequests;
    }
    switch (reply.behaviour) {
      case HttpReply::Behaviour::NeverAnswer: return;
      case HttpReply::Behaviour::CloseWithoutReply: socket->abort(); return;
      case HttpReply::Behaviour::StallAfterHeaders:
        socket->write(headBytes(reply, encodeBody(reply).size()));
        return;
      case HttpReply::Behaviour::Trickle: {
        const QByteArray body = encodeBody(reply);
        socket->write(headBytes(reply, body.size()));
        // As a child of the socket, the timer dies with it when the client leaves.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
          // A three-byte body goes out on ticks one to three, and the fourth tick closes the
          // connection.
          if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
          }
          socket->write(body.mid((*sent)++, 1));
        });
        timer->start(reply.trickleIntervalMs);
        return;
      }
      case HttpReply::Behaviour::Answer: break;
    }
    const QByteArray body = encodeBody(reply);
    socket->write(headBytes(reply, body.size()) + body);
    // Unlike abort(), this lets the written bytes go out before the connection closes.
    socket->disconnectFromHost();
  }

  void accept(QTcpServer* server) {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
      // One buffer per connection, kept alive by the handler, because a request may arrive in
      // several pieces.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const std::optional<RecordedRequest> request = parseRequest(*buffer);
        if (!request) return;
        // Emptied so that later bytes aren't parsed together with a request already handled.
        buffer->clear();
        const HttpReply reply = replyFor(*request);
        if (reply.delayMs > 0) {
          QPointer<QTcpSocket> guarded(socket);
          // A timer rather than a sleep, so other connections on this thread are served meanwhile.
          // With the socket as context, the call is dropped if the socket is deleted first.
          QTimer::singleShot(reply.delayMs, socket, [this, guarded, reply] {
            if (guarded) answer(guarded, reply);
          });
        } else {
          answer(socket, reply);
        }
      });
    }
  }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  impl_->anchor = new QObject;
  impl_->anchor->moveToThread(&impl_->thread);
  impl_->thread.start();
  // The server must be created on the thread whose event loop serves it. The blocking call makes
  // the constructor wait until listening was tried and the port is known.
  QMetaObject::invokeMethod(
      impl_->anchor,
      [impl = impl_.get()] {
        auto* server = new QTcpServer(impl->anchor);
        QObject::connect(server, &QTcpServer::newConnection, server,
                         [impl, server] { impl->accept(server); });
        if (server->listen(QHostAddress::LocalHost, 0)) impl->port = server->serverPort();
      },
      Qt::BlockingQueuedConnection);
  if (impl_->port == 0) throw std::runtime_error("loopback test server could not listen");
}

// The anchor is deleted on its own thread, taking the server and sockets along, and this needs the
// event loop still running. Only then may the thread quit; wait() is needed because a QThread must
// not be destroyed while it runs.
HttpServer::~HttpServer() {
  QMetaObject::invokeMethod(
      impl_->anchor, [impl = impl_.get()] { delete impl->anchor; }, Qt::BlockingQueuedConnection);
  impl_->thread.quit();
  impl_->thread.wait();
}

quint16 HttpServer::port() const {
  return impl_->port;
}

QString HttpServer::baseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1/").arg(impl_->port);
}

QString HttpServer::url(const QString& path) const {
  return baseUrl() + (path.startsWith('/') ? path.mid(1) : path);
}

void HttpServer::route(const QByteArray& path, HttpReply reply) {
  routeSequence(path, {std::move(reply)});
}

// The key gets a leading "/" to equal the path in a request line. Routing a path again starts at
// its first reply but keeps the requests already recorded.
void HttpServer::routeSequence(const QByteArray& path, std::vector<HttpReply> replies) {
  std::lock_guard lock(impl_->mutex);
  const QByteArray key = path.startsWith('/') ? path : '/' + path;
  impl_->routes[key] = std::move(replies);
  impl_->served[key] = 0;
}

std::vector<RecordedRequest> HttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Counts by path without query: a request for "/a?x=1" counts for "/a".
int HttpServer::requestCount(const QByteArray& path) const {
  const QByteArray key = path.startsWith('/') ? path : '/' + path;
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                        [&](const RecordedRequest& r) { return r.path == key; }));
}

int HttpServer::peakOpenRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->peakOpen;
}

// Listening on port 0 makes the system pick a free port, whose number is kept after the probe
// closes.
quint16 HttpServer::closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// Bases are saved in the order of Endpoints::all(), and the destructor pairs them by index, so
// that order must stay the same.
ScopedWebRedirect::ScopedWebRedirect(const QString& baseUrl) {
  for (http::Service service : http::Endpoints::all())
    previous_.push_back(http::Endpoints::base(service));
  http::Endpoints::pointAllAt(baseUrl);
}

ScopedWebRedirect::~ScopedWebRedirect() {
  const std::vector<http::Service> services = http::Endpoints::all();
  for (size_t i = 0; i < services.size(); ++i) http::Endpoints::setBase(services[i], previous_[i]);
}

// The old options are saved in the initializer, before the body replaces them. Nested scopes must
// end in reverse order to restore the right ones.
ScopedHttpOptions::ScopedHttpOptions(const http::Options& options)
    : previous_(http::HttpClient::defaultOptions()) {
  http::HttpClient::setDefaultOptions(options);
}

ScopedHttpOptions::~ScopedHttpOptions() {
  http::HttpClient::setDefaultOptions(previous_);
}

QString noNetworkBaseUrl() {
  return QStringLiteral("http://127.0.0.1:%1/").arg(HttpServer::closedPort());
}

// Nothing is restored later: these settings are the base state that the scoped classes save and
// return to when created after this call.
void installNoNetworkGuard() {
  http::HttpClient::setLoopbackOnly(true);
  http::Endpoints::pointAllAt(noNetworkBaseUrl());
  http::Options options;
  options.connectTimeout = std::chrono::milliseconds(2000);
  options.totalTimeout = std::chrono::milliseconds(5000);
  options.stallTimeout = std::chrono::milliseconds(2000);
  http::HttpClient::setDefaultOptions(options);
}

}  // namespace testsupport
