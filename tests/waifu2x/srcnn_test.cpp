/*
 * Checks the four upscaling networks and their layers against slow, plainly written reference
 * sums. Networks come from `archs()` with all weights at zero, so tests of values first fill them
 * with random numbers or set single weights by parameter name. The same input then goes through
 * the fast code and the reference, and the results are compared within a relative tolerance, often
 * for several thread counts. Further tests fix the output sizes, the refused inputs, and the
 * names, shapes and order of the parameters.
 */
#include "waifu2x/srcnn.h"
#include "support/waifu2x_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

using namespace waifu2x;
namespace naive = testsupport::naive;
using testsupport::fillRandom;
using testsupport::randomTensor;

namespace {

// Equal up to float rounding, with a tolerance scaled to the reference's values.
void expectClose(const Tensor& actual, const Tensor& expected, float relative = 2e-4f) {
  // A mismatch returns from this helper only, before the loop below could index past the end of
  // the shorter tensor.
  ASSERT_EQ(actual.shape, expected.shape);
  // The floor keeps the tolerance above zero when the reference is all zeros.
  float scale = 1e-3f;
  for (float v : expected.data) scale = std::max(scale, std::abs(v));
  size_t bad = 0;
  // The comparison is negated so that NaN, for which every comparison is false, counts as a bad
  // element.
  for (size_t i = 0; i < actual.size(); ++i)
    if (!(std::abs(actual.data[i] - expected.data[i]) <= relative * scale)) {
      // Only the first three bad elements are printed, but all are counted, so a wholly wrong
      // tensor does not flood the log.
      if (++bad <= 3)
        ADD_FAILURE() << "element " << i << ": " << actual.data[i] << " vs " << expected.data[i]
                      << " (scale " << scale << ")";
    }
  EXPECT_EQ(bad, 0u);
}

// The returned network has zero weights; call `fillRandom` on it before comparing values, or
// everything agrees at zero.
std::unique_ptr<Network> make(const QString& arch, int ch) {
  return archs().at(arch)(ch);
}

// Applies a layer of (C, H, W) blocks to every block of a batch.
template <typename Apply>
Tensor perBlock(const Tensor& batch, Apply apply) {
  // Layers take one block at a time while the reference sums take the whole batch. Cutting the
  // batch up and stacking the results again gives both the same shape.
  std::vector<Tensor> out;
  for (int n = 0; n < batch.shape[0]; ++n) out.push_back(apply(blockOf(batch, n)));
  return stackBlocks(out);
}

// Keeps the order in which the module lists its parameters, so comparing two of these lists checks
// the order as well as names and shapes.
std::vector<std::pair<QString, std::vector<int>>> shapesOf(const Module& module) {
  std::vector<std::pair<QString, std::vector<int>>> shapes;
  for (const auto& [name, tensor] : module.namedParameters())
    shapes.emplace_back(name, tensor->shape);
  return shapes;
}

}  // namespace

// ---- Sizes ---------------------------------------------------------------------

struct SizeCase {
  // Matches a value of the table `archs()` is looked up by.
  const char* arch;
  // Size of the input; the expected output size follows below.
  int rows, columns;
  std::optional<std::pair<int, int>> result;  // absent: refused
};

class UpscalerNetworkSizes : public testing::TestWithParam<SizeCase> {};

// An output side is scale × input - 2 × offset: 142 - 14 = 128 for VGG7, 2 × 78 - 28 = 128 for
// UpConv7, 154 - 26 = 128 for ResNet10 and 2 × 90 - 52 = 128 for UpResNet10. The weights stay at
// zero because only shapes matter here.
TEST_P(UpscalerNetworkSizes, outputSizeIsInnerScaleTimesInputLessTwiceTheOffset) {
  const SizeCase& c = GetParam();
  const auto network = make(c.arch, 1);
  const Tensor batch({1, 1, c.rows, c.columns});
  // An input is refused as soon as one side would leave nothing: 14 for VGG7 and UpConv7, 26 for
  // the residual networks. One pixel more is the smallest that works, giving an output side equal
  // to the scale.
  if (!c.result) {
    EXPECT_THROW((*network)(batch), NetworkError);
    return;
  }
  const Tensor out = (*network)(batch);
  EXPECT_EQ(out.shape, (std::vector<int>{1, 1, c.result->first, c.result->second}));
}

INSTANTIATE_TEST_SUITE_P(
    UpscalerNetworks, UpscalerNetworkSizes,
    testing::Values(SizeCase{"VGG7", 142, 142, {{128, 128}}}, SizeCase{"VGG7", 15, 15, {{1, 1}}},
                    SizeCase{"VGG7", 14, 15, {}}, SizeCase{"VGG7", 15, 14, {}},
                    SizeCase{"VGG7", 20, 31, {{6, 17}}}, SizeCase{"UpConv7", 78, 78, {{128, 128}}},
                    SizeCase{"UpConv7", 15, 15, {{2, 2}}}, SizeCase{"UpConv7", 14, 15, {}},
                    SizeCase{"UpConv7", 15, 14, {}}, SizeCase{"UpConv7", 20, 31, {{12, 34}}},
                    SizeCase{"ResNet10", 154, 154, {{128, 128}}},
                    SizeCase{"ResNet10", 27, 27, {{1, 1}}}, SizeCase{"ResNet10", 26, 27, {}},
                    SizeCase{"ResNet10", 27, 26, {}}, SizeCase{"ResNet10", 27, 40, {{1, 14}}},
                    SizeCase{"UpResNet10", 90, 90, {{128, 128}}},
                    SizeCase{"UpResNet10", 154, 154, {{256, 256}}},
                    SizeCase{"UpResNet10", 27, 27, {{2, 2}}}, SizeCase{"UpResNet10", 26, 27, {}},
                    SizeCase{"UpResNet10", 27, 26, {}}, SizeCase{"UpResNet10", 27, 40, {{2, 28}}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique. The first case becomes "VGG7_142x142".
      return QStringLiteral("%1_%2x%3")
          .arg(QLatin1String(info.param.arch))
          .arg(info.param.rows)
          .arg(info.param.columns)
          .toStdString();
    });

TEST(UpscalerNetworks, attributesAndTablesFollowTheArchitecture) {
  struct Expected {
    const char* arch;
    int offset, innerScale;
  };
  // Offsets are counted in output pixels, so the networks that double the size have twice the
  // offset for the same border: UpConv7 loses 7 source pixels at each edge like VGG7, and
  // UpResNet10 loses 13 like ResNet10.
  for (const Expected& e : {Expected{"VGG7", 7, 1}, Expected{"UpConv7", 14, 2},
                            Expected{"ResNet10", 13, 1}, Expected{"UpResNet10", 26, 2}}) {
    const auto network = make(e.arch, 3);
    EXPECT_EQ(network->ch(), 3) << e.arch;
    EXPECT_EQ(network->offset(), e.offset) << e.arch;
    EXPECT_EQ(network->inner_scale(), e.innerScale) << e.arch;
  }
  EXPECT_EQ(archs().size(), 4u);
  EXPECT_EQ(table(), (std::map<QString, QString>{
                         {"0", "VGG7"}, {"1", "UpConv7"}, {"2", "ResNet10"}, {"3", "UpResNet10"}}));
  // The table leads from number to name only; a name is not a key.
  EXPECT_FALSE(table().count("UpConv7"));
}

TEST(UpscalerNetworks, batchOfTheWrongChannelCountOrRankIsRefused) {
  const auto network = make("UpConv7", 3);
  // One channel where the network expects three.
  EXPECT_THROW((*network)(Tensor({1, 1, 20, 20})), NetworkError);
  // The channel count is right, but the batch axis is missing. A single block has to be given a
  // leading 1, as the batch test further down does.
  EXPECT_THROW((*network)(Tensor({3, 20, 20})), NetworkError);
}

TEST(UpscalerNetworks, threadBudgetDefaultsToTheProcessorCount) {
  VGG7 network(1);
  EXPECT_EQ(network.threadBudget(), processorCount());
  // A budget of zero is raised to one, so there is always a thread to do the work.
  network.setThreadBudget(0);
  EXPECT_EQ(network.threadBudget(), 1);
  network.setThreadBudget(2);
  EXPECT_EQ(network.threadBudget(), 2);
}

TEST(UpscalerNetworks, failureInAParallelTaskReachesTheCaller) {
  // Tasks may run on several threads at once, so a plain integer would be a data race.
  std::atomic<int> ran{0};
  EXPECT_THROW(runParallel(50, 4,
                           [&](int task) {
                             ++ran;
                             if (task == 3) throw NetworkError("task 3");
                           }),
               NetworkError);
  // After the failure the remaining tasks may or may not have run; the test only asks that none
  // runs twice. Callers cannot rely on the others having finished.
  EXPECT_LE(ran.load(), 50);
}

// ---- Layers against the naive sums ---------------------------------------------------

TEST(UpscalerNetworks, convolutionsEqualTheNaiveSums) {
  // Kernel 1 is the size of the bridge in a narrowing block, and kernel 3 that of the other
  // convolutions. 16 threads are more than the 7 output channels or the 9 input rows, so the split
  // has to cope with idle threads.
  for (int kernel : {3, 1}) {
    Convolution2D layer(5, 7, kernel);
    fillRandom(layer, 11);
    const Tensor x = randomTensor({2, 5, 9, 12}, 3);
    const Tensor reference = naive::convolution(x, *layer.parameter("W"), *layer.parameter("b"));
    for (int threads : {1, 3, 16})
      expectClose(perBlock(x, [&](const Tensor& b) { return layer.apply(b, threads); }), reference);
  }
}

TEST(UpscalerNetworks, transposedConvolutionEqualsTheNaiveScatter) {
  Deconvolution2D layer(6, 2);
  fillRandom(layer, 5);
  const Tensor x = randomTensor({2, 6, 5, 8}, 4);
  const Tensor reference = naive::deconvolution(x, *layer.parameter("W"));
  // Each side is doubled and loses 4: 2 × 5 - 4 = 6 and 2 × 8 - 4 = 12. This layer has no bias, so
  // the reference needs the weights alone.
  EXPECT_EQ(reference.shape, (std::vector<int>{2, 2, 6, 12}));
  for (int threads : {1, 2, 7})
    expectClose(perBlock(x, [&](const Tensor& b) { return layer.apply(b, threads); }), reference);
}

TEST(UpscalerNetworks, squeezeExcitationBlockEqualsTheNaiveGate) {
  ResBlock block(8, 8, 0.1f, 4, true);
  fillRandom(block, 21);
  const Tensor x = randomTensor({3, 8, 10, 9}, 8);
  const Tensor out = block.forward(x);
  // Two convolutions of size 3 take 2 pixels each from every side length, so 10 × 9 shrinks to 6 ×
  // 5.
  EXPECT_EQ(out.shape, (std::vector<int>{3, 8, 6, 5}));
  expectClose(out, naive::resBlock(block, "", x));
}

TEST(UpscalerNetworks, narrowingBlockBridgesTheCroppedInput) {
  // Input and output differ in channels, so the input cannot simply be added to the main path; a 1
  // × 1 convolution first brings it from 64 to 32 channels.
  ResBlock block(64, 32);
  EXPECT_TRUE(block.hasChild("conv_bridge"));
  EXPECT_EQ(shapesOf(block),
            (std::vector<std::pair<QString, std::vector<int>>>{{"conv1/W", {32, 64, 3, 3}},
                                                               {"conv1/b", {32}},
                                                               {"conv2/W", {32, 32, 3, 3}},
                                                               {"conv2/b", {32}},
                                                               {"conv_bridge/W", {32, 64, 1, 1}},
                                                               {"conv_bridge/b", {32}}}));
  fillRandom(block, 2);
  const Tensor x = randomTensor({1, 64, 9, 8}, 9);
  expectClose(block.forward(x), naive::resBlock(block, "", x));

  // With the main path at zero the result is the bridge of the cropped input alone.
  for (const char* name : {"conv2/W", "conv2/b"})
    std::fill(block.parameter(name)->data.begin(), block.parameter(name)->data.end(), 0.0f);
  // The crop removes 2 pixels at each edge, as the two convolutions of the main path do, so 9 × 8
  // becomes 5 × 4 on both paths. conv1 can keep its random weights, because the zeros in conv2
  // cancel whatever it gives.
  expectClose(block.forward(x), naive::conv(block, "conv_bridge", naive::crop(x, 2)));
}

TEST(UpscalerNetworks, blockHiddenWidthIsTheIntegerQuotient) {
  // 50 / 16 is 3.125, and the hidden layer gets 3 units. Rounding up would give shapes that do not
  // fit the expected ones. With equal channel counts there is no bridge.
  ResBlock block(50, 50, 0.1f, 16, true);
  EXPECT_FALSE(block.hasChild("conv_bridge"));
  EXPECT_EQ(block.parameter("fc1/W")->shape, (std::vector<int>{3, 50}));
  EXPECT_EQ(block.parameter("fc2/W")->shape, (std::vector<int>{50, 3}));
  // Without the gate and the bridge, a block has just the weights and biases of its two
  // convolutions.
  EXPECT_EQ(ResBlock(64, 64).namedParameters().size(), 4u);
}

// ---- Networks against the naive sums ----------------------------------------------------

struct NetworkCase {
  // Sides are kept close to the smallest allowed, since the reference sums are slow. Most are not
  // square, so swapped rows and columns would show.
  const char* arch;
  int ch, rows, columns;
};

class UpscalerNetworkReference : public testing::TestWithParam<NetworkCase> {};

TEST_P(UpscalerNetworkReference, forwardEqualsTheNaiveSumsForAnyThreadBudget) {
  const NetworkCase& c = GetParam();
  const auto network = make(c.arch, c.ch);
  fillRandom(*network, 100);
  const Tensor x = randomTensor({2, c.ch, c.rows, c.columns}, 7);
  const Tensor reference = naive::forward(*network, x);
  // The reference is computed once and the budget changes on the same network, so a difference
  // between rounds can only come from how the work is divided.
  for (int threads : {1, 3, 8}) {
    network->setThreadBudget(threads);
    expectClose((*network)(x), reference);
  }
}

INSTANTIATE_TEST_SUITE_P(
    UpscalerNetworks, UpscalerNetworkReference,
    testing::Values(NetworkCase{"VGG7", 3, 17, 20}, NetworkCase{"VGG7", 1, 16, 15},
                    NetworkCase{"UpConv7", 3, 16, 19}, NetworkCase{"UpConv7", 1, 15, 17},
                    NetworkCase{"ResNet10", 3, 29, 30}, NetworkCase{"ResNet10", 1, 28, 27},
                    NetworkCase{"UpResNet10", 3, 28, 31}, NetworkCase{"UpResNet10", 1, 27, 29}),
    [](const auto& info) {
      return QStringLiteral("%1_ch%2")
          .arg(QLatin1String(info.param.arch))
          .arg(info.param.ch)
          .toStdString();
    });

// Results must not depend on what else is in the batch. For UpResNet10 this also means that each
// gate averages over its own block and not over the whole batch.
TEST(UpscalerNetworks, batchGivesTheResultsOfSingleRuns) {
  for (const char* arch : {"VGG7", "UpConv7", "ResNet10", "UpResNet10"}) {
    SCOPED_TRACE(arch);
    const auto network = make(arch, 3);
    fillRandom(*network, 40);
    const Tensor batch = randomTensor({3, 3, 29, 30}, 41);
    const Tensor together = (*network)(batch);
    ASSERT_EQ(together.shape[0], 3);
    for (int n = 0; n < 3; ++n) {
      Tensor alone = blockOf(batch, n);
      // `blockOf` drops the batch axis, but a network accepts only four dimensions, so a leading 1
      // is put back here and on the expected block.
      alone.shape.insert(alone.shape.begin(), 1);
      Tensor expected = blockOf(together, n);
      expected.shape.insert(expected.shape.begin(), 1);
      // Both sides come from the same code, so the tolerance is much tighter than against the
      // reference sums.
      expectClose((*network)(alone), expected, 1e-5f);
    }
  }
}

TEST(UpscalerNetworks, zeroWeightsGiveZeros) {
  for (const char* arch : {"VGG7", "UpConv7", "ResNet10", "UpResNet10"}) {
    const auto network = make(arch, 3);
    // Other tests rely on this start: they set a few weights and take all the rest to be zero.
    for (const auto& [name, tensor] : network->namedParameters())
      EXPECT_TRUE(
          std::all_of(tensor->data.begin(), tensor->data.end(), [](float v) { return v == 0; }))
          << arch << " " << name.toStdString() << " starts at zero";
    const Tensor out = (*network)(randomTensor({1, 3, 30, 30}, 1, 5));
    EXPECT_TRUE(std::all_of(out.data.begin(), out.data.end(), [](float v) { return v == 0; }))
        << arch;
  }
}

TEST(UpscalerNetworks, gatesOfZeroWeightsAreOneHalf) {
  // A gate is the sigmoid of its last layer, and the sigmoid of 0 is 0.5. The input is zero, so
  // the shortcut adds nothing and the result is exactly 1 × 0.5.
  ResBlock block(4, 4, 0.1f, 2, true);
  // conv2's bias alone makes the main path 1 everywhere; the zero gate weights halve it.
  block.parameter("conv2/b")->data.assign(4, 1.0f);
  const Tensor out = block.forward(Tensor({1, 4, 7, 7}));
  EXPECT_TRUE(std::all_of(out.data.begin(), out.data.end(), [](float v) { return v == 0.5f; }));
}

TEST(UpscalerNetworks, lastBiasOfVgg7FillsItsChannel) {
  VGG7 network(3);
  // With all weights at zero nothing of the input gets through, so the output is this bias alone:
  // 1 throughout channel 1 and 0 in the others.
  network.parameter("conv7/b")->data = {0, 1, 0};
  const Tensor out = network(randomTensor({2, 3, 16, 17}, 3));
  for (int n = 0; n < 2; ++n)
    for (int c = 0; c < 3; ++c) {
      const Tensor block = blockOf(out, n);
      // The input of 16 × 17 loses 14 in each direction, which leaves 2 × 3.
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(block.data[block.offset3(c, i, j)], c == 1 ? 1 : 0);
    }
}

TEST(UpscalerNetworks, negativeValuesAreScaledByATenthNotCut) {
  // Every layer passes channel 0 through its centre tap: six leaky layers scale a
  // negative input by 0.1⁶; a positive one passes unchanged.
  VGG7 network(1);
  for (int layer = 1; layer <= 7; ++layer) {
    Tensor& w = *network.parameter(QStringLiteral("conv%1/W").arg(layer));
    // Index (1, 1) is the centre of the 3 × 3 kernel, so a layer copies its input without shifting
    // it.
    w.data[w.offset4(0, 0, 1, 1)] = 1;
  }
  Tensor x({1, 1, 16, 15});
  // Rows have 15 elements, an odd number, so signs alternate down a column too. The two outputs
  // read elements 7 × 15 + 7 = 112 and 8 × 15 + 7 = 127, one positive and one negative, and both
  // branches below are tested.
  for (size_t i = 0; i < x.size(); ++i) x.data[i] = i % 2 ? -1.0f : 2.0f;
  const Tensor out = network(x);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 1; ++j) {
      // Each of the seven layers takes one pixel from every edge, so output (0, 0) lies over input
      // (7, 7).
      const float input = x.data[x.offset4(0, 0, i + 7, j + 7)];
      // A negative input of -1 arrives as -0.000001. Cutting negatives to zero would miss the
      // narrow tolerance below, and so would a leaky step after the seventh layer.
      const float value = out.data[out.offset4(0, 0, i, j)];
      if (input < 0)
        EXPECT_NEAR(value, -1e-6f, 1e-11f);
      else
        EXPECT_EQ(value, 2.0f);
    }
}

// ---- Parameters by name and shape -----------------------------------------------------

TEST(UpscalerNetworks, plainNetworksListTheirParametersByPath) {
  using Shapes = std::vector<std::pair<QString, std::vector<int>>>;
  // Weights are listed as output channels, input channels, rows and columns, with one bias for
  // each output channel.
  EXPECT_EQ(shapesOf(VGG7(3)), (Shapes{{"conv1/W", {32, 3, 3, 3}},
                                       {"conv1/b", {32}},
                                       {"conv2/W", {32, 32, 3, 3}},
                                       {"conv2/b", {32}},
                                       {"conv3/W", {64, 32, 3, 3}},
                                       {"conv3/b", {64}},
                                       {"conv4/W", {64, 64, 3, 3}},
                                       {"conv4/b", {64}},
                                       {"conv5/W", {128, 64, 3, 3}},
                                       {"conv5/b", {128}},
                                       {"conv6/W", {128, 128, 3, 3}},
                                       {"conv6/b", {128}},
                                       {"conv7/W", {3, 128, 3, 3}},
                                       {"conv7/b", {3}}}));
  // The last layer is the transposed convolution: its weights put the 256 input channels first and
  // the single output channel second, and it has no bias. Thus there are 13 entries where VGG7 has
  // 14.
  EXPECT_EQ(shapesOf(UpConv7(1)), (Shapes{{"conv1/W", {16, 1, 3, 3}},
                                          {"conv1/b", {16}},
                                          {"conv2/W", {32, 16, 3, 3}},
                                          {"conv2/b", {32}},
                                          {"conv3/W", {64, 32, 3, 3}},
                                          {"conv3/b", {64}},
                                          {"conv4/W", {128, 64, 3, 3}},
                                          {"conv4/b", {128}},
                                          {"conv5/W", {128, 128, 3, 3}},
                                          {"conv5/b", {128}},
                                          {"conv6/W", {256, 128, 3, 3}},
                                          {"conv6/b", {256}},
                                          {"conv7/W", {256, 1, 4, 4}}}));
}

TEST(UpscalerNetworks, residualNetworksListTheirParametersByPath) {
  const ResNet10 resnet(3);
  const UpResNet10 upresnet(1);
  // The first, bridge and last convolutions have 2 parameters each, and the five blocks 4 each: 6
  // + 20 = 26.
  EXPECT_EQ(resnet.namedParameters().size(), 26u);
  // The gates add two layers to each block, which makes 8 parameters, and the last layer has no
  // bias: 2 + 5 × 8 + 2 + 1 = 45.
  EXPECT_EQ(upresnet.namedParameters().size(), 45u);
  EXPECT_EQ(shapesOf(resnet).front(),
            (std::pair<QString, std::vector<int>>{"conv_pre/W", {64, 3, 3, 3}}));
  EXPECT_EQ(resnet.parameter("conv_post/W")->shape, (std::vector<int>{3, 64, 3, 3}));
  EXPECT_EQ(resnet.parameter("conv_post/b")->shape, (std::vector<int>{3}));
  EXPECT_EQ(resnet.parameter("res5/conv2/W")->shape, (std::vector<int>{64, 64, 3, 3}));
  EXPECT_EQ(resnet.parameter("conv_bridge/W")->shape, (std::vector<int>{64, 64, 3, 3}));
  // An unknown name gives a null pointer rather than an exception, so check the result before
  // using it when a parameter may be absent.
  EXPECT_EQ(resnet.parameter("res1/fc1/W"), nullptr);
  EXPECT_EQ(resnet.parameter("res1/conv_bridge/W"), nullptr);

  EXPECT_EQ(upresnet.parameter("conv_pre/W")->shape, (std::vector<int>{64, 1, 3, 3}));
  EXPECT_EQ(upresnet.parameter("conv_post/W")->shape, (std::vector<int>{64, 1, 4, 4}));
  EXPECT_EQ(upresnet.parameter("conv_post/b"), nullptr);
  for (int i = 1; i <= 5; ++i) {
    const QString block = QStringLiteral("res%1/").arg(i);
    // The hidden width is a quarter of the 64 channels. The two layers mirror each other, so their
    // weight shapes are swapped.
    EXPECT_EQ(upresnet.parameter(block + "fc1/W")->shape, (std::vector<int>{16, 64}));
    EXPECT_EQ(upresnet.parameter(block + "fc1/b")->shape, (std::vector<int>{16}));
    EXPECT_EQ(upresnet.parameter(block + "fc2/W")->shape, (std::vector<int>{64, 16}));
    EXPECT_EQ(upresnet.parameter(block + "fc2/b")->shape, (std::vector<int>{64}));
  }
  // Channel counts change only the first and the last layer.
  const auto one = shapesOf(ResNet10(1)), three = shapesOf(ResNet10(3));
  int differing = 0;
  // Comparing by position works because both networks list the same names in the same order.
  // conv_pre/b is not among the differences, as its length follows the 64 output channels.
  for (size_t i = 0; i < one.size(); ++i) differing += one[i] != three[i];
  EXPECT_EQ(differing, 3);  // conv_pre/W, conv_post/W, conv_post/b
}
