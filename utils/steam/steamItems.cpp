/*
 * Keeps the items of one Steam task and turns Steam's answers into their outcome. The handlers run
 * on the poller thread and pass an answer to the items with its id, which store the result code
 * and then the state as atomics for the task thread to read. Whether a request succeeded is judged
 * by the result code in failedItems and failureReport; the state only tells which kind of request
 * was answered.
 */
#include "utils/steam/steamItems.h"

#include <QFileInfo>
#include <QStringList>

#include "utils/files/utils_files.h"
#include "utils/text/pycompat.h"

QString printedError(const std::exception& error) {
  const auto* named = dynamic_cast<const SteamError*>(&error);
  const QString name = named ? QString::fromLatin1(named->typeName()) : QStringLiteral("Error");
  return name + QStringLiteral("('") + QString::fromStdString(error.what()) + QStringLiteral("')");
}

namespace {

// Negative numbers are refused before the cast, which would otherwise wrap them into huge ids: -1
// would become 18446744073709551615.
std::uint64_t parsedCode(const QString& code) {
  const std::optional<long long> value = pycompat::parseInt(code);
  if (!value)
    throw SteamItemError(
        QStringLiteral("invalid literal for int() with base 10: '%1'").arg(code).toStdString());
  if (*value < 0)
    throw SteamItemError(QStringLiteral("Workshop id out of range: %1").arg(code).toStdString());
  return static_cast<std::uint64_t>(*value);
}

}  // namespace

SteamItem::SteamItem(const QString& code, QString path)
    : code(parsedCode(code)), path(std::move(path)) {}

SteamItem::SteamItem(std::uint64_t code, QString path) : code(code), path(std::move(path)) {}

std::optional<std::int32_t> SteamItem::result() const {
  const std::int64_t value = result_.load();
  // kNoResult is the smallest 64-bit value, outside the 32-bit range of result codes, so no real
  // code can be mistaken for a missing answer.
  if (value == kNoResult) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void SteamItem::subscribe(std::int32_t result) {
  // The result goes in before the state: the waiting thread moves on once the state leaves
  // Pending, and must then find the code already there.
  result_ = result;
  _subbed = State::Subscribed;
}

void SteamItem::unSubscribe(std::int32_t result) {
  result_ = result;
  _subbed = State::Unsubscribed;
  // This runs inside SteamAPI's handler, which holds the target lock, so request() can't return
  // while the folder is still being deleted.
  if (result == platform::kSteamResultOk)
    utils::delete_file_or_dir(path, utils::folderHolding(path));
}

SteamItems::SteamItems(const std::vector<SteamItemRecord>& mods) {
  // Items hold atomics and const members and can't be moved; a deque grows without moving them.
  // One bad code throws and no list is built.
  for (const SteamItemRecord& mod : mods) items.emplace_back(mod.code, mod.path);
}

void SteamItems::createProgressBar(const ProgressFactory& makeProgress) {
  // Must happen before the list goes to SteamAPI, which throws when progressBar is null.
  progressBar = makeProgress(static_cast<int>(items.size()));
}

bool SteamItems::anySubscribed() const {
  for (const SteamItem& item : items)
    if (item.subscribed() == SteamItem::State::Subscribed) return true;
  return false;
}

bool SteamItems::anyNotSubscribed() const {
  for (const SteamItem& item : items)
    if (item.subscribed() != SteamItem::State::Subscribed) return true;
  return false;
}

bool SteamItems::allDownloaded() const {
  // QFileInfo::exists follows links and is false for a link whose target is gone, hence the second
  // test. An empty list counts as downloaded.
  for (const SteamItem& item : items)
    if (!QFileInfo::exists(item.path) && !utils::isLinkExists(item.path)) return false;
  return true;
}

void SteamItems::handle_subscription(const platform::SteamWorkshopAnswer* result) {
  if (!result) return;
  for (SteamItem& item : items)
    if (item.code == result->publishedFileId) item.subscribe(result->result);
}

void SteamItems::handle_unSubscription(const platform::SteamWorkshopAnswer* result) {
  if (!result) return;
  for (SteamItem& item : items)
    if (item.code == result->publishedFileId) item.unSubscribe(result->result);
}

std::vector<const SteamItem*> SteamItems::failedItems() const {
  std::vector<const SteamItem*> failed;
  // An absent result compares unequal to any code, so unanswered items land here too. The pointers
  // lead into items and last only as long as the list.
  for (const SteamItem& item : items)
    if (item.result() != platform::kSteamResultOk) failed.push_back(&item);
  return failed;
}

QString SteamItems::failureReport() const {
  QStringList parts;
  for (const SteamItem* item : failedItems()) {
    const std::optional<std::int32_t> result = item->result();
    // Gives parts such as "1234567 (result code 2)" or "1234568 (no answer)".
    parts.append(QString::number(item->code) +
                 (result ? QStringLiteral(" (result code %1)").arg(*result)
                         : QStringLiteral(" (no answer)")));
  }
  if (parts.isEmpty()) return {};
  return QStringLiteral("Steam did not do the request for: ") + parts.join(QStringLiteral(", "));
}
