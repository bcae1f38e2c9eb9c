#pragma once

#include <QTemporaryDir>
#include <memory>

#include "app/kolvanix.h"
#include "modTree.h"
#include "support/recording_prompter.h"

// Answers every question with its second button: the first fill's offer to
// download the mods the generated active list misses is skipped, and no message
// box waits for a click.
class SkippingPrompter : public testsupport::RecordingPrompter {
 public:
  int warning(const Message& message) override {
    RecordingPrompter::warning(message);
    return 1;
  }
};

// A generated machine of `count` mods (half of them active) with the window's
// settings pointing at it, built once per size and body. Its windows ask `prompter`.
struct BenchMachine {
  QTemporaryDir dir;
  ModTree tree;
  KolvanixServices services;
  std::shared_ptr<SkippingPrompter> prompter = std::make_shared<SkippingPrompter>();
};
BenchMachine& benchMachine(int count, ModTreeOptions options = {});

// The window of a machine, its first fill done. Each benchmark run builds its own
// and closes it before returning, while the application is whole.
std::unique_ptr<Kolvanix> openWindow(int count, ModTreeOptions options = {});

// Between runs: the answers of the checks and scans the last run started.
void settle(Kolvanix& window);
