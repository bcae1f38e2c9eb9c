#include <QFile>
#include <QProgressBar>
#include <QWebEngineScript>
#include <cstdio>
#include <cstdlib>

#include "app/kolvanix.h"
// Makes uic build the form header for this target, which the dialog header needs.
#include "dialogs/logAnalyzerDialog.h"
#include "ui_logAnalyzerDialog.h"

void Kolvanix::fileSearchProgressUpdate(const SearchProgress& data) {
  fileSearchProgressBar->setMinimum(data.minimum);
  fileSearchProgressBar->setMaximum(data.maximum);
  fileSearchProgressBar->setValue(data.value);
}

// The download list arrives with the Workshop browser; until then a page's call
// changes nothing.
void Kolvanix::addModToDownloadList() {
  placeholderCalled(QStringLiteral("addModToDownloadList"));
}

QWebEngineScript Kolvanix::js_bridge() {
  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!library.open(QIODevice::ReadOnly)) {
    // No page could reach the window: the program cannot work and ends here.
    std::fprintf(stderr, "Failed to load qwebchannel.js with error: %s\n",
                 qUtf8Printable(library.errorString()));
    std::exit(1);
  }
  QString source = QString::fromUtf8(library.readAll());
  source += QStringLiteral(
      "\nvar backend;\n"
      "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
      "    backend = channel.objects.backend;\n"
      "});\n");
  QWebEngineScript script;
  script.setName(QStringLiteral("kolvanix backend"));
  script.setSourceCode(source);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentReady);
  script.setRunsOnSubFrames(true);
  return script;
}

// Not built yet beyond its last step: the saved theme and minimise choice arrive
// with the tools tab.
void Kolvanix::loadTheme(QApplication*) {
  placeholderCalled(QStringLiteral("loadTheme"));
  populate();
}

// Not built yet: the text search, the address line, the page's download button
// and the log analyzer arrive with the tools tab.
void Kolvanix::runFileSearch(const QString&) {
  placeholderCalled(QStringLiteral("runFileSearch"));
}

void Kolvanix::changeUrlVisibility() {
  placeholderCalled(QStringLiteral("changeUrlVisibility"));
}

void Kolvanix::openUrlInWeb() {
  placeholderCalled(QStringLiteral("openUrlInWeb"));
}

void Kolvanix::addButton() {
  placeholderCalled(QStringLiteral("addButton"));
}

void Kolvanix::logAnalyzer() {
  logDialog = std::make_unique<LogAnalyzerDialog>(this);
  logDialog->show();
}

// Not built yet: the theme, the font size and the search hit filter arrive with
// the tools tab.
void Kolvanix::changeTheme(QApplication*) {
  placeholderCalled(QStringLiteral("changeTheme"));
}

void Kolvanix::changeFontSize() {
  placeholderCalled(QStringLiteral("changeFontSize"));
}

void Kolvanix::fileSearchFilter() {
  placeholderCalled(QStringLiteral("fileSearchFilter"));
}

// Not built yet: the start-up parameters dialog and the download list's rows
// arrive with the tools tab.
void Kolvanix::changeStartUpParameters() {
  placeholderCalled(QStringLiteral("changeStartUpParameters"));
}

void Kolvanix::openUrlInWebEngine(QListWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("openUrlInWebEngine"));
}

void Kolvanix::clearModsFromDownloadList(QListWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("clearModsFromDownloadList"));
}
