#pragma once

#include <QObject>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineView>
#include <memory>

#include "app/browser.h"

// The Downloader tab's web view on the Qt web engine, with the channel its pages
// call the window through.
class WebBrowser : public Browser {
 public:
  WebBrowser(QWidget* holder, QObject* backend, Hooks hooks);
  // Leaves the page without the channel before the channel goes. The view is
  // the holder's child: it outlives this only while its window is taken down.
  ~WebBrowser() override;

  QWebEngineView* view() const override;
  QWebChannel* channel() const override;
  QUrl url() const override;
  void load(const QUrl& address) override;
  void back() override;
  void forward() override;
  void toHtml(std::function<void(const QString&)> done) override;
  void runJavaScript(const QString& script) override;

 private:
  QPointer<QWebEngineView> view_;
  std::unique_ptr<QWebChannel> channel_;
};

class WebBrowserFactory : public QObject, public BrowserFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID KOLVANIX_BROWSER_FACTORY_IID)
  Q_INTERFACES(BrowserFactory)

 public:
  Browser* create(QWidget* holder, QObject* backend, Browser::Hooks hooks) override;
};
