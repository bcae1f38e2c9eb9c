/*
 * Turns a game log into the dialog's lists and text. The log comes from a gist, a file or the
 * clipboard, is accepted by either of two marker texts, and is extracted once; the issue rows,
 * modsList and harmonyPatches are filled from that extraction before the mod and Harmony views are
 * built from them. The constructor connects the widgets first and loads last, so the first load
 * already meets a complete window.
 */
#include "dialogs/loganalyzer/logAnalyzerDialog.h"

#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextCodec>
#include <QTreeWidget>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/kolvanix.h"
#include "utils/files/textFile.h"
#include "utils/gamelog/highlighter.h"
#include "utils/json/jsonLimits.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"
#include "utils/web/soup_web.h"

namespace {

const QString kNotALog =
    QStringLiteral(
        "Kolvanix tried to load data from clipboard. Looks like it wasn't a link to HugsLib log "
        "on GitHub, nor file path to a HugsLib log file, nor HugsLib log copied into clipboard. "
        "Enter link or path manually to the field and press 'Load log' button.") +
    QStringLiteral(
        "\n\nTo get HugsLib log, you need to press Ctrl+Alt+F12 in game. It will be "
        "loaded into clipboard.");

// An absent answer becomes an exception, which loadData() turns into its fallback to the
// clipboard.
QByteArray fetch(const QString& url) {
  std::optional<http::Response> response = soup::get_html(url);
  if (!response) throw std::runtime_error("no answer from " + url.toStdString());
  return response->content();
}

// The text of the gist's "output_log.txt", where HugsLib shares its logs. Throws
// on any failure.
QString gistLog(const QString& link) {
  // Takes what follows the last slash: "gist/ab12" gives "ab12". Without a slash lastIndexOf() is
  // -1, so the whole text is the id.
  const QString id = link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
  // Encoding the id keeps a stray "?" or "#" in the pasted link from ending the path early.
  const QByteArray answer = fetch(http::Endpoints::url(
      http::Service::GitHubApi,
      QStringLiteral("gists/") + QString::fromLatin1(QUrl::toPercentEncoding(id))));
  db_utils::checkJsonNesting(answer);
  const nlohmann::json gist = nlohmann::json::parse(answer.constBegin(), answer.constEnd());
  // at() throws on a missing key and get() on a value that is no string, so a gist without this
  // file fails here instead of yielding an empty log.
  const std::string rawUrl = gist.at("files").at("output_log.txt").at("raw_url").get<std::string>();
  const QByteArray raw = fetch(QString::fromStdString(rawUrl));
  // Strict UTF-8: a raw file that is not is no log of ours.
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  const QString text =
      QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
  // remainingChars counts the bytes of a sequence cut off at the end of the file, which
  // invalidChars does not include.
  if (state.invalidChars > 0 || state.remainingChars > 0)
    throw std::runtime_error("the shared log is not UTF-8");
  return text;
}

}  // namespace

LogAnalyzerDialog::LogAnalyzerDialog(Kolvanix* mainWindow) : KolvanixDialog(mainWindow) {
  setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // Return in a field of a dialog would also press its first button, "Load log",
  // and reload the log under the search it has just run.
  for (QPushButton* button : {loadLogBttn, prevBttn, nextBttn}) button->setAutoDefault(false);

  connect(loadLogBttn, &QPushButton::clicked, this, [this] { loadData(); });
  connect(issuesTree, &QTreeWidget::itemSelectionChanged, this, [this] { showIssue(); });
  createHighlighter = std::make_unique<MyHighlighter>(issueText->document());
  connect(filterIssues, &QLineEdit::textChanged, this, [this] { filterNames(); });
  connect(searchMods, &QLineEdit::textChanged, this, [this] { filterMods(); });
  connect(searchHarmony, &QLineEdit::textChanged, this, [this] { filterHarmonyPatches(); });
  // editingFinished comes with Return and with the loss of focus, so the whole log is highlighted
  // once per finished text, not once per key.
  connect(findText, &QLineEdit::editingFinished, this, [this] { highlightText(); });
  connect(prevBttn, &QPushButton::clicked, this, [this] { findPrevOccurance(); });
  connect(nextBttn, &QPushButton::clicked, this, [this] { findNextOccurance(); });
  connect(findText, &QLineEdit::returnPressed, this, [this] { findNextOccurance(); });
  connect(modsTree, &QTreeWidget::itemSelectionChanged, this, [this] { showAssemblies(); });
  issuesTree->installEventFilter(this);
  shortcutSearchAction = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
  connect(shortcutSearchAction, &QShortcut::activated, this, [this] { search(); });
  issuesTree->setColumnWidth(0, 10);
  issuesTree->setColumnWidth(1, 60);

  // Loading here, before the window shows, puts a warning about the clipboard first.
  const QString clipboard = QGuiApplication::clipboard()->text();
  // With nothing to load, the window opens blank and without the warning.
  if (clipboard.isEmpty()) return;
  // Any other text leaves the field empty; loadData() then throws on the empty link and so reaches
  // the clipboard by its fallback.
  if (clipboard.contains(QStringLiteral("github"))) linkLineEdit->setText(clipboard);
  loadData();
}

LogAnalyzerDialog::~LogAnalyzerDialog() {
  // The base hides the window on its way out, which takes the focus from the find
  // field: its editingFinished must not reach the slots of a half-destroyed dialog.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void LogAnalyzerDialog::loadData() {
  // populateIssues() sets modsList only for a log that has a list, so without this the mods of the
  // previous log would stay.
  modsList.clear();
  harmonyPatches.clear();
  const QString link = linkLineEdit->text();
  QString data;
  try {
    if (link.contains(QStringLiteral("github")))
      data = gistLog(link);
    else if (link.isEmpty())
      throw std::runtime_error("no link or path");  // spares Qt's complaint about the empty name
    else
      data = utils::readFileContent(link);
  } catch (...) {
    // Whatever failed, the clipboard is the last source; only its rejection is shown.
    data = QGuiApplication::clipboard()->text();
  }
  // The markers are tested after the source is settled: a file that reads well but holds neither
  // is rejected without a try at the clipboard.
  if (data.contains(QStringLiteral("Loaded mods:")) ||
      data.contains(QStringLiteral("Mono path[0]"))) {
    populate(data);
  } else {
    mainWindow->warning(QStringLiteral("warning"), QStringLiteral("Issue occured"), kNotALog);
  }
}

// The issues must come first: that step fills modsList and harmonyPatches, which the other two
// only read.
void LogAnalyzerDialog::populate(const QString& string) {
  populateIssues(string);
  populateModsList();
  populateHarmonyList();
}

void LogAnalyzerDialog::populateIssues(const QString& string) {
  fullLogText->clear();
  issuesTree->clear();
  count = 0;
  const logExtraction::LogAnalysis analysis = logExtraction::extractLog(string);
  fullLogText->setPlainText(analysis.text);
  harmonyPatches.replaceFrom(analysis.harmonyPatches);
  if (analysis.modsList) modsList = *analysis.modsList;

  QFont bold;
  bold.setBold(true);
  QList<QTreeWidgetItem*> rows;
  rows.reserve(int(analysis.issues.size()));
  for (int position = 0; position < int(analysis.issues.size()); ++position) {
    const logExtraction::Issue& issue = analysis.issues[size_t(position)];
    auto* row = new QTreeWidgetItem;
    setNumberCell(row, position);
    // Stored as a number, so the column sorts 9 before 10; as text, "10" would come first.
    row->setData(1, Qt::DisplayRole, issue.count);
    row->setText(2, issue.footprints.join(QStringLiteral(", ")));
    row->setFont(2, bold);
    row->setForeground(2, QBrush(Qt::green));
    // The row shows at most 100 characters on one line. Line breaks are dropped, not replaced by
    // spaces.
    row->setText(3, pycompat::slice(QString(issue.text).remove(QLatin1Char('\n')), 0, 100));
    // The uncut text stays with the row: showIssue() builds its report from it and filterNames()
    // searches it, so a filter also finds words beyond the visible part.
    row->setData(3, Qt::UserRole, issue.text);
    rows.append(row);
  }
  issuesTree->addTopLevelItems(rows);
  count = analysis.count;
  totalIssuesLbl->setText(QStringLiteral("Issues [%1]").arg(count));
  // A log without the version line keeps the label as it was.
  if (analysis.version) gameVerLbl->setText(QStringLiteral("Game version: ") + *analysis.version);
  // Column 0 holds each row's place in the extraction, so that order is restored whatever column
  // was sorted before.
  issuesTree->sortByColumn(0, Qt::AscendingOrder);
}

// darker(60) amounts to lighter(166), which multiplies the colour's HSV value by 1.66: a value of
// 50 becomes 83.
void LogAnalyzerDialog::setNumberCell(QTreeWidgetItem* row, int number) const {
  row->setData(0, Qt::DisplayRole, number);
  row->setTextAlignment(0, Qt::AlignRight);
  row->setForeground(0, QBrush(Qt::gray));
  // A factor under 100 makes Qt's darker() lighten the colour.
  row->setBackground(0, QBrush(fullLogText->palette().base().color().darker(60)));
}

bool LogAnalyzerDialog::checkMarkers(const QString& data) {
  return logExtraction::checkMarkers(data);
}

// The rows stay in the tree. filterNames() sets the hidden state of each row afresh, so the next
// change of the filter shows a row hidden here if it matches.
void LogAnalyzerDialog::hide_issues(QTreeWidget* widget) {
  for (QTreeWidgetItem* item : widget->selectedItems()) item->setHidden(true);
}

bool LogAnalyzerDialog::eventFilter(QObject* source, QEvent* event) {
  if (event->type() == QEvent::ContextMenu && source == issuesTree) {
    QMenu menu;
    QAction* hide = menu.addAction(QStringLiteral("Hide"));
    connect(hide, &QAction::triggered, this, [this] { hide_issues(issuesTree); });
    // exec() returns only when the menu has closed, so the menu can live on the stack and the
    // hiding is done by then.
    menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return KolvanixDialog::eventFilter(source, event);
}
