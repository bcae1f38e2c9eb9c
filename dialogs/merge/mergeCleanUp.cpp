#include "dialogs/merge/mergeCleanUp.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/markup/soup.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"

namespace merging {
namespace {

const QString kUpdateFeature = QStringLiteral("HugsLib.UpdateFeatureDef");
const QString kDefName = QStringLiteral("defName");

// The log in the ANSI code page, leaving out the bytes it doesn't define.
QString decodeLog(const QByteArray& bytes) {
  if (std::optional<QString> text = platform::decodeAnsi(bytes)) return *text;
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
  void remove(const soup::Element& el) {
    removed_.insert(&el);
    if (soup::Container* parent = el.parentNode()) parents_.insert(parent);
    klog::info(el.name() + QStringLiteral(" deleted"));
  }
  void apply() {
    for (soup::Container* parent : parents_)
      parent->removeChildrenIf([this](const soup::Node& node) { return removed_.contains(&node); });
  }

 private:
  QSet<const soup::Node*> removed_;
  QSet<soup::Container*> parents_;
};

// The definitions of the reported types that hold a reported name in a defName, found
// in one walk of the tree.
class Holders {
 public:
  explicit Holders(const DuplicateTable& table) {
    for (const auto& [type, names] : table.types()) {
      types_.insert(type, int(slots_.size()));
      QHash<QString, int>& byName = slots_.emplace_back();
      for (const QString& name : names) byName.insert(name, int(holders_.size() + byName.size()));
      holders_.resize(holders_.size() + size_t(names.size()));
    }
  }

  // Walks the tree in document order; every HugsLib.UpdateFeatureDef goes to `removals`
  // and nothing inside it is looked at, as it is gone before duplicates are.
  void gather(const soup::Document& tree, Removals& removals) {
    struct Frame {
      const soup::Container* container;
      size_t next;
    };
    std::vector<Frame> stack{{&tree, 0}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto& children = top.container->children();
      if (top.next == children.size()) {
        if (!open_.empty() && open_.back().depth == stack.size()) open_.pop_back();
        stack.pop_back();
        continue;
      }
      const soup::Node& node = *children[top.next++];
      if (!node.isElement()) continue;
      const auto& el = static_cast<const soup::Element&>(node);
      if (el.name() == kUpdateFeature) {
        removals.remove(el);
        continue;
      }
      if (el.name() == kDefName) heldBy(el);
      stack.push_back({&el, 0});
      const auto type = types_.constFind(el.name());
      if (type != types_.constEnd()) {
        open_.push_back({int(definitions_.size()), *type, stack.size()});
        definitions_.push_back(&el);
      }
    }
  }

  // The definitions holding `name` as a `type`, in document order, once each.
  std::vector<const soup::Element*> of(const QString& type, const QString& name) {
    std::vector<int>& found = holders_[size_t(slots_[size_t(types_.value(type))].value(name))];
    // A nested definition's defName can come before its holder's own.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<const soup::Element*> elements;
    elements.reserve(found.size());
    for (const int index : found) elements.push_back(definitions_[size_t(index)]);
    return elements;
  }

 private:
  // A defName: each enclosing definition whose type reports its text holds it.
  void heldBy(const soup::Element& defName) {
    const std::optional<QString> text = wholeText(defName);
    if (!text) return;
    for (const Open& def : open_) {
      const QHash<QString, int>& byName = slots_[size_t(def.type)];
      const auto slot = byName.constFind(*text);
      if (slot != byName.constEnd()) holders_[size_t(*slot)].push_back(def.index);
    }
  }

  struct Open {
    int index;     // in definitions_
    int type;      // in slots_
    size_t depth;  // the walk's stack size while inside it
  };
  QHash<QString, int> types_;
  std::vector<QHash<QString, int>> slots_;  // per type: name -> index in holders_
  std::vector<std::vector<int>> holders_;
  std::vector<const soup::Element*> definitions_;  // in document order
  std::vector<Open> open_;                         // the definitions around the walk
};

}  // namespace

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
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    parts.append(type + QStringLiteral(": ") + sorted.join(QStringLiteral(", ")));
  }
  return QStringLiteral("Duplicates to clean: {") + parts.join(QStringLiteral("; ")) + u'}';
}

QString playerLogPath(const QString& cf) {
  const qsizetype cut = std::max(cf.lastIndexOf(u'/'), cf.lastIndexOf(u'\\'));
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
    line.remove(key).remove(QStringLiteral(". Skipping."));
    const QStringList pieces = line.split(named);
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
  Holders holders(table);
  holders.gather(tree, removals);
  for (const auto& [type, names] : table.types()) {
    for (const QString& name : names) {
      bool first = true;
      for (const soup::Element* el : holders.of(type, name)) {
        // Elements taken out before, or lying inside one, match nothing.
        if (removals.gone(*el)) continue;
        if (first)
          first = false;
        else
          removals.remove(*el);
      }
    }
  }
  removals.apply();
}

bool cleanUnifiedFile(const QString& unifiedXml, const DuplicateTable& table, const QString& root) {
  const std::optional<QByteArray> bytes = wholeFile::readBelow(unifiedXml, root);
  const QFileInfo entry(unifiedXml);
  // A missing tree counts as an empty one; one that can't be read (a link, a pipe) is left.
  if (!bytes && (entry.exists() || entry.isSymLink())) return false;
  soup::DocumentPtr tree;
  try {
    tree = bytes && !bytes->isEmpty() ? soup::parseXml(*bytes) : soup::create_xml();
  } catch (const std::exception&) {
    return false;
  }
  if (!tree || (bytes && !bytes->isEmpty() && !tree->find(soup::Query{}))) return false;
  pruneDefinitions(*tree, table);
  safeWriteFile(unifiedXml, soup::writtenForm(*tree), root);
  return true;
}

}  // namespace merging
