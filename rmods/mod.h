#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "utils/json/rulesRecord.h"

struct CachedReading;
struct ReadingSlot;

// The record of one installed mod folder. All reading happens in the
// constructor; afterwards the record is a plain set of fields that the lists,
// the sort and the checks read (and a few of them set). It holds no parsed XML.
class Mod {
 public:
  // Reads the mod folder at `path`. `rules` is the rules record in use, merged
  // into loadBefore/loadAfter when not empty; `game_version` the game's version
  // text (e.g. "1.4.3901 rev567"); `override` makes a Workshop mod's code its
  // folder name. Missing, unreadable, malformed or vanishing files never make it
  // fail: they give fallback values. With a `cache` slot, the reading it holds is
  // restored in place of reading the folder while nothing it depended on changed,
  // and the slot gets the reading to keep.
  explicit Mod(const QString& path, std::shared_ptr<const RulesRecord> rules = nullptr,
               const std::optional<QString>& game_version = std::nullopt, bool override = false,
               ReadingSlot* cache = nullptr);

  // What a record built without touching the disk holds (other subsystems'
  // tests). The defaults are those of a folder without About.xml.
  // Mod::fromValues({.path = "...", .name = "A", .packageId = "a.b"})
  struct Values {
    QString path = {};
    bool steam = false;
    QString code = {};
    QString image = QStringLiteral("UNKNOWN");
    QString url = {};
    QString name = QStringLiteral("UNKNOWN");
    QString authors = QStringLiteral("UNKNOWN");
    QString desc = QStringLiteral("UNKNOWN");
    QString packageId = QStringLiteral("UNKNOWN");
    QString version = QStringLiteral("UNKNOWN");
    std::optional<QString> game_version = {};
    QStringList dependOn = {};
    // Also the "_original" lists.
    QStringList loadBefore = {};
    QStringList loadAfter = {};
    QStringList incompatibleWith = {};
    QString m_version = QStringLiteral("UNKNOWN");
  };
  // A local mod (steam false) gets its folder name as local_code, and code when
  // none is given.
  static std::shared_ptr<Mod> fromValues(Values values);

  // "Mod: …\nSteam: …\nAuthor: …\nGame version: …\nMod version: …\nPath: …\nImage: …"
  QString detailedText() const;
  // "Mod: …\nAuthor: …\nPackageID: …\nVersion: …\nPath: …"
  QString displayText() const;

  // The path lies in the game's Workshop content folder (any letter case).
  bool isSteam() const;
  bool isCore() const;
  // The core or an official expansion.
  bool isOfficial() const;
  bool isValid() const;
  // `path` is an existing folder right now.
  bool exists() const;
  // The About folder's entry named about.xml in any case, or absent. Throws
  // std::runtime_error when the About folder can't be listed.
  std::optional<QString> path_to_about() const;
  QString steam_str() const;

  // Adds the package identifiers that `dependenciesDict` lists under this mod's
  // code (Workshop id) to dependOn, keeping each once.
  void update_dependencies(const QHash<QString, QStringList>& dependenciesDict);
  // loadBefore/loadAfter become the About.xml lists followed by the targets of
  // this mod's entry in `rules` (null: no rules). Repeating it changes nothing.
  void update_rules(const RulesRecord& rules);
  // The same from this mod's own entry of a rules record (null: none).
  void update_rules_from(const RulesRecord* entry);
  QStringList load_before(const RulesRecord& rules) const;
  QStringList load_after(const RulesRecord& rules) const;
  // A copy of `load` followed by the targets of rules[packageId][rulesType] that
  // it doesn't hold yet, in the rules' order.
  QStringList apply_custom_rules(const QStringList& load, const RulesRecord& rules,
                                 const QString& rulesType) const;

  void changeBackColor() { backColored = !backColored; }
  void changeTextColor() { textColored = !textColored; }
  void setLastModified(qint64 date) { lastModified = date; }

  bool override = false;
  bool backColored = false;
  bool textColored = false;
  QString path;
  // Seconds since the epoch, set by the scan of mod dates.
  std::optional<qint64> lastModified;
  bool steam = false;
  // The folder name, for mods outside the Workshop folder only.
  std::optional<QString> local_code;
  // Workshop id, folder name, or the Steam app id of official content.
  QString code;
  QString image;
  QString url;
  QString name;
  QString authors;
  QString desc;
  // Lower case as declared; a generated one keeps capitals A-Y for non-ASCII.
  QString packageId;
  // The supported game versions as one text.
  QString version;
  // "v" + the first three characters of the game version.
  std::optional<QString> game_version;
  QStringList dependOn;
  QStringList loadBefore_original;
  QStringList loadBefore;
  QStringList loadAfter_original;
  QStringList loadAfter;
  QStringList incompatibleWith_original;
  // The mod's own version from Manifest.xml.
  QString m_version;
  // The rules record given to the constructor when it was not empty.
  std::shared_ptr<const RulesRecord> rules;

 private:
  Mod() = default;

  // The parsed About.xml and Manifest.xml, alive only while the constructor runs.
  struct Reading;
  // One listing of the About folder.
  struct AboutListing;

  void read(Reading& r, const std::optional<QString>& game_version);
  // The stamps of the files the reading opens, taken before it opens them; drops the
  // reading's stamps when one can't be taken or is not of a regular file.
  void stampFiles(Reading& r) const;
  // Whether `held` was read from the folder as it is now, with the same arguments.
  bool stillHolds(const CachedReading& held, const CachedReading& now) const;
  void restore(const CachedReading& held);
  std::shared_ptr<const CachedReading> keep(CachedReading stamps) const;

  AboutListing listAbout() const;
  // The About folder's entry whose lower-case name is `wantedLower`, first in
  // `listing` (listed afresh when not given); throws std::runtime_error when the
  // folder can't be listed.
  std::optional<QString> lookupInAbout(const QString& wantedLower,
                                       const AboutListing* listing = nullptr) const;
  QString get_code(Reading& r);
  QString get_image(const Reading& r) const;
  QString get_name(const Reading& r) const;
  QString get_author(const Reading& r) const;
  QString get_desc(const Reading& r) const;
  QString get_packageId(Reading& r);
  QString get_mod_version(const Reading& r) const;
  QString get_version(const Reading& r) const;
  QStringList get_dependencies(const Reading& r) const;
  QStringList get_order_rules(const Reading& r, const QString& rulesType) const;
  void original_load_order(Reading& r);
};
