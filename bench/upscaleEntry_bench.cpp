#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "support/pass_through_model.h"
#include "utils/images/image.h"
#include "waifu2x/reconstruct.h"
#include "waifu2x/waifu2x.h"

namespace {

// A side × side "RGBA" picture with a soft alpha ramp and a fully transparent corner.
image::Image rgbaPicture(int side) {
  image::Image picture(QStringLiteral("RGBA"), side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      picture.putpixel(x, y,
                       image::Pixel{{(x * 7) % 256, (y * 5) % 256, (x + y) % 256,
                                     x < side / 4 && y < side / 4 ? 0 : (x * 2) % 256},
                                    4});
  return picture;
}

// The entry as a texture job runs it in a worker process: model loading, alpha border,
// two network passes (colour and alpha), PNG in and out, on one thread.
void BM_upscaleEntryRGBA(benchmark::State& state) {
  const int side = int(state.range(0));
  QTemporaryDir folder;
  waifu2x::setThisDirForTests(folder.filePath("waifu2x"));
  testsupport::writePassThroughScaleModel(testsupport::scaleModelPath(folder.path()));
  const QString input = folder.filePath("tex.png");
  rgbaPicture(side).savePng(input);
  waifu2x::setNetworkThreads(1);
  waifu2x::setProgressToStandardError(true);
  for (auto _ : state) waifu2x::main(input, folder.filePath("tex_kolvanix_upscaled.png"));
  waifu2x::setProgressToStandardError(false);
  waifu2x::setNetworkThreads(0);
  waifu2x::setThisDirForTests({});
}
BENCHMARK(BM_upscaleEntryRGBA)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the network alone costs for the same picture: two passes of one image.
void BM_upscaleTwoPasses(benchmark::State& state) {
  const int side = int(state.range(0));
  waifu2x::UpConv7 network(3);
  testsupport::passThroughWeights(network);
  network.setThreadBudget(1);
  const image::Image rgb = rgbaPicture(side).convert(QStringLiteral("RGB"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(waifu2x::reconstruct::image(rgb, network, 128, 16));
    benchmark::DoNotOptimize(waifu2x::reconstruct::image(rgb, network, 128, 16));
  }
}
BENCHMARK(BM_upscaleTwoPasses)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
