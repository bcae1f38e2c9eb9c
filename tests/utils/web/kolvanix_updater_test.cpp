/*
 * Exercises the updater from reading the release list to unpacking a downloaded archive, with a
 * loopback server in place of the release service. The check tests feed it JSON lists and compare
 * the parsed releases, the newest one per channel and whether updatesChecked is emitted. The
 * download tests follow the later steps in order: download_archive stores the body in a file and
 * names its kind, then extract_archive clears the temp folder and unpacks into it. CheckerMachine
 * holds the server, the redirect and the program folder, and DownloadMachine adds an updater whose
 * progress signals are recorded.
 */
#include "utils/web/kolvanix_updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include "support/archives.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "utils/files/archive.h"
#include "utils/web/deployment.h"

using testsupport::ArchiveEntry;
using testsupport::fileEntry;
using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::ScopedHttpOptions;
using testsupport::ScopedWebRedirect;
using testsupport::TempDir;

namespace {

QByteArray releasesPath() {
  return "/repos/" + deployment::releasesRepoOwner().toUtf8() + "/" +
         deployment::releasesRepoName().toUtf8() + "/releases";
}

// One release object of the service's list, its assets at "http://h/<name>".
QByteArray release(const QByteArray& tag, bool prerelease, const QList<QByteArray>& assets) {
  // Builds the JSON by joining text, without escaping, so tags and asset names must not contain
  // quotes or backslashes.
  QByteArrayList objects;
  for (const QByteArray& name : assets)
    objects << R"({"name": ")" + name + R"(", "browser_download_url": "http://h/)" + name + "\"}";
  return R"({"tag_name": ")" + tag + R"(", "prerelease": )" + (prerelease ? "true" : "false") +
         R"(, "id": 3, "assets": [)" + objects.join(", ") + "]}";
}

QByteArray list(const QByteArrayList& releases) {
  return "[" + releases.join(", ") + "]";
}

// Takes the stable pair first and the pre-release pair second. Arguments left out stay empty,
// which stands for a channel without a release.
LatestReleases record(std::optional<QString> stable, std::optional<QString> stableLink,
                      std::optional<QString> dev = {}, std::optional<QString> devLink = {}) {
  return {{stable, stableLink}, {dev, devLink}};
}

// Gives the same address that release() writes for an asset of this name.
QString h(const QString& name) {
  return QStringLiteral("http://h/") + name;
}

// A checker whose service is the loopback server.
struct CheckerMachine {
  // The order of the members matters: the redirect reads the server's address when it is built,
  // and it is undone before the server is destroyed.
  HttpServer server;
  ScopedWebRedirect redirect{server.baseUrl()};
  TempDir program;

  std::unique_ptr<KolvanixUpdater> checker(const QString& current = QStringLiteral("1.0"),
                                           const QMap<QString, QString>& settings = {},
                                           const QString& platform = QStringLiteral("win")) {
    return std::make_unique<KolvanixUpdater>(current, settings, program.path(), platform);
  }
  void answer(const QByteArray& body) { server.route(releasesPath(), HttpReply::json(body)); }
};

}  // namespace

// Each channel takes the first release in the list that has an asset for the platform. In the
// third case, 1.6 is listed first but has no file for win, so win gets 1.5 while linux gets 1.6.
// The platform is searched for inside the asset name without regard to case, which is why
// "Darwin.zip" matches win.
TEST(ReleaseChecker, shouldPickTheNewestReleaseOfEachChannelForThePlatform) {
  struct Case {
    const char* name;
    QByteArray body;
    QString platform;
    LatestReleases expected;
    // The tags in list order, including releases without a file for the platform. A release
    // lacking "prerelease" ends the reading: 1.3 and the 1.0.5 after it are missing, while 1.2 and
    // 1.1 are kept.
    QStringList tags;
    bool signal;
  } cases[] = {
      {"empty list", "[]", "win", {}, {}, false},
      {"pre-release first",
       list({release("v2.0b1", true, {"k-win.zip"}), release("v1.5", false, {"k-win.zip"})}),
       "win",
       record("v1.5", h("k-win.zip"), "v2.0b1", h("k-win.zip")),
       {"v2.0b1", "v1.5"},
       true},
      {"newest stable without a file for win",
       list({release("1.6", false, {"k-linux.zip", "k-mac.zip"}),
             release("1.5", false, {"k-win.zip"})}),
       "win",
       record("1.5", h("k-win.zip")),
       {"1.6", "1.5"},
       true},
      {"the same list for linux",
       list({release("1.6", false, {"k-linux.zip", "k-mac.zip"}),
             release("1.5", false, {"k-win.zip"})}),
       "linux",
       record("1.6", h("k-linux.zip")),
       {"1.6", "1.5"},
       true},
      {"capitals",
       list({release("1.5", false, {"Kolvanix-WIN64.zip"})}),
       "win",
       record("1.5", h("Kolvanix-WIN64.zip")),
       {"1.5"},
       true},
      {"Darwin holds win",
       list({release("1.5", false, {"Darwin.zip"})}),
       "win",
       record("1.5", h("Darwin.zip")),
       {"1.5"},
       true},
      {"error object", R"({"message": "Not Found"})", "win", {}, {}, false},
      {"third release without prerelease",
       list({release("1.2", true, {"w-win.zip"}), release("1.1", false, {"w-win.zip"}),
             R"({"tag_name": "1.3", "assets": []})", release("1.0.5", false, {"x-win.zip"})}),
       "win",
       record("1.1", h("w-win.zip"), "1.2", h("w-win.zip")),
       {"1.2", "1.1"},
       true},
      {"duplicate tag keeps its place and takes the later release",
       list({release("v1.5", false, {"a-linux.zip"}), release("v1.4", false, {"a-win.zip"}),
             release("v1.5", false, {"b-win.zip"})}),
       "win",
       record("v1.5", h("b-win.zip")),
       {"v1.5", "v1.4"},
       true},
      {"not JSON", "<html>", "win", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckerMachine machine;
    machine.answer(c.body);
    auto checker = machine.checker(QStringLiteral("1.0"), {}, c.platform);
    // The spy has to exist before the check, because get_data emits during the call and a spy sees
    // nothing from before it was connected.
    QSignalSpy spy(checker.get(), &KolvanixUpdater::updatesChecked);
    checker->get_data();
    EXPECT_EQ(checker->latest_releases(), c.expected);
    QStringList tags;
    for (const auto& [tag, entry] : checker->releases()) tags << tag;
    EXPECT_EQ(tags, c.tags);
    // Stops on a wrong count, so that spy[0] below is read only when there is a signal.
    ASSERT_EQ(spy.size(), c.signal ? 1 : 0);
    if (c.signal) {
      EXPECT_EQ(spy[0][0].value<LatestReleases>(), c.expected);
    }
  }
}

TEST(ReleaseChecker, aDuplicateAssetNameShouldKeepItsPlaceAndTakeTheLaterAddress) {
  const QByteArray body =
      R"([{"tag_name": "1.5", "prerelease": false, "assets": [
          {"name": "a-win.zip", "browser_download_url": "http://h/1"},
          {"name": "b-win.zip", "browser_download_url": "http://h/2"},
          {"name": "a-win.zip", "browser_download_url": "http://h/3"}]}])";
  const ReleaseList releases = KolvanixUpdater::parseReleaseList(body);
  ASSERT_EQ(releases.size(), 1u);
  // The repeated a-win.zip stays first but carries the address of its second entry. Had it moved
  // to the end, b-win.zip would be the first match for win and the wrong file would be offered.
  const std::vector<std::pair<QString, QString>> assets{{"a-win.zip", "http://h/3"},
                                                        {"b-win.zip", "http://h/2"}};
  EXPECT_EQ(releases[0].second.assets, assets);
  EXPECT_EQ(KolvanixUpdater::latestOf(releases, QStringLiteral("win")),
            record("1.5", QStringLiteral("http://h/3")));
}

TEST(ReleaseChecker, aBrokenAssetShouldKeepTheAssetsReadBeforeItAndEndTheList) {
  // The second asset has a number for a name and no address. Reading stops there: a-win.zip stays
  // with 1.5, and the intact release 1.4 behind it is dropped.
  const QByteArray body = list({R"({"tag_name": "1.5", "prerelease": false, "assets": [
          {"name": "a-win.zip", "browser_download_url": "http://h/1"}, {"name": 4}]})",
                                release("1.4", false, {"k-win.zip"})});
  const ReleaseList releases = KolvanixUpdater::parseReleaseList(body);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].second.assets.size(), 1u);
  // 2000 nested, unclosed arrays must give an empty list, not an exception or an exhausted stack.
  EXPECT_TRUE(KolvanixUpdater::parseReleaseList(QByteArray(2000, '[')).empty());
}

// Versions are compared by value: 1.2 equals 1.2.0, a leading v is ignored, and 1.4rc1 comes
// before 1.4. A newer pre-release is announced when the setting is "2", but not when it is "0" or
// missing. A current version that can't be read as one, empty or "word", gives a signal even with
// an empty list.
TEST(ReleaseChecker, shouldSignalOnlyForANewerVersionAndForDevOnlyWhenAskedTo) {
  struct Case {
    QString current;
    QByteArray body;
    // Empty leaves the key out of the settings altogether, which is a different case from the
    // value "0".
    std::optional<QString> devNotify;
    bool signal;
  } cases[] = {
      {"1.2", list({release("1.2.0", false, {"win"})}), std::nullopt, false},
      {"1.2", list({release("v1.2.1", false, {"win"})}), std::nullopt, true},
      {"1.3", list({release("1.4b1", true, {"win"}), release("1.2", false, {"win"})}), "2", true},
      {"1.3", list({release("1.4b1", true, {"win"}), release("1.2", false, {"win"})}), "0", false},
      {"1.3", list({release("1.4b1", true, {"win"}), release("1.2", false, {"win"})}), std::nullopt,
       false},
      {"1.4", list({release("1.4rc1", true, {"win"})}), "2", false},
      {"", "[]", std::nullopt, true},
      {"word", "[]", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.current + " " + c.body + " " + c.devNotify.value_or("missing")).toStdString());
    CheckerMachine machine;
    machine.answer(c.body);
    QMap<QString, QString> settings;
    if (c.devNotify) settings.insert(QStringLiteral("devNotifyBox"), *c.devNotify);
    auto checker = machine.checker(c.current, settings);
    QSignalSpy spy(checker.get(), &KolvanixUpdater::updatesChecked);
    checker->get_data();
    EXPECT_EQ(spy.size(), c.signal ? 1 : 0);
  }
}

TEST(ReleaseChecker, theCheckThreadShouldReachAReceiverConnectedBeforeItStarts) {
  CheckerMachine machine;
  machine.answer(list({release("2.0", false, {"k-win.zip"})}));
  auto checker = machine.checker();
  EXPECT_EQ(checker->latest_releases(), LatestReleases{});
  EXPECT_TRUE(checker->releases().empty());
  // Nothing is asked before start: a receiver connected late misses nothing.
  QTest::qWait(200);
  // The wait above gives a check started too early, for instance by the constructor, time to show
  // up in the server's count.
  EXPECT_EQ(machine.server.requestCount(releasesPath()), 0);
  QSignalSpy spy(checker.get(), &KolvanixUpdater::updatesChecked);
  checker->start();
  // The check runs on its own thread; wait runs the event loop here until the signal arrives, or
  // gives up after five seconds.
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_EQ(spy[0][0].value<LatestReleases>(), record("2.0", h("k-win.zip")));
}

TEST(ReleaseChecker, aServerThatNeverAnswersShouldEndTheCheckWithinTheTimeOuts) {
  CheckerMachine machine;
  machine.server.route(releasesPath(), HttpReply::behaving(HttpReply::Behaviour::NeverAnswer));
  http::Options options = http::HttpClient::defaultOptions();
  options.totalTimeout = std::chrono::milliseconds(400);
  {
    // In force before the checker is made and until after it is destroyed, so the request runs
    // with the 400 ms limit.
    ScopedHttpOptions shortened(options);
    auto checker = machine.checker();
    QElapsedTimer timer;
    timer.start();
    checker->get_data();
    // A check that gets no answer returns normally and leaves the result empty; the caller sees no
    // exception.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(checker->latest_releases(), LatestReleases{});
  }
  // With the usual time-outs, stopping the checker ends its check at once.
  options.totalTimeout = std::chrono::milliseconds(60000);
  ScopedHttpOptions slow(options);
  auto checker = machine.checker();
  checker->start();
  // Gives the thread time to get into its request, so that stop has something under way to
  // interrupt.
  QTest::qWait(300);
  QElapsedTimer timer;
  timer.start();
  checker->stop();
  // The total limit is now 60 seconds, so stop can't have returned this soon by waiting for the
  // request to time out.
  EXPECT_LT(timer.elapsed(), 2000);
}

namespace {

// The base class is built first, so the server, redirect and program folder exist by the time the
// updater is created from them. The connected lambda keeps a pointer to this object, which
// therefore must stay where it was built.
struct DownloadMachine : CheckerMachine {
  std::unique_ptr<KolvanixUpdater> updater = checker();
  QList<QPair<int, int>> signals_;

  DownloadMachine() {
    // Without a receiver object the lambda runs directly at the emit. The pairs are recorded with
    // no event loop, which the download tests don't run.
    QObject::connect(updater.get(), &KolvanixUpdater::downloadProgress,
                     [this](int maximum, int index) {
                       signals_.append({maximum, index});
                     });
  }
  DownloadedArchive fetch(const QByteArray& path, HttpReply reply) {
    server.route(path, std::move(reply));
    return updater->download_archive(server.url(QString::fromUtf8(path)));
  }
  static QByteArray contentOf(const DownloadedArchive& archive) {
    // Reads the file through its name and not its open handle, so the check also covers that the
    // bytes have reached the disk.
    return testsupport::readFileBytes(archive.file->fileName());
  }
};

ArchiveEntry folderEntry(const QString& name) {
  ArchiveEntry entry = fileEntry(name, {});
  entry.kind = ArchiveEntry::Kind::Folder;
  return entry;
}

// The smallest release that is accepted. Later tests pick entries by index to leave one out: 0 is
// the updater, 1 the program and 2 the version file.
const std::vector<ArchiveEntry> kRelease{
    fileEntry("updater/updater", "#!/bin/sh\n", 0755),
    fileEntry("Kolvanix", "program", 0755),
    fileEntry("database/Version.txt", "2.0\n"),
    folderEntry("images/"),
};

}  // namespace

// The number of chunks is the announced length divided by 8192, rounded up, and the index counts
// from zero. 8192 bytes give the single pair (1, 0), 8193 give (2, 0) and (2, 1), and an empty
// body gives none. Without a usable length there is no maximum to report, so the 20000 bytes
// arrive without a signal.
TEST(ReleaseDownload, shouldReportOneSignalPerChunkOfTheAnnouncedLength) {
  struct Case {
    int size;
    std::optional<QByteArray> declared;
    QList<QPair<int, int>> signals_;
  } cases[] = {
      {8192, std::nullopt, {{1, 0}}},
      {8193, std::nullopt, {{2, 0}, {2, 1}}},
      {0, std::nullopt, {}},
      {20000, QByteArray(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DownloadMachine machine;
    QByteArray body(c.size, 'x');
    for (int i = 0; i < c.size; ++i) body[i] = char(i * 7);
    HttpReply reply = HttpReply::bytes(body, "application/zip");
    reply.declaredLength = c.declared;
    const DownloadedArchive archive = machine.fetch("/r.zip", reply);
    EXPECT_EQ(archive.type, QStringLiteral("zip"));
    EXPECT_EQ(DownloadMachine::contentOf(archive), body);
    EXPECT_EQ(machine.signals_, c.signals_);
  }
}

TEST(ReleaseDownload, anErrorStatusOrAShortBodyShouldFail) {
  DownloadMachine machine;
  for (int status : {404, 500})
    EXPECT_THROW(machine.fetch("/r.zip", HttpReply::bytes("page", "text/html", status)),
                 UpdateError);
  HttpReply cut = HttpReply::bytes(QByteArray(10000, 'x'), "application/zip");
  // Announces twice the bytes that are sent. A connection that ends early must not pass for a
  // finished download, whichever type of exception reports it.
  cut.declaredLength = "20000";
  EXPECT_ANY_THROW(machine.fetch("/cut.zip", cut));
  // An empty link is what a channel without a matching asset holds, so it has to fail cleanly
  // here.
  EXPECT_THROW(machine.updater->download_archive(std::nullopt), UpdateError);
}

// The comparison is case-sensitive and covers the whole address, so ".ZIP" and a query after
// ".zip" are both refused.
TEST(ReleaseDownload, theKindShouldComeFromTheExactEndingOfTheAddressAfterTheBody) {
  struct Case {
    QByteArray path;
    QString type;  // empty: refused
  } cases[] = {
      {"/a.zip", "zip"}, {"/a.tar.gz", "tar"}, {"/a.ZIP", ""}, {"/a.tgz", ""}, {"/a.zip?x=1", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    DownloadMachine machine;
    // The server is given the path without its query, because the query isn't part of the path it
    // matches.
    machine.server.route(c.path.split('?')[0], HttpReply::bytes("body", "application/zip"));
    const QString url = machine.server.url(QString::fromUtf8(c.path));
    if (c.type.isEmpty()) {
      try {
        machine.updater->download_archive(url);
        ADD_FAILURE() << "no failure";
      } catch (const UpdateError& error) {
        EXPECT_EQ(QString::fromStdString(error.what()), "Unknown archive type: " + url);
      }
      // One request was made although the address is refused: the kind is judged after the body
      // has been fetched.
      EXPECT_EQ(machine.server.requestCount(c.path.split('?')[0]), 1);
    } else {
      EXPECT_EQ(machine.updater->download_archive(url).type, c.type);
    }
  }
}

TEST(ReleaseDownload, anHttpLinkShouldBeRefusedWhileTheServiceIsReachedOverHttps) {
  HttpServer server;
  server.route("/a.zip", HttpReply::bytes("body", "application/zip"));
  // The base address uses https while the link below stays http on the same port, so the scheme is
  // what gets it refused.
  ScopedWebRedirect redirect(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()));
  TempDir program;
  KolvanixUpdater updater(QStringLiteral("1.0"), {}, program.path());
  EXPECT_THROW(updater.download_archive(server.url(QStringLiteral("a.zip"))), UpdateError);
  // The refusal comes before the server is contacted, unlike that of an unknown ending.
  EXPECT_EQ(server.requestCount("/a.zip"), 0);
}

TEST(ReleaseDownload, aBodyAboveTheInMemoryLimitShouldStillArriveWhole) {
  http::Options options = http::HttpClient::defaultOptions();
  // The body of 300000 bytes is over four times this limit. It can arrive only if it is streamed
  // to the file in blocks.
  options.maxBodySize = 65536;
  ScopedHttpOptions small(options);
  DownloadMachine machine;
  QByteArray body(300000, 'a');
  // The pattern repeats every 251 bytes, which doesn't divide 8192, so neighbouring blocks differ
  // and a swapped or lost one is noticed.
  for (int i = 0; i < body.size(); ++i) body[i] = char(i % 251);
  const DownloadedArchive archive =
      machine.fetch("/big.tar.gz", HttpReply::bytes(body, "application/gzip"));
  EXPECT_EQ(DownloadMachine::contentOf(archive), body);
  // 300000 divided by 8192 is 36.6, hence 37 chunks with one signal each.
  EXPECT_EQ(machine.signals_.size(), 37);
}

TEST(ReleaseDownload, zipAndTarShouldUnpackToTheSameTempAndClearLeftovers) {
  for (const char* path : {"/r.zip", "/r.tar.gz"}) {
    SCOPED_TRACE(path);
    DownloadMachine machine;
    const QString temp = machine.updater->tempFolder();
    // Stands for what an earlier update left behind; unpacking has to remove it so that old and
    // new files don't mix.
    machine.program.writeFile(QStringLiteral("temp/old/leftover.txt"), "old");
    const QByteArray bytes = QByteArray(path).endsWith(".zip") ? testsupport::makeZip(kRelease)
                                                               : testsupport::makeTarGz(kRelease);
    const DownloadedArchive archive =
        machine.fetch(path, HttpReply::bytes(bytes, "application/octet-stream"));
    machine.updater->extract_archive(archive, archive.type);
    EXPECT_FALSE(QFileInfo::exists(temp + "/old"));
    QStringList names = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    // Sorting compares character codes, which puts the capital K before the lower-case names. The
    // images folder has no files in it and must still be created.
    EXPECT_EQ(names, QStringList({"Kolvanix", "database", "images", "updater"}));
    QFile version(temp + "/database/Version.txt");
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll(), "2.0\n");
    // The execute permission has to survive both formats, as the updater is a program that must be
    // started afterwards.
    EXPECT_TRUE(QFileInfo(machine.updater->updaterPath()).isExecutable());
  }
}

// Paths that leave the target, and links, are found by looking through the entries before anything
// is written, so the existing temp folder survives. A missing updater or program is noticed only
// after temp has been cleared. Files wrapped in one extra folder count as missing, because they
// are looked for directly under temp.
TEST(ReleaseDownload, aHostileOrIncompleteArchiveShouldBeRefused) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    bool keepsTemp;  // refused before anything is touched
  } cases[] = {
      {"parent step", {fileEntry("../x", "x")}, true},
      {"absolute", {fileEntry("/x", "x")}, true},
      {"drive", {fileEntry("C:\\x", "x")}, true},
      {"link", {testsupport::linkEntry("updater", "/etc")}, true},
      {"no updater", {kRelease[1], kRelease[2]}, false},
      {"no program", {kRelease[0], kRelease[2]}, false},
      {"inside one folder",
       {fileEntry("K/updater/updater", "u", 0755), fileEntry("K/Kolvanix", "p"),
        fileEntry("K/database/Version.txt", "2.0")},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadMachine machine;
    machine.program.writeFile(QStringLiteral("temp/keep.txt"), "k");
    const DownloadedArchive archive = machine.fetch(
        "/r.zip", HttpReply::bytes(testsupport::makeZip(c.entries), "application/zip"));
    EXPECT_ANY_THROW(machine.updater->extract_archive(archive, archive.type));
    EXPECT_EQ(QFileInfo::exists(machine.program.filePath("temp/keep.txt")), c.keepsTemp);
    // From inside temp, "../x" would land here in the program folder.
    EXPECT_FALSE(QFileInfo::exists(machine.program.filePath("x")));
    EXPECT_FALSE(QFileInfo::exists(machine.program.filePath("temp/x")));
  }
}

TEST(ReleaseDownload, anEmptyDownloadShouldFailToUnpackAndAnUnknownKindWriteNothing) {
  DownloadMachine machine;
  const DownloadedArchive empty = machine.fetch("/e.zip", HttpReply::bytes("", "application/zip"));
  // A kind that is neither zip nor tar returns without an exception and doesn't even create the
  // temp folder.
  machine.updater->extract_archive(empty, QStringLiteral("rar"));
  EXPECT_FALSE(QFileInfo::exists(machine.updater->tempFolder()));
  // The same empty file under its real kind, zip, isn't a valid archive and must throw.
  EXPECT_ANY_THROW(machine.updater->extract_archive(empty, empty.type));
}
