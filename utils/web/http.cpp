/*
 * Carries out blocking HTTP requests on libcurl and keeps the table of service addresses. A client
 * turns a request into one transfer, pumped on the calling thread until the headers are in. The
 * body is then drained into the response, or the response takes over the transfer and pumps it as
 * blocks are read. A session adds its headers and cookie store and follows the same path. Size,
 * expansion, time and cancel checks run during pumping and end in a RequestError. Default options,
 * the loopback switch and address overrides are process-wide, while the cancel flag belongs to a
 * thread.
 */
#include "utils/web/http.h"

#include <QTextCodec>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "utils/text/charset.h"
#include "utils/web/curlLibrary.h"

namespace http {

namespace {

// Guards gDefaultOptions, which is copied out whole, so a change reaches clients made later and
// not those that already hold their options.
std::mutex gOptionsMutex;
Options gDefaultOptions;
std::atomic<bool> gLoopbackOnly{false};

// libcurl's functions, once `requireCurl` has found them loaded.
const curl::Api& lib() {
  return curl::library().api;
}

// Loads libcurl at the first request; `fail` reports why it can't be.
template <typename Fail>
void requireCurl(Fail fail) {
  const QString& error = curl::library().error;
  // The callback has to throw: if it returned, the caller would go straight on to call through the
  // function table.
  if (!error.isEmpty()) fail(error);
}

bool isLoopback(const curl_sockaddr* address) {
  // Raw offsets keep this free of platform socket headers: sockaddr_in holds the
  // IPv4 address at byte 4, sockaddr_in6 the IPv6 one at byte 8, on every platform.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address->addr);
  // The first address byte decides, so the whole 127 block counts as loopback and not just
  // 127.0.0.1.
  if (address->family == AF_INET) return bytes[4] == 127;
  if (address->family == AF_INET6) {
    static const std::array<unsigned char, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 1};
    // The 16 address bytes start at byte 8, so the structure must hold at least 8 + 16 = 24 bytes
    // before they may be read. Only ::1 matches.
    return address->addrlen >= 24 && std::memcmp(bytes + 8, kLoopback6.data(), 16) == 0;
  }
  return false;
}

curl_socket_t openLoopbackSocket(void*, curlsocktype, curl_sockaddr* address) {
  // Judges the resolved address, not the host name, so a redirect or a name that leads outside is
  // stopped too. CURL_SOCKET_BAD makes curl fail that connection attempt.
  if (!isLoopback(address)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

// The cancel flag of the CancelScope innermost on this thread.
thread_local std::shared_ptr<const std::atomic<bool>> tCancelled;

// Abandons a running transfer once its thread's flag is set.
int checkCancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result tells curl to abort the transfer, which pumpUntil then reports as a
  // RequestError.
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// A 304 isn't among these, so onHeader takes it as the final answer instead of waiting for another
// one.
bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A missing header and an empty one both give an empty array, which suits the Location test in
// onHeader: neither can be followed.
QByteArray headerValue(const Headers& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

// libcurl would pass a line break on and so let a value add headers of its own.
void refuseLineBreaks(const Request& request) {
  for (const auto& [name, value] : request.headers) {
    if (name.contains('\r') || name.contains('\n'))
      throw RequestError(request.url, QStringLiteral("a header name holds a line break"));
    // The message names the header but leaves out its value, which may be an access token.
    if (value.contains('\r') || value.contains('\n'))
      throw RequestError(request.url,
                         QStringLiteral("the value of the header %1 holds a line break")
                             .arg(QString::fromLatin1(name)));
  }
}

bool hasHeader(const Headers& headers, const QByteArray& name) {
  return std::any_of(headers.begin(), headers.end(), [&name](const auto& header) {
    return header.first.compare(name, Qt::CaseInsensitive) == 0;
  });
}

Headers withoutContentType(Headers headers) {
  headers.emplace_back("Content-Type", QByteArray());  // an empty custom header drops curl's own
  return headers;
}

}  // namespace

// Leading blanks and letter case don't matter when looking for https. The result is a string
// literal, so the pointer stays valid for the whole run.
const char* redirectProtocols(const QString& url) {
  return url.trimmed().startsWith(QLatin1String("https:"), Qt::CaseInsensitive) ? "https"
                                                                                : "http,https";
}

// A session's cookies: a libcurl share handle that its transfers attach to.
class CookieJar {
 public:
  // No request address is known here, so a missing libcurl is reported as a plain runtime_error
  // and not as a RequestError.
  CookieJar() {
    requireCurl([](const QString& error) { throw std::runtime_error(error.toStdString()); });
    share_ = lib().share_init();
    if (!share_) throw std::runtime_error("libcurl failed to start a cookie store");
    // Only cookies are shared. No lock callbacks are set, so two threads must not use one jar at
    // the same time.
    lib().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  // The share has to outlive the handles attached to it, as curl refuses to free one that is still
  // in use.
  ~CookieJar() { lib().share_cleanup(share_); }
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  void attach(CURL* easy) const {
    lib().easy_setopt(easy, CURLOPT_SHARE, share_);
    // An empty file name reads nothing but switches on curl's cookie engine, without which the
    // handle would neither store nor send cookies.
    lib().easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  }

  // curl lists cookies only through an easy handle, so a temporary one is attached to read the
  // store; it never performs a request.
  std::optional<QByteArray> cookie(const QByteArray& name) const {
    CURL* easy = lib().easy_init();
    if (!easy) return std::nullopt;
    attach(easy);
    curl_slist* list = nullptr;
    lib().easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
    std::optional<QByteArray> found;
    // Netscape lines: domain, subdomains, path, secure, expiry, name, value.
    for (curl_slist* line = list; line && !found; line = line->next) {
      const QList<QByteArray> fields = QByteArray(line->data).split('\t');
      // For a line ending in 0, sid, abc the expiry is field 4, the name field 5 and the value
      // field 6, so asking for sid gives abc.
      if (fields.size() >= 7 && fields[5] == name) found = fields[6];
    }
    lib().slist_free_all(list);
    lib().easy_cleanup(easy);
    return found;
  }

 private:
  CURLSH* share_ = nullptr;
};

// Both arguments are filled in by a single arg call. With chained calls, an escape such as %2F in
// the address would be taken for a place marker.
RequestError::RequestError(const QString& url, const QString& reason)
    : std::runtime_error(QStringLiteral("%1: %2").arg(url, reason).toStdString()),
      url_(url),
      reason_(reason) {}

// One libcurl transfer driven through a multi handle, so that a streamed body can be
// pulled block by block on the caller's thread.
class Transfer {
 public:
  // Only prepares the transfer; no traffic starts until pumpUntil runs. The body limit is held
  // between 1 and half the int range, because buffer sizes are kept as int and must not overflow.
  Transfer(const Request& request, const Options& options, const CookieJar* jar = nullptr)
      : url_(request.url),
        maxBody_(std::clamp<qint64>(request.maxBodySize.value_or(options.maxBodySize), 1,
                                    std::numeric_limits<int>::max() / 2)),
        maxExpansion_(options.maxExpansion),
        capped_(!request.stream) {
    // These checks come before any handle exists, so throwing from them leaves nothing to free.
    refuseLineBreaks(request);
    if (tCancelled && tCancelled->load()) fail(QStringLiteral("cancelled"));
    requireCurl([this](const QString& error) { fail(error); });
    easy_ = lib().easy_init();
    multi_ = lib().multi_init();
    if (!easy_ || !multi_) {
      // The destructor doesn't run for a constructor that throws, so whichever handle did start is
      // freed here.
      if (easy_) lib().easy_cleanup(easy_);
      if (multi_) lib().multi_cleanup(multi_);
      throw RequestError(url_, QStringLiteral("libcurl failed to start"));
    }
    errorBuffer_[0] = 0;
    if (tCancelled) {
      // The transfer keeps its own share of the flag, since curl holds only a raw pointer and a
      // streamed body may be read after the scope has ended. Progress calls are off by default, so
      // NOPROGRESS has to be cleared as well.
      cancelled_ = tCancelled;
      lib().easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &checkCancelled);
      lib().easy_setopt(easy_, CURLOPT_XFERINFODATA, cancelled_.get());
      lib().easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    }

    const QByteArray url = request.url.toUtf8();
    lib().easy_setopt(easy_, CURLOPT_URL, url.constData());
    lib().easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    lib().easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    lib().easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    lib().easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols(request.url));
    lib().easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    lib().easy_setopt(easy_, CURLOPT_MAXREDIRS, 30L);
    lib().easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    lib().easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    lib().easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    lib().easy_setopt(easy_, CURLOPT_USERAGENT, "Kolvanix");
    lib().easy_setopt(easy_, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    lib().easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                      static_cast<long>(options.connectTimeout.count()));
    if (request.stream) {
      // A long download may take any time while enough bytes keep coming: curl's check
      // is an average speed over whole seconds.
      const long stallSeconds = std::max<long>(1, (options.stallTimeout.count() + 999) / 1000);
      // Rounds up so that the window as a whole still needs the full amount: 16384 bytes over 30
      // seconds give (16384 + 29) / 30 = 547 bytes per second, and 547 * 30 = 16410.
      const long minSpeed =
          std::max<long>(1, (options.stallMinBytes + stallSeconds - 1) / stallSeconds);
      lib().easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, minSpeed);
      lib().easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, stallSeconds);
      if (options.streamTimeout.count() > 0)
        lib().easy_setopt(easy_, CURLOPT_TIMEOUT_MS,
                          static_cast<long>(options.streamTimeout.count()));
    } else if (options.totalTimeout.count() > 0) {
      lib().easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
    }
    // For a stream, totalTimeout isn't given to curl, since it would cut off a long body;
    // pumpUntil checks this deadline until the headers are final.
    if (options.totalTimeout.count() > 0)
      headerDeadline_ = std::chrono::steady_clock::now() + options.totalTimeout;
    if (gLoopbackOnly) lib().easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &openLoopbackSocket);
    if (jar) jar->attach(easy_);

    // slist_append copies each line, so the temporary may go. The list itself isn't copied by curl
    // and has to live as long as the easy handle.
    for (const auto& [name, value] : request.headers)
      headerList_ = lib().slist_append(headerList_, (name + ": " + value).constData());
    if (headerList_) lib().easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);

    if (request.method == "POST") {
      lib().easy_setopt(easy_, CURLOPT_POST, 1L);
      // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once;
      // without it curl would stop at the first zero byte.
      lib().easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
      lib().easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    } else if (request.method != "GET") {
      // Changes just the verb: the request's body isn't handed to curl for methods other than
      // POST.
      lib().easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    lib().easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    lib().easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    lib().easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    lib().easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    lib().multi_add_handle(multi_, easy_);
  }

  ~Transfer() {
    // The easy handle leaves the multi handle before either is freed, and the header list goes
    // last because the easy handle refers to it.
    if (multi_ && easy_) lib().multi_remove_handle(multi_, easy_);
    if (easy_) lib().easy_cleanup(easy_);
    if (multi_) lib().multi_cleanup(multi_);
    lib().slist_free_all(headerList_);
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs until the final response's headers are in.
  void waitForHeaders() {
    pumpUntil([this] { return headersFinal_; });
    status_ = headerStatus_;
    // A short answer can be finished by now; curl's own final code then replaces the one read from
    // the status line.
    if (done_) {
      long code = 0;
      lib().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
      status_ = code;
    }
    char* effective = nullptr;
    lib().easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    effectiveUrl_ = effective ? QString::fromUtf8(effective) : url_;
  }

  // Pulls the rest of the body, held whole from now on and so within the limit.
  void fillWhole() {
    // Blocks already taken don't count, but buffered bytes do, so they are checked here and refuse
    // checks each later arrival. The fill target lies beyond the largest allowed buffer, so only
    // the end of the body or a failure stops it.
    capped_ = true;
    if (buffer_.size() > maxBody_) fail(bodyTooLarge());
    fill(std::numeric_limits<int>::max());
  }

  QString bodyTooLarge() const { return QStringLiteral("body larger than %1 bytes").arg(maxBody_); }
  qint64 maxBody() const { return maxBody_; }

  // Pulls until at least `size` bytes are buffered or the body has ended.
  void fill(int size) {
    // One round of multi_perform can bring more than was asked for; take leaves the surplus in the
    // buffer for the next block.
    pumpUntil([this, size] { return buffer_.size() >= size; });
  }

  QByteArray take(int size) {
    // Gives the whole buffer when the size is larger, which is how callers drain it with the
    // largest int.
    QByteArray block = buffer_.left(size);
    buffer_.remove(0, block.size());
    return block;
  }

  bool done() const { return done_; }
  int buffered() const { return buffer_.size(); }
  long status() const { return status_; }
  const Headers& headers() const { return headers_; }
  const QString& effectiveUrl() const { return effectiveUrl_; }

 private:
  // Drives the transfer until the condition holds or curl reports the end. curl does no work
  // between calls, so a stream advances only while its caller asks for more.
  template <typename Ready>
  void pumpUntil(Ready ready) {
    while (!done_ && !ready()) {
      int running = 0;
      const CURLMcode code = lib().multi_perform(multi_, &running);
      if (code != CURLM_OK) fail(QString::fromUtf8(lib().multi_strerror(code)));
      int queued = 0;
      while (CURLMsg* message = lib().multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        done_ = true;
        result_ = message->data.result;
      }
      // Checked again before polling, so data that has just arrived isn't held back by a wait.
      if (done_ || ready()) break;
      if (!headersFinal_ && headerDeadline_ && std::chrono::steady_clock::now() > *headerDeadline_)
        fail(QStringLiteral("no answer in time"));
      // Sleeps until a socket has work, but at most 50 ms, so the header deadline is looked at
      // regularly even when the server is silent.
      lib().multi_poll(multi_, nullptr, 0, 50, nullptr);
    }
    if (done_ && result_ != CURLE_OK) {
      // When onBody cuts the body off, curl knows only of a write error, so the stored reason goes
      // before curl's own text.
      if (!refusal_.isEmpty()) fail(refusal_);
      const QString detail = QString::fromUtf8(errorBuffer_);
      fail(detail.isEmpty() ? QString::fromUtf8(lib().easy_strerror(result_)) : detail);
    }
  }

  [[noreturn]] void fail(const QString& reason) { throw RequestError(url_, reason); }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t length = size * count;
    // curl's data isn't zero-terminated, hence the explicit length. Trimming also turns the
    // closing CR LF into the empty line tested below.
    const QByteArray line = QByteArray(data, static_cast<int>(length)).trimmed();
    if (line.startsWith("HTTP/")) {
      // Each status line starts a new answer, so the headers of a redirect or an interim answer
      // are dropped. A line such as HTTP/1.1 302 Found gives status 302.
      transfer->headers_.clear();
      const QList<QByteArray> parts = line.split(' ');
      transfer->headerStatus_ = parts.size() > 1 ? parts[1].toLong() : 0;
    } else if (line.isEmpty()) {
      // End of one header block: final unless an interim or a redirect that curl follows.
      const long status = transfer->headerStatus_;
      const bool interim = status >= 100 && status < 200;
      const bool followed =
          isRedirectStatus(status) && !headerValue(transfer->headers_, "Location").isEmpty();
      if (!interim && !followed) transfer->headersFinal_ = true;
    } else if (const int colon = line.indexOf(':'); colon > 0) {
      // Splits at the first colon, so a value with colons of its own, such as an address, stays
      // whole.
      transfer->headers_.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return length;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    // Body bytes show that the headers are over, so waitForHeaders can return.
    transfer->headersFinal_ = true;
    const size_t length = size * count;
    // Returning less than `length` makes curl end the transfer with a write error.
    if (const QString why = transfer->refuse(length); !why.isEmpty()) {
      transfer->refusal_ = why;
      return 0;
    }
    try {
      transfer->buffer_.append(data, static_cast<int>(length));
    } catch (const std::bad_alloc&) {
      // Nothing may be thrown through curl.
      transfer->refusal_ = QStringLiteral("out of memory for the body");
      return 0;
    }
    return length;
  }

  // Why `length` more body bytes must not be taken, or empty when they may.
  QString refuse(size_t length) {
    if (capped_ && static_cast<qint64>(buffer_.size()) + static_cast<qint64>(length) > maxBody_)
      return bodyTooLarge();
    // Counted over the whole body, because a stream's buffer is emptied along the way and its size
    // says nothing about the total.
    decoded_ += static_cast<qint64>(length);
    curl_off_t received = 0;
    lib().easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
    constexpr qint64 kExpansionFloor = qint64(1) << 20;
    // With a limit of 200 and 10,000 bytes received, up to 2,000,000 decoded bytes pass. A body of
    // at most 1 MiB is let through whatever its ratio, and a limit of 0 turns the check off.
    if (maxExpansion_ > 0 && decoded_ > kExpansionFloor &&
        decoded_ > static_cast<qint64>(received) * maxExpansion_)
      return QStringLiteral("compressed body expands more than %1 times").arg(maxExpansion_);
    return {};
  }

  QString url_;
  qint64 maxBody_;
  int maxExpansion_;
  bool capped_;         // the body is held whole, not read in blocks
  qint64 decoded_ = 0;  // body bytes after decompression, taken or not
  QString refusal_;     // why the body was cut off, when it was
  std::shared_ptr<const std::atomic<bool>> cancelled_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE];
  std::optional<std::chrono::steady_clock::time_point> headerDeadline_;
  bool headersFinal_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  long headerStatus_ = 0;
  long status_ = 0;
  Headers headers_;
  QString effectiveUrl_;
  QByteArray buffer_;
};

// Keeps the thread's former flag for the destructor. A null flag turns cancelling off until the
// scope ends.
CancelScope::CancelScope(std::shared_ptr<const std::atomic<bool>> cancelled)
    : previous_(std::exchange(tCancelled, std::move(cancelled))) {}

// Has to run on the thread that made the scope, and inner scopes before outer ones, or the wrong
// flag would be put back.
CancelScope::~CancelScope() {
  tCancelled = std::move(previous_);
}

// --- Response ---

Response::Response() = default;
// Defined here, where Transfer is complete: unique_ptr can't delete a type that is only declared,
// as it is in the header.
Response::~Response() = default;
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;

void Response::fillFrom(Transfer& transfer) {
  status_ = transfer.status();
  headers_ = transfer.headers();
  url_ = transfer.effectiveUrl();
}

// Unlike headerValue, this tells an absent header (nullopt) from one that is present but empty.
std::optional<QByteArray> Response::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers_)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

const QByteArray& Response::content() {
  if (stream_) {
    stream_->fillWhole();
    try {
      // Puts the unread rest of the last block in front of what the transfer still held; blocks
      // already returned aren't part of the result.
      body_ = body_.mid(readPos_) + stream_->take(std::numeric_limits<int>::max());
    } catch (const std::bad_alloc&) {
      throw RequestError(url_, QStringLiteral("out of memory for the body"));
    }
    readPos_ = 0;
    stream_.reset();
  }
  // A stream may have ended while its headers were awaited, held whole already.
  if (wholeLimit_ && body_.size() - readPos_ > *wholeLimit_)
    throw RequestError(url_, QStringLiteral("body larger than %1 bytes").arg(*wholeLimit_));
  return body_;
}

QByteArray Response::readBlock(int size) {
  if (stream_) {
    // Only the unread part is kept while streaming.
    body_.remove(0, readPos_);
    readPos_ = 0;
    if (body_.size() < size) {
      // Asks for just the missing bytes: with 100 left over and a size of 8192, 8092 more are
      // fetched.
      stream_->fill(size - body_.size());
      body_ += stream_->take(size - body_.size());
    }
    // Releases the transfer as soon as its last bytes are out; later calls are served from body_
    // and end with an empty block.
    if (stream_->done() && stream_->buffered() == 0) stream_.reset();
  }
  QByteArray block = body_.mid(readPos_, size);
  readPos_ += block.size();
  return block;
}

QString Response::encoding() {
  const QByteArray type = header("Content-Type").value_or(QByteArray());
  for (const QByteArray& parameter : type.split(';')) {
    const QByteArray trimmed = parameter.trimmed();
    if (trimmed.toLower().startsWith("charset=")) {
      // Skips the 8 characters of charset= and then a pair of quotes, so charset="utf-8" gives
      // utf-8.
      QByteArray value = trimmed.mid(8).trimmed();
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.mid(1, value.size() - 2);
      return QString::fromLatin1(value);
    }
  }
  const QByteArray lowerType = type.toLower();
  if (lowerType.contains("text")) return QStringLiteral("ISO-8859-1");
  if (lowerType.contains("application/json")) return QStringLiteral("utf-8");
  // Detection needs the bytes, so this reads the rest of a stream and can throw RequestError.
  return detectCharset(content()).value_or(QStringLiteral("utf-8"));
}

QString Response::text() {
  // Read first, so encoding finds the stream already closed; its own call of content then leaves
  // this reference valid.
  const QByteArray& bytes = content();
  QTextCodec* codec = QTextCodec::codecForName(encoding().toLatin1());
  if (!codec) codec = QTextCodec::codecForName("UTF-8");
  return codec->toUnicode(bytes);
}

// --- HttpClient ---

HttpClient::HttpClient(Options options) : options_(options) {}

Options HttpClient::defaultOptions() {
  std::lock_guard lock(gOptionsMutex);
  return gDefaultOptions;
}

void HttpClient::setDefaultOptions(const Options& options) {
  std::lock_guard lock(gOptionsMutex);
  gDefaultOptions = options;
}

void HttpClient::setLoopbackOnly(bool on) {
  // Looked up when a transfer is built, so requests already running aren't affected.
  gLoopbackOnly = on;
}

Response HttpClient::send(const Request& request) const {
  return sendWith(request, nullptr);
}

Response HttpClient::sendWith(const Request& request, const CookieJar* jar) const {
  auto transfer = std::make_unique<Transfer>(request, options_, jar);
  transfer->waitForHeaders();
  Response response;
  response.fillFrom(*transfer);
  if (request.stream) {
    response.wholeLimit_ = transfer->maxBody();
    // A body that is already complete is moved over at once, and the transfer ends with this call.
    if (transfer->done())
      response.body_ = transfer->take(std::numeric_limits<int>::max());
    else
      response.stream_ = std::move(transfer);
  } else {
    transfer->fillWhole();
    response.body_ = transfer->take(std::numeric_limits<int>::max());
  }
  return response;
}

Response HttpClient::get(const QString& url, const Headers& headers, bool stream) const {
  return send(Request{"GET", url, headers, {}, stream, {}});
}

Response HttpClient::postForm(const QString& url, const FormFields& fields,
                              const Headers& headers) const {
  Headers all = headers;
  all.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return send(Request{"POST", url, all, encodeForm(fields), false, {}});
}

Response HttpClient::postJson(const QString& url, const QByteArray& json,
                              const Headers& headers) const {
  Headers all = headers;
  all.emplace_back("Content-Type", "application/json");
  return send(Request{"POST", url, all, json, false, {}});
}

Response HttpClient::postRaw(const QString& url, const QByteArray& body,
                             const Headers& headers) const {
  return send(Request{"POST", url, withoutContentType(headers), body, false, {}});
}

// --- Session ---

Session::Session(HttpClient client)
    : client_(std::move(client)), jar_(std::make_unique<CookieJar>()) {}

Session::~Session() = default;

Response Session::send(const Request& request) const {
  Request merged = request;
  merged.stream = false;
  merged.headers.clear();
  // A session header gives way to the request's own header of the same name, in any letter case;
  // otherwise both would be sent.
  for (const auto& header : headers)
    if (!hasHeader(request.headers, header.first)) merged.headers.push_back(header);
  merged.headers.insert(merged.headers.end(), request.headers.begin(), request.headers.end());
  return client_.sendWith(merged, jar_.get());
}

Response Session::get(const QString& url, const Headers& headers) const {
  return send(Request{"GET", url, headers, {}, false, {}});
}

Response Session::postForm(const QString& url, const FormFields& fields,
                           const Headers& headers) const {
  Headers all = headers;
  all.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return send(Request{"POST", url, all, HttpClient::encodeForm(fields), false, {}});
}

Response Session::postRaw(const QString& url, const QByteArray& body,
                          const Headers& headers) const {
  return send(Request{"POST", url, withoutContentType(headers), body, false, {}});
}

std::optional<QByteArray> Session::cookie(const QByteArray& name) const {
  return jar_->cookie(name);
}

QByteArray HttpClient::encodeForm(const FormFields& fields) {
  QByteArray encoded;
  for (const auto& [name, value] : fields) {
    if (!encoded.isEmpty()) encoded += '&';
    // Blanks are spared from percent-encoding and then become plus signs. A real plus is already
    // %2B by then, so "a b+c" gives a+b%2Bc.
    encoded += QUrl::toPercentEncoding(name, " ").replace(' ', '+');
    encoded += '=';
    encoded += QUrl::toPercentEncoding(value, " ").replace(' ', '+');
  }
  return encoded;
}

// --- Endpoints ---

namespace {

struct EndpointRow {
  Service service;
  const char* base;
};

// Base and path are joined with nothing between them, so each base ends in a slash. A service
// without a row has an empty default and is passed over by pointAllAt.
constexpr EndpointRow kEndpoints[] = {
    {Service::SteamWebApi, "https://api.steampowered.com/"},
    {Service::SteamNews, "http://api.steampowered.com/"},
    {Service::SteamCommunity, "https://steamcommunity.com/"},
    {Service::GogContent, "https://content-system.gog.com/"},
    {Service::RimWorldWiki, "https://rimworldwiki.com/"},
    {Service::WebTime, "https://currentmillis.com/"},
    {Service::SteamCmdDownload, "https://steamcdn-a.akamaihd.net/"},
    {Service::GitHubApi, "https://api.github.com/"},
    {Service::Rentry, "https://rentry.co/"},
};

std::mutex gEndpointsMutex;
std::map<Service, QString> gEndpointOverrides;

}  // namespace

std::vector<Service> Endpoints::all() {
  std::vector<Service> services;
  for (const EndpointRow& row : kEndpoints) services.push_back(row.service);
  return services;
}

QString Endpoints::defaultBase(Service service) {
  for (const EndpointRow& row : kEndpoints)
    if (row.service == service) return QString::fromLatin1(row.base);
  return {};
}

QString Endpoints::base(Service service) {
  // defaultBase takes no lock, so it may be called while this one is held; the mutex can't be
  // locked twice by one thread.
  std::lock_guard lock(gEndpointsMutex);
  if (auto found = gEndpointOverrides.find(service); found != gEndpointOverrides.end())
    return found->second;
  return defaultBase(service);
}

QString Endpoints::url(Service service, const QString& path) {
  return base(service) + path;
}

void Endpoints::setBase(Service service, const QString& base) {
  std::lock_guard lock(gEndpointsMutex);
  gEndpointOverrides[service] = base.endsWith('/') ? base : base + '/';
}

void Endpoints::pointAllAt(const QString& base) {
  // Locks once per service, so another thread may meanwhile see some services moved and others
  // not.
  for (Service service : all()) setBase(service, base);
}

void Endpoints::restoreDefaults() {
  std::lock_guard lock(gEndpointsMutex);
  gEndpointOverrides.clear();
}

}  // namespace http
