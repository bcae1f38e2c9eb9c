/*
 * Reads a mod's About folder into a record of its identity, texts, dependencies and load order.
 * The constructor stamps the folder first and then either restores a cached reading whose stamps
 * still match or reads the files anew, passing one scratch object from getter to getter. A reading
 * is offered to the cache only if its stamps survive to the end. Outside rules come last and are
 * laid over the lists the mod itself gave; those stay untouched in the _original fields, so other
 * rules can be applied later.
 */
#include "rmods/mod.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <algorithm>
#include <stdexcept>

#include "platform/entryStamp.h"
#include "platform/listFolder.h"
#include "rmods/cachedReading.h"
#include "utils/files/wholeFile.h"
#include "utils/markup/soup.h"
#include "utils/mods/genPackageId.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace {

// A copy of `load` followed by the targets of entry[rulesType] that it doesn't
// hold yet, in the entry's order.
QStringList withTargets(const QStringList& load, const RulesRecord* entry,
                        const std::string& rulesType) {
  // Starts from the given list, so a target already in it keeps its place: [a, b] with the targets
  // b and c gives [a, b, c]. A null entry, or one that isn't an object, gives the list back
  // unchanged.
  QStringList result = load;
  if (entry == nullptr || !entry->is_object()) return result;
  const auto targets = entry->find(rulesType);
  if (targets == entry->end() || !targets->is_object()) return result;
  for (const auto& target : targets->items()) {
    const QString key = QString::fromStdString(target.key());
    if (!result.contains(key)) result.append(key);
  }
  return result;
}

const QString kUnknown = QStringLiteral("UNKNOWN");
const QString kWorkshopItemPage =
    QStringLiteral("https://steamcommunity.com/sharedfiles/filedetails/?id=");
const QString kStoreAppPage = QStringLiteral("https://store.steampowered.com/app/");
// Kept in lower case, as it is compared with lower-cased identifiers.
const QString kOfficialPrefix = QStringLiteral("ludeon.rimworld");
// The Workshop id file, by the spelling it is tried by first.
const QString kIdFile = QStringLiteral("PublishedFileId.txt");

// The text after the last "\" or "/".
QString lastComponent(const QString& path) {
  // Without a separator both searches give -1, so the cut falls at 0 and the whole text comes
  // back. A path that ends in a separator gives an empty text.
  const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

bool isAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() <= 0x7f; });
}

// pycompat::lower, with a shortcut for the ASCII text that names, paths and
// identifiers almost always are (lower-casing it only maps A-Z).
QString lowerCase(const QString& text) {
  return isAscii(text) ? text.toLower() : pycompat::lower(text);
}

// Whether the ASCII `text`, lower-cased, contains the lower-case `needle` at `at`.
bool asciiLowerAt(const QString& text, int at, const QString& needle) {
  // Checks no bounds itself: lowerContains stops `at` before the needle would run past the end.
  for (int k = 0; k < needle.size(); ++k) {
    char16_t c = text[at + k].unicode();
    if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
    if (c != needle[k].unicode()) return false;
  }
  return true;
}

// Whether `text`, lower-cased, contains the lower-case ASCII `needle`.
bool lowerContains(const QString& text, const QString& needle) {
  // Lower-casing can change the length of text outside ASCII, so only ASCII text is compared in
  // place, which spares a lower-cased copy.
  if (!isAscii(text)) return pycompat::lower(text).contains(needle);
  for (int at = 0; at + needle.size() <= text.size(); ++at)
    if (asciiLowerAt(text, at, needle)) return true;
  return false;
}

// Decodes strictly: absent when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  QTextCodec::ConverterState state;
  const QString text =
      QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
  // The codec replaces bad bytes instead of failing, so the state has to be asked: invalidChars
  // counts those, remainingChars the bytes of a sequence cut off at the end.
  if (state.invalidChars > 0 || state.remainingChars > 0) return std::nullopt;
  return text;
}

// The first run of decimal digits (any script) in the UTF-8 file at `path`; `unread`
// tells whether the file could not be read.
std::optional<QString> firstDigitRun(const QString& path, bool& unread) {
  const std::optional<QByteArray> bytes = wholeFile::read(path);
  // Only a failed read sets `unread`. Bytes that aren't valid UTF-8 give no digits either, but
  // that is a settled result and may be cached.
  unread = !bytes;
  if (!bytes) return std::nullopt;
  const std::optional<QString> text = decodeUtf8(*bytes);
  if (!text) return std::nullopt;
  int start = -1;
  int i = 0;
  const int n = text->size();
  // Steps by code point, so a digit held as a surrogate pair counts as one character. In "ab12 3"
  // the run starts at 2 and the space at 4 ends it, giving "12".
  while (i < n) {
    const QChar ch = text->at(i);
    char32_t c = ch.unicode();
    int width = 1;
    if (ch.isHighSurrogate() && i + 1 < n && text->at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(ch, text->at(i + 1));
      width = 2;
    }
    const bool digit = QChar::category(c) == QChar::Number_DecimalDigit;
    if (digit && start < 0)
      start = i;
    else if (!digit && start >= 0)
      return text->mid(start, i - start);
    i += width;
  }
  // A run that reaches the end of the text has no later character to close it inside the loop.
  if (start >= 0) return text->mid(start);
  return std::nullopt;
}

// The direct child of `parent` named exactly `name`, or null.
soup::ElementPtr child(const soup::ElementPtr& parent, const QString& name) {
  return parent ? parent->find(name, false) : nullptr;
}

// The first element child of `parent`, whatever its name.
soup::ElementPtr firstChildElement(const soup::Container& parent, bool recursive) {
  return parent.find(
      soup::Query{.predicate = [](const soup::Element&) { return true; }, .recursive = recursive});
}

// Each rule list and the element names it is read from.
struct RuleNames {
  QString plain;      // "loadAfter"
  QString byVersion;  // "loadAfterByVersion"
  QString forced;     // "forceLoadAfter"
};
// The order counts: original_load_order takes the rows by index, 0 for loadBefore, 1 for loadAfter
// and 2 for incompatibleWith.
const RuleNames kRuleNames[] = {
    {QStringLiteral("loadBefore"), QStringLiteral("loadBeforeByVersion"),
     QStringLiteral("forceLoadBefore")},
    {QStringLiteral("loadAfter"), QStringLiteral("loadAfterByVersion"),
     QStringLiteral("forceLoadAfter")},
    {QStringLiteral("incompatibleWith"), QStringLiteral("incompatibleWithByVersion"),
     QStringLiteral("forceIncompatibleWith")},
};

bool isRuleListName(const QString& name) {
  return std::any_of(std::begin(kRuleNames), std::end(kRuleNames), [&](const RuleNames& r) {
    return name == r.plain || name == r.byVersion || name == r.forced;
  });
}

// The stripped, lower-cased text of every `li` below `list`, in document order.
void appendListEntries(QStringList& out, const soup::Container& list) {
  // Adds to what `out` already holds, so that forced entries can follow the others; a repeated id
  // stays repeated.
  for (const soup::ElementPtr& li : list.findAll(QStringLiteral("li")))
    out.append(lowerCase(li->text(true)));
}

}  // namespace

struct Mod::AboutListing {
  QString folder;
  std::optional<QStringList> entries;  // absent when the folder can't be listed
  QStringList lowerEntries;            // the entries lower-cased, in the same order
};

// What one construction gathers and its getters share. It goes away with the constructor; only the
// stamps can outlive it, moved into the cache.
struct Mod::Reading {
  // The About folder listed once for every lookup; absent when it can't be listed.
  AboutListing about;
  // What the cache is to keep of the reading: its stamps, taken before the files they
  // stamp are read; absent when it can't be kept.
  std::optional<CachedReading> stamps;
  soup::DocumentPtr soup;
  // The top-level element named modmetadata in any case.
  soup::ElementPtr modMetaDataTag;
  soup::DocumentPtr manifest;
  // The first element of each rule list name anywhere in the tree, found in one walk.
  QHash<QString, soup::ElementPtr> ruleLists;

  // A file that is there could not be read: what was read is not what it holds, and a
  // later reading may read it.
  void unread() { stamps.reset(); }
  bool stamped(const QString& name) const {
    return stamps && std::any_of(stamps->files.begin(), stamps->files.end(),
                                 [&name](const auto& file) { return file.first == name; });
  }
};

Mod::Mod(const QString& path, std::shared_ptr<const RulesRecord> rules,
         const std::optional<QString>& game_version, bool override, ReadingSlot* cache)
    : override(override), path(path) {
  // Must be set before the rest: stampFiles and get_code choose by it which id files matter.
  steam = isSteam();
  Reading reading;
  reading.about.folder = pycompat::pathJoin(path, QStringLiteral("About"));
  if (cache) {
    // Before anything is read: whatever changes from here on shows at the next scan.
    const std::optional<platform::EntryStamp> about = platform::stampEntry(reading.about.folder);
    // Without a stamp of a real folder the stamps stay absent: the mod is still read, but the
    // reading is neither compared with the cache nor kept.
    if (about && about->kind == platform::NodeKind::Folder) {
      reading.stamps.emplace();
      reading.stamps->path = path;
      reading.stamps->about = *about;
      reading.stamps->gameVersionGiven = game_version;
      reading.stamps->override = override;
    }
  }
  // Stamps exist only when `cache` was given, so it needs no null check of its own here.
  if (reading.stamps && cache->held && stillHolds(*cache->held, *reading.stamps)) {
    restore(*cache->held);
    cache->kept = cache->held;
    cache->restored = true;
  } else {
    read(reading, game_version);
    // Any step of read may have dropped the stamps; `kept` is then left as it was and the next
    // scan has nothing new to restore.
    if (reading.stamps) cache->kept = keep(std::move(*reading.stamps));
  }

  // The cached fields hold no outside rules, so these are applied after a restore as well as after
  // a fresh reading. They are read through the member because the parameter is empty once moved.
  if (rules && !rules->empty()) {
    this->rules = std::move(rules);
    update_rules(*this->rules);
  }

  klog::info(QStringLiteral("Mod initialized: ") + name + QStringLiteral(" (") + packageId +
             QLatin1Char(')'));
}

// The order of steps is fixed. Stamps come before file contents, and get_code before the url that
// holds the code. Name, authors and description come before get_packageId, which may build an
// identifier from them and may replace code and url. The game version comes before the
// dependencies and rule lists that are chosen by it.
void Mod::read(Reading& reading, const std::optional<QString>& game_version) {
  reading.about = listAbout();
  if (reading.stamps) stampFiles(reading);
  code = get_code(reading);
  image = get_image(reading);

  try {
    if (const std::optional<QString> about =
            lookupInAbout(QStringLiteral("about.xml"), &reading.about)) {
      QString unread;
      reading.soup = soup::xml(*about, &unread);
      if (!unread.isEmpty()) reading.unread();
    }
  } catch (const std::exception&) {
    // No About folder: the record keeps its fallback values.
  }

  url = steam ? kWorkshopItemPage + code : QString();

  if (reading.soup) {
    for (const soup::NodePtr& node : reading.soup->children()) {
      if (!node->isElement()) continue;
      auto element = std::static_pointer_cast<soup::Element>(node);
      if (lowerCase(element->name()) == QLatin1String("modmetadata")) {
        reading.modMetaDataTag = element;
        break;
      }
    }
    name = get_name(reading);
    authors = get_author(reading);
    desc = get_desc(reading);
    packageId = get_packageId(reading);
    version = get_version(reading);
    // Brings the version to the form of the element names it is matched with: "1.4.3901" is cut to
    // "1.4" and becomes "v1.4". If none is given the field stays absent, and the lists by version
    // use their first element.
    if (game_version && !game_version->isEmpty())
      this->game_version = QLatin1Char('v') + pycompat::slice(*game_version, 0, 3);
    dependOn = get_dependencies(reading);
  } else {
    name = version = authors = desc = packageId = kUnknown;
  }

  // Also runs without a tree; no rule lists are found then, and all three come out empty.
  original_load_order(reading);

  try {
    if (const std::optional<QString> manifestPath =
            lookupInAbout(QStringLiteral("manifest.xml"), &reading.about)) {
      QString unread;
      reading.manifest = soup::xml(*manifestPath, &unread);
      if (!unread.isEmpty()) reading.unread();
    }
  } catch (const std::exception&) {
    // No About folder: no mod version either.
  }
  m_version = get_mod_version(reading);
}

void Mod::stampFiles(Reading& r) const {
  const AboutListing& about = r.about;
  // Without a listing nobody can tell which files the reading will open, so it can't be kept.
  if (!about.entries) return r.stamps.reset();
  QStringList names;
  // Drops repeats: a folder that lists "PublishedFileId.txt" offers that name twice, once as
  // kIdFile and once through the lower-case search.
  const auto add = [&names](const QString& name) {
    if (!names.contains(name)) names.append(name);
  };
  const auto addListed = [&](const QString& wantedLower) {
    const int at = about.lowerEntries.indexOf(wantedLower);
    if (at >= 0) add(about.entries->at(at));
  };
  // The preview image needs no stamp, since get_image takes only its path from the listing and
  // never opens it.
  addListed(QStringLiteral("about.xml"));
  addListed(QStringLiteral("manifest.xml"));
  // The same condition under which get_code opens the id files; the two have to change together,
  // or a changed id would go unnoticed.
  if (steam && !override) {
    add(kIdFile);
    addListed(QStringLiteral("publishedfileid.txt"));
  }
  for (const QString& name : names) {
    bool missing = false;
    const std::optional<platform::EntryStamp> stamp =
        platform::stampEntry(pycompat::pathJoin(about.folder, name), &missing);
    // The id file tried by its own spelling first, which a folder need not hold.
    if (!stamp && missing && name == kIdFile) continue;
    // One file that can't be stamped gives up caching for the whole reading, as a later change to
    // that file couldn't be noticed.
    if (!stamp || stamp->kind != platform::NodeKind::File) return r.stamps.reset();
    r.stamps->files.emplace_back(name, *stamp);
  }
}

bool Mod::stillHolds(const CachedReading& held, const CachedReading& now) const {
  // Compares what is already at hand first, so the files are stamped only if the folder and the
  // arguments match.
  if (held.path != now.path || held.about != now.about ||
      held.gameVersionGiven != now.gameVersionGiven || held.override != now.override)
    return false;
  const QString folder = pycompat::pathJoin(path, QStringLiteral("About"));
  // The held files are checked against the disk, not against `now.files`, which is still empty
  // because stampFiles runs only within read. With no files held this is true, and the folder's
  // stamp alone decides.
  return std::all_of(held.files.begin(), held.files.end(), [&folder](const auto& file) {
    const std::optional<platform::EntryStamp> stamp =
        platform::stampEntry(pycompat::pathJoin(folder, file.first));
    return stamp && stamp->kind == platform::NodeKind::File && *stamp == file.second;
  });
}

void Mod::restore(const CachedReading& held) {
  visitReadFields(*this, held.fields, [](auto& field, const auto& value) { field = value; });
  // The working lists aren't among the cached fields. They start from the originals, as after a
  // fresh reading, and the constructor then applies the rules.
  loadBefore = loadBefore_original;
  loadAfter = loadAfter_original;
}

// Call it after read, once the fields are filled. The stamps come by value, take in the fields and
// end up in a constant record that scans can share.
std::shared_ptr<const CachedReading> Mod::keep(CachedReading stamps) const {
  visitReadFields(stamps.fields, *this, [](auto& field, const auto& value) { field = value; });
  return std::make_shared<const CachedReading>(std::move(stamps));
}

// Makes a record from ready values without looking at the disk or applying rules. The identifier
// is taken as given, not lower-cased.
std::shared_ptr<Mod> Mod::fromValues(Values values) {
  std::shared_ptr<Mod> mod(new Mod());
  mod->path = std::move(values.path);
  mod->steam = values.steam;
  // Taken from the record, as `values.path` has been moved from. For "/mods/Abc" this gives "Abc",
  // which also serves as the code when none is given.
  const QString folder = lastComponent(mod->path);
  if (!mod->steam) mod->local_code = folder;
  mod->code = values.code.isEmpty() ? folder : std::move(values.code);
  mod->image = std::move(values.image);
  mod->url = std::move(values.url);
  mod->name = std::move(values.name);
  mod->authors = std::move(values.authors);
  mod->desc = std::move(values.desc);
  mod->packageId = std::move(values.packageId);
  mod->version = std::move(values.version);
  mod->game_version = std::move(values.game_version);
  mod->dependOn = std::move(values.dependOn);
  // The right-hand assignment runs first: the list moves into loadBefore, and the original gets a
  // copy of it. The same goes for loadAfter below.
  mod->loadBefore_original = mod->loadBefore = std::move(values.loadBefore);
  mod->loadAfter_original = mod->loadAfter = std::move(values.loadAfter);
  mod->incompatibleWith_original = std::move(values.incompatibleWith);
  mod->m_version = std::move(values.m_version);
  return mod;
}

QString Mod::detailedText() const {
  return QStringLiteral("Mod: ") + name + QStringLiteral("\nSteam: ") +
         (steam ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("\nAuthor: ") +
         authors + QStringLiteral("\nGame version: ") + version +
         QStringLiteral("\nMod version: ") + m_version + QStringLiteral("\nPath: ") + path +
         QStringLiteral("\nImage: ") + image;
}

QString Mod::displayText() const {
  return QStringLiteral("Mod: ") + name + QStringLiteral("\nAuthor: ") + authors +
         QStringLiteral("\nPackageID: ") + packageId + QStringLiteral("\nVersion: ") + m_version +
         QStringLiteral("\nPath: ") + path;
}

bool Mod::isSteam() const {
  // Written in lower case, as lowerContains requires, and joined with the platform's separator, so
  // the path has to use that separator too. Letter case in the path doesn't matter: "SteamApps"
  // matches.
  static const QString workshopFolder =
      QStringList{QStringLiteral("steamapps"), QStringLiteral("workshop"),
                  QStringLiteral("content"), QStringLiteral("294100")}
          .join(QDir::separator());
  return lowerContains(path, workshopFolder);
}

bool Mod::isCore() const {
  return lowerCase(packageId) == kOfficialPrefix;
}

bool Mod::isOfficial() const {
  // Covers the base game and whatever extends its identifier: "Ludeon.RimWorld.Royalty" is
  // official here, but isCore is false for it.
  return lowerCase(packageId).startsWith(kOfficialPrefix);
}

bool Mod::isValid() const {
  // The name is UNKNOWN when about.xml gave no tree, or when its metadata has neither a name nor a
  // packageId.
  return name != kUnknown;
}

bool Mod::exists() const {
  // Asks the disk at each call, so the answer can change after construction.
  return QFileInfo(path).isDir();
}

QString Mod::steam_str() const {
  return steam ? QStringLiteral("Steam") : QStringLiteral("Local");
}

Mod::AboutListing Mod::listAbout() const {
  AboutListing listing;
  listing.folder = pycompat::pathJoin(path, QStringLiteral("About"));
  listing.entries = platform::listFolder(listing.folder);
  if (listing.entries) {
    for (const QString& entry : *listing.entries) listing.lowerEntries.append(lowerCase(entry));
  }
  return listing;
}

std::optional<QString> Mod::lookupInAbout(const QString& wantedLower,
                                          const AboutListing* listing) const {
  // Without a listing the folder is listed anew, so path_to_about sees the disk as it is now,
  // while a reading keeps to its one listing.
  const AboutListing fresh = listing ? AboutListing() : listAbout();
  const AboutListing& about = listing ? *listing : fresh;
  // Throws if the folder can't be listed; an absent result means only that a listed folder has no
  // such file. Callers that can do without the folder catch this.
  if (!about.entries) throw std::runtime_error("can't list " + about.folder.toStdString());
  // The position in the lower-cased list picks the name as the disk spells it: "about.xml" finds
  // "About.XML", and the path keeps that spelling. Of two names that differ only in case, the
  // first listed wins.
  const int at = about.lowerEntries.indexOf(wantedLower);
  if (at < 0) return std::nullopt;
  return pycompat::pathJoin(about.folder, about.entries->at(at));
}

std::optional<QString> Mod::path_to_about() const {
  return lookupInAbout(QStringLiteral("about.xml"));
}

// A local mod goes by its folder name, which is also stored in local_code. A Workshop mod goes by
// the first number in its id file, and by its folder name if `override` is set or no number is
// found.
QString Mod::get_code(Reading& r) {
  if (!steam) {
    local_code = lastComponent(path);
    return *local_code;
  }
  if (!override) {
    bool unread = false;
    if (auto id = firstDigitRun(pycompat::pathJoin(r.about.folder, kIdFile), unread)) return *id;
    // This name is tried without asking the listing, so a failed read may just mean that there is
    // no such file. Only if it was stamped, and so was there, does the failure stop the caching.
    if (unread && r.stamped(kIdFile)) r.unread();
    try {
      if (const auto file = lookupInAbout(QStringLiteral("publishedfileid.txt"), &r.about)) {
        if (auto id = firstDigitRun(*file, unread)) return *id;
        // This path came from the listing, so here a failed read counts without a further check.
        if (unread) r.unread();
      }
    } catch (const std::exception&) {
      // No About folder: the folder name stands in.
    }
  }
  return lastComponent(path);
}

QString Mod::get_image(const Reading& r) const {
  try {
    if (const auto preview = lookupInAbout(QStringLiteral("preview.png"), &r.about))
      return *preview;
  } catch (const std::exception&) {
    // No About folder, no preview.
  }
  return kUnknown;
}

QString Mod::get_name(const Reading& r) const {
  // A name element wins even if it is empty; the identifier stands in only when there is no such
  // element.
  if (const auto element = child(r.modMetaDataTag, QStringLiteral("name"))) return element->text();
  const auto idElement = child(r.modMetaDataTag, QStringLiteral("packageId"));
  if (!idElement) return kUnknown;
  const QString id = idElement->text();
  const QString lowerId = lowerCase(id);
  if (lowerId == kOfficialPrefix) return QStringLiteral("Core");
  if (lowerId.contains(kOfficialPrefix)) {
    // The first two parts are dropped and the rest become the title: "Ludeon.RimWorld.Ideology"
    // gives "Ideology [Official DLC]".
    const QStringList parts = id.split(QLatin1Char('.'));
    return pycompat::title(parts.mid(2).join(QLatin1Char(' '))) + QStringLiteral(" [Official DLC]");
  }
  return id;
}

QString Mod::get_author(const Reading& r) const {
  const auto element = child(r.modMetaDataTag, QStringLiteral("author"));
  return element ? element->text() : QString();
}

QString Mod::get_desc(const Reading& r) const {
  const auto element = child(r.modMetaDataTag, QStringLiteral("description"));
  if (!element) return QString();
  QString d = element->text();
  // A text of blanks alone counts as no description; any other text keeps its outer blanks.
  if (d.isEmpty() || pycompat::isspace(d)) return QString();
  return d;
}

QString Mod::get_packageId(Reading& r) {
  QString p;
  if (const auto element = child(r.modMetaDataTag, QStringLiteral("packageId"))) {
    p = lowerCase(element->text());
  } else {
    try {
      p = genPackageId::generate_id(name, authors,
                                    lookupInAbout(QStringLiteral("about.xml"), &r.about), desc);
    } catch (const std::exception& e) {
      // The folder changed under us (a Workshop update in progress): take the
      // About file as having no CR line ends rather than losing the record.
      klog::warning(QStringLiteral("Mod folder changed while read: ") + path +
                    QStringLiteral(": ") + QString::fromStdString(e.what()));
      // Fields read before and after the change may not belong together, so this reading must not
      // reach the cache.
      r.unread();
      p = genPackageId::generate_id_with_line_ends(name, authors, false, desc);
    }
  }
  // Official content that names its steamAppId is filed under that number: it replaces the code
  // from get_code and the Workshop link or empty url that read has set.
  if (lowerCase(p).startsWith(kOfficialPrefix)) {
    if (const auto appId = child(r.modMetaDataTag, QStringLiteral("steamAppId"))) {
      code = lowerCase(appId->text());
      url = kStoreAppPage + code;
    }
  }
  return p;
}

QString Mod::get_mod_version(const Reading& r) const {
  if (!r.manifest) return kUnknown;
  const auto element = r.manifest->find(QStringLiteral("version"));
  return element ? element->text(true) : kUnknown;
}

QString Mod::get_version(const Reading& r) const {
  if (!r.modMetaDataTag) return kUnknown;
  const auto found = r.modMetaDataTag->findAll(soup::Query{.predicate = [](const soup::Element& e) {
    // With 13 letters this is the shorter of the two names, so its length rules out element names
    // for both.
    static const QString target = QStringLiteral("targetversion");
    static const QString supported = QStringLiteral("supportedversions");
    // Lower-casing never shortens a name below the length of what it holds.
    if (e.name().size() < target.size()) return false;
    return lowerContains(e.name(), target) || lowerContains(e.name(), supported);
  }});
  QString out;
  // Line breaks inside the stripped text become commas: the lines "1.3" and "1.4" give "1.3, 1.4".
  for (const soup::ElementPtr& element : found)
    out += pycompat::strip(element->text()).replace(QLatin1Char('\n'), QLatin1String(", "));
  return out;
}

QStringList Mod::get_dependencies(const Reading& r) const {
  const auto readList = [](const soup::ElementPtr& list) {
    QStringList ids;
    // An `li` without a packageId is left out.
    for (const soup::ElementPtr& li : list->findAll(QStringLiteral("li")))
      if (const auto id = li->find(QStringLiteral("packageId")))
        ids.append(lowerCase(id->text(true)));
    return pycompat::dedupe(ids);
  };
  // The list for the game version replaces the plain one, even if it is empty. If the version has
  // no element there, the plain list is used.
  if (const auto byVersion = child(r.modMetaDataTag, QStringLiteral("modDependenciesByVersion"))) {
    const auto forVersion =
        game_version ? child(byVersion, *game_version) : firstChildElement(*byVersion, false);
    if (forVersion) return readList(forVersion);
  }
  if (const auto plain = child(r.modMetaDataTag, QStringLiteral("modDependencies")))
    return readList(plain);
  return {};
}

QStringList Mod::get_order_rules(const Reading& r, const QString& rulesType) const {
  QStringList load;
  const auto first = [&](const QString& name) { return r.ruleLists.value(name); };
  // `rulesType` must be a plain name from kRuleNames, as the row found is used without a check.
  const RuleNames& names =
      *std::find_if(std::begin(kRuleNames), std::end(kRuleNames),
                    [&](const RuleNames& candidate) { return candidate.plain == rulesType; });
  soup::ElementPtr forVersion;
  // The list by version shuts out the plain one, and forced entries follow in either case. With
  // [a] under v1.4, [b] in the plain list and [c] forced, game version v1.4 gives [a, c] and a
  // version not listed gives [b, c].
  if (const auto byVersion = first(names.byVersion))
    forVersion =
        game_version ? byVersion->find(*game_version) : firstChildElement(*byVersion, true);
  if (forVersion) {
    appendListEntries(load, *forVersion);
  } else if (const auto plain = first(names.plain)) {
    appendListEntries(load, *plain);
  }
  if (const auto forced = first(names.forced)) appendListEntries(load, *forced);
  return load;
}

void Mod::original_load_order(Reading& r) {
  if (r.soup) {
    const auto found = r.soup->findAll(
        soup::Query{.predicate = [](const soup::Element& e) { return isRuleListName(e.name()); }});
    // Inserting a name again would replace its element, so the check is what keeps the first one.
    for (const soup::ElementPtr& element : found)
      if (!r.ruleLists.contains(element->name())) r.ruleLists.insert(element->name(), element);
  }
  loadBefore_original = get_order_rules(r, kRuleNames[0].plain);
  loadBefore = loadBefore_original;
  loadAfter_original = get_order_rules(r, kRuleNames[1].plain);
  loadAfter = loadAfter_original;
  incompatibleWith_original = get_order_rules(r, kRuleNames[2].plain);
}

void Mod::update_rules(const RulesRecord& rules) {
  // Both lists are built from the originals, so new rules replace those applied before instead of
  // piling up.
  loadBefore = load_before(rules);
  loadAfter = load_after(rules);
}

// For a caller that already holds this mod's entry, which saves the lookup by packageId. A null
// entry puts the mod's own lists back.
void Mod::update_rules_from(const RulesRecord* entry) {
  loadBefore = withTargets(loadBefore_original, entry, "loadBefore");
  loadAfter = withTargets(loadAfter_original, entry, "loadAfter");
}

QStringList Mod::load_before(const RulesRecord& rules) const {
  return apply_custom_rules(loadBefore_original, rules, QStringLiteral("loadBefore"));
}

QStringList Mod::load_after(const RulesRecord& rules) const {
  return apply_custom_rules(loadAfter_original, rules, QStringLiteral("loadAfter"));
}

QStringList Mod::apply_custom_rules(const QStringList& load, const RulesRecord& rules,
                                    const QString& rulesType) const {
  if (!rules.is_object()) return load;
  // The match is exact, so the keys have to be spelt as packageId is held; one declared in
  // about.xml is held in lower case.
  const auto entry = rules.find(packageId.toStdString());
  return withTargets(load, entry == rules.end() ? nullptr : &*entry, rulesType.toStdString());
}

void Mod::update_dependencies(const QHash<QString, QStringList>& dependenciesDict) {
  // Looked up by `code`, not by packageId; a mod the table doesn't know keeps its list as it is.
  const auto it = dependenciesDict.constFind(code);
  if (it == dependenciesDict.constEnd()) return;
  // Adds to the dependencies instead of replacing them; as repeats are dropped, applying the same
  // table twice adds nothing.
  dependOn = pycompat::dedupe(dependOn + *it);
}
