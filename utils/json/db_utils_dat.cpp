/*
 * Converts Workshop records between SteamMod objects and two JSON layouts: the eight-field entries
 * of db.dat and the entries of db.json, keyed by Workshop id. recordJson and recordOf have to
 * agree on the field names and on null for a value that is absent. main takes the version from the
 * current db.json, raises it by one and passes it to convertToJson, which builds each entry before
 * anything is written. Failures leave as exceptions, and read_db rewraps those of parsing and
 * rebuilding so that they name the path.
 */
#include "utils/json/db_utils_dat.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "rmods/steamMod.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/json/jsonLimits.h"
#include "utils/text/pycompat.h"

namespace db_utils {
namespace {

// recordOf demands all of these, so recordJson writes an absent value as null instead of leaving
// its member out.
const char* const kFields[] = {"code",       "url",  "packageId", "versions",
                               "steam_name", "name", "authors",   "dependOn"};

[[noreturn]] void fail(const QString& path, const std::string& what) {
  throw std::runtime_error(path.toStdString() + ": " + what);
}

QString text(const Json& value) {
  return QString::fromStdString(value.get<std::string>());
}

Json optionalText(const std::optional<QString>& value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

// Numbers stay numbers and texts stay texts, so versionsOf picks the same kind again when a list
// that isn't empty is read back.
Json versionsJson(const SteamVersions& versions) {
  Json out = Json::array();
  if (const auto* texts = std::get_if<QStringList>(&versions)) {
    for (const QString& version : *texts) out.push_back(version.toStdString());
  } else {
    for (double version : std::get<QList<double>>(versions)) out.push_back(version);
  }
  return out;
}

// [1.4, 1.5] becomes numbers and ["1.4", "1.5"] texts. A mixed [1.4, "1.5"] takes the text branch
// and throws at 1.4. The test for an empty list is needed because all_of is true on no elements;
// such a list becomes an empty list of texts.
SteamVersions versionsOf(const Json& array) {
  if (!array.is_array()) throw std::invalid_argument("versions are no list");
  if (!array.empty() &&
      std::all_of(array.begin(), array.end(), [](const Json& v) { return v.is_number(); })) {
    QList<double> numbers;
    for (const Json& v : array) numbers.append(v.get<double>());
    return numbers;
  }
  QStringList texts;
  for (const Json& v : array) texts.append(text(v));
  return texts;
}

Json recordJson(const SteamMod& record) {
  Json dependOn = nullptr;
  if (record.dependOn) {
    dependOn = Json::array();
    for (const WorkshopDependency& d : *record.dependOn)
      dependOn.push_back({d.id.toStdString(), d.name.toStdString(), d.link.toStdString()});
  }
  // The ordered object keeps members as they are added, so these assignments fix the order of the
  // fields in the file.
  Json out = Json::object();
  out["code"] = record.code.toStdString();
  out["url"] = record.url.toStdString();
  out["packageId"] = record.packageId.toStdString();
  out["versions"] = record.versions ? versionsJson(*record.versions) : Json(nullptr);
  out["steam_name"] = optionalText(record.steam_name);
  out["name"] = record.name.toStdString();
  out["authors"] = record.authors.toStdString();
  out["dependOn"] = std::move(dependOn);
  return out;
}

// Throws nlohmann's type errors for fields of the wrong kind.
std::shared_ptr<SteamMod> recordOf(const Json& entry) {
  // contains() is false on anything but an object, so an entry of another kind also ends here,
  // with "no code".
  for (const char* field : kFields) {
    if (!entry.contains(field)) throw std::invalid_argument(std::string("no ") + field);
  }
  SteamMod::Values values;
  values.url = text(entry.at("url"));
  if (!entry.at("steam_name").is_null()) values.steam_name = text(entry.at("steam_name"));
  if (!entry.at("versions").is_null()) values.versions = versionsOf(entry.at("versions"));
  // Null leaves the value unset, while [] sets an empty list. databaseEntry tells them apart: it
  // accepts a record without dependencies but refuses one whose dependencies are unset.
  if (!entry.at("dependOn").is_null()) {
    WorkshopDependencies dependencies;
    for (const Json& d : entry.at("dependOn"))
      dependencies.push_back({text(d.at(0)), text(d.at(1)), text(d.at(2))});
    values.dependOn = std::move(dependencies);
  }
  auto record = std::make_shared<SteamMod>(std::move(values));
  record->code = text(entry.at("code"));
  record->packageId = text(entry.at("packageId"));
  record->name = text(entry.at("name"));
  record->authors = text(entry.at("authors"));
  return record;
}

// The first line of the program's Version.txt, trimmed.
QString programVersion() {
  const QString path =
      pycompat::pathJoin(QStringLiteral("database"), QStringLiteral("Version.txt"));
  const QString content = QString::fromUtf8(wholeFile::readOrThrow(path));
  // Stopping at either character keeps the CR of a CR LF line out of the version; a text without a
  // line end is taken whole.
  int end = 0;
  while (end < content.size() && content[end] != QLatin1Char('\n') &&
         content[end] != QLatin1Char('\r'))
    ++end;
  return pycompat::strip(content.left(end));
}

// The entry of db.json made from one record.
Json databaseEntry(const SteamMod& record) {
  // Only unset values are refused, since the lines below dereference all three; empty lists and
  // texts pass.
  if (!record.versions || !record.steam_name || !record.dependOn)
    throw std::runtime_error("record " + record.code.toStdString() + " was never read");
  Json dependencies = Json::object();
  // The dependency (5, A, link) becomes "5": ["A", link]. An id listed twice keeps its first place
  // and takes the later name and link.
  for (const WorkshopDependency& d : *record.dependOn)
    dependencies[d.id.toStdString()] = {d.name.toStdString(), d.link.toStdString()};
  Json entry = Json::object();
  entry["url"] = record.url.toStdString();
  entry["packageId"] = record.packageId.toStdString();
  entry["gameVersions"] = versionsJson(*record.versions);
  entry["steamName"] = record.steam_name->toStdString();
  entry["name"] = record.name.toStdString();
  entry["authors"] = record.authors.toStdString();
  entry["dependencies"] = std::move(dependencies);
  return entry;
}

// A version stamp's whole value: a JSON number or a text of decimal digits.
long long stampValue(const Json& version) {
  // True for signed and unsigned integers alike. 17 and "17" both give 17, but 17.0 is stored as a
  // float and is refused.
  if (version.is_number_integer()) return version.get<long long>();
  if (version.is_string()) {
    if (const auto value = pycompat::parseInt(text(version))) return *value;
  }
  throw std::runtime_error("the database version " + version.dump() + " is not a whole number");
}

}  // namespace

DatContent read_db(const QString& path) {
  const QByteArray bytes = wholeFile::readOrThrow(path);
  Json values;
  try {
    checkJsonNesting(bytes);
    values = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
  } catch (const std::exception& e) {
    fail(path, e.what());
  }
  // The exact count has to be known before the indexing below, because operator[] on a non-const
  // array grows it with nulls instead of throwing.
  if (!values.is_array() || values.size() != 4) fail(path, "not the four values of a database");
  DatContent content;
  // Type and range errors of single fields become one std::runtime_error here, so one bad record
  // fails the whole read.
  try {
    content.version = text(values[0]);
    content.empty1 = values[1];
    content.empty2 = values[2];
    if (!content.empty1.is_array() || !content.empty2.is_array() || !values[3].is_array())
      throw std::invalid_argument("lists expected");
    for (const Json& entry : values[3]) content.entries.push_back(recordOf(entry));
  } catch (const std::exception& e) {
    fail(path, std::string("records can't be rebuilt: ") + e.what());
  }
  return content;
}

void save_db(SteamModList& data, const QString& path, bool show_result) {
  // Read first, so that a missing Version.txt throws while `data` still has its old order.
  const QString version = programVersion();
  // Holds each id's value beside its record, so ids are parsed once and a bad one is found before
  // `data` is touched.
  std::vector<std::pair<long long, std::shared_ptr<SteamMod>>> keyed;
  for (const auto& record : data) {
    const auto id = pycompat::parseInt(record->code);
    if (!id) fail(path, "Workshop id " + record->code.toStdString() + " is not a whole number");
    keyed.emplace_back(*id, record);
  }
  // Compares values, not texts: 9 comes before 10, though "10" sorts before "9" as text. Records
  // with equal ids keep their relative order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Json entries = Json::array();
  for (size_t i = 0; i < keyed.size(); ++i) {
    // Overwriting a slot loses no record, as `keyed` shares ownership of them all. The new order
    // stays in `data` even if the write below fails.
    data[i] = keyed[i].second;
    entries.push_back(recordJson(*data[i]));
  }
  // The four values read_db insists on; the second and third are written as empty lists.
  const Json values = Json::array({version.toStdString(), Json::array(), Json::array(), entries});
  // Tab indents and unescaped non-ASCII text as in dumpToJson, but line ends stay a bare LF.
  safeWriteFile(path, QByteArray::fromStdString(values.dump(1, '\t', false)));
  if (show_result) std::cout << "\nБаза данных сохранена!" << std::endl;
}

void convertToJson(const QString& path, const Json& timestamp) {
  const DatContent content = read_db(path);
  Json database = Json::object();
  // Two records with the same code share one member: the later entry wins, at the place of the
  // first.
  for (const auto& record : content.entries)
    database[record->code.toStdString()] = databaseEntry(*record);
  Json out = Json::object();
  out["version"] = timestamp;
  out["database"] = std::move(database);
  dumpToJson(pycompat::pathJoin(QStringLiteral("database"), QStringLiteral("db.json")), out);
}

void main() {
  const QString folder = QStringLiteral("database");
  const auto [version, database] =
      read_json_db(pycompat::pathJoin(folder, QStringLiteral("db.json")));
  // A text version is printed without the quotes that dump() would put around it.
  std::cout << "Версия базы: "
            << (version.is_string() ? version.get<std::string>() : version.dump())
            << "\nМодов в базе: " << database.size() << std::endl;
  // The records come from db.dat alone; the old db.json gives only its version. Both 41 and "41"
  // lead to 42, written as a number.
  convertToJson(pycompat::pathJoin(folder, QStringLiteral("db.dat")), stampValue(version) + 1);
}

}  // namespace db_utils
