#include "app/browserLibrary.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPluginLoader>

#include "app/browser.h"

// Qt's own setter of the OpenGL context that every context shares with; Qt exports
// it without declaring it in a public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The web engine draws in contexts shared with one made before it is loaded: it
// makes that context itself only when loaded before the application object.
void shareOpenGlContexts() {
  if (QOpenGLContext::globalShareContext()) return;
  auto* context = new QOpenGLContext(qApp);
  context->create();
  qt_gl_set_global_share_context(context);
}

}  // namespace

BrowserFactory* loadBrowserLibrary(QString* error) {
  shareOpenGlContexts();
  static QPluginLoader library(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/kolvanix_browser"));
  auto* factory = qobject_cast<BrowserFactory*>(library.instance());
  if (!factory) *error = library.errorString();
  return factory;
}
