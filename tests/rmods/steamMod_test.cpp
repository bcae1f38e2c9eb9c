/*
 * Builds SteamMod records from given page HTML, from a fetched page, or from the Web API with the
 * page as fallback, and checks fields, exceptions and request counts. The constructor does the
 * reading, so routes and page text are prepared before it runs. Answers that can be parsed but
 * lack needed data are tried again and can end in a broken record, while an answer that isn't
 * JSON, an address without a proper id or a failed request throws at once. The readers in the
 * steamMod namespace are also called directly, on parsed answers and on plain times.
 */
#include "rmods/steamMod.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "printers.h"
#include "support/http_server.h"
#include "support/workshop_pages.h"
#include "utils/web/http.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using namespace workshoppages;
using namespace std::chrono_literals;

namespace {

// A loopback server that every web endpoint points at while the test runs.
struct Web {
  HttpServer server;
  // Takes its address from server, so it has to be declared after it; being destroyed first, it
  // also stops redirecting before the server goes away.
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};

  int apiCalls() const { return server.requestCount(kApiPath); }
  int pageCalls() const { return server.requestCount(kItemPath); }
};

// Throws on text that is not JSON. An EXPECT_ANY_THROW around a reader can't tell that apart from
// the reader's own exception, so its fixtures need to parse.
nlohmann::ordered_json answerJson(const QByteArray& answer) {
  return nlohmann::ordered_json::parse(answer.toStdString());
}

// Zero times gives an empty list, which upTo(1) relies on. A negative count would turn into a huge
// size in the cast.
std::vector<HttpReply> repeated(const HttpReply& reply, int times) {
  return std::vector<HttpReply>(static_cast<size_t>(times), reply);
}

// What kItemPage must yield, as id, name and address: required items come before expansions. The
// id is the end of the address, after "id=" for an item and after "app/" for an expansion.
const WorkshopDependencies kPageDependencies = {
    {"2009463077", "Harmony", "https://steamcommunity.com/workshop/filedetails/?id=2009463077"},
    {"1149640", "Royalty", "https://store.steampowered.com/app/1149640"}};

// Seconds since the epoch of a UTC date and time.
qint64 utc(int year, int month, int day, int hour, int minute, int second = 0) {
  // Qt::UTC keeps the machine's own time zone out of the result. For example, utc(2021, 3, 6, 3,
  // 6, 40) is 1615000000, the update time used in the API answers below.
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
      .toSecsSinceEpoch();
}

}  // namespace

TEST(SteamModPage, givenItemPageShouldBeReadWithoutRequestAndDropItsTree) {
  Web web;
  const SteamMod mod(itemUrl(web.server, "818773962"), kItemPage);

  EXPECT_EQ(web.server.requests().size(), 0u);
  EXPECT_FALSE(mod.isBroken());
  EXPECT_EQ(mod.code, "818773962");
  EXPECT_EQ(mod.steam_name, "Big Mod");
  EXPECT_EQ(mod.versions, SteamVersions(QStringList{"1.3", "1.4"}));
  // The page shows only "5 Jun @ 10:02am"; the year is added from the time stamp that the page
  // carries.
  EXPECT_EQ(mod.last_modified, "5 Jun, 2021 @ 10:02am");
  EXPECT_EQ(mod.dependOn, kPageDependencies);
  EXPECT_FALSE(mod.isCollection);
  EXPECT_FALSE(mod.checkUpdates);
  // The parsed tree is needed only during construction and is released afterwards, so the fields
  // must have been copied out of it by then.
  EXPECT_EQ(mod.soup, nullptr);
  // A Workshop page fills steam_name but not these three, which stay empty rather than being
  // guessed from the title.
  for (const QString& empty : {mod.name, mod.packageId, mod.authors}) EXPECT_EQ(empty, "");
}

TEST(SteamModPage, collectionPageShouldMarkTheRecordAsCollection) {
  Web web;
  const QString block = QStringLiteral(
      "<div class='collectionItem'><a href='/sharedfiles/filedetails/?id=1'>One</a></div>");
  // One collectionItem block is enough to set isCollection. The record is not broken by it, so
  // code that wants single mods has to test both flags.
  const SteamMod mod(itemUrl(web.server, "5"), itemPage({.more = block}));
  EXPECT_TRUE(mod.isCollection);
  EXPECT_FALSE(mod.isBroken());
}

TEST(SteamModPage, pageReadersShouldFollowTheirRulesForEachPageVariant) {
  struct Case {
    const char* name;
    ItemPage page;
    QStringList versions;
    QString lastModified;
    // Leaving this out of a case demands an empty dependency list; it doesn't skip the check.
    WorkshopDependencies dependencies = {};
  };
  // The expansion stands first in the markup but must come last in the result. Id 7 appears twice:
  // "First name" is replaced by "Again" together with the later address, yet 7 stays ahead of 9.
  // From "id=7?id=8" the first id is taken. The app id is whatever follows "app/", which is why
  // the trailing slash stays in "294100/".
  const QString laterPair = QStringLiteral(
      "<span class='requiredDLCName'><a href='https://store.steampowered.com/app/294100/'>Core"
      "</a></span>"
      "<a href='https://steamcommunity.com/workshop/filedetails/?id=7?id=8'>"
      "<div class='requiredItem'>First <b>name</b></div></a>"
      "<a href='/sharedfiles/filedetails/?id=9'><div class='requiredItem'>Other</div></a>"
      "<a href='/sharedfiles/filedetails/?id=7'><div class='requiredItem'>Again</div></a>");
  // In the first case a tag counts only if the whole of it is a plain decimal number: "+1.5" and
  // ".5" do, while "1e3", "nan" and "1.4.2" are passed over. Since "1.10" is read as a number it
  // becomes 1.1, so those two versions can't be told apart. In the time-stamp cases a missing or
  // unusable stamp is no error: the date is just kept without a year.
  const Case cases[] = {
      {"numbers written back in shortest form, words passed over",
       {.tags =
            QStringList{"1", "1.10", "Mod", "0.19", "+1.5", ".5", "1e3", "nan", "1.4.2", ".", "-"}},
       {"1.0", "1.1", "0.19", "1.5", "0.5"},
       "5 Jun, 2021 @ 10:02am"},
      {"no tag block: no versions, the rest still read",
       {.tags = std::nullopt},
       {},
       "5 Jun, 2021 @ 10:02am"},
      {"a date that carries its year stays as it is",
       {.stats = {"3 Jan, 2020 @ 1:00am"}},
       {"1.3", "1.4"},
       "3 Jan, 2020 @ 1:00am"},
      {"the last statistic is the date",
       {.stats = {"5 Jun @ 10:02am", "7 Jul @ 1:00pm"}},
       {"1.3", "1.4"},
       "7 Jul, 2021 @ 1:00pm"},
      {"no time-stamp element: date without a year",
       {.config = std::nullopt},
       {"1.3", "1.4"},
       "5 Jun @ 10:02am"},
      {"time stamp that is not JSON", {.config = "not json"}, {"1.3", "1.4"}, "5 Jun @ 10:02am"},
      {"time stamp without its key",
       {.config = "{&quot;OTHER&quot;:1622900000}"},
       {"1.3", "1.4"},
       "5 Jun @ 10:02am"},
      {"time stamp that is not a whole number",
       {.config = "{&quot;PAGE_TIMESTAMP&quot;:&quot;soon&quot;}"},
       {"1.3", "1.4"},
       "5 Jun @ 10:02am"},
      {"required items first, a repeated id keeps its place and takes the later pair",
       {.more = laterPair},
       {"1.3", "1.4"},
       "5 Jun, 2021 @ 10:02am",
       {{"7", "Again", "/sharedfiles/filedetails/?id=7"},
        {"9", "Other", "/sharedfiles/filedetails/?id=9"},
        {"294100/", "Core", "https://store.steampowered.com/app/294100/"}}},
  };
  Web web;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SteamMod mod(itemUrl(web.server, "1"), itemPage(c.page));
    EXPECT_EQ(mod.steam_name, "Big Mod");
    EXPECT_EQ(mod.versions, SteamVersions(c.versions));
    EXPECT_EQ(mod.last_modified, c.lastModified);
    EXPECT_EQ(mod.dependOn, c.dependencies);
  }
  EXPECT_EQ(web.server.requests().size(), 0u);
}

TEST(SteamModPage, yearShouldComeFromThePageTimeStampInTheLocalTimeZone) {
  // 03:00 UTC on New Year's Day is still the old year in New York.
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "America/New_York");
  // Makes the C library take up the new TZ. The setting belongs to the whole process, so the
  // record has to be built between this call and the restoring one, and other tests must find the
  // old zone again.
  tzset();
  ItemPage page;
  // 03:00 UTC on 1 January 2021 is 22:00 on 31 December 2020 in New York, so "5 Jun" must receive
  // the year 2020. Read in UTC, it would receive 2021.
  page.config = QStringLiteral("{&quot;PAGE_TIMESTAMP&quot;:%1}").arg(utc(2021, 1, 1, 3, 0));
  const SteamMod mod(QStringLiteral("https://example.invalid/?id=1"), itemPage(page));
  if (previous.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", previous);
  tzset();
  EXPECT_EQ(mod.last_modified, "5 Jun, 2020 @ 10:02am");
}

TEST(SteamModPage, unreadableRequiredItemShouldFailTheConstruction) {
  const struct {
    const char* name;
    QString markup;
  } cases[] = {
      {"item link without an id",
       "<a href='https://steamcommunity.com/id/someone'><div class='requiredItem'>X</div></a>"},
      {"item whose holder has no link", "<div><div class='requiredItem'>X</div></div>"},
      {"item at the top of the page", "<div class='requiredItem'>X</div>"},
      {"expansion without a link element", "<span class='requiredDLCName'>Royalty</span>"},
      {"expansion link without an app id",
       "<span class='requiredDLCName'><a href='https://store.steampowered.com/'>R</a></span>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A dependency that can't be read ends the construction with an exception. It is neither
    // dropped from dependOn without notice nor turned into a broken record.
    EXPECT_THROW(
        SteamMod(QStringLiteral("https://example.invalid/?id=1"), itemPage({.more = c.markup})),
        WorkshopDataError);
  }
}

TEST(SteamModPage, pageRecordShouldTryElevenPagesAndKeepWhatTheLastOneStored) {
  struct Case {
    const char* name;
    std::vector<HttpReply> replies;
    int pageCalls;
    bool broken;
    // Holds no value when no fetch stored a name, which is different from an empty name.
    std::optional<QString> steamName;
  };
  // In the first case the title is read but the date is missing, so the record is broken and still
  // keeps "Big Mod". In the third, a 404 and then a page without a title are both tried again, and
  // the readable third page ends the attempts.
  const Case cases[] = {
      {"no date on the page",
       {HttpReply::html(itemPage({.stats = {}}).toUtf8())},
       11,
       true,
       "Big Mod"},
      {"page never found", {HttpReply::html("gone", 404)}, 11, true, std::nullopt},
      {"readable at the third fetch",
       {HttpReply::html("gone", 404), HttpReply::html(itemPage({.title = std::nullopt}).toUtf8()),
        HttpReply::html(kItemPage.toUtf8())},
       3,
       false,
       "Big Mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server;
    testsupport::ScopedWebRedirect redirect(server.baseUrl());
    // The last reply goes on being served once the list is used up, so a single entry is enough
    // for eleven fetches.
    server.routeSequence(kItemPath, c.replies);
    const SteamMod mod(itemUrl(server, "42"));
    EXPECT_EQ(server.requestCount(kItemPath), c.pageCalls);
    // Without the third constructor argument the Web API is left alone, and checkUpdates stays
    // false.
    EXPECT_EQ(server.requestCount(kApiPath), 0);
    EXPECT_EQ(mod.isBroken(), c.broken);
    EXPECT_EQ(mod.steam_name, c.steamName);
    EXPECT_FALSE(mod.checkUpdates);
  }
}

TEST(SteamModApi, attemptsShouldStopAtTheFirstReadableAnswerThenFallBackToThePage) {
  const HttpReply unknown = HttpReply::json(kUnknownItem);
  // The doubled backslashes put the JSON escapes for tab and newline into the answer, so the
  // parser produces real white space around the title. The name must come out trimmed, as "Big
  // Mod".
  const HttpReply good =
      HttpReply::json(apiAnswer(apiItem(" \\tBig Mod \\n", utc(2021, 3, 6, 3, 6, 40))));
  // This and the next two answers each spoil one needed part: the tag list is missing, it is an
  // object instead of a list, or the update time is missing. All three are handled like an unknown
  // item and asked for again.
  const HttpReply noTags = HttpReply::json(apiAnswer(R"({"title":"T","time_updated":1615000000})"));
  const HttpReply tagsNotAList =
      HttpReply::json(apiAnswer(R"({"title":"T","time_updated":1615000000,"tags":{"tag":"1.4"}})"));
  const HttpReply noTime = HttpReply::json(apiAnswer(R"({"title":"T","tags":[]})"));
  // As the fallback page this is unreadable too, so a case that reaches it ends broken. In the
  // cases where the API answers in time it must not be fetched at all.
  const HttpReply pageWithoutTitle = HttpReply::html(itemPage({.title = std::nullopt}).toUtf8());
  const HttpReply fullPage = HttpReply::html(kItemPage.toUtf8());

  // Builds k - 1 unknown answers followed by a good one, so upTo(3) is unknown, unknown, good, and
  // the third call must be the last.
  auto upTo = [&](int k) {
    std::vector<HttpReply> replies = repeated(unknown, k - 1);
    replies.push_back(good);
    return replies;
  };
  struct Case {
    const char* name;
    std::vector<HttpReply> api;
    HttpReply page;
    int apiCalls;
    int pageCalls;
    bool broken;
  };
  const Case cases[] = {
      {"readable at once", upTo(1), pageWithoutTitle, 1, 0, false},
      {"readable at the third try", upTo(3), pageWithoutTitle, 3, 0, false},
      {"readable at the tenth try", upTo(10), pageWithoutTitle, 10, 0, false},
      {"unknown item, page without title", {unknown}, pageWithoutTitle, 10, 1, true},
      {"no tag list", {noTags}, pageWithoutTitle, 10, 1, true},
      {"tags not a list", {tagsNotAList}, pageWithoutTitle, 10, 1, true},
      {"no update time", {noTime}, pageWithoutTitle, 10, 1, true},
      {"unknown item, readable page", {unknown}, fullPage, 10, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Web web;
    web.server.routeSequence(kApiPath, c.api);
    web.server.route(kItemPath, c.page);
    // The third argument asks for the Web API. After ten unusable answers the page is fetched once
    // here, not up to eleven times as for a record read from its page alone.
    const SteamMod mod(itemUrl(web.server, "818773962"), std::nullopt, true);
    EXPECT_EQ(web.apiCalls(), c.apiCalls);
    EXPECT_EQ(web.pageCalls(), c.pageCalls);
    EXPECT_EQ(mod.isBroken(), c.broken);
    // Set when the API supplied the data. A readable fallback page gives a sound record but leaves
    // the flag false.
    EXPECT_EQ(mod.checkUpdates, c.pageCalls == 0);
    EXPECT_TRUE(mod.name.isEmpty());
    if (c.pageCalls == 0) {
      EXPECT_EQ(mod.steam_name, "Big Mod");
      EXPECT_EQ(mod.versions, SteamVersions(QList<double>{1.4}));
      EXPECT_EQ(mod.last_modified, "5 Mar, 2021 @ 7:06pm");
      // The API record carries no dependencies, whereas the page record does.
      EXPECT_EQ(mod.dependOn, WorkshopDependencies());
    } else if (c.broken) {
      // Empty text, not an absent value: comparing an optional without a value to "" would fail.
      EXPECT_EQ(mod.steam_name, "");
      EXPECT_EQ(mod.versions, SteamVersions(QList<double>()));
      EXPECT_EQ(mod.last_modified, "");
      EXPECT_EQ(mod.dependOn, WorkshopDependencies());
    } else {
      // The fallback page is dated June and the API answers March, so the date shows which source
      // filled the record.
      EXPECT_EQ(mod.last_modified, "5 Jun, 2021 @ 10:02am");
      EXPECT_EQ(mod.dependOn, kPageDependencies);
    }
  }
}

TEST(SteamModApi, requestsThatGetNoUsableAnswerShouldFailTheConstructionAtOnce) {
  Web web;
  web.server.route(kApiPath, HttpReply::html("<html>busy</html>"));
  // Text that isn't JSON escapes as the parser's exception after a single call. The ten attempts
  // are for answers that parse but lack data.
  EXPECT_THROW(SteamMod(itemUrl(web.server, "1"), std::nullopt, true), nlohmann::json::exception);
  EXPECT_EQ(web.apiCalls(), 1);

  // An id followed by more query text is no whole number: no request is made.
  EXPECT_THROW(SteamMod(itemUrl(web.server, "2&searchtext=x"), std::nullopt, true),
               WorkshopDataError);
  EXPECT_EQ(web.apiCalls(), 1);

  // The address has "ids=" but no "id=", so the constructor fails before fetching the page. The
  // total below is still the one request from the first check.
  EXPECT_THROW(SteamMod(web.server.url("sharedfiles/filedetails/?ids=3")), WorkshopDataError);
  EXPECT_EQ(web.server.requests().size(), 1u);

  // Takes over from the redirect in web for the rest of the test, so a refused connection can be
  // told from a bad answer by its exception type.
  testsupport::ScopedWebRedirect nowhere(testsupport::noNetworkBaseUrl());
  EXPECT_THROW(SteamMod(itemUrl(web.server, "4"), std::nullopt, true), http::RequestError);
}

TEST(SteamModApi, silentServerShouldEndTheLookupWithinTheRequestTimeOut) {
  Web web;
  // Starts from the defaults so that only the total time-out differs from normal use.
  http::Options options = http::HttpClient::defaultOptions();
  options.totalTimeout = 300ms;
  testsupport::ScopedHttpOptions shortWait(options);
  for (const QByteArray& path : {kApiPath, kItemPath})
    web.server.route(path, HttpReply::behaving(HttpReply::Behaviour::NeverAnswer));
  QElapsedTimer clock;
  clock.start();
  EXPECT_THROW(SteamMod(itemUrl(web.server, "1"), std::nullopt, true), http::RequestError);
  EXPECT_THROW(SteamMod(itemUrl(web.server, "1")), http::RequestError);
  // Two constructions that stop at their first time-out need about 600 ms. If time-outs were
  // retried, ten API calls and eleven page fetches of 300 ms each would take 6300 ms and break
  // this limit.
  EXPECT_LT(clock.elapsed(), 4000);
}

TEST(SteamModReaders, apiVersionsShouldBeTheNumbersAmongTheTags) {
  // Only objects with a "tag" entry count, so the bare "1.5" and the {"name":"x"} entry are passed
  // over. The tag may be text or a JSON number, as 1.4 is here, but "Mod" and "inf" are not
  // accepted as versions.
  const auto data = answerJson(apiAnswer(apiItem(
      "T", 0, R"([{"tag":"Mod"},{"tag":"1.3"},{"name":"x"},"1.5",{"tag":1.4},{"tag":"inf"}])")));
  EXPECT_EQ(steamMod::getVerApi(data), (QList<double>{1.3, 1.4}));
  // An answer without a proper tag list must throw and not return an empty list, or it would look
  // like an item whose tags just hold no numbers.
  for (const QByteArray& answer :
       {QByteArray(R"({"response":{}})"), QByteArray(R"({"other":1})"), apiAnswer(""),
        apiAnswer(R"({"title":"T"})"), apiAnswer(R"({"tags":"1.4"})")})
    EXPECT_ANY_THROW(steamMod::getVerApi(answerJson(answer))) << answer.toStdString();
}

TEST(SteamModReaders, updateTimeShouldReadAsPacificWorkshopDate) {
  // Standard time is eight hours behind UTC and daylight time seven: 03:06 on 6 March becomes
  // 19:06 on the 5th, and 20:53 on 29 June becomes 13:53. The shift can change the day and even
  // the year, as 1 January 00:00 turns into 31 December 2020.
  const struct {
    qint64 utcSeconds;
    const char* text;
  } cases[] = {
      {utc(2021, 3, 6, 3, 6, 40), "5 Mar, 2021 @ 7:06pm"},      // standard time
      {utc(2021, 6, 29, 20, 53, 20), "29 Jun, 2021 @ 1:53pm"},  // daylight time
      {utc(2021, 1, 1, 0, 0), "31 Dec, 2020 @ 4:00pm"},
      {utc(2021, 7, 10, 19, 5), "10 Jul, 2021 @ 12:05pm"},  // noon, daylight time
      {utc(2021, 12, 1, 8, 5), "1 Dec, 2021 @ 12:05am"},    // midnight, standard time
  };
  for (const auto& c : cases) {
    const auto data = answerJson(apiAnswer(apiItem("T", c.utcSeconds)));
    EXPECT_EQ(steamMod::getLastModifiedApi(data), c.text) << c.utcSeconds;
  }
  // A missing time throws, and so does one given as text: "1615000000" in quotes is not converted.
  EXPECT_ANY_THROW(steamMod::getLastModifiedApi(answerJson(apiAnswer(R"({"title":"T"})"))));
  EXPECT_ANY_THROW(
      steamMod::getLastModifiedApi(answerJson(apiAnswer(R"({"time_updated":"1615000000"})"))));
  // Zones are looked up by Qt in the time zone data it has at hand, so this would fail where the
  // Pacific zone isn't known.
  EXPECT_TRUE(steamMod::pacificTimeZone().isValid());
}

TEST(SteamModReaders, workshopDateTextShouldDropLeadingZerosAndUseLowerCaseHalves) {
  // A fixed offset of zero seconds from UTC, so the expected texts differ from the inputs in
  // format alone.
  const QTimeZone utcZone(0);
  // Hour 0 is written as 12am and hour 12 as 12pm, and 13:30 becomes 1:30pm. Leading zeros go from
  // the day and the hour but stay in the minutes, as in "9:07am".
  const struct {
    qint64 utcSeconds;
    const char* text;
  } cases[] = {
      {utc(2021, 2, 1, 0, 5), "1 Feb, 2021 @ 12:05am"},
      {utc(2021, 2, 1, 12, 5), "1 Feb, 2021 @ 12:05pm"},
      {utc(2021, 2, 1, 0, 0), "1 Feb, 2021 @ 12:00am"},
      {utc(2021, 2, 1, 9, 7), "1 Feb, 2021 @ 9:07am"},
      {utc(2020, 10, 10, 10, 0), "10 Oct, 2020 @ 10:00am"},
      {utc(2020, 12, 31, 23, 59), "31 Dec, 2020 @ 11:59pm"},
      {utc(2021, 5, 20, 13, 30), "20 May, 2021 @ 1:30pm"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(steamMod::workshopDateText(c.utcSeconds, utcZone), c.text) << c.text;
}

TEST(SteamModRecord, valuesShouldBeKeptWithoutReadingAnything) {
  // The code is still worked out from the address, where the first of the two ids wins. Nothing
  // else is derived or fetched.
  const SteamMod mod(SteamMod::Values{.url = "https://example.invalid/?id=77?id=78",
                                      .steam_name = "Named",
                                      .last_modified = "1 Feb, 2021 @ 9:07am"});
  EXPECT_EQ(mod.code, "77");
  EXPECT_EQ(mod.steam_name, "Named");
  EXPECT_FALSE(mod.isBroken());
  // A date that is empty counts the same as one that was not set: both make the record broken.
  EXPECT_TRUE(SteamMod(SteamMod::Values{.last_modified = ""}).isBroken());
  EXPECT_TRUE(SteamMod(SteamMod::Values{}).isBroken());
}
