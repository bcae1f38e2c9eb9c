/*
 * Computes the forward passes of four convolutional networks on the processor. Constructors
 * register their layers and weight tensors in Module, which owns them, and the layers keep
 * references, so values written through namedParameters() are what the next pass multiplies with.
 * Network::forward cuts a batch into blocks, hands them to runParallel and stacks the results;
 * each forwardBlock chains layers that may split their own products over further threads. The
 * convolutions add no padding, so blocks shrink on the way and skip paths are cropped to match.
 */
#include "waifu2x/srcnn.h"

#include <Eigen/Core>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace waifu2x {

namespace {

using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstRowMap = Eigen::Map<const RowMatrix>;
using StridedRowMap = Eigen::Map<RowMatrix, 0, Eigen::OuterStride<>>;
using ConstVectorMap = Eigen::Map<const Eigen::VectorXf>;

// A patch matrix larger than this many floats is built and multiplied in row bands,
// so a band stays in the caches and several threads can share a block.
constexpr size_t kPatchBudget = size_t(1) << 20;

// The layers wrap raw pointers in Eigen maps sized from their own channel counts, so a wrong shape
// has to be stopped before a map is built. The rank is tested first because shape[0] can't be read
// from an empty shape.
void requireBlock(const Tensor& block, int channels, const char* layer) {
  if (block.shape.size() != 3 || block.shape[0] != channels)
    throw NetworkError(QStringLiteral("%1 expects %2 input channels, got an array of shape %3")
                           .arg(QLatin1String(layer))
                           .arg(channels)
                           .arg(shapeText(block.shape))
                           .toStdString());
}

// Runs after requireBlock, which makes shape[1] and shape[2] readable. Two rows under a 3 × 3
// kernel give 2 - 3 + 1 = 0 output rows and end here, before Convolution2D::apply divides by the
// column count.
void requireOutput(int rows, int columns, const Tensor& block, const char* layer) {
  if (rows < 1 || columns < 1)
    throw NetworkError(QStringLiteral("%1: an input of %2 × %3 gives no output")
                           .arg(QLatin1String(layer))
                           .arg(block.shape[1])
                           .arg(block.shape[2])
                           .toStdString());
}

}  // namespace

// ---- Tensor ---------------------------------------------------------------

Tensor::Tensor(std::vector<int> shape_) : shape(std::move(shape_)), data(count(shape), 0.0f) {}

// An empty shape counts as 1, the empty product, and a negative side as 0 rather than as a huge
// unsigned number. The constructor passes the member `shape`, which is declared, and so
// initialised, before `data`.
size_t Tensor::count(const std::vector<int>& shape) {
  size_t total = 1;
  for (int side : shape) total *= size_t(std::max(side, 0));
  return total;
}

// The indices are not checked against the shape. In a (2, 3, 4, 5) array, (1, 2, 3, 4) gives ((1·3
// + 2)·4 + 3)·5 + 4 = 119, the last of 120 floats.
size_t Tensor::offset4(int n, int c, int i, int j) const {
  return ((size_t(n) * size_t(shape[1]) + size_t(c)) * size_t(shape[2]) + size_t(i)) *
             size_t(shape[3]) +
         size_t(j);
}

// Neighbouring j are adjacent in memory, so callers take the offset of a row's first element and
// copy or add the whole row from there.
size_t Tensor::offset3(int c, int i, int j) const {
  return (size_t(c) * size_t(shape[1]) + size_t(i)) * size_t(shape[2]) + size_t(j);
}

QString shapeText(const std::vector<int>& shape) {
  QStringList parts;
  for (int side : shape) parts << QString::number(side);
  if (parts.size() == 1) return QStringLiteral("(%1,)").arg(parts[0]);
  return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

// ---- Threads and blocks ----------------------------------------------------

int processorCount() {
  // hardware_concurrency() returns 0 when the count can't be determined.
  return std::max(1, int(std::thread::hardware_concurrency()));
}

// The caller works through the tasks too, so 8 threads and 3 tasks start only 2 helpers. A thread
// count of 0 or 1 starts none and runs everything on the caller; a count of 0 runs nothing.
void runParallel(int count, int threads, const std::function<void(int)>& work) {
  const int helpers = std::max(0, std::min(threads, count) - 1);
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto drain = [&] {
    // The atomic increment hands each index to one thread alone. Tasks aren't assigned in advance,
    // so a thread that finishes early takes the next one.
    for (int task = next++; task < count; task = next++) {
      try {
        work(task);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        // Stops the handing out of further tasks; those already running on other threads still
        // finish.
        next = count;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(size_t(helpers));
  for (int i = 0; i < helpers; ++i) pool.emplace_back(drain);
  drain();
  // The helpers use `next`, `failure` and `work` by reference, so they must have ended before this
  // function returns or throws. After the joins `failure` can be read without the lock.
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// Needs a four-dimensional batch and an n within it. Blocks lie one after another in C order: in a
// (4, 3, 10, 10) batch, block 2 starts at float 2 · 300 = 600.
Tensor blockOf(const Tensor& batch, int n) {
  Tensor block({batch.shape[1], batch.shape[2], batch.shape[3]});
  const size_t size = block.size();
  std::copy_n(batch.data.begin() + ptrdiff_t(size * size_t(n)), size, block.data.begin());
  return block;
}

// Needs at least one block, since the shape is taken from the first, and blocks of equal size,
// since the batch is allocated from that shape alone. Each copy returns the position where the
// next one starts.
Tensor stackBlocks(const std::vector<Tensor>& blocks) {
  std::vector<int> shape{int(blocks.size())};
  shape.insert(shape.end(), blocks.front().shape.begin(), blocks.front().shape.end());
  Tensor batch(shape);
  auto out = batch.data.begin();
  for (const Tensor& block : blocks) out = std::copy(block.data.begin(), block.data.end(), out);
  return batch;
}

// Brings a skip path to the size that unpadded convolutions leave: a (64, 20, 20) block with
// margin 2 becomes (64, 16, 16). A margin that eats up a side gives a side of 0. Rows are copied
// singly because the kept parts aren't adjacent.
Tensor cropBlock(const Tensor& block, int margin) {
  const int channels = block.shape[0];
  const int rows = block.shape[1] - 2 * margin;
  const int columns = block.shape[2] - 2 * margin;
  Tensor cropped({channels, std::max(rows, 0), std::max(columns, 0)});
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < rows; ++i)
      std::copy_n(block.data.begin() + ptrdiff_t(block.offset3(c, i + margin, margin)), columns,
                  cropped.data.begin() + ptrdiff_t(cropped.offset3(c, i, 0)));
  return cropped;
}

// Works in place: with slope 0.1, -2 becomes -0.2, while zero and positive values stay as they
// are.
void leakyRelu(Tensor& x, float slope) {
  for (float& v : x.data)
    if (v < 0) v *= slope;
}

// ---- Module -----------------------------------------------------------------

Module::~Module() = default;

// Walks depth first in the order of registration and builds paths such as "res1/conv1/W". An item
// holds either a parameter or a child. Self lets one walk serve const and non-const callers; a
// unique_ptr doesn't pass constness on to its target, so for a const module it is the pointer type
// in Out that keeps the tensors read-only.
template <typename Self, typename Out>
void Module::collect(Self& self, const QString& prefix, Out& out) {
  for (auto& item : self.items_) {
    const QString path = prefix + item.name;
    if (item.parameter)
      out.emplace_back(path, item.parameter.get());
    else
      collect(*item.child, path + QLatin1Char('/'), out);
  }
}

// The pointers stay valid while the module lives, since each tensor has its own heap allocation. A
// writer must keep the length of `data`: the layers map it by their own channel and kernel sizes,
// not by the tensor's shape.
std::vector<std::pair<QString, Tensor*>> Module::namedParameters() {
  std::vector<std::pair<QString, Tensor*>> out;
  collect(*this, QString(), out);
  return out;
}

std::vector<std::pair<QString, const Tensor*>> Module::namedParameters() const {
  std::vector<std::pair<QString, const Tensor*>> out;
  collect(*this, QString(), out);
  return out;
}

// Builds the complete list on each call and searches it, so a loop over many parameters is cheaper
// with namedParameters().
Tensor* Module::parameter(const QString& path) {
  for (auto& [name, tensor] : namedParameters())
    if (name == path) return tensor;
  return nullptr;
}

// The non-const overload only reads the module, and its result goes back out as a pointer to
// const.
const Tensor* Module::parameter(const QString& path) const {
  return const_cast<Module*>(this)->parameter(path);
}

// Looks at direct children only; a parameter of that name or a layer deeper down doesn't count.
bool Module::hasChild(const QString& name) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const Item& item) { return item.child && item.name == name; });
}

// The returned reference survives later growth of items_, because only the unique_ptr moves and
// not the tensor. Layers rely on this when they bind W_ and b_ in their initialiser lists, which
// run after the Module base is built.
const Tensor& Module::addParameter(const QString& name, std::vector<int> shape) {
  items_.push_back({name, nullptr, std::make_unique<Tensor>(std::move(shape))});
  return *items_.back().parameter;
}

// ---- Layers -----------------------------------------------------------------

Convolution2D::Convolution2D(int inChannels, int outChannels, int kernel)
    : in_(inChannels),
      out_(outChannels),
      k_(kernel),
      W_(addParameter(QStringLiteral("W"), {outChannels, inChannels, kernel, kernel})),
      b_(addParameter(QStringLiteral("b"), {outChannels})) {}

// Output = W (out × in·k·k) times the patch matrix (in·k·k × positions), one band of
// output rows at a time; a patch row is a shifted row of one input plane.
Tensor Convolution2D::apply(const Tensor& block, int threads) const {
  requireBlock(block, in_, "convolution");
  const int rows = block.shape[1] - k_ + 1;
  const int columns = block.shape[2] - k_ + 1;
  requireOutput(rows, columns, block, "convolution");
  Tensor result({out_, rows, columns});
  const int depth = in_ * k_ * k_;
  // W's C order (out, in, k, k) already is this matrix, so no copy is needed. The rows of the
  // patch matrix must follow the same order of c, u and v.
  const ConstRowMap weights(W_.data.data(), out_, depth);
  const ConstVectorMap bias(b_.data.data(), out_);
  // Output rows whose patches fit the budget: 128 channels and a 3 × 3 kernel give a depth of
  // 1152, and with 200 columns 1048576 / 230400 leaves 4 rows. Very wide blocks would give 0,
  // hence the 1.
  int band = int(std::max<size_t>(1, kPatchBudget / (size_t(depth) * size_t(columns))));
  // Caps a band at the rows divided by the threads, rounded up, so that a small block is still
  // shared: 100 rows on 8 threads give at most 13 rows a band.
  band = std::min(band, (rows + threads - 1) / std::max(threads, 1));
  // With a thread count of 0 and a single row the cap is 0, which the division below couldn't
  // take.
  band = std::max(band, 1);
  const int bands = (rows + band - 1) / band;
  runParallel(bands, threads, [&](int index) {
    const int first = index * band;
    const int last = std::min(rows, first + band);
    const int width = (last - first) * columns;
    // Reused per thread: a fresh patch matrix per band costs page faults on every layer.
    thread_local std::vector<float> buffer;
    // The buffer only grows. What an earlier band left in it does no harm, since every element of
    // the mapped part is overwritten below.
    buffer.resize(std::max(buffer.size(), size_t(depth) * size_t(width)));
    Eigen::Map<RowMatrix> patches(buffer.data(), depth, width);
    for (int c = 0; c < in_; ++c)
      for (int u = 0; u < k_; ++u)
        for (int v = 0; v < k_; ++v) {
          // One matrix row holds what a single kernel element (c, u, v) meets at each output
          // position of the band. For u = 2 and v = 1, output row 0 reads input row 2 from column
          // 1 on.
          float* row = patches.row((c * k_ + u) * k_ + v).data();
          for (int i = first; i < last; ++i)
            std::memcpy(row + size_t(i - first) * size_t(columns),
                        block.data.data() + block.offset3(c, i + u, v),
                        size_t(columns) * sizeof(float));
        }
    // Views the band's rows in all output planes as one matrix, with a whole plane between its
    // rows. Bands cover separate column ranges, so threads write to `result` without a lock.
    StridedRowMap out(result.data.data() + size_t(first) * size_t(columns), out_, width,
                      Eigen::OuterStride<>(ptrdiff_t(rows) * columns));
    // noalias() writes the product straight into `result` without a temporary, which holds because
    // the output overlaps neither factor.
    out.noalias() = weights * patches;
    out.colwise() += bias;
  });
  return result;
}

Deconvolution2D::Deconvolution2D(int inChannels, int outChannels)
    : in_(inChannels),
      out_(outChannels),
      W_(addParameter(QStringLiteral("W"), {inChannels, outChannels, 4, 4})) {}

// Contributions = Wᵀ (out·4·4 × in) times the input (in × positions), then each
// contribution is added at (2i + u − 3, 2j + v − 3).
Tensor Deconvolution2D::apply(const Tensor& block, int threads) const {
  requireBlock(block, in_, "transposed convolution");
  const int height = block.shape[1];
  const int width = block.shape[2];
  // From (H - 1) · 2 + 4 - 2 · 3: a height of 3 gives 2 rows, and a height of 2 gives none and is
  // refused.
  const int rows = 2 * height - 4;
  const int columns = 2 * width - 4;
  requireOutput(rows, columns, block, "transposed convolution");
  const ConstRowMap weights(W_.data.data(), in_, out_ * 16);
  const int positions = height * width;
  RowMatrix contributions(out_ * 16, positions);
  const int band = std::max(1, (height + threads - 1) / std::max(threads, 1));
  const int bands = (height + band - 1) / band;
  runParallel(bands, threads, [&](int index) {
    // Bands are cut along input rows but counted in positions, as the matrices have one column per
    // input pixel. Each band fills its own columns of `contributions`.
    const int first = index * band * width;
    const int count = std::min(positions, first + band * width) - first;
    Eigen::Map<const RowMatrix, 0, Eigen::OuterStride<>> inputs(
        block.data.data() + first, in_, count, Eigen::OuterStride<>(positions));
    contributions.middleCols(first, count).noalias() = weights.transpose() * inputs;
  });
  // The sums are made on the calling thread after all products: contributions of neighbouring
  // input pixels land on the same output pixel, so bands adding in parallel would collide. The
  // tensor starts at zero, as += needs.
  Tensor result({out_, rows, columns});
  for (int o = 0; o < out_; ++o)
    for (int u = 0; u < 4; ++u)
      for (int v = 0; v < 4; ++v) {
        const float* source = contributions.row((o * 4 + u) * 4 + v).data();
        for (int i = 0; i < height; ++i) {
          // The padding of 3 cuts the borders: for i = 0 only u = 3 reaches row 0. With height 3
          // and 2 output rows, i = 2 and u = 1 give row 2, which is dropped.
          const int a = 2 * i + u - 3;
          if (a < 0 || a >= rows) continue;
          float* target = result.data.data() + result.offset3(o, a, 0);
          for (int j = 0; j < width; ++j) {
            const int b = 2 * j + v - 3;
            if (b >= 0 && b < columns) target[b] += source[i * width + j];
          }
        }
      }
  return result;
}

Linear::Linear(int inSize, int outSize)
    : in_(inSize),
      out_(outSize),
      W_(addParameter(QStringLiteral("W"), {outSize, inSize})),
      b_(addParameter(QStringLiteral("b"), {outSize})) {}

std::vector<float> Linear::apply(const std::vector<float>& x) const {
  // The map over x below has in_ elements whatever the vector's length, so the length is checked
  // first.
  if (int(x.size()) != in_)
    throw NetworkError(QStringLiteral("fully connected layer expects %1 values, got %2")
                           .arg(in_)
                           .arg(x.size())
                           .toStdString());
  std::vector<float> y(size_t(out_), 0.0f);
  Eigen::Map<Eigen::VectorXf>(y.data(), out_).noalias() =
      ConstRowMap(W_.data.data(), out_, in_) * ConstVectorMap(x.data(), in_) +
      ConstVectorMap(b_.data.data(), out_);
  return y;
}

// ---- ResBlock -----------------------------------------------------------------

ResBlock::ResBlock(int in_channels, int out_channels, float slope, int r, bool se)
    : conv1_(addChild<Convolution2D>(QStringLiteral("conv1"), in_channels, out_channels, 3)),
      conv2_(addChild<Convolution2D>(QStringLiteral("conv2"), out_channels, out_channels, 3)),
      slope_(slope) {
  // Without this layer the module has no "conv_bridge" parameters, so the set of parameter paths
  // depends on the channel counts, and likewise on `se` for fc1 and fc2.
  if (in_channels != out_channels)
    conv_bridge_ =
        &addChild<Convolution2D>(QStringLiteral("conv_bridge"), in_channels, out_channels, 1);
  if (se) {
    fc1_ = &addChild<Linear>(QStringLiteral("fc1"), out_channels, out_channels / r);
    fc2_ = &addChild<Linear>(QStringLiteral("fc2"), out_channels / r, out_channels);
  }
}

Tensor ResBlock::apply(const Tensor& block, int threads) const {
  Tensor a = conv1_.apply(block, threads);
  leakyRelu(a, slope_);
  a = conv2_.apply(a, threads);
  leakyRelu(a, slope_);
  // Each of the two 3 × 3 convolutions takes one pixel off every side, so a margin of 2 lines the
  // input up with `a`. The 1 × 1 bridge changes only the channel count.
  Tensor skip = cropBlock(block, 2);
  if (conv_bridge_) skip = conv_bridge_->apply(skip, threads);
  const int channels = a.shape[0];
  const size_t plane = size_t(a.shape[1]) * size_t(a.shape[2]);
  // The gate turns each channel's mean into a factor: fc1, a cut at zero, fc2, then the sigmoid,
  // which maps 0 to 0.5. The plane can't be empty here, since the convolutions throw for an input
  // without output.
  if (fc1_ && fc2_) {
    std::vector<float> gate(size_t(channels), 0.0f);
    for (int c = 0; c < channels; ++c) {
      // Summed in double, as a float sum over a large plane would lose low digits.
      double sum = 0;
      for (size_t p = 0; p < plane; ++p) sum += a.data[size_t(c) * plane + p];
      gate[size_t(c)] = float(sum / double(plane));
    }
    gate = fc1_->apply(gate);
    for (float& g : gate) g = std::max(g, 0.0f);
    gate = fc2_->apply(gate);
    for (float& g : gate) g = 1.0f / (1.0f + std::exp(-g));
    for (int c = 0; c < channels; ++c)
      for (size_t p = 0; p < plane; ++p) a.data[size_t(c) * plane + p] *= gate[size_t(c)];
  }
  // A flat loop is enough because both tensors have the shape (out, H - 4, W - 4). The skip path
  // is added after the gate and isn't scaled by it.
  for (size_t i = 0; i < a.size(); ++i) a.data[i] += skip.data[i];
  return a;
}

// Runs the blocks one after another, each on a single thread through apply()'s default argument.
Tensor ResBlock::forward(const Tensor& batch) const {
  if (batch.shape.size() != 4)
    throw NetworkError("a residual block takes a four-dimensional batch");
  std::vector<Tensor> results;
  for (int n = 0; n < batch.shape[0]; ++n) results.push_back(apply(blockOf(batch, n)));
  return stackBlocks(results);
}

// ---- Networks ---------------------------------------------------------------------

Network::Network(int ch, int offset, int inner_scale)
    : ch_(ch), offset_(offset), inner_scale_(inner_scale), threads_(processorCount()) {}

// The lower bound of 1 keeps `workers` in forward() above 0, which it divides by.
void Network::setThreadBudget(int threads) {
  threads_ = std::max(1, threads);
}

Tensor Network::forward(const Tensor& batch) const {
  if (batch.shape.size() != 4 || batch.shape[1] != ch_)
    throw NetworkError(QStringLiteral("the network expects a batch of shape (N, %1, H, W), got %2")
                           .arg(ch_)
                           .arg(shapeText(batch.shape))
                           .toStdString());
  const int count = batch.shape[0];
  // stackBlocks needs a first block to take its shape from, so an empty batch is answered here
  // with the sides that the network's scale and offset give.
  if (count == 0)
    return Tensor({0, ch_, std::max(0, inner_scale_ * batch.shape[2] - 2 * offset_),
                   std::max(0, inner_scale_ * batch.shape[3] - 2 * offset_)});
  // Whole blocks per thread share the least; leftover threads go to the products.
  const int workers = std::min(threads_, count);
  // 8 threads and 3 blocks make 3 workers with 8 / 3 = 2 threads each; 2 threads and 5 blocks make
  // 2 workers with 1 each.
  const int inner = std::max(1, threads_ / workers);
  // Each task fills its own slot, so no lock is needed and the results keep the batch's order
  // whichever block finishes first.
  std::vector<Tensor> results(static_cast<size_t>(count));
  runParallel(count, workers,
              [&](int n) { results[size_t(n)] = forwardBlock(blockOf(batch, n), inner); });
  return stackBlocks(results);
}

namespace {

// Applies the activation after every layer it is given, so callers leave out the last layer, whose
// output must stay unactivated. `h` is a copy, and the caller's block is unchanged.
template <typename Layers>
Tensor runConvolutions(const Layers& layers, Tensor h, int threads) {
  for (const Convolution2D* layer : layers) {
    h = layer->apply(h, threads);
    leakyRelu(h, 0.1f);
  }
  return h;
}

}  // namespace

// Seven 3 × 3 convolutions each take one pixel off every side, which makes the offset 7: a side of
// 20 comes out as 6. The eight widths are the channel counts before, between and after the layers.
VGG7::VGG7(int ch) : Network(ch, 7, 1) {
  const int widths[] = {ch, 32, 32, 64, 64, 128, 128, ch};
  for (int i = 0; i < 7; ++i)
    convs_.push_back(
        &addChild<Convolution2D>(QStringLiteral("conv%1").arg(i + 1), widths[i], widths[i + 1], 3));
}

Tensor VGG7::forwardBlock(const Tensor& block, int threads) const {
  const std::vector<const Convolution2D*> hidden(convs_.begin(), convs_.end() - 1);
  return convs_.back()->apply(runConvolutions(hidden, block, threads), threads);
}

// The widths of the published upconv_7 models, whose files this network must load.
UpConv7::UpConv7(int ch) : Network(ch, 14, 2) {
  // Six convolutions leave H - 12 rows and the transposed one makes 2 · (H - 12) - 4 = 2H - 28 of
  // them, which is the offset of 14 on each side.
  const int widths[] = {ch, 16, 32, 64, 128, 128, 256};
  for (int i = 0; i < 6; ++i)
    convs_.push_back(
        &addChild<Convolution2D>(QStringLiteral("conv%1").arg(i + 1), widths[i], widths[i + 1], 3));
  conv7_ = &addChild<Deconvolution2D>(QStringLiteral("conv7"), widths[6], ch);
}

Tensor UpConv7::forwardBlock(const Tensor& block, int threads) const {
  return conv7_->apply(runConvolutions(convs_, block, threads), threads);
}

// The child names become parts of the parameter paths, so renaming one changes where its weights
// are looked up. The subclasses add "conv_post" after these, as the base is constructed first.
ResidualNetwork::ResidualNetwork(int ch, int offset, int inner_scale, int r, bool se)
    : Network(ch, offset, inner_scale) {
  conv_pre_ = &addChild<Convolution2D>(QStringLiteral("conv_pre"), ch, 64, 3);
  for (int i = 1; i <= 5; ++i)
    blocks_.push_back(&addChild<ResBlock>(QStringLiteral("res%1").arg(i), 64, 64, 0.1f, r, se));
  conv_bridge_ = &addChild<Convolution2D>(QStringLiteral("conv_bridge"), 64, 64, 3);
}

// Everything before the last layer: (ch, H, W) -> (64, H - 24, W - 24).
Tensor ResidualNetwork::trunk(const Tensor& block, int threads) const {
  Tensor pre = conv_pre_->apply(block, threads);
  leakyRelu(pre, 0.1f);
  // `pre` must outlive the blocks, since it is added again at the end; `h` starts as a copy of it.
  Tensor h = pre;
  for (const ResBlock* residual : blocks_) h = residual->apply(h, threads);
  h = conv_bridge_->apply(h, threads);
  leakyRelu(h, 0.1f);
  // The five blocks take 2 pixels off every side and conv_bridge one more, 5 · 2 + 1 = 11, so both
  // tensors have H - 24 rows when they are added.
  const Tensor skip = cropBlock(pre, 11);
  for (size_t i = 0; i < h.size(); ++i) h.data[i] += skip.data[i];
  return h;
}

ResNet10::ResNet10(int ch)
    : ResidualNetwork(ch, 13, 1, 16, false),
      conv_post_(addChild<Convolution2D>(QStringLiteral("conv_post"), 64, ch, 3)) {}

Tensor ResNet10::forwardBlock(const Tensor& block, int threads) const {
  // The trunk leaves H - 24 rows and this convolution H - 26, twice the offset of 13.
  return conv_post_.apply(trunk(block, threads), threads);
}

UpResNet10::UpResNet10(int ch)
    : ResidualNetwork(ch, 26, 2, 4, true),
      conv_post_(addChild<Deconvolution2D>(QStringLiteral("conv_post"), 64, ch)) {}

Tensor UpResNet10::forwardBlock(const Tensor& block, int threads) const {
  // The trunk leaves H - 24 rows, and 2 · (H - 24) - 4 = 2H - 52, twice the offset of 26.
  return conv_post_.apply(trunk(block, threads), threads);
}

// ---- Tables -------------------------------------------------------------------------

namespace {

template <typename Architecture>
NetworkFactory factory() {
  return [](int ch) -> std::unique_ptr<Network> { return std::make_unique<Architecture>(ch); };
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. A
// new network must be entered here to be found by name.
const std::map<QString, NetworkFactory>& archs() {
  static const std::map<QString, NetworkFactory> classes{
      {QStringLiteral("VGG7"), factory<VGG7>()},
      {QStringLiteral("UpConv7"), factory<UpConv7>()},
      {QStringLiteral("ResNet10"), factory<ResNet10>()},
      {QStringLiteral("UpResNet10"), factory<UpResNet10>()},
  };
  return classes;
}

// The values must be spelled like the keys of archs(), because a digit is resolved in two steps:
// digit to name here, then name to factory there.
const std::map<QString, QString>& table() {
  static const std::map<QString, QString> aliases{
      {QStringLiteral("0"), QStringLiteral("VGG7")},
      {QStringLiteral("1"), QStringLiteral("UpConv7")},
      {QStringLiteral("2"), QStringLiteral("ResNet10")},
      {QStringLiteral("3"), QStringLiteral("UpResNet10")},
  };
  return aliases;
}

}  // namespace waifu2x
