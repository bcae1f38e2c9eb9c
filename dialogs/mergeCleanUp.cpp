/*
 * Removes from the merged Unified.xml the definitions that the game's log reported as duplicates.
 * readDuplicateReports turns the log bytes into a table of types and names; cleanUnifiedFile
 * parses the XML, lets pruneDefinitions edit the tree and writes it back. For a reported type and
 * name the first remaining definition in document order stays and later ones go, while elements
 * named by kUpdateFeature go whatever the table says. Removals are gathered while the tree is
 * intact and applied at the end, so collected positions and parent links hold during the search.
 */
#include "dialogs/mergeCleanUp.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "utils/log.h"
#include "utils/pycompat.h"
#include "utils/safeWriteFile.h"
#include "utils/soup.h"

namespace merging {
namespace {

const QString kUpdateFeature = QStringLiteral("HugsLib.UpdateFeatureDef");

// The log in the ANSI code page, leaving out the bytes it doesn't define.
QString decodeLog(const QByteArray& bytes) {
  if (std::optional<QString> text = platform::decodeAnsi(bytes)) return *text;
  // Reached only when the log as a whole fails to decode: the 256 byte values are tried singly,
  // and the log is decoded again without those that fail on their own.
  std::array<bool, 256> defined{};
  for (int byte = 0; byte < 256; ++byte)
    defined[size_t(byte)] = platform::decodeAnsi(QByteArray(1, char(byte))).has_value();
  QByteArray kept;
  kept.reserve(bytes.size());
  for (const char byte : bytes)
    if (defined[static_cast<unsigned char>(byte)]) kept.append(byte);
  return platform::decodeAnsi(kept).value_or(QString());
}

// The whole content of `defName` when it is one text (or nothing).
std::optional<QString> wholeText(const soup::Element& el) {
  const auto& children = el.children();
  // An empty defName counts as the empty name, whereas nullopt, for nested or mixed content, makes
  // pruneDefinitions skip it.
  if (children.empty()) return QString();
  if (children.size() == 1 && children.front()->kind() == soup::NodeKind::Text)
    return static_cast<const soup::TextNode&>(*children.front()).data();
  return std::nullopt;
}

// Removals gathered first and made per parent in one pass: a tree holds its definitions
// as siblings by the ten thousand.
class Removals {
 public:
  // True when `el` is taken out already, or lies inside an element that is.
  bool gone(const soup::Element& el) const {
    for (const soup::Node* node = &el; node; node = node->parentNode())
      if (removed_.contains(node)) return true;
    return false;
  }
  void remove(const soup::ElementPtr& el) {
    // Only noted here: the tree stays whole until `apply`, which is why `gone` has to consult this
    // set.
    removed_.insert(el.get());
    if (soup::Container* parent = el->parentNode()) parents_.insert(parent);
    klog::info(el->name() + QStringLiteral(" deleted"));
  }
  void apply() {
    for (soup::Container* parent : parents_)
      parent->removeChildrenIf([this](const soup::Node& node) { return removed_.contains(&node); });
  }

 private:
  QSet<const soup::Node*> removed_;
  QSet<soup::Container*> parents_;
};

}  // namespace

// Types keep the order of their first report, and a name reported twice is held once.
void DuplicateTable::add(const QString& type, const QString& name) {
  for (auto& [known, names] : types_) {
    if (known == type) {
      names.insert(name);
      return;
    }
  }
  types_.emplace_back(type, QSet<QString>{name});
}

QString DuplicateTable::describe() const {
  QStringList parts;
  for (const auto& [type, names] : types_) {
    // QSet has no fixed order; sorting gives equal sets the same text.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    parts.append(type + QStringLiteral(": ") + sorted.join(QStringLiteral(", ")));
  }
  return QStringLiteral("Duplicates to clean: {") + parts.join(QStringLiteral("; ")) + u'}';
}

QString playerLogPath(const QString& cf) {
  const qsizetype cut = std::max(cf.lastIndexOf(u'/'), cf.lastIndexOf(u'\\'));
  // `C:/Game//Config` is cut to `C:/Game/` and then trimmed to `C:/Game`. Without a separator the
  // folder is empty.
  QString folder = cut < 0 ? QString() : cf.left(cut);
  while (folder.endsWith(u'/') || folder.endsWith(u'\\')) folder.chop(1);
  return pycompat::pathJoin(folder, QStringLiteral("Player.log"));
}

DuplicateTable readDuplicateReports(const QByteArray& bytes, const QString& packageId) {
  const QString key = QStringLiteral("Mod ") + packageId + QStringLiteral(" has multiple ");
  const QString named = QStringLiteral(" named ");
  DuplicateTable table;
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  for (QString line : decodeLog(bytes).split(lineEnd)) {
    if (!line.contains(key)) continue;
    // With the id a.b, "Mod a.b has multiple Verse.ThingDefs named Foo. Skipping." becomes
    // "Verse.ThingDefs named Foo", then the pieces "Verse.ThingDefs" and "Foo". The namespace and
    // the last letter are dropped, which leaves ThingDef and Foo. Types of other namespaces keep
    // their prefix.
    line.remove(key).remove(QStringLiteral(". Skipping."));
    const QStringList pieces = line.split(named);
    // A name that itself contains " named " gives three pieces and is passed over with a warning.
    if (pieces.size() != 2) {
      klog::warning(QStringLiteral("Duplicate report not understood, skipped: ") + line);
      continue;
    }
    QString type = pieces[0];
    if (type.contains(QLatin1String("Verse.")) || type.contains(QLatin1String("Rimworld.")) ||
        type.contains(QLatin1String("RimWorld.")))
      type = type.mid(type.lastIndexOf(u'.') + 1);
    type.chop(1);
    table.add(type, pycompat::strip(pieces[1]));
  }
  return table;
}

void pruneDefinitions(soup::Document& tree, const DuplicateTable& table) {
  Removals removals;
  // Elements of the reported types by name held in a defName, gathered from one walk for
  // the elements and one for the defNames.
  QHash<QString, QHash<QString, std::vector<soup::ElementPtr>>> byType;
  for (const auto& [type, names] : table.types()) {
    auto& byName = byType[type];
    for (const QString& name : names) byName.insert(name, {});
  }
  QHash<const soup::Element*, int> position;
  soup::Query wanted;
  wanted.predicate = [&byType](const soup::Element& el) {
    return el.name() == kUpdateFeature || byType.contains(el.name());
  };
  for (const soup::ElementPtr& el : tree.findAll(wanted)) {
    if (el->name() == kUpdateFeature) removals.remove(el);
    // The size before the insertion is the element's number, so positions run 0, 1, 2 in the order
    // of the walk.
    if (byType.contains(el->name())) position.insert(el.get(), int(position.size()));
  }
  for (const soup::ElementPtr& def : tree.findAll(QStringLiteral("defName"))) {
    const std::optional<QString> text = wholeText(*def);
    if (!text) continue;
    // The walk goes on past the first match, so a defName also counts for outer definitions of
    // reported types.
    for (soup::ElementPtr up = def->parent(); up; up = up->parent()) {
      if (!position.contains(up.get())) continue;
      auto& byName = byType[up->name()];
      const auto found = byName.find(*text);
      if (found != byName.end()) found->push_back(up);
    }
  }
  const auto earlier = [&position](const soup::ElementPtr& a, const soup::ElementPtr& b) {
    return position.value(a.get()) < position.value(b.get());
  };
  for (const auto& [type, names] : table.types()) {
    auto& byName = byType[type];
    for (const QString& name : names) {
      std::vector<soup::ElementPtr>& holders = byName[name];
      // A nested definition's defName can come before its holder's own: document order.
      std::sort(holders.begin(), holders.end(), earlier);
      // Two equal defNames inside one element list it twice. Without this step the element would
      // pass as its own duplicate and be removed.
      holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
      bool first = true;
      for (const soup::ElementPtr& el : holders) {
        // Elements taken out before, or lying inside one, match nothing.
        if (removals.gone(*el)) continue;
        // With holders at positions 4, 9 and 20, the one at 4 stays and the others go. If 4 is
        // already gone, 9 is the one kept.
        if (first)
          first = false;
        else
          removals.remove(el);
      }
    }
  }
  removals.apply();
}

bool cleanUnifiedFile(const QString& unifiedXml, const DuplicateTable& table) {
  const soup::DocumentPtr tree = soup::xml(unifiedXml);
  const bool holdsSomething = QFileInfo(unifiedXml).size() > 0;
  // A file that has bytes but yields no element is reported as unreadable and not written; an
  // empty file passes this check.
  if (!tree || (holdsSomething && !tree->find(soup::Query{}))) return false;
  pruneDefinitions(*tree, table);
  safeWriteFile(unifiedXml, soup::writtenForm(*tree));
  return true;
}

}  // namespace merging
