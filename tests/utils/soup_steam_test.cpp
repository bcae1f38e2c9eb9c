/*
 * Checks two web calls against a local HTTP server: the form posted for Steam's published file
 * details, and the fetch of the current minute, which tries again after a bad answer. A WebFixture
 * starts the server and redirects the program's endpoints to it for as long as it lives. Tests set
 * a route first, then call the function, then look at the result or the recorded requests. Calls
 * made without a fixture meet a closed port.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/http_server.h"
#include "utils/soup_steam.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using Behaviour = HttpReply::Behaviour;
using namespace std::chrono_literals;

namespace {

const QByteArray kDetailsPath = "/ISteamRemoteStorage/GetPublishedFileDetails/v0001/";
const QByteArray kTimePath = "/time/minutes-since-unix-epoch.php";

// A server standing in for every outside service.
struct WebFixture {
  HttpServer server;
  // Declared after the server because members are built in order and this one needs baseUrl(); on
  // destruction the redirect ends first, while the server still exists.
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
};

}  // namespace

TEST(GetSteamApiResponse, shouldPostItemcountAndOneIndexedFieldPerId) {
  struct Case {
    QStringList codes;
    int count;
    QByteArray form;
  };
  // The count is posted as passed and not derived from the list: three ids with a count of 1 still
  // give itemcount=1 and three indexed fields. Brackets arrive percent-encoded, so [0] reads
  // %5B0%5D.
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
    const testsupport::RecordedRequest request = web.server.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kDetailsPath);
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, c.form);
    // value_or turns a missing header into empty text, so a request that sends no User-Agent
    // passes as well.
    EXPECT_FALSE(request.header("User-Agent").value_or("").startsWith("Mozilla"));
  }
}

TEST(GetSteamApiResponse, shouldGiveTheJsonInItsKeyOrderWhateverTheStatus) {
  WebFixture web;
  const QByteArray answer =
      R"({"response":{"resultcount":1,"publishedfiledetails":[{"publishedfileid":"5",)"
      R"("title":"Mod","time_updated":1700000000,"tags":[{"tag":"1.4"}],"preview_url":"p"}]}})";
  for (int status : {200, 500}) {
    web.server.route(kDetailsPath, HttpReply::json(answer, status));
    const nlohmann::ordered_json document = soup::get_steam_api_response({"5"});
    // ordered_json keeps insertion order, so equal dumps mean equal key order as well as equal
    // values.
    EXPECT_EQ(document.dump(), nlohmann::ordered_json::parse(answer.toStdString()).dump());
    EXPECT_EQ(document["response"].begin().key(), "resultcount");
  }
}

TEST(GetSteamApiResponse, shouldLetAFailedRequestOrAnAnswerThatIsNotJsonReachTheCaller) {
  {
    // The inner scope ends the redirect before the last call of the test, which has to meet the
    // closed port.
    WebFixture web;
    web.server.route(kDetailsPath, HttpReply::html("<html>Error</html>", 503));
    EXPECT_THROW(soup::get_steam_api_response({"5"}), nlohmann::json::exception);
  }
  // The guard of every test binary leaves the endpoints at a closed port.
  EXPECT_THROW(soup::get_steam_api_response({"5"}), http::RequestError);
}

TEST(CurrentTimeInMinutes, shouldGiveTheFirstNumberAnsweredWith200) {
  struct Case {
    const char* name;
    std::vector<HttpReply> replies;
    std::optional<long long> minutes;
    int requests;
  };
  // A reply counts with status 200 and a number as its body. In the third case 1 comes with 500
  // and 2 with 404, so both are passed over and the third request gives 3. The last two cases list
  // a single reply but expect ten requests: the server repeats it, and after ten tries the result
  // is nullopt.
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
  EXPECT_EQ(printed.count('\n'), http::HttpClient::defaultOptions().maxAttempts);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}
