/*
 * Turns a collection, given as a web page or as a ready list of names and addresses, into one
 * record per item. The constructor fills it at once: the page is checked and its items gathered,
 * the user is asked whether to go on, and then each item becomes either a plain placeholder or,
 * with date stamping on, a record looked up on worker threads. A failed lookup turns into a broken
 * placeholder, so the results keep the order and number of the pairs.
 */
#include "rmods/steamCollection.h"

#include <cstdio>

#include "rmods/dummyMod.h"
#include "rmods/steamMod.h"
#include "utils/prompter.h"
#include "utils/runtime/log.h"
#include "utils/runtime/worker_pool.h"
#include "utils/web/soup_web.h"

namespace {

const QString kIdMarker = QStringLiteral("?id=");

soup::Query byClass(const QString& tag, const QString& cls) {
  return {.name = tag, .attrs = {{QStringLiteral("class"), cls}}};
}

QString dateStampingQuestion(bool stampingOn) {
  return QStringLiteral("Date stamping enabled: ") +
         (stampingOn ? QStringLiteral("True") : QStringLiteral("False")) +
         QStringLiteral(
             "\n\n"
             "If date stamping is enabled, then Kolvanix will try to get information about mod "
             "dates (creation or modification)."
             "That is needed to track new versions of mods. That takes much more time, but "
             "better on long run."
             "\n\n"
             "If date stamping is disabled, dates will be ignored and mods get empty date "
             "stamps. "
             "If you will 'Check for updates' later, then mods with empty date stamps will be "
             "redownloaded and proper date stamps will be created. "
             "That is better if you need to download mods as fast as possible, but you will "
             "have to redownload them later (via 'Check for updates') to create date stamps."
             "\n\n"
             "You may change date stamping settings with 'Empty date stamps' checkbox. Should "
             "we continue with current settings?");
}

}  // namespace

// An empty list is stored as absent, so populate() can take the mere presence of `override` to
// mean there are items. It reads the members, hence the call in the body, after they are all set.
SteamCollection::SteamCollection(Window parent, const QString& url,
                                 const std::optional<QString>& html,
                                 const std::optional<std::vector<ItemPair>>& override)
    : parent(std::move(parent)),
      url(url),
      html(html),
      // The browser may hand over any page's address with a list of items: no id then.
      code(steamMod::partAfter(url, kIdMarker).value_or(QString())),
      override(override && !override->empty() ? override : std::nullopt) {
  populate();
}

void SteamCollection::populate() {
  // Cleared before anything can return, so a broken page or a refused question leaves no records
  // of an earlier run. After a refusal `isBroken` is false, which tells the two apart.
  mods.clear();
  if (!override) soup = soup::get_soup(url, html.value_or(QString()));
  // One item block is enough to pass. A collection page without any items counts as broken too.
  const bool isCollectionPage =
      soup && soup->find(byClass(QStringLiteral("div"), QStringLiteral("collectionItem")));
  if (!override && !isCollectionPage) {
    broken();
    return;
  }
  isBroken = false;
  // pagePairs() uses `soup` without a test; the check above guarantees it is set whenever there is
  // no list.
  const std::vector<ItemPair> pairs = override ? *override : pagePairs();
  if (!askToContinue()) return;

  // The box is read again after the question, so its state now decides, not the one the question
  // showed.
  if (parent.ignoreDateStamps()) {
    for (const auto& [displayName, address] : pairs) {
      DummyMod::Args args;
      args.code = steamMod::partAfter(address, kIdMarker);
      args.name = displayName;
      args.url = address;
      mods.push_back(std::make_shared<DummyMod>(std::move(args)));
    }
    return;
  }

  // Held in a variable to live until populate() returns, through all the lookups.
  const std::unique_ptr<Prompter::Busy> busy = parent.prompter.busy(
      QStringLiteral("Please wait"), QStringLiteral("Checking mods before adding to the list..."));
  // The window stays still until every lookup has ended.
  for (Item& record : worker::mapInOrder(pairs, kLookupThreads, steamCollection::lookUp))
    mods.push_back(std::move(record));
}

void SteamCollection::broken() {
  // Written by length rather than as a format, so a percent sign in the address comes out
  // unchanged.
  const QByteArray line = ("Steam collection parsing error: " + url + '\n').toUtf8();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fflush(stdout);
  isBroken = true;
}

std::vector<SteamCollection::ItemPair> SteamCollection::pagePairs() const {
  std::vector<ItemPair> pairs;
  for (const soup::ElementPtr& block :
       soup->findAll(byClass(QStringLiteral("div"), QStringLiteral("collectionItem")))) {
    const soup::ElementPtr link =
        block->find({.name = QStringLiteral("a"), .attrs = {{QStringLiteral("href")}}});
    const soup::ElementPtr title =
        block->find(byClass(QStringLiteral("div"), QStringLiteral("workshopItemTitle")));
    const QString displayName = title ? title->text(true) : QString();
    // An item without a link is dropped, as there is no address to look up: ten blocks with one
    // such give nine pairs. One without a title stays, with an empty name.
    if (!link) {
      klog::warning(QStringLiteral("Collection item without a link skipped: ") + displayName);
      continue;
    }
    pairs.emplace_back(displayName, link->attribute(u"href"));
  }
  return pairs;
}

bool SteamCollection::askToContinue() const {
  Prompter::Message question;
  question.icon = QStringLiteral("question");
  question.title = QStringLiteral("Date Stamping");
  // The box means the opposite of the question's wording: ticked, it shows "Date stamping enabled:
  // False".
  question.text = dateStampingQuestion(!parent.ignoreDateStamps());
  question.question = true;
  question.ok = QStringLiteral("Yes");
  question.cancel = QStringLiteral("No");
  // Only the result 0 goes on; any other ends populate() with an empty list.
  return parent.prompter.warning(question) == 0;
}

namespace steamCollection {

std::shared_ptr<SteamMod> threadHelper(const QString& url) {
  return std::make_shared<SteamMod>(url, std::nullopt, true);
}

// Runs on the worker threads and uses nothing but its pair. The exception is caught here, per
// item, so that one failure doesn't cost the other items their records.
SteamCollection::Item lookUp(const SteamCollection::ItemPair& pair) {
  const auto& [displayName, address] = pair;
  try {
    return threadHelper(address);
  } catch (const std::exception& e) {
    klog::warning(
        QStringLiteral("Could not look up %1: %2").arg(address, QString::fromUtf8(e.what())));
    DummyMod::Args args;
    args.code = steamMod::partAfter(address, kIdMarker);
    args.name = displayName;
    args.url = address;
    // This flag is what sets a failed lookup apart from the placeholders made with date stamping
    // off, which carry the same code, name and address.
    args.broken = true;
    return std::make_shared<DummyMod>(std::move(args));
  }
}

}  // namespace steamCollection
