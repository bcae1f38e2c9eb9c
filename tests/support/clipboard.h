#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace testsupport {

// Sets the system clipboard for a test and empties it afterwards. The clipboard is the
// display's: a suite that uses it is named in scripts/test.sh, which runs such suites alone.
struct Clipboard {
  explicit Clipboard(const QString& text) { set(text); }
  ~Clipboard() { QGuiApplication::clipboard()->clear(); }
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;
  static void set(const QString& text) {
    if (text.isEmpty())
      QGuiApplication::clipboard()->clear();
    else
      QGuiApplication::clipboard()->setText(text);
  }
};

}  // namespace testsupport
