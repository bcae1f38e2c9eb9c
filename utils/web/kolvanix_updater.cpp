/*
 * Reads the repository's release list, picks the first stable and the first pre-release with a
 * file for the platform, and signals when one is newer than the running version. start() runs this
 * on a worker thread, which publishes through lock_ what other threads read as copies. Installing
 * is a separate path: download_archive() fetches a chosen link into a temporary file, and
 * extract_archive() unpacks that into the temp folder, where updaterPath() points. An unreadable
 * answer only shortens or empties the list, while downloading and unpacking report failure by
 * throwing.
 */
#include "utils/web/kolvanix_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/executables.h"
#include "platform/file_removal.h"
#include "utils/files/archive.h"
#include "utils/json/jsonLimits.h"
#include "utils/runtime/worker.h"
#include "utils/text/version.h"
#include "utils/web/deployment.h"
#include "utils/web/http.h"
#include "utils/web/soup_web.h"

namespace {

using Json = nlohmann::ordered_json;

const QString kNoVersion = QStringLiteral("0.0.0.0");

QString releaseListUrl() {
  return http::Endpoints::url(http::Service::GitHubApi, QStringLiteral("repos/%1/%2/releases")
                                                            .arg(deployment::releasesRepoOwner(),
                                                                 deployment::releasesRepoName()));
}

bool lowerThan(const QString& current, const std::optional<QString>& other) {
  return version::Version(current) < version::Version(other.value_or(kNoVersion));
}

// Writes whole chunks to `file`, reporting each before it is stored.
class ChunkWriter {
 public:
  ChunkWriter(QFile& file, std::function<void(int)> report) : file_(file), report_(report) {}

  // Incoming blocks may have any size; they are regrouped so that each stored chunk but the last
  // has exactly kChunkSize bytes. Two blocks of 5000 bytes give one chunk of 8192 and leave 1808
  // pending for finish().
  void add(const QByteArray& bytes) {
    pending_ += bytes;
    while (pending_.size() >= KolvanixUpdater::kChunkSize) {
      store(pending_.left(KolvanixUpdater::kChunkSize));
      pending_.remove(0, KolvanixUpdater::kChunkSize);
    }
  }
  void finish() {
    if (!pending_.isEmpty()) store(pending_);
    pending_.clear();
  }
  // Counts stored bytes; what is still pending is missing from it until finish() has run.
  qint64 written() const { return written_; }

 private:
  void store(const QByteArray& chunk) {
    if (report_) report_(index_);
    ++index_;
    if (file_.write(chunk) != chunk.size())
      throw UpdateError(QStringLiteral("Can't write the download: ") + file_.errorString());
    written_ += chunk.size();
  }

  QFile& file_;
  std::function<void(int)> report_;
  QByteArray pending_;
  int index_ = 0;
  qint64 written_ = 0;
};

}  // namespace

KolvanixUpdater::KolvanixUpdater(const QString& currentVer, const QMap<QString, QString>& settings,
                                 const QString& programFolder, const QString& platform)
    : platform(platform),
      api_link(releaseListUrl()),
      current(currentVer),
      settings(settings),
      programFolder(programFolder) {
  qRegisterMetaType<LatestReleases>();
}

KolvanixUpdater::~KolvanixUpdater() {
  // The worker uses this object's members, so it must have ended before they are destroyed.
  stop();
}

void KolvanixUpdater::start() {
  // thread_ is not reset, so an object runs one check at most: a second call does nothing, even
  // after the first check has ended.
  if (thread_) return;
  thread_ = worker::start(QStringLiteral("release check"), [this] {
    // Ties the requests made inside get_data() to cancelled_, so the scope has to stay open until
    // the check returns.
    const http::CancelScope scope(cancelled_.share());
    get_data();
  });
}

void KolvanixUpdater::stop() {
  // The flag must be set before the wait, or the wait would last as long as the running request
  // takes.
  cancelled_ = true;
  if (thread_) thread_->wait();
}

ReleaseList KolvanixUpdater::releases() const {
  const std::lock_guard guard(lock_);
  return releases_;
}

LatestReleases KolvanixUpdater::latest_releases() const {
  const std::lock_guard guard(lock_);
  return latest_;
}

void KolvanixUpdater::get_data() {
  ReleaseList list = parse_api_response();
  // Has to come before the list is moved into releases_ below.
  const LatestReleases latest = latestOf(list, platform);
  {
    // Both results change under one lock, so a reader sees neither half written. The network work
    // above stays outside it and doesn't block readers.
    const std::lock_guard guard(lock_);
    releases_ = std::move(list);
    latest_ = latest;
  }
  bool notify = lowerThan(current, latest.release.version);
  // Pre-releases count only when the setting exists and differs from "0": a missing entry falls
  // back to "0", while "1" turns them on.
  if (settings.value(QStringLiteral("devNotifyBox"), QStringLiteral("0")) != QLatin1String("0") &&
      lowerThan(current, latest.prerelease.version))
    notify = true;
  // Emitted after the lock is released: a directly connected receiver may call releases() or
  // latest_releases(), and lock_ is not recursive.
  if (notify) emit updatesChecked(latest);
}

ReleaseList KolvanixUpdater::parse_api_response() const {
  try {
    requireSecure(api_link);
  } catch (const UpdateError&) {
    return {};
  }
  std::optional<http::Response> response = soup::get_html(api_link, true);
  if (!response) return {};
  try {
    // The answer's own address is tested as well, since it can differ from the one requested.
    requireSecure(response->url());
    // The status is not looked at: an error answer that is a JSON object instead of an array gives
    // an empty list.
    return parseReleaseList(response->content());
  } catch (const std::exception&) {
    return {};
  }
}

ReleaseList KolvanixUpdater::parseReleaseList(const QByteArray& body) {
  ReleaseList list;
  try {
    db_utils::checkJsonNesting(body);
  } catch (const std::runtime_error&) {
    return list;
  }
  // With exceptions turned off, a malformed body gives a discarded value, which fails the array
  // test below.
  const Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (!json.is_array()) return list;
  for (const Json& release : json) {
    // Reading stops here instead of skipping the element: with a good, a malformed and a good
    // release, only the first is kept.
    if (!release.is_object()) break;
    const auto tag = release.find("tag_name");
    const auto flag = release.find("prerelease");
    if (tag == release.end() || !tag->is_string() || flag == release.end() || !flag->is_boolean())
      break;
    // A tag that comes again keeps its place and takes the later release.
    const QString name = QString::fromStdString(tag->get<std::string>());
    auto entry = std::find_if(list.begin(), list.end(),
                              [&name](const auto& known) { return known.first == name; });
    if (entry == list.end()) entry = list.insert(list.end(), std::pair(name, ReleaseEntry{}));
    // Replaces the whole entry, so a repeated tag also loses the assets collected for it before.
    entry->second = ReleaseEntry{flag->get<bool>(), {}};
    auto& assets = entry->second.assets;
    const auto found = release.find("assets");
    // The release itself stays in the list with no assets, but nothing after it is read.
    if (found == release.end() || !found->is_array()) break;
    bool complete = true;
    for (const Json& asset : *found) {
      const auto assetName = asset.is_object() ? asset.find("name") : Json::const_iterator();
      const auto address =
          asset.is_object() ? asset.find("browser_download_url") : Json::const_iterator();
      // The object test must come first: for anything else both iterators are default-made and
      // must not be compared.
      if (!asset.is_object() || assetName == asset.end() || !assetName->is_string() ||
          address == asset.end() || !address->is_string()) {
        complete = false;
        break;
      }
      const QString file = QString::fromStdString(assetName->get<std::string>());
      const QString link = QString::fromStdString(address->get<std::string>());
      auto same = std::find_if(assets.begin(), assets.end(),
                               [&file](const auto& known) { return known.first == file; });
      if (same == assets.end())
        assets.emplace_back(file, link);
      else
        same->second = link;
    }
    // A release with a malformed asset keeps the assets read before it and is the last one in the
    // list.
    if (!complete) break;
  }
  return list;
}

LatestReleases KolvanixUpdater::get_latest_release() const {
  return latestOf(releases(), platform);
}

// Relies on the list being newest first, because the first match fills a channel and later ones
// are ignored. With v3 (pre-release), v2 and v1 all carrying a matching file, prerelease becomes
// v3 and release v2.
LatestReleases KolvanixUpdater::latestOf(const ReleaseList& list, const QString& platform) {
  LatestReleases latest;
  for (const auto& [tag, entry] : list) {
    for (const auto& [name, link] : entry.assets) {
      // Only the file name is lowered, so `platform` has to be given in lower case to match.
      if (!name.toLower().contains(platform)) continue;
      ReleaseChannel& channel = entry.prerelease ? latest.prerelease : latest.release;
      if (!channel.version) channel = ReleaseChannel{tag, link};
    }
  }
  return latest;
}

// The rule follows api_link: if the service is configured without https, other addresses may lack
// it too.
void KolvanixUpdater::requireSecure(const QString& url) const {
  const bool secureService = api_link.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
  if (secureService && !url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
    throw UpdateError(QStringLiteral("Refused to download over an insecure connection: ") + url);
}

DownloadedArchive KolvanixUpdater::download_archive(const std::optional<QString>& url) {
  if (!url || url->isEmpty()) throw UpdateError(QStringLiteral("No release to download"));
  requireSecure(*url);
  std::optional<http::Response> response = soup::get_html(*url, true, true);
  if (!response) throw UpdateError(QStringLiteral("No answer from ") + *url);
  // Tested before any of the body is stored, as the request may have ended at another address.
  requireSecure(response->url());
  if (response->status() != 200)
    throw UpdateError(QStringLiteral("The server answered %1").arg(response->status()));

  // Owned by the shared pointer from the start, so a throw further down also deletes the partly
  // written file.
  auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                               QStringLiteral("/kolvanix-release-XXXXXX"));
  if (!file->open())
    throw UpdateError(QStringLiteral("Can't store the download: ") + file->errorString());

  std::optional<qint64> length;
  if (const std::optional<QByteArray> header = response->header("Content-Length")) {
    bool ok = false;
    length = header->trimmed().toLongLong(&ok);
    if (!ok || *length < 0)
      throw UpdateError(QStringLiteral("Bad Content-Length: ") + QString::fromLatin1(*header));
    if (*length > kMaxDownloadSize) throw UpdateError(QStringLiteral("The download is too large"));
  }
  // Rounds up to whole chunks: 20000 bytes give (20000 + 8191) / 8192 = 3, reported as indexes 0,
  // 1 and 2. The size limit above keeps the result within int.
  const int maximum = length ? int((*length + kChunkSize - 1) / kChunkSize) : 0;
  // Without a Content-Length there is no maximum to report, so no progress is signalled.
  ChunkWriter writer(*file, length ? std::function<void(int)>([this, maximum](int index) {
    emit downloadProgress(maximum, index);
  })
                                   : std::function<void(int)>());
  for (;;) {
    const QByteArray block = response->readBlock(kChunkSize);
    if (block.isEmpty()) break;
    writer.add(block);
    // Needed besides the header test, since the length may be absent or lower than what arrives.
    if (writer.written() > kMaxDownloadSize)
      throw UpdateError(QStringLiteral("The download is too large"));
  }
  writer.finish();
  if (length && writer.written() != *length)
    throw UpdateError(QStringLiteral("The download was cut short: %1 of %2 bytes")
                          .arg(writer.written())
                          .arg(*length));
  // extract_archive() opens the file again by name, so buffered bytes must have reached it by
  // then.
  if (!file->flush()) throw UpdateError(QStringLiteral("Can't store the download"));

  QString type;
  // Judged by the requested address, case-sensitively; the two results are the type names that
  // extract_archive() accepts.
  if (url->endsWith(QLatin1String(".zip")))
    type = QStringLiteral("zip");
  else if (url->endsWith(QLatin1String(".tar.gz")))
    type = QStringLiteral("tar");
  else
    throw UpdateError(QStringLiteral("Unknown archive type: ") + *url);
  return {std::move(file), type};
}

QString KolvanixUpdater::tempFolder() const {
  return QDir::cleanPath(QDir(programFolder).absoluteFilePath(temp_dir));
}

// verify_release() looks for the updater under the same relative path; change both together.
QString KolvanixUpdater::updaterPath() const {
  return QDir(tempFolder())
      .filePath(QStringLiteral("updater/") + platform::executableName(QStringLiteral("updater")));
}

// The order matters: the archive is opened and its entries checked before the old folder is
// removed, so a refused archive leaves that folder untouched. An unknown type returns without
// doing anything.
void KolvanixUpdater::extract_archive(const DownloadedArchive& input_archive,
                                      const QString& type_) {
  Archive::Kind kind;
  if (type_ == QLatin1String("zip"))
    kind = Archive::Kind::Zip;
  else if (type_ == QLatin1String("tar"))
    kind = Archive::Kind::TarGz;
  else
    return;
  if (!input_archive.file) throw UpdateError(QStringLiteral("Nothing was downloaded"));
  // Room for a whole release with its libraries.
  ArchiveLimits limits;
  // 1 GiB for one entry and 4 GiB in total; the cast comes before the shift because 4 << 30
  // doesn't fit an int.
  limits.maxEntrySize = qint64(1) << 30;
  limits.maxTotalSize = qint64(4) << 30;
  const Archive archive = Archive::openFile(input_archive.file->fileName(), kind, limits);
  archive.checkEntries();

  // Leftovers of an earlier unpacking would be installed beside the new release.
  const QString target = tempFolder();
  switch (platform::entryKind(target)) {
    case platform::EntryKind::Missing: break;
    case platform::EntryKind::Folder: {
      QString error;
      if (!platform::removeTree(target, &error))
        throw UpdateError(
            QStringLiteral("Can't empty %1: %2").arg(QDir::toNativeSeparators(target), error));
      break;
    }
    // Something other than a folder under this name is left alone and reported, not deleted.
    default:
      throw UpdateError(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(target)));
  }
  archive.extractAll(target);
  verify_release();
}

// Tests that the needed files are present without reading their contents. When it throws, the
// unpacked files stay until the next extraction removes them.
void KolvanixUpdater::verify_release() const {
  // Where a signature over the archive will be checked, once releases carry one.
  const QDir temp(tempFolder());
  const QStringList needed{
      QStringLiteral("updater/") + platform::executableName(QStringLiteral("updater")),
      platform::executableName(QStringLiteral("Kolvanix")), QStringLiteral("database/Version.txt")};
  for (const QString& name : needed) {
    const QFileInfo info(temp.filePath(name));
    // isFile() follows links, so a link to a regular file has to be ruled out separately.
    if (!info.isFile() || info.isSymLink())
      throw UpdateError(QStringLiteral("The downloaded release holds no %1").arg(name));
  }
}
