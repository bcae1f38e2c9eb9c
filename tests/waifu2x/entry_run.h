#pragma once

#include "waifu2x/waifu2x.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Runs the upscaler's entry and gives what it printed on standard output.
inline std::string runUpscalerEntry(const QString& input, const QString& output) {
  testing::internal::CaptureStdout();
  try {
    waifu2x::main(input, output);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

}  // namespace testsupport
