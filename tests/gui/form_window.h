#pragma once
// A window built from the main window form the way the real main window is: a QMainWindow that
// is also the form object and calls setupUi on itself, without any wiring.

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLayout>
#include <QMainWindow>
#include <QString>

#include "ui_design.h"

namespace formtest {

class FormWindow : public QMainWindow, public Ui_MainWindow {
 public:
  FormWindow() { setupUi(this); }
};

// The class a form object was built as, custom widget classes included.
QString classOf(const QObject* object);

// The named widget or layout of the form; fails the test when it is missing.
QObject* named(const QMainWindow& window, const QString& name);

// The layout that holds `item` (a widget or a nested layout) directly, or null.
QLayout* holderOf(const QMainWindow& window, const QObject* item);

struct Cell {
  int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
  bool operator==(const Cell&) const = default;
};
// Where `item` sits in its grid layout (row -1 when the holder is no grid).
Cell cellOf(QLayout* holder, const QObject* item);

}  // namespace formtest
