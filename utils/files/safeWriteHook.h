#pragma once

#include <QString>

#include <functional>

// Tests run this once safeWriteFile has written the bytes beside the target, before the
// rename; a hook that throws stands for a write cut short.
void setSafeWriteHookForTests(std::function<void(const QString& path)> hook);
