#include "dialogs/mergeCleanUp.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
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

bool inTree(const soup::Node& node) {
  const soup::Container* up = node.parentNode();
  while (up && up->kind() != soup::NodeKind::Document) up = up->parentNode();
  return up != nullptr;
}

void removeLogged(soup::Element& el) {
  el.remove();
  klog::info(el.name() + QStringLiteral(" deleted"));
}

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
  for (const soup::ElementPtr& el : tree.findAll(kUpdateFeature)) removeLogged(*el);
  // One walk gathers the elements of every reported type with the names they hold.
  struct Candidate {
    soup::ElementPtr element;
    QSet<QString> names;
  };
  QHash<QString, std::vector<Candidate>> byType;
  for (const auto& entry : table.types()) byType.insert(entry.first, {});
  soup::Query ofTypes;
  ofTypes.predicate = [&byType](const soup::Element& el) { return byType.contains(el.name()); };
  for (const soup::ElementPtr& el : tree.findAll(ofTypes)) {
    Candidate candidate{el, {}};
    for (const soup::ElementPtr& def : el->findAll(QStringLiteral("defName")))
      if (const std::optional<QString> text = wholeText(*def)) candidate.names.insert(*text);
    byType[el->name()].push_back(std::move(candidate));
  }
  for (const auto& [type, names] : table.types()) {
    const std::vector<Candidate>& candidates = byType[type];
    for (const QString& name : names) {
      bool first = true;
      for (const Candidate& candidate : candidates) {
        // Elements taken out before, or lying inside one, match nothing.
        if (!candidate.names.contains(name) || !inTree(*candidate.element)) continue;
        if (first)
          first = false;
        else
          removeLogged(*candidate.element);
      }
    }
  }
}

bool cleanUnifiedFile(const QString& unifiedXml, const DuplicateTable& table) {
  const soup::DocumentPtr tree = soup::xml(unifiedXml);
  const bool holdsSomething = QFileInfo(unifiedXml).size() > 0;
  if (!tree || (holdsSomething && !tree->find(soup::Query{}))) return false;
  pruneDefinitions(*tree, table);
  safeWriteFile(unifiedXml, soup::writtenForm(*tree));
  return true;
}

}  // namespace merging
