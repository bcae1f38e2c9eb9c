#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "utils/markup/soup.h"

// Game versions of a Workshop item: texts when read from its page, numbers when read
// from the Web API answer (the database keeps whichever it got).
using SteamVersions = std::variant<QStringList, QList<double>>;

// An item that a Workshop page lists as required: a Workshop item, keyed by its id, or
// an expansion, keyed by its Steam app id.
struct WorkshopDependency {
  QString id;
  QString name;
  QString link;
  bool operator==(const WorkshopDependency&) const = default;
};
// In order of first listing: required items, then expansions. An id listed again keeps
// its first place and takes the later name and link.
using WorkshopDependencies = std::vector<WorkshopDependency>;

// A Workshop page or address that lacks what must be read from it.
class WorkshopDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One Steam Workshop item read from the web, either from the Web API's published file
// details (check_updates) or from its Workshop page, fetched or given as text. The
// constructor reads the item at once; a record that could not be read is broken.
class SteamMod {
 public:
  // The fields of a record that is not read from anywhere (list rows, tests).
  struct Values {
    QString url = {};
    std::optional<QString> html = {};
    bool isCollection = false;
    bool checkUpdates = false;
    std::optional<QString> steam_name = {};
    std::optional<SteamVersions> versions = {};
    std::optional<QString> last_modified = {};
    std::optional<WorkshopDependencies> dependOn = {};
  };

  // Reads the item. `url` must hold "?id=" (WorkshopDataError otherwise). A failed
  // request, an answer that is not JSON, an id that is not a whole number and a page
  // whose required items can't be read reach the caller; anything else leaves the
  // record broken.
  explicit SteamMod(const QString& url, const std::optional<QString>& html = std::nullopt,
                    bool check_updates = false);
  explicit SteamMod(Values values);

  // No readable last-update text.
  bool isBroken() const;
  // Reads until the record is not broken, at most max_attempts times with its own
  // source, then once from the page.
  void populate();
  // One reading attempt from the source that checkUpdates selects.
  void get_mod_data();
  void rename();

  int max_attempts = 10;
  QString url;
  std::optional<QString> html;
  // The Workshop id: the part of `url` after its first "?id=", up to a further one.
  QString code;
  QString packageId;
  QString authors;
  bool isCollection = false;
  bool checkUpdates = false;
  QString name;
  // Absent until a reading sets them.
  std::optional<QString> steam_name;
  std::optional<SteamVersions> versions;
  // "5 Mar, 2021 @ 7:06pm" in US Pacific time; read back elsewhere with the Qt
  // pattern "d MMM, yyyy @ h:map" and written into date stamps, so the form is fixed.
  std::optional<QString> last_modified;
  std::optional<WorkshopDependencies> dependOn;
  // The page's tree, held only while a page reading runs.
  soup::DocumentPtr soup;

 private:
  void readPage();
  void readApi();
};

// Readers of the item's page (the record's `soup`) and of Web API answers.
namespace steamMod {

// The part of `url` after its first `marker`, up to a further one; absent without it.
std::optional<QString> partAfter(const QString& url, const QString& marker);

// Supported versions listed on the page ("1.4", "1.0"); category words are passed over.
QStringList getVer(const SteamMod& obj);
// Supported versions among the answer's tags. Throws when the answer lacks the item or
// its tag list.
QList<double> getVerApi(const nlohmann::ordered_json& data);
// The last-update text of the answer's first item. Throws when it has none.
QString getLastModifiedApi(const nlohmann::ordered_json& data);
// The last-update text shown on the page, with the page's own year added to a date of
// the current year (written without one); empty when the page shows none.
QString modified(const SteamMod& obj);
// Required items and expansions listed on the page. Throws WorkshopDataError when an
// entry's link is missing or lacks its id.
WorkshopDependencies find_dependencies(const SteamMod& obj);

// The Workshop date text of a moment in `zone`.
QString workshopDateText(qint64 secsSinceEpoch, const QTimeZone& zone);
// "US/Pacific", or "America/Los_Angeles" where the zone database lacks the old name.
QTimeZone pacificTimeZone();

}  // namespace steamMod
