#include <QFile>
#include <QWebEngineScript>
#include <cstdio>
#include <cstdlib>

#include "app/kolvanix.h"
// Makes uic build the form header for this target, which the dialog header needs.
#include "dialogs/logAnalyzerDialog.h"
#include "ui_logAnalyzerDialog.h"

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

// Not built yet: the address line and the page's download button arrive with
// the Workshop browser.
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

// Not built yet: the download list's rows arrive with the Workshop browser.
void Kolvanix::openUrlInWebEngine(QListWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("openUrlInWebEngine"));
}

void Kolvanix::clearModsFromDownloadList(QListWidget*, QEvent*) {
  placeholderCalled(QStringLiteral("clearModsFromDownloadList"));
}
