#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// Blocking HTTP(S) on libcurl. Safe to use from any number of threads at once: every
// request gets handles of its own, nothing (cookies, connections) is shared between calls
// outside a Session. A header value holding CR or LF is refused before anything is sent.
namespace http {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
using FormFields = std::vector<std::pair<QString, QString>>;

// A request that got no response at all: no connection, unknown host, TLS failure,
// malformed address, time-out, or a body cut off while it was being read (also for
// being too large, expanding too far or arriving too slowly).
// The protocols a redirect of a request for `url` may lead to: a request begun over https
// never goes on in the clear.
const char* redirectProtocols(const QString& url);

class RequestError : public std::runtime_error {
 public:
  RequestError(const QString& url, const QString& reason);
  const QString& url() const { return url_; }
  const QString& reason() const { return reason_; }

 private:
  QString url_;
  QString reason_;
};

struct Options {
  // Time allowed to open the connection (TLS included).
  std::chrono::milliseconds connectTimeout{15000};
  // Whole request for bodies read at once; for streamed ones, the wait for the headers.
  std::chrono::milliseconds totalTimeout{60000};
  // A streamed body that receives fewer than stallMinBytes in this window is given up
  // (whole seconds, at least one).
  std::chrono::milliseconds stallTimeout{30000};
  long stallMinBytes = 16384;
  // Whole streamed transfer, headers included; zero for no limit.
  std::chrono::milliseconds streamTimeout{0};
  // Most body bytes held at once, after decompression: a body read whole that grows
  // beyond it fails. Blocks read from a stream don't count once they are read.
  qint64 maxBodySize = qint64(32) << 20;
  // Most decompressed bytes per received byte, checked once a body passes 1 MiB.
  int maxExpansion = 200;
  // Attempts of a request that callers expect to repeat until it gets a response.
  int maxAttempts = 3;
};

struct Request {
  QByteArray method = "GET";
  QString url;
  Headers headers;  // beside the client's own defaults; a same-named one replaces them
  QByteArray body;  // sent when not empty (POST)
  bool stream = false;
  // In place of Options::maxBodySize for this call.
  std::optional<qint64> maxBodySize;
};

class Transfer;
class CookieJar;

// The answer of a server, whatever its status. A streamed response holds the open
// transfer: its body arrives as the caller reads blocks.
class Response {
 public:
  Response();
  ~Response();
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;

  long status() const { return status_; }
  const Headers& headers() const { return headers_; }
  // The address that answered, after redirects.
  const QString& url() const { return url_; }
  // First header of that name, compared without regard to case.
  std::optional<QByteArray> header(const QByteArray& name) const;

  // The whole body (the rest of a stream is read first), already decompressed.
  const QByteArray& content();
  // The body decoded by the declared charset, else the one assumed for its type.
  QString text();
  // Charset used by text(): declared, else ISO-8859-1 for text/*, UTF-8 for JSON,
  // else detected from the bytes.
  QString encoding();

  // The next at most `size` body bytes; empty at the end. Throws RequestError when a
  // streamed body breaks off.
  QByteArray readBlock(int size = 8192);

 private:
  friend class HttpClient;
  void fillFrom(Transfer& transfer);

  long status_ = 0;
  Headers headers_;
  QString url_;
  QByteArray body_;
  int readPos_ = 0;
  std::optional<qint64> wholeLimit_;  // of a streamed body, should it be read whole
  std::unique_ptr<Transfer> stream_;  // open while a streamed body is being read
};

class HttpClient {
 public:
  explicit HttpClient(Options options = defaultOptions());

  // Throw RequestError when no response comes.
  Response send(const Request& request) const;
  Response get(const QString& url, const Headers& headers = {}, bool stream = false) const;
  // URL-encoded form, fields in the given order.
  Response postForm(const QString& url, const FormFields& fields,
                    const Headers& headers = {}) const;
  Response postJson(const QString& url, const QByteArray& json, const Headers& headers = {}) const;
  // `body` as it is, with no content type declared (libcurl would call it a form).
  Response postRaw(const QString& url, const QByteArray& body, const Headers& headers = {}) const;

  const Options& options() const { return options_; }

  // "a b" -> "a+b", "[" -> "%5B": what browsers send for a form.
  static QByteArray encodeForm(const FormFields& fields);

  // Process-wide options used by clients made with no arguments (tests shorten them).
  static Options defaultOptions();
  static void setDefaultOptions(const Options& options);

  // When set, connections to anything but the loopback interface are refused (tests).
  static void setLoopbackOnly(bool on);

 private:
  friend class Session;
  Response sendWith(const Request& request, const CookieJar* jar) const;

  Options options_;
};

// Requests that share default headers and a cookie store, both living as long as the
// session and shared with no other session. Use it from one thread at a time.
class Session {
 public:
  explicit Session(HttpClient client = HttpClient());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sent with every request of the session; a request's own same-named header wins.
  Headers headers;

  // Bodies are read whole: no transfer outlives the session's cookie store.
  Response send(const Request& request) const;
  Response get(const QString& url, const Headers& headers = {}) const;
  Response postForm(const QString& url, const FormFields& fields,
                    const Headers& headers = {}) const;
  Response postRaw(const QString& url, const QByteArray& body, const Headers& headers = {}) const;

  // Value of the first stored cookie of that name, whatever its domain and path.
  std::optional<QByteArray> cookie(const QByteArray& name) const;

 private:
  HttpClient client_;
  std::unique_ptr<CookieJar> jar_;
};

// Abandons a worker's requests together: while a scope lives on a thread, a
// transfer of that thread ends with RequestError as soon as `cancelled` is set
// (checked while it runs, so within a fraction of a second), and a request made
// after that fails at once. Scopes nest; the inner one holds.
class CancelScope {
 public:
  explicit CancelScope(std::shared_ptr<const std::atomic<bool>> cancelled);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  std::shared_ptr<const std::atomic<bool>> previous_;
};

// Every outside service the program talks to, by role.
enum class Service {
  SteamWebApi,     // api.steampowered.com over HTTPS
  SteamNews,       // the same API over plain HTTP, for the news call
  SteamCommunity,  // Workshop item and collection pages
  GogContent,      // GOG build lists
  RimWorldWiki,
  WebTime,
  SteamCmdDownload,  // the SteamCMD archive
  GitHubApi,         // the code-hosting service's REST API (shared rules, gists)
  Rentry,            // the paste service for mod lists
};

// The one table of base addresses (ending in "/"). Real hosts by default; tests point
// them at a loopback server.
class Endpoints {
 public:
  static QString base(Service service);
  // base + path (path without a leading "/").
  static QString url(Service service, const QString& path);
  static void setBase(Service service, const QString& base);
  static void pointAllAt(const QString& base);
  static void restoreDefaults();
  static QString defaultBase(Service service);
  static std::vector<Service> all();
};

}  // namespace http
