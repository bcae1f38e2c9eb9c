#pragma once

// The upscaler networks' documented sums as plain nested loops, in the order they are
// written down, for tests and benchmarks to compare the fast forward pass with; and
// seeded weights for networks and their model files.

#include "support/npz_writer.h"
#include "waifu2x/srcnn.h"

#include <cmath>
#include <stdexcept>

namespace testsupport::naive {

using waifu2x::Tensor;

inline const Tensor& param(const waifu2x::Module& module, const QString& path) {
  const Tensor* tensor = module.parameter(path);
  if (!tensor) throw std::logic_error("no parameter " + path.toStdString());
  return *tensor;
}

inline float& at(Tensor& x, int n, int c, int i, int j) {
  return x.data[x.offset4(n, c, i, j)];
}
inline float at(const Tensor& x, int n, int c, int i, int j) {
  return x.data[x.offset4(n, c, i, j)];
}

// y[n, o, i, j] = b[o] + Σ over c, u, v of W[o, c, u, v] × x[n, c, i + u, j + v].
inline Tensor convolution(const Tensor& x, const Tensor& W, const Tensor& b) {
  const int N = x.shape[0], C = x.shape[1], O = W.shape[0], k = W.shape[2];
  const int inRows = x.shape[2], inColumns = x.shape[3];
  const int H = inRows - k + 1, Wd = inColumns - k + 1;
  if (H < 1 || Wd < 1) throw std::invalid_argument("no output");
  Tensor y({N, O, H, Wd});
  const float* input = x.data.data();
  const float* weights = W.data.data();
  float* out = y.data.data();
  for (int n = 0; n < N; ++n)
    for (int o = 0; o < O; ++o)
      for (int i = 0; i < H; ++i)
        for (int j = 0; j < Wd; ++j) {
          float sum = b.data[size_t(o)];
          for (int c = 0; c < C; ++c) {
            const float* plane = input + (size_t(n) * C + c) * inRows * inColumns;
            const float* kernel = weights + (size_t(o) * C + c) * k * k;
            for (int u = 0; u < k; ++u)
              for (int v = 0; v < k; ++v)
                sum += kernel[u * k + v] * plane[size_t(i + u) * inColumns + size_t(j + v)];
          }
          *out++ = sum;
        }
  return y;
}

// W[c, o, u, v] × x[n, c, i, j] added at (2i + u − 3, 2j + v − 3); outside is dropped.
inline Tensor deconvolution(const Tensor& x, const Tensor& W) {
  const int N = x.shape[0], C = x.shape[1], O = W.shape[1];
  const int H = x.shape[2], Wd = x.shape[3];
  const int rows = 2 * H - 4, columns = 2 * Wd - 4;
  if (rows < 1 || columns < 1) throw std::invalid_argument("no output");
  Tensor y({N, O, rows, columns});
  const float* weights = W.data.data();
  for (int n = 0; n < N; ++n)
    for (int i = 0; i < H; ++i)
      for (int j = 0; j < Wd; ++j)
        for (int c = 0; c < C; ++c) {
          const float value = at(x, n, c, i, j);
          for (int o = 0; o < O; ++o) {
            const float* kernel = weights + (size_t(c) * O + o) * 16;
            float* plane = y.data.data() + (size_t(n) * O + o) * rows * columns;
            for (int u = 0; u < 4; ++u)
              for (int v = 0; v < 4; ++v) {
                const int a = 2 * i + u - 3, bb = 2 * j + v - 3;
                if (a >= 0 && a < rows && bb >= 0 && bb < columns)
                  plane[size_t(a) * columns + size_t(bb)] += kernel[u * 4 + v] * value;
              }
          }
        }
  return y;
}

inline Tensor leaky(Tensor x, float slope) {
  for (float& v : x.data) v = v >= 0 ? v : slope * v;
  return x;
}

inline Tensor crop(const Tensor& x, int m) {
  Tensor y({x.shape[0], x.shape[1], x.shape[2] - 2 * m, x.shape[3] - 2 * m});
  for (int n = 0; n < y.shape[0]; ++n)
    for (int c = 0; c < y.shape[1]; ++c)
      for (int i = 0; i < y.shape[2]; ++i)
        for (int j = 0; j < y.shape[3]; ++j) at(y, n, c, i, j) = at(x, n, c, i + m, j + m);
  return y;
}

inline Tensor add(Tensor a, const Tensor& b) {
  for (size_t i = 0; i < a.size(); ++i) a.data[i] += b.data[i];
  return a;
}

// y[n, o] = b[o] + Σ over i of W[o, i] × x[n][i].
inline std::vector<float> linear(const std::vector<float>& x, const Tensor& W, const Tensor& b) {
  std::vector<float> y(size_t(W.shape[0]));
  for (int o = 0; o < W.shape[0]; ++o) {
    float sum = b.data[size_t(o)];
    for (int i = 0; i < W.shape[1]; ++i) sum += W.data[size_t(o * W.shape[1] + i)] * x[size_t(i)];
    y[size_t(o)] = sum;
  }
  return y;
}

// The squeeze-excitation gate: the channel means through fc1, ReLU, fc2 and the sigmoid
// scale each channel plane of their block.
inline Tensor gate(Tensor a, const waifu2x::Module& net, const QString& prefix) {
  for (int n = 0; n < a.shape[0]; ++n) {
    std::vector<float> g(size_t(a.shape[1]));
    for (int c = 0; c < a.shape[1]; ++c) {
      double sum = 0;
      for (int i = 0; i < a.shape[2]; ++i)
        for (int j = 0; j < a.shape[3]; ++j) sum += at(a, n, c, i, j);
      g[size_t(c)] = float(sum / (double(a.shape[2]) * a.shape[3]));
    }
    g = linear(g, param(net, prefix + "fc1/W"), param(net, prefix + "fc1/b"));
    for (float& v : g) v = std::max(v, 0.0f);
    g = linear(g, param(net, prefix + "fc2/W"), param(net, prefix + "fc2/b"));
    for (float& v : g) v = 1.0f / (1.0f + std::exp(-v));
    for (int c = 0; c < a.shape[1]; ++c)
      for (int i = 0; i < a.shape[2]; ++i)
        for (int j = 0; j < a.shape[3]; ++j) at(a, n, c, i, j) *= g[size_t(c)];
  }
  return a;
}

inline Tensor conv(const waifu2x::Module& net, const QString& layer, const Tensor& x) {
  return convolution(x, param(net, layer + "/W"), param(net, layer + "/b"));
}

// A residual block below `prefix` ("res1/", or "" for a block by itself).
inline Tensor resBlock(const waifu2x::Module& net, const QString& prefix, const Tensor& x,
                       float slope = 0.1f) {
  Tensor a = leaky(conv(net, prefix + "conv1", x), slope);
  a = leaky(conv(net, prefix + "conv2", a), slope);
  Tensor s = crop(x, 2);
  if (net.parameter(prefix + "conv_bridge/W")) s = conv(net, prefix + "conv_bridge", s);
  if (net.parameter(prefix + "fc1/W") && net.parameter(prefix + "fc2/W")) a = gate(a, net, prefix);
  return add(a, s);
}

inline Tensor forward(const waifu2x::Network& net, const Tensor& x) {
  if (dynamic_cast<const waifu2x::VGG7*>(&net) || dynamic_cast<const waifu2x::UpConv7*>(&net)) {
    Tensor h = x;
    for (int i = 1; i <= 6; ++i) h = leaky(conv(net, QStringLiteral("conv%1").arg(i), h), 0.1f);
    if (dynamic_cast<const waifu2x::VGG7*>(&net)) return conv(net, "conv7", h);
    return deconvolution(h, param(net, "conv7/W"));
  }
  const Tensor p = leaky(conv(net, "conv_pre", x), 0.1f);
  Tensor h = p;
  for (int i = 1; i <= 5; ++i) h = resBlock(net, QStringLiteral("res%1/").arg(i), h);
  h = add(leaky(conv(net, "conv_bridge", h), 0.1f), crop(p, 11));
  if (dynamic_cast<const waifu2x::ResNet10*>(&net)) return conv(net, "conv_post", h);
  return deconvolution(h, param(net, "conv_post/W"));
}

}  // namespace testsupport::naive

namespace testsupport {

// Seeded weights: W drawn from ±1/√(fan-in) so values keep their size through the
// layers, biases from ±0.1.
inline void fillRandom(waifu2x::Module& module, std::uint32_t seed) {
  for (auto& [name, tensor] : module.namedParameters()) {
    size_t fanIn = 1;
    for (size_t d = 1; d < tensor->shape.size(); ++d) fanIn *= size_t(tensor->shape[d]);
    const bool weight = name.endsWith(QLatin1String("/W")) || name == QLatin1String("W");
    tensor->data =
        randomValues(tensor->size(), seed++, weight ? float(1.0 / std::sqrt(double(fanIn))) : 0.1f);
  }
}

inline waifu2x::Tensor randomTensor(std::vector<int> shape, std::uint32_t seed, float scale = 1) {
  waifu2x::Tensor x(std::move(shape));
  x.data = randomValues(x.size(), seed, scale);
  return x;
}

// The model-file arrays of a module's parameters, under their paths.
inline std::vector<NpyArray> npzArraysOf(const waifu2x::Module& module) {
  std::vector<NpyArray> arrays;
  for (const auto& [name, tensor] : module.namedParameters()) {
    NpyArray array;
    array.name = name;
    array.shape = tensor->shape;
    array.values = tensor->data;
    arrays.push_back(array);
  }
  return arrays;
}

}  // namespace testsupport
