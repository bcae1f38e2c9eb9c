/*
 * Fills a SteamMod record from the Web API or from the item's Workshop page. Construction runs
 * populate, which repeats get_mod_data until last_modified holds text; checkUpdates decides
 * whether each attempt goes to readApi or readPage. readPage keeps the parsed tree in the record's
 * soup member while it works, and the page readers in namespace steamMod reach it through pageOf.
 * The API readers take the JSON answer as an argument and throw when a field is missing, which
 * readApi turns into a broken record.
 */
#include "rmods/steamMod.h"

#include <QDateTime>
#include <array>
#include <cmath>

#include "utils/json/jsonLimits.h"
#include "utils/text/pycompat.h"
#include "utils/web/soup_steam.h"
#include "utils/web/soup_web.h"

namespace {

const QString kIdMarker = QStringLiteral("?id=");

soup::Query byClass(const QString& tag, const QString& cls) {
  return {.name = tag, .attrs = {{QStringLiteral("class"), cls}}};
}

// A null tree means a page reader was called at the wrong time, a programming error, hence
// logic_error and not WorkshopDataError.
const soup::Document& pageOf(const SteamMod& obj) {
  if (!obj.soup) throw std::logic_error("the Workshop page is read only while a page reading runs");
  return *obj.soup;
}

QString jsonText(const nlohmann::ordered_json& value) {
  return QString::fromStdString(value.get<std::string>());
}

// Version tags are plain decimals ("1.4", "1", "+.5"); category words and other number
// forms (exponents, inf, nan) are no versions.
bool isPlainDecimal(const QString& text) {
  // One sign may lead. A second point ends the test, so "1.4.2" is refused.
  int at = text.startsWith('+') || text.startsWith('-') ? 1 : 0;
  int digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const QChar c = text[at];
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.' && !point)
      point = true;
    else
      return false;
  }
  // Without this count "", "+" and "." would pass, as none of them holds a refused character.
  return digits > 0;
}

std::optional<double> versionNumber(const QString& text) {
  const QString stripped = pycompat::strip(text);
  if (!isPlainDecimal(stripped)) return std::nullopt;
  return pycompat::parseFloat(stripped);
}

std::optional<double> versionNumber(const nlohmann::ordered_json& tag) {
  if (tag.is_string()) return versionNumber(jsonText(tag));
  if (tag.is_number() && std::isfinite(tag.get<double>())) return tag.get<double>();
  return std::nullopt;
}

// Each at() throws on a missing key, a wrong type or an empty list; readApi catches that. The
// result refers into `data`, which must outlive it.
const nlohmann::ordered_json& firstItem(const nlohmann::ordered_json& data) {
  return data.at("response").at("publishedfiledetails").at(0);
}

// The year of the page's own time stamp, in the computer's time zone.
std::optional<int> pageYear(const soup::Document& page) {
  const soup::ElementPtr config =
      page.find({.name = QStringLiteral("div"),
                 .attrs = {{QStringLiteral("id"), QStringLiteral("webui_config")}}});
  if (!config) return std::nullopt;
  const std::optional<QString> json = config->get(u"data-config");
  if (!json) return std::nullopt;
  const QByteArray text = json->toUtf8();
  try {
    db_utils::checkJsonNesting(text);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  // With exceptions switched off, bad JSON comes back as a discarded value, which the is_object
  // test below refuses.
  const auto parsed =
      nlohmann::ordered_json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto found = parsed.find("PAGE_TIMESTAMP");
  if (found == parsed.end() || !found->is_number_integer()) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(found->get<qint64>()).date().year();
}

// A linear search over a vector keeps the order of listing, which a map sorted by id would lose.
void put(WorkshopDependencies& map, WorkshopDependency entry) {
  for (WorkshopDependency& existing : map) {
    if (existing.id == entry.id) {
      existing = std::move(entry);
      return;
    }
  }
  map.push_back(std::move(entry));
}

QString requiredId(const QString& name, const std::optional<QString>& link, const QString& marker) {
  if (!link)
    throw WorkshopDataError(
        QStringLiteral("required item \"%1\" has no link").arg(name).toStdString());
  const std::optional<QString> id = steamMod::partAfter(*link, marker);
  if (!id)
    throw WorkshopDataError(QStringLiteral("link of required item \"%1\" lacks \"%2\": %3")
                                .arg(name, marker, *link)
                                .toStdString());
  return *id;
}

}  // namespace

// The id is checked before anything is requested. checkUpdates must be set before populate, which
// picks the source by it.
SteamMod::SteamMod(const QString& url, const std::optional<QString>& html, bool check_updates)
    : url(url), html(html) {
  const std::optional<QString> id = steamMod::partAfter(url, kIdMarker);
  if (!id) throw WorkshopDataError(("Workshop address without an id: " + url).toStdString());
  code = *id;
  checkUpdates = check_updates;
  rename();
  populate();
}

// Nothing is read here. `code` is taken from the member `url`, which is declared earlier and so
// already filled; an address without the marker gives an empty code where the reading constructor
// throws.
SteamMod::SteamMod(Values values)
    : url(std::move(values.url)),
      html(std::move(values.html)),
      code(steamMod::partAfter(url, kIdMarker).value_or(QString())),
      isCollection(values.isCollection),
      checkUpdates(values.checkUpdates),
      steam_name(std::move(values.steam_name)),
      versions(std::move(values.versions)),
      last_modified(std::move(values.last_modified)),
      dependOn(std::move(values.dependOn)) {}

// The date alone decides: a record with a title but an absent or empty date is broken.
bool SteamMod::isBroken() const {
  return !last_modified || last_modified->isEmpty();
}

// With max_attempts at 10, a record that stays broken costs 11 readings. An exception from a
// reading leaves at once, without a further attempt.
void SteamMod::populate() {
  for (int attempt = 0; attempt < max_attempts && isBroken(); ++attempt) get_mod_data();
  // checkUpdates stays false after this, so a later get_mod_data on the same record reads the page
  // too.
  if (isBroken()) {
    // The Web API may lack the item while its page still shows it.
    checkUpdates = false;
    get_mod_data();
  }
}

void SteamMod::get_mod_data() {
  if (checkUpdates)
    readApi();
  else
    readPage();
}

void SteamMod::rename() {
  name = QString();
}

void SteamMod::readPage() {
  // The member `soup` does not hide the namespace here: before "::" the compiler looks up
  // namespaces and types, not variables.
  soup = soup::get_soup(url, html.value_or(QString()));
  // The destructor drops the tree on every way out, including an exception from find_dependencies.
  struct DropTree {
    SteamMod& record;
    ~DropTree() { record.soup.reset(); }
  } dropTree{*this};
  if (!soup) return;
  const soup::ElementPtr title =
      soup->find(byClass(QStringLiteral("div"), QStringLiteral("workshopItemTitle")));
  // A page without a title leaves the fields as they were, so a record that was broken stays
  // broken and populate goes on.
  if (!title) return;
  if (soup->find(byClass(QStringLiteral("div"), QStringLiteral("collectionItem"))))
    isCollection = true;
  steam_name = title->text(true);
  versions = steamMod::getVer(*this);
  last_modified = steamMod::modified(*this);
  // A WorkshopDataError from here passes through populate, so a constructor that meets one yields
  // no record, although title and date were already read.
  dependOn = steamMod::find_dependencies(*this);
}

// The parsed number is written out again for the request, so the service gets a plain decimal. A
// failed request throws outside the try block and reaches the caller.
void SteamMod::readApi() {
  const std::optional<long long> id = pycompat::parseInt(code);
  if (!id) throw WorkshopDataError(("Workshop id is not a whole number: " + code).toStdString());
  const nlohmann::ordered_json data = soup::get_steam_api_response({QString::number(*id)});
  try {
    steam_name = pycompat::strip(jsonText(firstItem(data).at("title")));
    versions = steamMod::getVerApi(data);
    last_modified = steamMod::getLastModifiedApi(data);
  } catch (const std::exception&) {
    // An answer without the item's fields: broken for now, populate tries again.
    steam_name = QString();
    // All three fields are reset together, so a title read before the failure can't stay beside a
    // missing date.
    versions = QList<double>();
    last_modified = QString();
  }
  // The answer is not searched for required items: the list is present but empty, and a later page
  // reading replaces it.
  dependOn = WorkshopDependencies();
}

namespace steamMod {

// For "x?id=12?id=34" and "?id=", start is 1, from is 5 and end is 7, which gives "12". A marker
// at the very end gives empty text, not an absent value.
std::optional<QString> partAfter(const QString& url, const QString& marker) {
  const int start = url.indexOf(marker);
  if (start < 0) return std::nullopt;
  const int from = start + marker.size();
  const int end = url.indexOf(marker, from);
  return url.mid(from, end < 0 ? -1 : end - from);
}

QStringList getVer(const SteamMod& obj) {
  const soup::ElementPtr block =
      pageOf(obj).find(byClass(QStringLiteral("div"), QStringLiteral("rightDetailsBlock")));
  QStringList versions;
  if (!block) return versions;
  // Going through a number evens out spellings: "1.5" and "+1.5" come out as the same text.
  for (const soup::ElementPtr& tag : block->findAll(QStringLiteral("a"))) {
    if (const std::optional<double> number = versionNumber(tag->text(true)))
      versions.append(pycompat::reprFloat(*number));
  }
  return versions;
}

QList<double> getVerApi(const nlohmann::ordered_json& data) {
  const nlohmann::ordered_json& tags = firstItem(data).at("tags");
  // Iterating a JSON object or a single value would not fail but run over its contents, so the
  // type is tested first.
  if (!tags.is_array()) throw WorkshopDataError("the item's tags are not a list");
  QList<double> versions;
  for (const nlohmann::ordered_json& tag : tags) {
    if (!tag.is_object() || !tag.contains("tag")) continue;
    if (const std::optional<double> number = versionNumber(tag["tag"])) versions.append(*number);
  }
  return versions;
}

QString getLastModifiedApi(const nlohmann::ordered_json& data) {
  const nlohmann::ordered_json& updated = firstItem(data).at("time_updated");
  if (!updated.is_number()) throw WorkshopDataError("the item's update time is not a number");
  // Fractions are rounded down, not toward zero: 10.9 becomes 10 and -0.5 becomes -1.
  const auto seconds = updated.is_number_float()
                           ? static_cast<qint64>(std::floor(updated.get<double>()))
                           : updated.get<qint64>();
  return workshopDateText(seconds, pacificTimeZone());
}

// With a page year of 2021, "5 Mar @ 7:06pm" becomes "5 Mar, 2021 @ 7:06pm". A comma marks a date
// that already has its year, and such a text is left alone.
QString modified(const SteamMod& obj) {
  const soup::Document& page = pageOf(obj);
  QString text;
  const std::vector<soup::ElementPtr> stats =
      page.findAll(byClass(QStringLiteral("div"), QStringLiteral("detailsStatRight")));
  // The last of the matching fields is taken as the update time. No match leaves the text empty,
  // which isBroken counts as a failed reading.
  if (!stats.empty()) text = stats.back()->text(true);
  // This year's dates are shown without a year.
  if (const std::optional<int> year = pageYear(page); year && !text.contains(','))
    text.replace(QStringLiteral(" @"), QStringLiteral(", %1 @").arg(*year));
  return text;
}

WorkshopDependencies find_dependencies(const SteamMod& obj) {
  const soup::Document& page = pageOf(obj);
  WorkshopDependencies map;
  for (const soup::ElementPtr& item :
       page.findAll(byClass(QStringLiteral("div"), QStringLiteral("requiredItem")))) {
    const QString name = item->text(true);
    // For a required item the link is the element around it; for an expansion, below, it is an
    // anchor inside the name.
    const soup::ElementPtr holder = item->parent();
    const std::optional<QString> link = holder ? holder->get(u"href") : std::nullopt;
    // Braced values are evaluated left to right, so requiredId throws on an absent link before
    // *link is read.
    put(map, {requiredId(name, link, kIdMarker), name, *link});
  }
  for (const soup::ElementPtr& dlc :
       page.findAll(byClass(QStringLiteral("span"), QStringLiteral("requiredDLCName")))) {
    const QString name = dlc->text(true);
    const soup::ElementPtr anchor = dlc->find(QStringLiteral("a"));
    const std::optional<QString> link = anchor ? anchor->get(u"href") : std::nullopt;
    put(map, {requiredId(name, link, QStringLiteral("/app/")), name, *link});
  }
  return map;
}

// Traced for 19:06 on 5 March 2021: "05 Mar, 2021 @ 07:06PM", then "05 Mar, 2021 @ 7:06PM", then
// "05 Mar, 2021 @ 7:06pm", then "5 Mar, 2021 @ 7:06pm".
QString workshopDateText(qint64 secsSinceEpoch, const QTimeZone& zone) {
  // Fixed English names keep the text independent of the computer's language.
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDateTime moment = QDateTime::fromSecsSinceEpoch(secsSinceEpoch, zone);
  const QDate date = moment.date();
  const QTime time = moment.time();
  // Hour 0 gives 12 (am), 12 gives 12 (pm) and 19 gives 7.
  const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  // Zero-padded fields first, then the padding taken out again: the order of these
  // steps decides which zeros go.
  QString text = QStringLiteral("%1 %2, %3 @ %4:%5%6")
                     .arg(date.day(), 2, 10, QLatin1Char('0'))
                     .arg(QLatin1String(kMonths[date.month() - 1]))
                     .arg(date.year())
                     .arg(hour12, 2, 10, QLatin1Char('0'))
                     .arg(time.minute(), 2, 10, QLatin1Char('0'))
                     .arg(time.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
  // This reaches the hour, which follows a space. Minutes follow a colon and keep their zero, as
  // in "7:06".
  text.replace(QStringLiteral(" 0"), QStringLiteral(" "));
  text.replace(QStringLiteral("AM"), QStringLiteral("am"));
  text.replace(QStringLiteral("PM"), QStringLiteral("pm"));
  // The day opens the text with no space before it, so the replacement above missed its zero.
  if (text.startsWith('0')) text.remove(0, 1);
  return text;
}

QTimeZone pacificTimeZone() {
  QTimeZone zone(QByteArrayLiteral("US/Pacific"));
  if (!zone.isValid()) zone = QTimeZone(QByteArrayLiteral("America/Los_Angeles"));
  return zone;
}

}  // namespace steamMod
