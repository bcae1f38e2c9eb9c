#pragma once

// The upscaler's convolutional networks, computed on the processor with Eigen.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace waifu2x {

// A dense array of 32-bit floats in C order; network batches are (N, ch, H, W).
struct Tensor {
  std::vector<int> shape;
  std::vector<float> data;

  Tensor() = default;
  explicit Tensor(std::vector<int> shape);  // all zeros
  static size_t count(const std::vector<int>& shape);
  size_t size() const { return data.size(); }
  // Index of (n, c, i, j) in a four-dimensional array, or of (c, i, j) in a three-dimensional one.
  size_t offset4(int n, int c, int i, int j) const;
  size_t offset3(int c, int i, int j) const;
};

// A batch or a block that a network or a layer can't take.
class NetworkError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Text of a shape as the model files write it: "(16, 3, 3, 3)", "(16,)".
QString shapeText(const std::vector<int>& shape);

// Runs work(0) ... work(count - 1) on up to `threads` threads (the caller's included);
// the first exception thrown by a task is rethrown here once all threads have ended.
void runParallel(int count, int threads, const std::function<void(int)>& work);
// The processor count, at least 1.
int processorCount();

// Block `n` of a batch, as a (C, H, W) array.
Tensor blockOf(const Tensor& batch, int n);
// Blocks of one shape stacked into a batch.
Tensor stackBlocks(const std::vector<Tensor>& blocks);
// A (C, H, W) block without `margin` rows and columns on every side.
Tensor cropBlock(const Tensor& block, int margin);
void leakyRelu(Tensor& x, float slope);

// A container of named child layers and named parameters; parameters are addressed by
// the names from the container down, joined by "/", and have their full shapes (all
// zeros) from construction on.
class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  virtual ~Module();

  std::vector<std::pair<QString, Tensor*>> namedParameters();
  std::vector<std::pair<QString, const Tensor*>> namedParameters() const;
  // nullptr when the container has no parameter of that path.
  Tensor* parameter(const QString& path);
  const Tensor* parameter(const QString& path) const;
  bool hasChild(const QString& name) const;

 protected:
  template <typename Layer, typename... Args>
  Layer& addChild(const QString& name, Args&&... args) {
    auto layer = std::make_unique<Layer>(std::forward<Args>(args)...);
    Layer& added = *layer;
    items_.push_back({name, std::move(layer), nullptr});
    return added;
  }
  const Tensor& addParameter(const QString& name, std::vector<int> shape);

 private:
  struct Item {
    QString name;
    std::unique_ptr<Module> child;
    std::unique_ptr<Tensor> parameter;
  };
  template <typename Self, typename Out>
  static void collect(Self& self, const QString& prefix, Out& out);
  std::vector<Item> items_;
};

// Layers work on one (C, H, W) block; `threads` may share the block's products.
class Convolution2D : public Module {
 public:
  // Stride 1, no padding, with bias: W (out, in, k, k), b (out).
  Convolution2D(int inChannels, int outChannels, int kernel);
  Tensor apply(const Tensor& block, int threads = 1) const;

 private:
  int in_, out_, k_;
  const Tensor& W_;
  const Tensor& b_;
};

class Deconvolution2D : public Module {
 public:
  // Transposed convolution, 4 × 4 kernel, stride 2, padding 3, no bias: W (in, out, 4, 4).
  Deconvolution2D(int inChannels, int outChannels);
  Tensor apply(const Tensor& block, int threads = 1) const;

 private:
  int in_, out_;
  const Tensor& W_;
};

class Linear : public Module {
 public:
  // W (out, in), b (out).
  Linear(int inSize, int outSize);
  std::vector<float> apply(const std::vector<float>& x) const;

 private:
  int in_, out_;
  const Tensor& W_;
  const Tensor& b_;
};

// The residual block: two 3 × 3 convolutions with leaky ReLU, a 1 × 1 bridge on the cropped
// identity path when the channel counts differ, and a squeeze-excitation gate when `se`.
class ResBlock : public Module {
 public:
  ResBlock(int in_channels, int out_channels, float slope = 0.1f, int r = 16, bool se = false);
  // (C, H, W) -> (out, H - 4, W - 4).
  Tensor apply(const Tensor& block, int threads = 1) const;
  // A (N, in, H, W) batch.
  Tensor forward(const Tensor& batch) const;
  float slope() const { return slope_; }

 private:
  Convolution2D& conv1_;
  Convolution2D& conv2_;
  Convolution2D* conv_bridge_ = nullptr;
  Linear* fc1_ = nullptr;
  Linear* fc2_ = nullptr;
  float slope_;
};

// The common network interface: `ch` channels in and out, an output of
// inner_scale × size − 2 × offset per dimension, and a forward call on (N, ch, H, W).
class Network : public Module {
 public:
  Network(int ch, int offset, int inner_scale);
  int ch() const { return ch_; }
  int offset() const { return offset_; }
  int inner_scale() const { return inner_scale_; }

  // How many threads a forward call may use: the blocks of a batch are shared over
  // them, or, with fewer blocks than threads, the products inside a block.
  // The processor count by default.
  void setThreadBudget(int threads);
  int threadBudget() const { return threads_; }

  // Every block is computed by itself; the network keeps nothing between calls.
  virtual Tensor forward(const Tensor& batch) const;
  Tensor operator()(const Tensor& batch) const { return forward(batch); }

 protected:
  // One (ch, H, W) block; throws NetworkError when it is too small.
  virtual Tensor forwardBlock(const Tensor& block, int threads) const = 0;

 private:
  int ch_, offset_, inner_scale_;
  int threads_;
};

class VGG7 : public Network {
 public:
  explicit VGG7(int ch);

 protected:
  Tensor forwardBlock(const Tensor& block, int threads) const override;

 private:
  std::vector<const Convolution2D*> convs_;
};

class UpConv7 : public Network {
 public:
  explicit UpConv7(int ch);

 protected:
  Tensor forwardBlock(const Tensor& block, int threads) const override;

 private:
  std::vector<const Convolution2D*> convs_;
  const Deconvolution2D* conv7_ = nullptr;
};

// ResNet10 and UpResNet10 share everything up to the last layer.
class ResidualNetwork : public Network {
 protected:
  ResidualNetwork(int ch, int offset, int inner_scale, int r, bool se);
  Tensor trunk(const Tensor& block, int threads) const;

 private:
  const Convolution2D* conv_pre_ = nullptr;
  std::vector<const ResBlock*> blocks_;
  const Convolution2D* conv_bridge_ = nullptr;
};

class ResNet10 : public ResidualNetwork {
 public:
  explicit ResNet10(int ch);

 protected:
  Tensor forwardBlock(const Tensor& block, int threads) const override;

 private:
  const Convolution2D& conv_post_;
};

class UpResNet10 : public ResidualNetwork {
 public:
  explicit UpResNet10(int ch);

 protected:
  Tensor forwardBlock(const Tensor& block, int threads) const override;

 private:
  const Deconvolution2D& conv_post_;
};

using NetworkFactory = std::function<std::unique_ptr<Network>(int ch)>;
// Architecture name to network class.
const std::map<QString, NetworkFactory>& archs();
// Digit alias to architecture name.
const std::map<QString, QString>& table();

}  // namespace waifu2x
