#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

namespace testsupport {

// How far the process's peak resident memory rose above its resident memory while
// `work` ran, in bytes; none where the system can't reset and report the peak
// (it runs `work` all the same).
std::optional<qint64> peakMemoryGrowth(const std::function<void()>& work);

}  // namespace testsupport
