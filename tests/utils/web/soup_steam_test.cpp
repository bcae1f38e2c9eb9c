/*
 * Checks the Steam details request, the lookup of the current game version and the clock service
 * against a local server. WebFixture redirects the outside addresses to that server, a test routes
 * canned replies to the paths below, and the result is compared together with the recorded
 * requests. The three parts treat failure differently: get_steam_api_response throws,
 * get_version_online puts "no data" in place of the failed source, and currentTimeInMinutes gives
 * an empty optional once its attempts are used up.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/http_server.h"
#include "utils/web/soup_steam.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using Behaviour = HttpReply::Behaviour;
using namespace std::chrono_literals;

namespace {

const QByteArray kDetailsPath = "/ISteamRemoteStorage/GetPublishedFileDetails/v0001/";
const QByteArray kGogPath = "/products/1094900565/os/windows/builds";
const QByteArray kWikiPath = "/wiki/Version/Current_version";
const QByteArray kNewsPath = "/ISteamNews/GetNewsForApp/v0002/";
const QByteArray kTimePath = "/time/minutes-since-unix-epoch.php";

// A server standing in for every outside service.
struct WebFixture {
  // Declared before redirect because redirect is built from its address; destruction runs the
  // other way round, so the redirect ends while the server still exists.
  HttpServer server;
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
};

// The title is pasted in without escaping, so it must not contain quotes or backslashes.
QByteArray newsItem(int feedType, const QByteArray& title) {
  return R"({"gid":"1","title":")" + title + R"(","feed_type":)" + QByteArray::number(feedType) +
         "}";
}

QByteArray news(const QList<QByteArray>& items) {
  return R"({"appnews":{"appid":294100,"newsitems":[)" + items.join(',') + "]}}";
}

// "<absent>" keeps a source missing from the list apart from one that is listed with "no data".
QString versionOf(const soup::VersionSources& versions, const QString& source) {
  for (const auto& [name, version] : versions)
    if (name == source) return version;
  return QStringLiteral("<absent>");
}

}  // namespace

// The count argument and the list are independent: three ids with a count of 1 still send three
// fields, beside itemcount=1. %5B0%5D is the encoded [0], and the index follows the order of the
// ids.
TEST(GetSteamApiResponse, shouldPostItemcountAndOneIndexedFieldPerId) {
  struct Case {
    QStringList codes;
    int count;
    QByteArray form;
  };
  const Case cases[] = {
      {{"818773962"}, 1, "itemcount=1&publishedfileids%5B0%5D=818773962"},
      {{"1", "22", "333"},
       1,
       "itemcount=1&publishedfileids%5B0%5D=1&publishedfileids%5B1%5D=22&publishedfileids%5B2%5D="
       "333"},
      {{"1", "22", "333"},
       3,
       "itemcount=3&publishedfileids%5B0%5D=1&publishedfileids%5B1%5D=22&publishedfileids%5B2%5D="
       "333"},
  };
  WebFixture web;
  web.server.route(kDetailsPath, HttpReply::json(R"({"response":{"result":1}})"));
  for (const Case& c : cases) {
    soup::get_steam_api_response(c.codes, c.count);
    // One server serves all the cases, so the request of the current case is the last one
    // recorded.
    const testsupport::RecordedRequest request = web.server.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kDetailsPath);
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, c.form);
    // A request without a User-Agent passes too; only the browser-like one is ruled out.
    EXPECT_FALSE(request.header("User-Agent").value_or("").startsWith("Mozilla"));
  }
}

TEST(GetSteamApiResponse, shouldGiveTheJsonInItsKeyOrderWhateverTheStatus) {
  WebFixture web;
  const QByteArray answer =
      R"({"response":{"resultcount":1,"publishedfiledetails":[{"publishedfileid":"5",)"
      R"("title":"Mod","time_updated":1700000000,"tags":[{"tag":"1.4"}],"preview_url":"p"}]}})";
  // A status of 500 must not matter as long as the body is JSON.
  for (int status : {200, 500}) {
    web.server.route(kDetailsPath, HttpReply::json(answer, status));
    const nlohmann::ordered_json document = soup::get_steam_api_response({"5"});
    EXPECT_EQ(document.dump(), nlohmann::ordered_json::parse(answer.toStdString()).dump());
    // A plain nlohmann::json sorts its keys and would put publishedfiledetails first; ordered_json
    // keeps resultcount where the answer has it.
    EXPECT_EQ(document["response"].begin().key(), "resultcount");
  }
}

TEST(GetSteamApiResponse, shouldLetAFailedRequestOrAnAnswerThatIsNotJsonReachTheCaller) {
  {
    // The inner block ends the redirect at its closing brace, so that the last call of the test no
    // longer reaches this server.
    WebFixture web;
    web.server.route(kDetailsPath, HttpReply::html("<html>Error</html>", 503));
    // The status 503 raises nothing by itself; the exception comes from parsing the HTML body.
    EXPECT_THROW(soup::get_steam_api_response({"5"}), nlohmann::json::exception);
  }
  // The guard of every test binary leaves the endpoints at a closed port.
  EXPECT_THROW(soup::get_steam_api_response({"5"}), http::RequestError);
}

TEST(GetVersionOnline, shouldAskEachSourceOnceAtItsAddress) {
  WebFixture web;
  web.server.route(kGogPath, HttpReply::json(R"({"items":[{"version_name":"1.5.4104 rev435"}]})"));
  web.server.route(kWikiPath, HttpReply::html(R"(<a title="Version/1.5.4104">1.5.4104</a>)"));
  web.server.route(kNewsPath, HttpReply::json(news({newsItem(1, "Update 1.5.4104")})));
  // The order counts as well: the result is compared as a sequence, and the requests below are
  // expected in the same order.
  const soup::VersionSources expected = {
      {"GOG", "1.5.4104"}, {"Wiki", "1.5.4104"}, {"Steam", "1.5.4104"}};
  EXPECT_EQ(soup::get_version_online(), expected);
  const auto requests = web.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, kGogPath);
  EXPECT_EQ(requests[0].query, "generation=2");
  EXPECT_EQ(requests[1].path, kWikiPath);
  EXPECT_EQ(requests[2].path, kNewsPath);
  EXPECT_EQ(requests[2].query, "appid=294100&count=20&maxlength=300&format=json");
}

TEST(GetVersionOnline, gogShouldGiveTheFirstBuildsVersionUpToItsFirstBlank) {
  // "1.4.3901 rev73 (hotfix)" is cut at its first blank to 1.4.3901, and the second build is
  // ignored although its number is higher. An empty list, a missing version_name, a number in its
  // place and a page that is not JSON all end as "no data". The first literal needs the j
  // delimiter because its text contains a parenthesis followed by a quote, which would close a
  // plain raw string.
  const std::pair<HttpReply, QString> cases[] = {
      {HttpReply::json(R"j({"items":[{"version_name":"1.4.3901 rev73 (hotfix)"},)j"
                       R"({"version_name":"9.9.9999"}]})"),
       "1.4.3901"},
      {HttpReply::json(R"({"items":[{"version_name":"1.4.3704"}]})"), "1.4.3704"},
      {HttpReply::json(R"({"items":[]})"), "no data"},
      {HttpReply::json(R"({"items":[{"version":"1.4"}]})"), "no data"},
      {HttpReply::json(R"({"items":[{"version_name":14}]})"), "no data"},
      {HttpReply::html("<html>Not Found</html>", 404), "no data"},
  };
  for (const auto& [reply, version] : cases) {
    // A new server for each case; the other two sources have no route here, and their results are
    // not looked at.
    WebFixture web;
    web.server.route(kGogPath, reply);
    EXPECT_EQ(versionOf(soup::get_version_online(), "GOG"), version);
  }
}

TEST(GetVersionOnline, wikiShouldGiveTheTrimmedTextOfTheFirstLinkTitledVersion) {
  // The title matches in any letter case and anywhere in it, as "Current version" shows; an
  // address containing Version does not count. Each piece of text is trimmed before joining, so "
  // 1.5.4104 " and " x " give 1.5.4104x.
  const std::pair<QByteArray, QString> cases[] = {
      {R"(<a href="/">Home</a><a title="VERSION/1.5"> 1.5.4104 <b> x </b></a>
          <a title="version">2.0</a>)",
       "1.5.4104x"},
      {R"(<A TITLE="Current version">1.4.3901</A>)", "1.4.3901"},
      {R"(<a href="/wiki/Version">no title</a><a title="Home">1.4</a>)", "no data"},
  };
  for (const auto& [page, version] : cases) {
    WebFixture web;
    web.server.route(kWikiPath, HttpReply::html(page));
    EXPECT_EQ(versionOf(soup::get_version_online(), "Wiki"), version);
  }
  WebFixture web;
  // The link itself would match, so "no data" here comes from the status.
  web.server.route(kWikiPath, HttpReply::html(R"(<a title="version">1.4</a>)", 404));
  EXPECT_EQ(versionOf(soup::get_version_online(), "Wiki"), "no data");
}

TEST(GetVersionOnline, steamShouldGiveTheGreatestVersionOfThePatchNotes) {
  struct Case {
    const char* name;
    QByteArray body;
    QString version;
  };
  // Only items with feed_type 1 count, which is why the blog's 9.9.9999 loses to 1.4.3901.
  // 1.5.0000 beats 1.4.9999 although its last part is smaller. One patch note without a number
  // turns the whole source into "no data", even next to a good one. Blanks may stand between the
  // numbers and are kept in the result.
  const Case cases[] = {
      {"greatest of two",
       news({newsItem(1, "RimWorld 1.4.3704 hotfix"), newsItem(0, "Blog 9.9.9999"),
             newsItem(1, "Update 1.4.3901 is out")}),
       "1.4.3901"},
      {"compared as text", news({newsItem(1, "1.4.9999"), newsItem(1, "1.5.0000")}), "1.5.0000"},
      {"no patch notes", news({newsItem(0, "1.4.3901"), newsItem(2, "1.4.3704")}), "no data"},
      {"a patch note without a number spoils the source",
       news({newsItem(1, "1.4.3901"), newsItem(1, "Anniversary sale")}), "no data"},
      {"blanks between the numbers", news({newsItem(1, "Version 1 4 3704 released")}), "1 4 3704"},
      {"no list", R"({"appnews":{}})", "no data"},
      {"not json", "<html>busy</html>", "no data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebFixture web;
    web.server.route(kNewsPath, HttpReply::json(c.body));
    EXPECT_EQ(versionOf(soup::get_version_online(), "Steam"), c.version);
  }
}

TEST(GetVersionOnline, withoutAnyServerShouldGiveNoDataForAllThreeAtOnce) {
  HttpServer dropping;
  for (const QByteArray& path : {kGogPath, kWikiPath, kNewsPath})
    dropping.route(path, HttpReply::behaving(Behaviour::CloseWithoutReply));
  // Nothing listening, and a server that drops every connection.
  for (const QString& base : {testsupport::noNetworkBaseUrl(), dropping.baseUrl()}) {
    SCOPED_TRACE(base.toStdString());
    // Lives for one pass, so each base is in force for its own call only.
    testsupport::ScopedWebRedirect redirect(base);
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    const soup::VersionSources versions = soup::get_version_online();
    // Ends the capture before the checks, whose failure messages would otherwise land in the
    // captured text.
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    const soup::VersionSources expected = {
        {"GOG", "no data"}, {"Wiki", "no data"}, {"Steam", "no data"}};
    EXPECT_EQ(versions, expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // One line for each failed source.
    EXPECT_EQ(printed.count('\n'), 3);
  }
  // The first pass never reaches this server, so the three requests are those of the second pass;
  // a retry would raise the number.
  EXPECT_EQ(dropping.requests().size(), 3u);  // no source asked twice
}

TEST(CurrentTimeInMinutes, shouldGiveTheFirstNumberAnsweredWith200) {
  struct Case {
    const char* name;
    std::vector<HttpReply> replies;
    std::optional<long long> minutes;
    int requests;
  };
  // A number counts only with status 200: the bodies "1" and "2" come with 500 and 404 and are
  // skipped, so the third request gives 3. Blanks, a line break and a minus sign are accepted.
  // Without a usable answer the attempts stop at 10. Those cases list a single reply, so the
  // sequence has to go on repeating its last one.
  const Case cases[] = {
      {"digits and a line break", {HttpReply::bytes("29412345\n", "text/plain")}, 29412345, 1},
      {"blanks and a sign", {HttpReply::bytes(" -7 ", "text/plain")}, -7, 1},
      {"errors first",
       {HttpReply::bytes("1", "text/plain", 500), HttpReply::bytes("2", "text/plain", 404),
        HttpReply::bytes("3", "text/plain")},
       3,
       3},
      {"never a number", {HttpReply::bytes("soon", "text/plain")}, std::nullopt, 10},
      {"never 200", {HttpReply::bytes("5", "text/plain", 503)}, std::nullopt, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebFixture web;
    web.server.routeSequence(kTimePath, c.replies);
    EXPECT_EQ(soup::currentTimeInMinutes(), c.minutes);
    EXPECT_EQ(web.server.requestCount(kTimePath), c.requests);
  }
}

TEST(CurrentTimeInMinutes, shouldGiveNothingSoonWhenTheServiceCantBeReached) {
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStdout();
  EXPECT_EQ(soup::currentTimeInMinutes(), std::nullopt);
  const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
  // One line per attempt, counted against the default options, so a new bound there needs no
  // change here.
  EXPECT_EQ(printed.count('\n'), http::HttpClient::defaultOptions().maxAttempts);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}
