#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

class QAbstractItemView;

// Tests that need the window system to themselves (a real drag finds its target
// by asking the X server which window is under the pointer, and tests running
// beside this one share the display) run again in a child process on a display
// of their own.
namespace privatedisplay {

// True inside the child, where the test body runs.
bool isChild();

// Runs the current test in a child process on a fresh virtual X server whose screen
// has `screen`'s size; the child's failures are reported as this test's. Call it when
// !isChild().
void runCurrentTestInChild(QSize screen = QSize(1024, 768));

// Drags with the mouse from `from` (a point of `source`'s viewport) to `to` (a
// point of `target`'s viewport) and drops there, as a user would. Returns once
// the drop has been delivered.
void dragWithMouse(QAbstractItemView* source, QPoint from, QAbstractItemView* target, QPoint to);

}  // namespace privatedisplay
