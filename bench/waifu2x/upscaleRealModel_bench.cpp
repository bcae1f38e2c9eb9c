#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "benchStatistics.h"
#include "utils/images/image.h"
#include "waifu2x/waifu2x.h"

namespace {

// A side × side colour picture of flat tiles with dark borders, a drawing more than a photo.
image::Image tiledPicture(int side) {
  image::Image picture(QStringLiteral("RGB"), side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const bool border = x % 32 < 2 || y % 32 < 2;
      const int tile = (x / 32) * 7 + (y / 32) * 13;
      picture.putpixel(x, y,
                       border
                           ? image::Pixel{{40, 30, 45}, 3}
                           : image::Pixel{{(tile * 37) % 256, (tile * 91) % 256, 120 + x / 8}, 3});
    }
  return picture;
}

// The entry with its defaults and the model file that ships beside the program: a
// 512 × 512 picture doubled, model loading and PNG files included.
// Argument: the threads the network may use.
void UpscaleRealModel(benchmark::State& state) {
  QTemporaryDir folder;
  const QString input = folder.filePath("picture.png");
  tiledPicture(512).savePng(input);
  waifu2x::setNetworkThreads(int(state.range(0)));
  waifu2x::setProgressToStandardError(true);
  for (auto _ : state) waifu2x::main(input, folder.filePath("picture_kolvanix_upscaled.png"));
  waifu2x::setProgressToStandardError(false);
  waifu2x::setNetworkThreads(0);
}
BENCHMARK(UpscaleRealModel)->Arg(2)->Arg(8)->Apply(repeatedRuns);

}  // namespace
