/*
 * Sets an environment variable for root, which child processes started later inherit from this
 * one.
 */
#include "app/browserSandbox.h"

#include <QByteArray>
#include <QtGlobal>

#include "platform/processUser.h"

void prepareBrowserSandbox(bool asRoot) {
  if (asRoot) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void prepareBrowserSandbox() {
  prepareBrowserSandbox(platform::runsAsRoot());
}
