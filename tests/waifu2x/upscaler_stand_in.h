#pragma once

// Networks for the reconstruction tests: stand-ins that record the batches they get and
// answer with what a test asks for.

#include "utils/images/image.h"
#include "waifu2x/srcnn.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace testsupport {

class StandInNetwork : public waifu2x::Network {
 public:
  using Answer = std::function<waifu2x::Tensor(const StandInNetwork&, const waifu2x::Tensor&)>;

  StandInNetwork(int ch, int offset, int inner_scale, Answer answer)
      : Network(ch, offset, inner_scale), answer_(std::move(answer)) {}

  waifu2x::Tensor forward(const waifu2x::Tensor& batch) const override {
    calls.push_back(batch);
    return answer_(*this, batch);
  }

  // The batches of every forward call, in call order.
  mutable std::vector<waifu2x::Tensor> calls;

 protected:
  waifu2x::Tensor forwardBlock(const waifu2x::Tensor&, int) const override { return {}; }

 private:
  Answer answer_;
};

inline int outputSide(const waifu2x::Network& net, int side) {
  return side * net.inner_scale() - 2 * net.offset();
}

// The ideal network: each output pixel is the input pixel it stands for.
inline waifu2x::Tensor nearest(const StandInNetwork& net, const waifu2x::Tensor& x) {
  const int n = x.shape[0], ch = x.shape[1];
  const int rows = outputSide(net, x.shape[2]), columns = outputSide(net, x.shape[3]);
  waifu2x::Tensor y({n, ch, rows, columns});
  const int s = net.inner_scale(), o = net.offset();
  for (int b = 0; b < n; ++b)
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
          y.data[y.offset4(b, c, i, j)] = x.data[x.offset4(b, c, (i + o) / s, (j + o) / s)];
  return y;
}

// Every output value `value`.
inline StandInNetwork::Answer constant(float value) {
  return [value](const StandInNetwork& net, const waifu2x::Tensor& x) {
    waifu2x::Tensor y(
        {x.shape[0], x.shape[1], outputSide(net, x.shape[2]), outputSide(net, x.shape[3])});
    std::fill(y.data.begin(), y.data.end(), value);
    return y;
  };
}

// An 8-bit value through the network's value range and back, as the upscaler does it.
inline int roundTrip(int v) {
  return static_cast<int>(std::clamp(static_cast<float>(v) / 255.0f, 0.0f, 1.0f) * 255.0f);
}

// The same through the 64-bit accumulator of the test-time augmentation.
inline int roundTripAveraged(int v) {
  return static_cast<int>(
      std::clamp(static_cast<double>(static_cast<float>(v) / 255.0f), 0.0, 1.0) * 255.0);
}

// Pseudo-random 8-bit samples.
inline image::ImageArray randomPixels(std::vector<int> shape, unsigned seed) {
  image::ImageArray a(std::move(shape));
  for (size_t i = 0; i < a.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    a.data()[i] = static_cast<quint8>(seed >> 16);
  }
  return a;
}

}  // namespace testsupport
