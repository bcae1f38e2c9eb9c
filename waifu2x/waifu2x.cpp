/*
 * Finds the model files for a set of options and turns them into networks ready to run. The folder
 * comes from model_dir or else lies beside the executable, the file names come from colour and
 * noise level, and load_models fills one network per step and hands them over in a ModelSet. The
 * thread count and the test folder are process-wide values in function-local statics, so both must
 * be set before the load that should see them.
 */
#include "waifu2x/waifu2x.h"

#include "platform/executablePath.h"
#include "platform/real_path.h"
#include "utils/text/pycompat.h"
#include "waifu2x/npz.h"

#include <QDir>
#include <QFileInfo>

namespace waifu2x {

namespace {

int& networkThreads() {
  static int threads = 0;
  return threads;
}

QString& thisDirOverride() {
  static QString folder;
  return folder;
}

QString computeThisDir() {
  const QString folder =
      pycompat::pathJoin(pycompat::dirname(platform::executablePath()), QStringLiteral("waifu2x"));
  // A path that can't be resolved stays as it was joined.
  return platform::realPath(folder, QDir::currentPath()).value_or(folder);
}

}  // namespace

// The executable's folder is worked out once, but the override is looked at on each call. The
// reference may be to the override itself, whose text changes with the next setThisDirForTests.
const QString& THISDIR() {
  static const QString computed = computeThisDir();
  const QString& override = thisDirOverride();
  return override.isEmpty() ? computed : override;
}

void setNetworkThreads(int threads) {
  networkThreads() = threads;
}

void setThisDirForTests(const QString& folder) {
  thisDirOverride() = folder;
}

NoGpuBackendError::NoGpuBackendError(int gpu)
    : std::runtime_error(
          QStringLiteral("GPU %1 was asked for, but no GPU backend is available: the upscaler "
                         "runs on the processor only (gpu -1)")
              .arg(gpu)
              .toStdString()) {}

bool ModelSet::contains(const QString& key) const {
  for (const auto& [name, network] : networks_)
    if (name == key) return true;
  return false;
}

// add doesn't refuse a repeated key; the first entry with it wins here.
Network& ModelSet::at(const QString& key) const {
  for (const auto& [name, network] : networks_)
    if (name == key) return *network;
  throw std::out_of_range("no network for step " + key.toStdString());
}

QStringList ModelSet::keys() const {
  QStringList names;
  for (const auto& entry : networks_) names << entry.first;
  return names;
}

void ModelSet::add(const QString& key, std::unique_ptr<Network> network) {
  networks_.emplace_back(key, std::move(network));
}

// A given model_dir is used as it is; otherwise the default arch leads to "models/upconv7" under
// THISDIR().
QString modelFolder(const UpscalerOptions& cfg) {
  return cfg.model_dir
             ? *cfg.model_dir
             : pycompat::pathJoin(THISDIR(), QStringLiteral("models"), pycompat::lower(cfg.arch));
}

QString scaleModelFile(const UpscalerOptions& cfg) {
  return pycompat::pathJoin(modelFolder(cfg),
                            QStringLiteral("anime_style_scale_%1.npz").arg(cfg.color));
}

ModelSet load_models(const UpscalerOptions& cfg) {
  const int ch = cfg.color == QLatin1String("rgb") ? 3 : 1;
  const QString folder = modelFolder(cfg);
  auto file = [&](const QString& name) { return pycompat::pathJoin(folder, name); };
  const QString level = QString::number(cfg.noise_level);
  const QString scaleFile = scaleModelFile(cfg);
  const QString noiseFile =
      file(QStringLiteral("anime_style_noise%1_%2.npz").arg(level, cfg.color));
  const QString combinedFile =
      file(QStringLiteral("anime_style_noise%1_scale_%2.npz").arg(level, cfg.color));
  auto load = [&](const QString& path) {
    const auto found = archs().find(cfg.arch);
    if (found == archs().end())
      throw std::out_of_range("no architecture named " + cfg.arch.toStdString());
    std::unique_ptr<Network> network = found->second(ch);
    loadParameters(*network, path);
    if (networkThreads() > 0) network->setThreadBudget(networkThreads());
    return network;
  };

  ModelSet models;
  bool fallBack = false;
  if (cfg.method == QLatin1String("noise_scale")) {
    // Anything at the path passes, a folder too; reading it then fails.
    if (QFileInfo::exists(combinedFile)) {
      models.add(QStringLiteral("noise_scale"), load(combinedFile));
      models.add(QStringLiteral("alpha"), load(scaleFile));
    } else {
      // Without the combined file two networks take over: run then denoises with "noise" and
      // enlarges with "scale".
      fallBack = true;
    }
  }
  if (cfg.method == QLatin1String("scale") || fallBack)
    models.add(QStringLiteral("scale"), load(scaleFile));
  if (cfg.method == QLatin1String("noise") || fallBack)
    models.add(QStringLiteral("noise"),
               load(QFileInfo::exists(noiseFile) ? noiseFile : combinedFile));
  // Comes after the loading, so a missing model file is reported before the gpu.
  if (cfg.gpu >= 0) throw NoGpuBackendError(cfg.gpu);
  return models;
}

}  // namespace waifu2x
