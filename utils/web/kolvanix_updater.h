#pragma once

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "utils/runtime/shared_flag.h"

class QThread;
class QTemporaryFile;

// One channel of the latest releases: the chosen release's tag and its asset's address.
struct ReleaseChannel {
  std::optional<QString> version;
  std::optional<QString> link;
  bool operator==(const ReleaseChannel&) const = default;
};

// The newest stable and development release that carry a file for this platform.
struct LatestReleases {
  ReleaseChannel release;
  ReleaseChannel prerelease;
  bool operator==(const LatestReleases&) const = default;
};
Q_DECLARE_METATYPE(LatestReleases)

// One release of the list: its pre-release flag and its assets (file name to address),
// in the service's order.
struct ReleaseEntry {
  bool prerelease = false;
  std::vector<std::pair<QString, QString>> assets;
  bool operator==(const ReleaseEntry&) const = default;
};
// Releases by tag, in the service's order (newest first).
using ReleaseList = std::vector<std::pair<QString, ReleaseEntry>>;

// A download or a release that can't be used; what() says why.
class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// A downloaded release archive, kept in a temporary file as long as this lives.
struct DownloadedArchive {
  std::shared_ptr<QTemporaryFile> file;
  QString type;  // "zip" or "tar"
};

// Finds out whether the code-hosting service offers a newer release of the program for
// this platform, and brings a chosen release into the program folder's "temp".
class KolvanixUpdater : public QObject {
  Q_OBJECT

 public:
  // Chunk of reading and of progress.
  static constexpr int kChunkSize = 8192;
  // Most bytes a release download may have: far above any release.
  static constexpr qint64 kMaxDownloadSize = qint64(1) << 30;

  // `settings` is the UpdatesParams section as read at start. Nothing runs until start().
  KolvanixUpdater(const QString& currentVer, const QMap<QString, QString>& settings,
                  const QString& programFolder, const QString& platform = QStringLiteral("win"));
  ~KolvanixUpdater() override;

  // Starts the one check on a thread of its own; call it once the receivers are connected.
  void start();
  // Ends a check in progress at once and waits for its thread.
  void stop();

  const QString platform;
  const QString api_link;
  const QString temp_dir = QStringLiteral("temp");
  const QString current;
  const QMap<QString, QString> settings;
  const QString programFolder;

  ReleaseList releases() const;
  LatestReleases latest_releases() const;

  // One complete check: reads the list, picks the latest releases, publishes both and
  // signals when one of them is newer than the installed version.
  void get_data();
  // The release list as far as it could be read; never fails.
  ReleaseList parse_api_response() const;
  // The latest releases of `releases()`.
  LatestReleases get_latest_release() const;
  static LatestReleases latestOf(const ReleaseList& list, const QString& platform);
  // The release list read from a JSON answer, up to its first unexpected element.
  static ReleaseList parseReleaseList(const QByteArray& body);

  // Downloads `url` to a temporary file, signalling progress per chunk. Throws
  // UpdateError or http::RequestError when it fails.
  DownloadedArchive download_archive(const std::optional<QString>& url);
  // Empties "temp", unpacks the archive into it and checks that it holds a release.
  // Throws when the archive is refused, can't be unpacked or holds no release.
  void extract_archive(const DownloadedArchive& input_archive, const QString& type_);

  // The hand-over folder and the updater inside it, absolute.
  QString tempFolder() const;
  QString updaterPath() const;

  // Shares the flag that ends this checker's requests.
  std::shared_ptr<const std::atomic<bool>> cancelFlag() const { return cancelled_.share(); }

 signals:
  void updatesChecked(const LatestReleases& latest);
  void downloadProgress(int maximum, int index);

 private:
  // Throws when the service is reached over https and `url` is not.
  void requireSecure(const QString& url) const;
  // Throws when the unpacked release lacks the updater, the program or its version file.
  void verify_release() const;

  mutable std::mutex lock_;
  ReleaseList releases_;
  LatestReleases latest_;
  SharedFlag cancelled_;
  std::unique_ptr<QThread> thread_;
};
