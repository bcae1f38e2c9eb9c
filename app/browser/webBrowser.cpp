#include "app/browser/webBrowser.h"

#include <QResource>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <cstdio>
#include <cstdlib>

namespace {

// The script every page of the view gets: the web channel's client library and
// the page variable `backend` bound to the window's published object.
QWebEngineScript js_bridge() {
  // Built into the web channel's library: taken from its memory, never from a file.
  const QResource library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!library.isValid()) {
    // No page could reach the window: the program cannot work and ends here.
    std::fprintf(stderr, "Failed to load qwebchannel.js with error: %s\n",
                 "the resource is missing");
    std::exit(1);
  }
  QString source = QString::fromUtf8(library.uncompressedData());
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

}  // namespace

WebBrowser::WebBrowser(QWidget* holder, QObject* backend, Hooks hooks) {
  view_ = new QWebEngineView(holder);
  view_->setObjectName(QStringLiteral("web"));
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  QWebEngineSettings::globalSettings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  // The profile outlives a view: a view made again replaces the script instead
  // of adding a second channel to every page.
  QWebEngineProfile* profile = view_->page()->profile();
  QWebEngineScriptCollection* scripts = profile->scripts();
  const QWebEngineScript bridge = js_bridge();
  for (const QWebEngineScript& old : scripts->findScripts(bridge.name())) scripts->remove(old);
  scripts->insert(bridge);

  QObject::connect(view_, &QWebEngineView::urlChanged, view_, std::move(hooks.urlChanged));
  // Bound to this profile's store now; every finished load leaves no cookie.
  QWebEngineCookieStore* cookies = profile->cookieStore();
  QObject::connect(view_, &QWebEngineView::loadFinished, cookies,
                   [cookies] { cookies->deleteAllCookies(); });
  QObject::connect(view_, &QWebEngineView::loadFinished, view_, std::move(hooks.loadFinished));

  channel_ = std::make_unique<QWebChannel>();
  channel_->registerObject(QStringLiteral("backend"), backend);
  view_->page()->setWebChannel(channel_.get());
}

WebBrowser::~WebBrowser() {
  if (view_) view_->page()->setWebChannel(nullptr);
}

QWebEngineView* WebBrowser::view() const {
  return view_;
}

QWebChannel* WebBrowser::channel() const {
  return channel_.get();
}

QUrl WebBrowser::url() const {
  return view_->url();
}

void WebBrowser::load(const QUrl& address) {
  view_->load(address);
}

void WebBrowser::back() {
  view_->back();
}

void WebBrowser::forward() {
  view_->forward();
}

void WebBrowser::toHtml(std::function<void(const QString&)> done) {
  view_->page()->toHtml(std::move(done));
}

void WebBrowser::runJavaScript(const QString& script) {
  view_->page()->runJavaScript(script);
}

Browser* WebBrowserFactory::create(QWidget* holder, QObject* backend, Browser::Hooks hooks) {
  return new WebBrowser(holder, backend, std::move(hooks));
}
