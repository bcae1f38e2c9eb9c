#pragma once

#include <QUrl>
#include <QtPlugin>
#include <functional>

class QObject;
class QString;
class QWebChannel;
class QWebEngineView;
class QWidget;

// The Workshop browser of the Downloader tab. Its web engine is the heaviest part
// of the program to load, so it lives in a library of its own that the window
// loads when the tab is first shown; the window reaches it only through this.
class Browser {
 public:
  // What the window hears of the view's pages.
  struct Hooks {
    std::function<void()> urlChanged;
    std::function<void(bool ok)> loadFinished;
  };

  virtual ~Browser() = default;

  // The view, a child of the holder it was made in, and the channel its pages
  // reach the window's backend through.
  virtual QWebEngineView* view() const = 0;
  virtual QWebChannel* channel() const = 0;

  virtual QUrl url() const = 0;
  virtual void load(const QUrl& address) = 0;
  virtual void back() = 0;
  virtual void forward() = 0;
  // The shown page's HTML, handed to `done` on the window thread once read.
  virtual void toHtml(std::function<void(const QString&)> done) = 0;
  // Runs `script` in the page's main world; its result is dropped.
  virtual void runJavaScript(const QString& script) = 0;
};

// What the browser library gives the window.
class BrowserFactory {
 public:
  virtual ~BrowserFactory() = default;
  // A view filling `holder`, JavaScript on, every page of its profile given the
  // bridge script and `backend` published on the channel as "backend", cookies
  // cleared after each load. It loads nothing yet.
  virtual Browser* create(QWidget* holder, QObject* backend, Browser::Hooks hooks) = 0;
};

#define KOLVANIX_BROWSER_FACTORY_IID "org.kolvanix.BrowserFactory/1"
Q_DECLARE_INTERFACE(BrowserFactory, KOLVANIX_BROWSER_FACTORY_IID)
