#include "app/browser/webBrowser.h"

#include <QFile>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <cstdio>
#include <cstdlib>

QWebEngineScript js_bridge() {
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

  QObject::connect(view_, &QWebEngineView::urlChanged, view_,
                   [urlChanged = std::move(hooks.urlChanged)] { urlChanged(); });
  // Bound to this profile's store now; every finished load leaves no cookie.
  QWebEngineCookieStore* cookies = profile->cookieStore();
  QObject::connect(view_, &QWebEngineView::loadFinished, cookies,
                   [cookies] { cookies->deleteAllCookies(); });
  QObject::connect(view_, &QWebEngineView::loadFinished, view_,
                   [loadFinished = std::move(hooks.loadFinished)](bool ok) { loadFinished(ok); });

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
  return view_ ? view_->url() : QUrl();
}

void WebBrowser::load(const QUrl& address) {
  if (view_) view_->load(address);
}

void WebBrowser::back() {
  if (view_) view_->back();
}

void WebBrowser::forward() {
  if (view_) view_->forward();
}

void WebBrowser::toHtml(std::function<void(const QString&)> done) {
  if (view_) view_->page()->toHtml(std::move(done));
}

void WebBrowser::runJavaScript(const QString& script) {
  if (view_) view_->page()->runJavaScript(script);
}

Browser* WebBrowserFactory::create(QWidget* holder, QObject* backend, Browser::Hooks hooks) {
  return new WebBrowser(holder, backend, std::move(hooks));
}
