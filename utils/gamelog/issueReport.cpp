#include "utils/gamelog/issueReport.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <optional>

#include "utils/markup/soup.h"
#include "utils/runtime/log.h"

namespace logExtraction {

namespace {

const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");

// The labels after which a log message quotes XML, in the order they are tried.
const QString kXmlLabels[] = {
    QStringLiteral("XML block:"),  QStringLiteral("Full node:"), QStringLiteral("Subnode:"),
    QStringLiteral("Root node:"),  QStringLiteral("Whole XML:"), QStringLiteral("Context:"),
    QStringLiteral(" from node "), QStringLiteral("\nXML:"),
};

QString quoted(const QString& text) {
  return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("\\'")) +
         QLatin1Char('\'');
}

// The method's section: its header line, then every kind with its owners.
QString ownersSection(const QString& match, const HarmonyPatches& patches) {
  QString section = QStringLiteral("\n\n") + match + QStringLiteral(" was patched by:");
  QStringList pieces = match.split(QLatin1Char('.'));
  if (pieces.size() > 2) pieces = pieces.mid(pieces.size() - 2);
  QString key = pieces.join(QLatin1Char('.'));
  if (const int cut = key.indexOf(QStringLiteral("_Patch")); cut >= 0) key.truncate(cut);
  const QList<PatchKind>* kinds = patches.find(key);
  if (!kinds) {
    klog::warning(key + QStringLiteral(" not found in harmony patches ") +
                  dumpHarmonyPatches(patches));
    return section;
  }
  for (const PatchKind& kind : *kinds)
    section += QStringLiteral("\n        ") + kind.kind.toUpper() + QStringLiteral(":\n\t") +
               kind.owners.join(QStringLiteral("\n\t"));
  return section;
}

// A frame line keeps its text up to the closing parenthesis of its arguments.
QString withoutLocationTails(const QString& text) {
  static const QRegularExpression tail(QStringLiteral(R"(\) \[.*\] in \<.*\>\:.*)"));
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line.replace(tail, QStringLiteral(")"));
  return lines.join(QLatin1Char('\n'));
}

// The part after a label that stands once in `text`, read as XML and indented
// twelve spaces a level; nothing when the label stands more than once or what
// follows it holds no element to show.
std::optional<QString> indentedXml(const QString& text, const QString& label) {
  const int at = text.indexOf(label);
  if (at < 0 || text.indexOf(label, at + label.size()) >= 0) return std::nullopt;
  const soup::DocumentPtr document = soup::get_soup_data(text.mid(at + label.size()));
  const auto& children = document->children();
  // Text the reader could make nothing of would otherwise vanish from the report.
  if (std::none_of(children.begin(), children.end(),
                   [](const soup::NodePtr& node) { return node->isElement(); }))
    return std::nullopt;
  return text.left(at) + QLatin1Char('\n') + label + QLatin1Char('\n') +
         soup::soup_prettify2(*document, 12).remove(kDeclaration);
}

}  // namespace

QString dumpHarmonyPatches(const HarmonyPatches& patches) {
  QStringList methods;
  for (const auto& [method, kinds] : patches.entries()) {
    QStringList kindTexts;
    for (const PatchKind& kind : kinds) {
      QStringList owners;
      for (const QString& owner : kind.owners) owners.append(quoted(owner));
      kindTexts.append(quoted(kind.kind) + QStringLiteral(": [") +
                       owners.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    methods.append(quoted(method) + QStringLiteral(": {") + kindTexts.join(QStringLiteral(", ")) +
                   QLatin1Char('}'));
  }
  return QLatin1Char('{') + methods.join(QStringLiteral(", ")) + QLatin1Char('}');
}

IssueReport issueReport(const QString& issue, const HarmonyPatches& patches) {
  static const QRegularExpression patch(QStringLiteral(R"(\s(\S*_Patch\d*))"));
  // Only the issue itself names methods, never the sections added for them.
  QStringList matches;
  for (auto it = patch.globalMatch(issue); it.hasNext();) matches.append(it.next().captured(0));
  QString text = issue + QLatin1Char('\n');
  for (const QString& match : matches) text += ownersSection(match, patches);

  text = withoutLocationTails(text);
  for (const QString& label : kXmlLabels) {
    if (!text.contains(label)) continue;
    try {
      if (std::optional<QString> indented = indentedXml(text, label)) text = *indented;
    } catch (const std::exception&) {
      // Unreadable XML stays as the log gave it.
    }
  }
  const int end = text.indexOf(QLatin1Char('\n'));
  return {text, end < 0 ? text : text.left(end)};
}

}  // namespace logExtraction
