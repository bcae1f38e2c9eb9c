// The log analyzer's views of a loaded log: the issue report, the loaded mods with
// their assemblies, the Harmony patches, the issue filter and the full-log search.

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QRegExp>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <memory>
#include <utility>

#include "app/itemHelpers.h"
#include "app/kolvanix.h"
#include "dialogs/loganalyzer/logAnalyzerDialog.h"
#include "rmods/dummyMod.h"
#include "utils/gamelog/issueReport.h"
#include "utils/qt_utils.h"
#include "utils/text/pycompat.h"
#include "widgets/fontScaled.h"

namespace {

const QString kNoAssemblies = QStringLiteral("(no assemblies)");

// The row that stands in for the mods of a log that lists none.
const utils::LoadedMod kNoModsRow{
    QStringLiteral("No mods list and Harmony patches data provided, get HugsLib log"), QString(),
    QStringLiteral("(assemblies fix): No mods list and Harmony patches data provided, get HugsLib "
                   "log from in-game to get more information")};

QString lowerField(const std::optional<QString>& field) {
  return pycompat::lower(field.value_or(QString()));
}

}  // namespace

// --- issue view ---

void LogAnalyzerDialog::showIssue() {
  const QTreeWidgetItem* current = issuesTree->currentItem();
  if (!current) return;
  const logExtraction::IssueReport report =
      logExtraction::issueReport(current->data(3, Qt::UserRole).toString(), harmonyPatches);
  // Plain text whatever the log holds: as rich text the XML just indented would vanish.
  issueText->setPlainText(report.text);
  fullLogText->moveCursor(QTextCursor::Start);
  fullLogText->find(report.firstLine);
  // Setting the text finishes no editing: the occurrences are not highlighted.
  findText->setText(report.firstLine);
}

// --- loaded mods ---

void LogAnalyzerDialog::populateModsList() {
  const QIcon icon(resource_path(QStringLiteral("images/csharp.png")));
  QHeaderView* header = modsTree->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(2, QHeaderView::Fixed);
  modsTree->clear();
  modsTree->setColumnWidth(0, 10);
  modsTree->setColumnWidth(2, 10);
  fontScaled::keepIconSize(modsTree, 16);

  const bool placeholder = modsList.isEmpty();
  const QList<utils::LoadedMod> entries = placeholder ? QList{kNoModsRow} : modsList;
  QList<QTreeWidgetItem*> rows;
  rows.reserve(entries.size());
  for (int n = 0; n < entries.size(); ++n) {
    const utils::LoadedMod& entry = entries[n];
    DummyMod::Args args;
    args.name = entry.name;
    args.packageId = entry.packageId;
    args.desc = entry.line;
    const auto record = std::make_shared<DummyMod>(std::move(args));
    auto* row = new QTreeWidgetItem;
    setNumberCell(row, n);
    row->setData(0, Qt::UserRole, rowRecordVariant(record));
    row->setData(1, Qt::DisplayRole, entry.name);
    if (!placeholder && !entry.line.contains(kNoAssemblies)) row->setIcon(2, icon);
    rows.append(row);
  }
  modsTree->addTopLevelItems(rows);
}

void LogAnalyzerDialog::filterMods() {
  const QString text = pycompat::lower(searchMods->text());
  for (int i = 0; i < modsTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = modsTree->topLevelItem(i);
    const auto mod = rowRecordAs<DummyMod>(getQUserRoleData(row));
    const auto matches = [&] {
      if (!mod) return text.isEmpty();
      // The marker says the mod has no assemblies; it names none.
      return lowerField(mod->name).contains(text) || lowerField(mod->packageId).contains(text) ||
             lowerField(mod->desc).remove(kNoAssemblies).contains(text);
    };
    row->setHidden(!matches());
  }
}

void LogAnalyzerDialog::showAssemblies() {
  const QTreeWidgetItem* current = modsTree->currentItem();
  if (!current) return;
  const auto mod = rowRecordAs<DummyMod>(getQUserRoleData(current));
  const QString desc = mod ? mod->desc.value_or(QString()) : QString();
  assembliesText->clear();
  // "Name(package.id)[versions]: One(1.0), Two(2.0)"
  const int paren = desc.indexOf(QLatin1Char(')'));
  if (paren < 0) return;
  const int colon = desc.indexOf(QStringLiteral(": "), paren + 1);
  if (colon < 0) return;
  for (const QString& assembly : desc.mid(colon + 2).split(QStringLiteral(", ")))
    assembliesText->appendPlainText(pycompat::strip(assembly));
}

// --- Harmony patches ---

void LogAnalyzerDialog::populateHarmonyList() {
  harmonyTree->clear();
  QList<QTreeWidgetItem*> methods;
  methods.reserve(int(harmonyPatches.entries().size()));
  for (const auto& [method, kinds] : harmonyPatches.entries()) {
    auto* methodItem = new QTreeWidgetItem(QStringList{method});
    for (const logExtraction::PatchKind& kind : kinds) {
      auto* kindItem = new QTreeWidgetItem(methodItem, QStringList{kind.kind});
      for (const QString& owner : kind.owners) new QTreeWidgetItem(kindItem, QStringList{owner});
    }
    methods.append(methodItem);
  }
  harmonyTree->addTopLevelItems(methods);
}

void LogAnalyzerDialog::filterHarmonyPatches() {
  const QString text = pycompat::lower(searchHarmony->text());
  // Only owners are matched; a kind or a method shows while it holds a shown owner.
  for (int m = 0; m < harmonyTree->topLevelItemCount(); ++m) {
    QTreeWidgetItem* method = harmonyTree->topLevelItem(m);
    bool methodShown = false;
    for (int k = 0; k < method->childCount(); ++k) {
      QTreeWidgetItem* kind = method->child(k);
      bool kindShown = false;
      for (int o = 0; o < kind->childCount(); ++o) {
        QTreeWidgetItem* owner = kind->child(o);
        const bool shown = pycompat::lower(owner->text(0)).contains(text);
        owner->setHidden(!shown);
        kindShown = kindShown || shown;
      }
      kind->setHidden(!kindShown);
      methodShown = methodShown || kindShown;
    }
    method->setHidden(!methodShown);
  }
}

// --- issue filter and search ---

void LogAnalyzerDialog::filterNames() {
  const QString filter = pycompat::lower(filterIssues->text());
  // A leading "-" shows the issues without the rest of the text.
  const bool exclude = filter.startsWith(QLatin1Char('-'));
  const QString wanted = exclude ? filter.mid(1) : filter;
  for (int i = 0; i < issuesTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = issuesTree->topLevelItem(i);
    const bool found = pycompat::lower(row->data(3, Qt::UserRole).toString()).contains(wanted);
    row->setHidden(found == exclude);
  }
}

void LogAnalyzerDialog::search() {
  findText->setFocus();
  findText->selectAll();
}

void LogAnalyzerDialog::highlightText() {
  const QString text = fullLogText->toPlainText();
  const int wordLength = findText->text().size();
  // The search text is a pattern here; an invalid one matches nothing.
  const QRegExp expression(findText->text(), Qt::CaseInsensitive);
  // A copy of the cursor: the view's own selection and scroll position stay.
  QTextCursor cursor = fullLogText->textCursor();
  // One edit block: the document lays itself out once, not after every span.
  cursor.beginEditBlock();
  QTextCharFormat format;
  format.setBackground(fullLogText->palette().base().color());
  cursor.setPosition(0);
  cursor.setPosition(text.size(), QTextCursor::KeepAnchor);
  cursor.setCharFormat(format);
  if (wordLength > 2) {
    format.setBackground(QColor(QStringLiteral("#0080BC")));
    // Each span is as long as the search text, whatever the pattern matched.
    for (int index = expression.indexIn(text); index != -1;
         index = expression.indexIn(text, index + wordLength)) {
      const int endPos = index + wordLength;
      if (endPos > text.size()) break;
      cursor.setPosition(index);
      cursor.setPosition(endPos, QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(format);
    }
  }
  cursor.endEditBlock();
}

void LogAnalyzerDialog::findOccurance(bool backward) {
  const QString needle = findText->text();
  const bool found =
      backward ? fullLogText->find(needle, QTextDocument::FindBackward) : fullLogText->find(needle);
  // No wrap-around: the end is reported only for a text the log holds.
  if (found || !pycompat::lower(fullLogText->toPlainText()).contains(pycompat::lower(needle)))
    return;
  mainWindow->warning(QStringLiteral("information"), QStringLiteral("End of file"),
                      backward ? QStringLiteral("That is the first occurance")
                               : QStringLiteral("That is the last occurance"));
}

void LogAnalyzerDialog::findNextOccurance() {
  findOccurance(false);
}

void LogAnalyzerDialog::findPrevOccurance() {
  findOccurance(true);
}
