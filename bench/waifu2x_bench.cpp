#include <benchmark/benchmark.h>

#include <cmath>

#include "support/waifu2x_reference.h"
#include "waifu2x/reconstruct.h"
#include "waifu2x/srcnn.h"

namespace {

using waifu2x::Tensor;
using waifu2x::UpConv7;

// The texture step doubles colour images with UpConv7 in blocks of 128 output pixels,
// that is 78 × 78 input pixels; a 256 × 256 image makes 16 of them.
constexpr int kBlockSide = 78;
constexpr int kBatch = 16;

const UpConv7& network() {
  static const std::unique_ptr<UpConv7> upconv = [] {
    auto built = std::make_unique<UpConv7>(3);
    testsupport::fillRandom(*built, 7);
    return built;
  }();
  return *upconv;
}

void BM_upconv7NaiveTile(benchmark::State& state) {
  const Tensor block = testsupport::randomTensor({1, 3, kBlockSide, kBlockSide}, 1, 0.5f);
  for (auto _ : state) benchmark::DoNotOptimize(testsupport::naive::forward(network(), block));
  state.counters["s_per_block"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_upconv7NaiveTile)->Unit(benchmark::kSecond)->UseRealTime();

// The synthetic network with a thread budget of its own.
std::unique_ptr<UpConv7> networkWithBudget(int threads) {
  auto upconv = std::make_unique<UpConv7>(3);
  for (auto& [name, tensor] : upconv->namedParameters())
    tensor->data = network().parameter(name)->data;
  upconv->setThreadBudget(threads);
  return upconv;
}

// Argument: the thread budget.
void BM_upconv7Batch16(benchmark::State& state) {
  const auto upconv = networkWithBudget(int(state.range(0)));
  const Tensor batch = testsupport::randomTensor({kBatch, 3, kBlockSide, kBlockSide}, 2, 0.5f);
  for (auto _ : state) benchmark::DoNotOptimize((*upconv)(batch));
  state.counters["s_per_block"] =
      benchmark::Counter(double(state.iterations() * kBatch),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 1 thread, 2 threads and the processor count.
void threadBudgets(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(waifu2x::processorCount())->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_upconv7Batch16)->Apply(threadBudgets);

// A 256 × 256 colour image doubled whole: its 16 tiles cut, run in one batch and joined.
// Argument: the thread budget.
void BM_upscale256(benchmark::State& state) {
  const auto upconv = networkWithBudget(int(state.range(0)));
  image::Image picture(QStringLiteral("RGB"), 256, 256);
  const Tensor noise = testsupport::randomTensor({256 * 256 * 3}, 3, 1.0f);
  for (size_t i = 0; i < noise.size(); ++i)
    picture.bits()[i] = static_cast<quint8>(std::abs(noise.data[i]) * 255.0f);
  for (auto _ : state)
    benchmark::DoNotOptimize(waifu2x::reconstruct::image(picture, *upconv, 128, kBatch));
}
BENCHMARK(BM_upscale256)->Apply(threadBudgets);

}  // namespace
