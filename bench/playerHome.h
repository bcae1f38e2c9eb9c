#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include "modTree.h"

// A player's home of generated mods, its folders stored in the settings the
// program reads under that home. The active list names installed mods only, so
// a start asks nothing and shows the window.
struct PlayerHome {
  QTemporaryDir dir;
  ModTree tree;
  PlayerHome(int count, ModTreeOptions options);
  // The settings folder of the program started over this home.
  QString settingsFolder() const;
};

// Made once per size and body.
PlayerHome& playerHome(int count, ModTreeOptions options = {});

// What the program started over `home` sees: that home, no web server (a closed
// local port) and a window that closes itself `closeAfterMs` after its lists are
// painted.
QProcessEnvironment programEnvironment(const QString& home, int closeAfterMs);

// Seconds from the spawn of `program` on `cores` to its first line that is a
// number: the moment its lists are on screen. Waits for the program to end.
double timeToFirstPaint(const QString& program, const QString& cores,
                        const QProcessEnvironment& environment);
