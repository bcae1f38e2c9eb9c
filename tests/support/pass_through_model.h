#pragma once

// A scale model file whose UpConv7 passes the colour through: every convolution carries
// each channel straight on (centre tap 1), and the transposed convolution spreads each
// pixel evenly over its 4 × 4 footprint. A flat image stays flat; shapes keep their place.

#include "support/waifu2x_reference.h"
#include "waifu2x/srcnn.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

inline void passThroughWeights(waifu2x::Module& network) {
  for (auto& [name, tensor] : network.namedParameters()) {
    std::fill(tensor->data.begin(), tensor->data.end(), 0.0f);
    if (!name.endsWith(QLatin1String("/W"))) continue;
    const int k = tensor->shape[2];
    if (name.startsWith(QLatin1String("conv7"))) {
      for (int c = 0; c < std::min(tensor->shape[0], tensor->shape[1]); ++c)
        for (int u = 0; u < k * k; ++u)
          tensor->data[(static_cast<size_t>(c) * tensor->shape[1] + c) * k * k + u] = 0.25f;
    } else {
      for (int c = 0; c < std::min(tensor->shape[0], tensor->shape[1]); ++c)
        tensor->data[((static_cast<size_t>(c) * tensor->shape[1] + c) * k + k / 2) * k + k / 2] =
            1.0f;
    }
  }
}

// Writes the three-channel scale model at `path`, creating its folders.
inline void writePassThroughScaleModel(const QString& path) {
  waifu2x::UpConv7 network(3);
  passThroughWeights(network);
  QDir().mkpath(QFileInfo(path).absolutePath());
  writeNpz(path, npzArraysOf(network));
}

// The scale model where the upscaler looks for it below `programFolder`.
inline QString scaleModelPath(const QString& programFolder) {
  return programFolder + QStringLiteral("/waifu2x/models/upconv7/anime_style_scale_rgb.npz");
}

}  // namespace testsupport
