// Reading the active list: ModsConfig.xml, a mod list file or a list's text,
// matched to the records of the last scan.

#include <QFileInfo>
#include <QHash>
#include <exception>

#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "setup/versionNumber.h"
#include "utils/markup/soup.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace {

const QString kSteamMark = QStringLiteral("_steam");

// The text of the `version` child of the root ModsConfigData, any case.
std::optional<QString> listVersionText(const soup::Document& document) {
  for (const soup::NodePtr& node : document.children()) {
    if (!node->isElement()) continue;
    const auto& root = static_cast<const soup::Element&>(*node);
    if (pycompat::lower(root.name()) != QLatin1String("modsconfigdata")) return std::nullopt;
    const soup::ElementPtr version = root.find(QStringLiteral("version"), false);
    if (!version) return std::nullopt;
    return version->text();
  }
  return std::nullopt;
}

// Why the entry at `path`, which is no regular file, gives no list; empty when nothing
// is there at all.
QString notAFile(const QFileInfo& entry) {
  if (entry.isDir()) return QStringLiteral("it is a folder");
  if (entry.exists())
    return QStringLiteral("it is not a regular file (a pipe, a device or a socket)");
  if (entry.isSymLink()) return QStringLiteral("it is a link to nothing");
  return {};
}

// The player sees only that the list could not be read; the log says why.
void logUnreadList(const QString& where, const QString& why) {
  klog::warning(QStringLiteral("Could not read the active list %1: %2").arg(where, why));
}

bool legacyList(const std::optional<double>& listVersion) {
  return !listVersion || *listVersion == 0 || *listVersion <= 1.0;
}

// Each entry takes the earliest record still in `mods` that its rule accepts.
// Records wait in queues by the text an entry must equal, in discovery order: a
// match always takes a queue's front, so the queues stay exact as records go.
// A queue is a chain through `next_`, so building one allocates nothing per record.
class Matcher {
 public:
  Matcher(const ModsManager::ModList& mods, bool legacy) : legacy_(legacy), next_(mods.size(), -1) {
    for (qsizetype i = qsizetype(mods.size()) - 1; i >= 0; --i) {
      const Mod& mod = *mods[i];
      if (legacy)
        push(byKey_, mod.steam ? mod.code : pycompat::basename(mod.path), i);
      else
        push(mod.steam ? workshop_ : other_, mod.packageId, i);
    }
  }

  // The index in `mods` of the record the entry activates, or -1.
  qsizetype take(const QString& entry) {
    if (legacy_) return pop(byKey_, entry);
    if (!entry.contains(kSteamMark)) {
      const qsizetype local = pop(other_, entry);
      return local >= 0 ? local : pop(workshop_, entry);
    }
    const QString key = QString(entry).remove(kSteamMark);
    const qsizetype fromWorkshop = pop(workshop_, key);
    return fromWorkshop >= 0 ? fromWorkshop : pop(other_, key);
  }

 private:
  // The first index of each queue.
  using Queues = QHash<QString, qsizetype>;

  // Called from the last record to the first, so the earliest ends up in front.
  void push(Queues& queues, const QString& key, qsizetype index) {
    qsizetype& front = queues[key];
    next_[index] = front - 1;
    front = index + 1;
  }

  qsizetype pop(Queues& queues, const QString& key) {
    const auto found = queues.find(key);
    if (found == queues.end() || *found == 0) return -1;
    const qsizetype index = *found - 1;
    *found = next_[index] + 1;
    return index;
  }

  bool legacy_;
  // The record after each one in its queue, or -1.
  std::vector<qsizetype> next_;
  // Fronts are stored plus one, so a new key's zero means "empty".
  Queues byKey_;
  Queues workshop_;
  Queues other_;
};

}  // namespace

ModsManager::ModList* ModsManager::read_config(const QString& path,
                                               const std::optional<QString>& string) {
  if (!string) {
    const QFileInfo entry(path);
    if (!entry.isFile()) {
      if (const QString why = notAFile(entry); !why.isEmpty()) logUnreadList(path, why);
      return &config;
    }
  }
  try {
    const bool fromText = string && !string->isEmpty();
    const QString where = fromText ? QStringLiteral("(the list's text)") : path;
    QString unread;  // why the file gave no tree
    const soup::DocumentPtr document =
        fromText ? soup::parseXml(*string) : soup::xml(path, &unread);
    const soup::ElementPtr list =
        document ? document->find(soup::Query{.predicate =
                                                  [](const soup::Element& e) {
                                                    const QString name = pycompat::lower(e.name());
                                                    return name == QLatin1String("activemods") ||
                                                           name == QLatin1String("modids");
                                                  }})
                 : nullptr;
    if (!list) {
      logUnreadList(where, !unread.isEmpty()
                               ? unread
                               : QStringLiteral("it holds no activeMods or modIds element"));
      return nullptr;
    }

    QStringList entries;
    for (const soup::ElementPtr& li : list->findAll(QStringLiteral("li")))
      entries.append(pycompat::strip(li->text()));
    klog::info(QStringLiteral("ModsConfig.xml content:\n\n") + entries.join(QLatin1Char('\n')) +
               QLatin1Char('\n'));

    diffs = entries;
    configVer = versionNumber(listVersionText(*document));

    const std::optional<double> gameVersion = versionNumber(version);
    bool legacy = legacyList(configVer);
    if (gameVersion) {
      legacy = legacy || *gameVersion <= 1.0;
    } else {
      // Matching nothing would have a later save write an empty list.
      klog::warning(QStringLiteral("Game version unknown (") + version.value_or(QString()) +
                    QStringLiteral("): the active list is matched by its own version"));
    }

    Matcher matcher(mods, legacy);
    std::vector<bool> taken(mods.size(), false);
    // Copies of one entry match in list order, so the unmatched ones are the
    // copies that removing the first equal one per match would leave.
    QStringList missing;
    for (const QString& entry : entries) {
      const qsizetype index = matcher.take(entry);
      if (index < 0) {
        missing.append(entry);
        continue;
      }
      config.push_back(mods[index]);
      taken[index] = true;
    }
    diffs = std::move(missing);
    ModList rest;
    rest.reserve(mods.size() - config.size());
    for (size_t i = 0; i < mods.size(); ++i) {
      if (!taken[i]) rest.push_back(std::move(mods[i]));
    }
    mods = std::move(rest);
  } catch (const std::exception&) {
    return nullptr;
  }
  return &config;
}
