#pragma once

#include <QTemporaryDir>
#include <memory>

#include "app/kolvanix.h"
#include "modTree.h"

// A generated machine of `count` mods (half of them active) with the window's
// settings pointing at it, built once per size.
struct BenchMachine {
  QTemporaryDir dir;
  ModTree tree;
  KolvanixServices services;
};
BenchMachine& benchMachine(int count);

// The window of a machine, its first fill done. Each benchmark run builds its own
// and closes it before returning, while the application is whole.
std::unique_ptr<Kolvanix> openWindow(int count);

// Between runs: the answers of the checks and scans the last run started.
void settle(Kolvanix& window);
