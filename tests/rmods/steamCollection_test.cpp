/*
 * Turns collection pages, and ready-made lists of pairs, into ordered lists of mod records and
 * checks what comes out. A test fills a Harness, sets routes, answers and the date-stamp flag, and
 * only then constructs a SteamCollection, because the constructor does all the reading, asking and
 * looking up. Afterwards it compares the records with the requests the server counted and the
 * messages the prompter kept. With date stamps ignored the records are DummyMod objects made
 * without lookups; otherwise they are SteamMod objects read over HTTP, with a broken DummyMod in
 * the place of a lookup that failed.
 */
#include "rmods/steamCollection.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "printers.h"
#include "rmods/dummyMod.h"
#include "rmods/steamMod.h"
#include "support/http_server.h"
#include "support/recording_prompter.h"
#include "support/workshop_pages.h"

using testsupport::HttpReply;
using testsupport::HttpServer;
using testsupport::RecordingPrompter;
using namespace workshoppages;

namespace {

// Compared character for character, spacing included, as what follows the first line "Date
// stamping enabled: True" or "False". A change of wording in the question has to be made here as
// well.
const QString kQuestionTail = QStringLiteral(
    "\n\nIf date stamping is enabled, then Kolvanix will try to get information about mod "
    "dates (creation or modification).That is needed to track new versions of mods. That "
    "takes much more time, but better on long run.\n\nIf date stamping is disabled, dates "
    "will be ignored and mods get empty date stamps. If you will 'Check for updates' later, "
    "then mods with empty date stamps will be redownloaded and proper date stamps will be "
    "created. That is better if you need to download mods as fast as possible, but you will "
    "have to redownload them later (via 'Check for updates') to create date stamps.\n\nYou "
    "may change date stamping settings with 'Empty date stamps' checkbox. Should we continue "
    "with current settings?");

struct Harness {
  HttpServer server;
  // Has to stand below server: members are initialised in declaration order and this one needs
  // server.baseUrl(). Destruction runs the other way round, so the redirect ends while the server
  // still exists.
  testsupport::ScopedWebRedirect redirect{server.baseUrl()};
  RecordingPrompter prompter;
  bool ignoreDateStamps = false;
  int boxReads = 0;

  // The callback captures this, so the harness must outlive the window and stay where it is.
  // Counting the reads in boxReads lets a test tell whether the flag was consulted at all, and how
  // often.
  SteamCollection::Window window() {
    return {prompter, [this] {
              ++boxReads;
              return ignoreDateStamps;
            }};
  }
  QString collectionUrl() const { return itemUrl(server, "3000"); }
  QString item(const QString& id) const { return itemUrl(server, id); }
};

// Ends the capture that CaptureStdout began, so one such call has to come before each use.
QString captured() {
  return QString::fromStdString(testing::internal::GetCapturedStdout());
}

// Checks the kind of record as well as fetching it: std::get throws if the element holds a
// SteamMod, and at() throws if the index is past the end. A test that calls this therefore fails
// when the wrong kind was made.
std::shared_ptr<DummyMod> dummyAt(const SteamCollection& collection, size_t index) {
  return std::get<std::shared_ptr<DummyMod>>(collection.mods.at(index));
}

std::shared_ptr<SteamMod> steamAt(const SteamCollection& collection, size_t index) {
  return std::get<std::shared_ptr<SteamMod>>(collection.mods.at(index));
}

}  // namespace

TEST(SteamCollection, pageWithoutItemsShouldBeBrokenWithALineAndNoQuestion) {
  Harness h;
  h.server.route(kItemPath, HttpReply::html("gone", 404));
  struct Case {
    const char* name;
    std::optional<QString> html;
  };
  // The first case hands over HTML that has no collection items. The second hands over none, so
  // the constructor fetches the address itself and meets the 404.
  const Case cases[] = {{"single item page", kItemPage}, {"page not found", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capture is started anew for each case because captured() ends it, and the construction has
    // to fall between the two calls for its line to be caught.
    testing::internal::CaptureStdout();
    const SteamCollection collection(h.window(), h.collectionUrl(), c.html, std::nullopt);
    EXPECT_EQ(captured(), "Steam collection parsing error: " + h.collectionUrl() + "\n");
    EXPECT_TRUE(collection.isBroken);
    EXPECT_TRUE(collection.mods.empty());
  }
  // Checked after the loop, so these hold for both cases: an unreadable page ends the construction
  // before the flag is read or the question is put.
  EXPECT_TRUE(h.prompter.messages.empty());
  EXPECT_EQ(h.boxReads, 0);
  // Zero fetches for the case with HTML plus one for the case without it.
  EXPECT_EQ(h.server.requestCount(kItemPath), 1);
}

TEST(SteamCollection, emptyDateStampsShouldGiveDummyRecordsFromThePageInItsOrder) {
  Harness h;
  h.ignoreDateStamps = true;
  // The first title checks how text is gathered: the pieces " Big " and " Mod " are trimmed and
  // joined without a space, and the HTML comment is left out, giving "BigMod". Id 123 is listed
  // twice and must yield two records, since duplicates are not merged. The last address carries
  // two ids, of which the first, 7, counts.
  const QString page = collectionPage({
      {"<b> Big </b><!-- note --> <i> Mod </i>", h.item("123")},
      {"Second", h.item("456")},
      {"Big Mod again", h.item("123")},
      {"Odd", h.server.url("sharedfiles/filedetails/?id=7?id=8")},
  });
  const SteamCollection collection(h.window(), h.collectionUrl(), page, std::nullopt);

  EXPECT_FALSE(collection.isBroken);
  EXPECT_EQ(collection.code, "3000");
  ASSERT_EQ(collection.mods.size(), 4u);
  const struct {
    const char* name;
    const char* code;
  } expected[] = {{"BigMod", "123"}, {"Second", "456"}, {"Big Mod again", "123"}, {"Odd", "7"}};
  // Both name fields take the link text. The empty last_modified is the empty date stamp that the
  // question speaks of, which a later check for updates uses to pick mods for redownloading.
  for (size_t i = 0; i < 4; ++i) {
    const auto mod = dummyAt(collection, i);
    EXPECT_EQ(mod->steam_name, expected[i].name);
    EXPECT_EQ(mod->name, expected[i].name);
    EXPECT_EQ(mod->code, expected[i].code);
    EXPECT_EQ(mod->last_modified, "");
  }
  EXPECT_EQ(dummyAt(collection, 0)->url, h.item("123"));
  // Names, codes and addresses all come from the page that was passed in, so neither the server
  // nor the busy box is needed.
  EXPECT_EQ(h.server.requests().size(), 0u);
  EXPECT_TRUE(h.prompter.busyRecords().empty());

  ASSERT_EQ(h.prompter.messages.size(), 1u);
  const Prompter::Message& question = h.prompter.messages[0];
  EXPECT_EQ(question.title, "Date Stamping");
  EXPECT_EQ(question.icon, "question");
  EXPECT_TRUE(question.question);
  EXPECT_FALSE(question.richText);
  EXPECT_EQ(question.ok, "Yes");
  EXPECT_EQ(question.cancel, "No");
  // The wording is the reverse of the flag: ignoreDateStamps is true here, so stamping is reported
  // as "False".
  EXPECT_EQ(question.text, "Date stamping enabled: False" + kQuestionTail);
}

TEST(SteamCollection, answerOtherThanYesShouldLeaveTheCollectionEmptyAndUnbroken) {
  // The question is put in both modes, so declining is tried with the flag off and on.
  for (const bool ignore : {false, true}) {
    Harness h;
    h.ignoreDateStamps = ignore;
    // Answer 1 stands for a reply other than "Yes". Tests that set no answers go on to get their
    // records, so a refusal has to be scripted.
    h.prompter.answers = {1};
    const SteamCollection collection(h.window(), h.collectionUrl(),
                                     collectionPage({{"One", h.item("1")}}), std::nullopt);
    // Declining is kept apart from failure: the list is empty in both cases, but isBroken is set
    // only when the page gave no items.
    EXPECT_FALSE(collection.isBroken);
    EXPECT_TRUE(collection.mods.empty());
    EXPECT_TRUE(h.prompter.busyRecords().empty());
    EXPECT_EQ(h.server.requests().size(), 0u);
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.prompter.messages[0].text.startsWith(ignore ? "Date stamping enabled: False"
                                                              : "Date stamping enabled: True"));
  }
}

TEST(SteamCollection, boxShouldBeReadAgainAfterTheQuestion) {
  Harness h;
  // Returns false on the first read (1 > 1) and true on the second (2 > 1), like a user who ticks
  // the box while the question is open. The first value shapes the question's text and the second
  // decides the kind of record. If the first were reused, a SteamMod would be made and dummyAt
  // below would throw.
  SteamCollection::Window window{h.prompter, [&h] { return ++h.boxReads > 1; }};
  const SteamCollection collection(window, h.collectionUrl(),
                                   collectionPage({{"One", h.item("1")}}), std::nullopt);
  EXPECT_TRUE(h.prompter.messages.at(0).text.startsWith("Date stamping enabled: True"));
  EXPECT_EQ(h.boxReads, 2);
  EXPECT_NO_THROW(dummyAt(collection, 0));
}

TEST(SteamCollection, overrideListShouldReplaceThePageUnlessEmpty) {
  Harness h;
  h.ignoreDateStamps = true;
  h.server.route(kItemPath, HttpReply::html(collectionPage({{"From page", h.item("9")}}).toUtf8()));
  const std::vector<SteamCollection::ItemPair> pairs = {{"22", h.item("22")}, {"11", h.item("11")}};

  // The page passed here has no items and the address has no id, so reading either would show: the
  // page would make the collection broken. With a list given, the page is not parsed, soup stays
  // null and code is merely empty. The order 22 before 11 shows that the list is not sorted.
  const SteamCollection given(h.window(), h.server.url("somewhere/else"), kItemPage, pairs);
  EXPECT_EQ(h.server.requests().size(), 0u);
  EXPECT_EQ(given.soup, nullptr);
  EXPECT_FALSE(given.isBroken);
  EXPECT_EQ(given.code, "");
  ASSERT_EQ(given.mods.size(), 2u);
  EXPECT_EQ(dummyAt(given, 0)->code, "22");
  EXPECT_EQ(dummyAt(given, 1)->name, "11");

  // An empty list counts as no list. As no HTML is given either, the page is fetched once, and its
  // one item becomes the record.
  const SteamCollection empty(h.window(), h.collectionUrl(), std::nullopt,
                              std::vector<SteamCollection::ItemPair>{});
  EXPECT_EQ(h.server.requestCount(kItemPath), 1);
  EXPECT_NE(empty.soup, nullptr);
  ASSERT_EQ(empty.mods.size(), 1u);
  EXPECT_EQ(dummyAt(empty, 0)->name, "From page");
}

TEST(SteamCollection, lookupsShouldRunEightAtOnceAndKeepTheListOrder) {
  Harness h;
  // Early arrivals wait longest, so later items finish first.
  std::vector<HttpReply> answers;
  for (int i = 0; i < 20; ++i) {
    HttpReply reply = HttpReply::json(apiAnswer(apiItem("Item", 1615000000)));
    // The delays fall from 400 ms for the first arrival to 115 ms for the twentieth (400 - 15 *
    // 19). They stay long enough for requests to overlap, which the peak count below depends on.
    reply.delayMs = 400 - 15 * i;
    answers.push_back(reply);
  }
  h.server.routeSequence(kApiPath, answers);
  std::vector<std::pair<QString, QString>> items;
  for (int i = 0; i < 20; ++i)
    items.emplace_back(QString::number(i), h.item(QString::number(100 + i)));
  // A listed item that is itself a collection is looked up like any other.
  items[5].second = h.collectionUrl();

  const SteamCollection collection(h.window(), h.collectionUrl(), collectionPage(items),
                                   std::nullopt);

  // An exact match, so the test fails when fewer lookups run together as well as when more do.
  EXPECT_EQ(h.server.peakOpenRequests(), SteamCollection::kLookupThreads);
  // One call per item, including the one that points at the collection's own address.
  EXPECT_EQ(h.server.requestCount(kApiPath), 20);
  ASSERT_EQ(collection.mods.size(), 20u);
  // Record i must belong to item i although the answers come back in another order, so results
  // have to be stored by position and not as they finish. A true checkUpdates shows that the Web
  // API supplied the record rather than the fallback page.
  for (size_t i = 0; i < 20; ++i) {
    const auto mod = steamAt(collection, i);
    EXPECT_EQ(mod->url, items[i].second);
    EXPECT_TRUE(mod->checkUpdates);
    EXPECT_EQ(mod->last_modified, "5 Mar, 2021 @ 7:06pm");
  }
  // One busy box serves the whole batch, and it is closed again by the time the constructor
  // returns.
  ASSERT_EQ(h.prompter.busyRecords().size(), 1u);
  EXPECT_EQ(h.prompter.busyRecords()[0]->title, "Please wait");
  EXPECT_EQ(h.prompter.busyRecords()[0]->label, "Checking mods before adding to the list...");
  EXPECT_FALSE(h.prompter.busyRecords()[0]->open);
}

TEST(SteamCollection, unreadableItemShouldKeepItsPlaceAsABrokenRecord) {
  Harness h;
  // The Web API knows no item: each falls back to its page, which only one lacks.
  h.server.route(kApiPath, HttpReply::json(kUnknownItem));
  h.server.route(kItemPath, HttpReply::html(kItemPage.toUtf8()));
  h.server.route("/removed/", HttpReply::html("gone", 404));
  // Lies outside kItemPath so that this item's page alone can answer 404 while the other two stay
  // readable.
  const QString removed = h.server.url("removed/?id=2");
  const SteamCollection collection(
      h.window(), h.collectionUrl(),
      collectionPage({{"A", h.item("1")}, {"Gone", removed}, {"C", h.item("3")}}), std::nullopt);
  ASSERT_EQ(collection.mods.size(), 3u);
  EXPECT_FALSE(steamAt(collection, 0)->isBroken());
  // Still a SteamMod, because steamAt would throw on anything else: a page that can't be found
  // gives a broken record, whereas a lookup that throws is replaced by a DummyMod.
  EXPECT_TRUE(steamAt(collection, 1)->isBroken());
  EXPECT_EQ(steamAt(collection, 1)->url, removed);
  EXPECT_FALSE(steamAt(collection, 2)->isBroken());
}

TEST(SteamCollection, failedLookupShouldKeepItsPlaceUnderItsOwnAddressAndTheOthersBeRead) {
  Harness h;
  HttpReply slow = HttpReply::json(apiAnswer(apiItem("Item", 1615000000)));
  slow.delayMs = 300;
  h.server.route(kApiPath, slow);
  const QString bad = h.item("12&searchtext=x");  // no whole-number id: its lookup fails
  std::vector<std::pair<QString, QString>> items = {{"bad", bad}};
  for (int i = 0; i < 10; ++i) items.emplace_back("ok", h.item(QString::number(i + 1)));

  QElapsedTimer clock;
  clock.start();
  const SteamCollection collection(h.window(), h.collectionUrl(), collectionPage(items),
                                   std::nullopt);
  // Ten good lookups, eight at a time, each waiting for its answer: two rounds.
  EXPECT_GE(clock.elapsed(), 600);
  // Eleven items are listed, but the bad one fails before it sends anything.
  EXPECT_EQ(h.server.requestCount(kApiPath), 10);
  ASSERT_EQ(collection.mods.size(), 11u);
  // The exception from this one lookup does not leave the constructor or stop the others. Its
  // place is taken by a broken DummyMod that keeps the address and link text from the page, so the
  // item can still be identified.
  const auto failed = dummyAt(collection, 0);
  EXPECT_TRUE(failed->isBroken);
  EXPECT_EQ(failed->url, bad);
  EXPECT_EQ(failed->name, "bad");
  for (size_t i = 1; i < 11; ++i) {
    EXPECT_FALSE(steamAt(collection, i)->isBroken()) << i;
    EXPECT_EQ(steamAt(collection, i)->url, items[i].second) << i;
  }
  ASSERT_EQ(h.prompter.busyRecords().size(), 1u);
  EXPECT_FALSE(h.prompter.busyRecords()[0]->open);
}
