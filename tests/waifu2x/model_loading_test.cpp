/*
 * Checks which model files load_models picks for a set of options, and how it fails on missing or
 * damaged ones. Most tests fill a network with seeded random weights, write them as an .npz file
 * into a temporary folder, load that folder and compare the loaded weights with those written. The
 * folder that load_models searches by default is a process-wide setting, so tests that override it
 * must reset it afterwards. The parameterised suite at the end spoils one archive in a different
 * way per case and checks the error text.
 */
#include "support/npz_writer.h"
#include "support/temp_dir.h"
#include "support/waifu2x_reference.h"
#include "waifu2x/npz.h"
#include "waifu2x/waifu2x.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace waifu2x;
using testsupport::NpyArray;

namespace {

QString whatOf(const std::exception& e) {
  return QString::fromUtf8(e.what());
}

// Runs load_models expecting a failure of type `Failure` whose text holds `part`.
template <typename Failure>
void expectFailure(const UpscalerOptions& cfg, const QString& part) {
  // Only `Failure` and types derived from it are caught. Any other exception leaves the function
  // and fails the test with its own message.
  try {
    load_models(cfg);
    ADD_FAILURE() << "loaded; expected a failure naming " << part.toStdString();
  } catch (const Failure& e) {
    EXPECT_TRUE(whatOf(e).contains(part)) << e.what();
  }
}

// Options for one-channel networks, whose model files are the smallest.
UpscalerOptions luminance(const QString& arch, const QString& method = "scale") {
  // The noise level keeps its default of 1, so tests that don't set it expect file names with
  // "noise1". Colour "y" selects both the single channel and the "_y" ending of the file name.
  UpscalerOptions cfg;
  cfg.arch = arch;
  cfg.color = "y";
  cfg.method = method;
  return cfg;
}

// Gives each test its own empty program folder. Nothing is found in it until the test writes a
// model there, so every fallback is under the test's control.
class ModelLoading : public testing::Test {
 protected:
  void SetUp() override { setThisDirForTests(dir.filePath("waifu2x")); }
  // The override outlives the fixture unless it is cleared, and would leave later tests pointing
  // at a folder that is gone.
  void TearDown() override { setThisDirForTests({}); }

  // The architecture is lowercased for the folder name: "UpConv7" is looked up in
  // waifu2x/models/upconv7. Native separators match the paths quoted in error texts.
  QString modelFolder(const QString& arch) const {
    return QDir::toNativeSeparators(dir.filePath("waifu2x/models/" + arch.toLower()));
  }

  // A model file of `arch` whose weights come from `seed`; returns what it holds.
  static std::vector<NpyArray> writeModel(const QString& path, const QString& arch, int ch,
                                          std::uint32_t seed, bool stored = false) {
    // The network is built only for its parameter names and shapes. A different seed for each file
    // makes the weights tell which file was read, so loading the wrong one fails in expectWeights.
    const auto network = archs().at(arch)(ch);
    testsupport::fillRandom(*network, seed);
    std::vector<NpyArray> arrays = testsupport::npzArraysOf(*network);
    testsupport::writeNpz(path, arrays, stored);
    return arrays;
  }

  // Parameters and arrays are matched by position, which works because both lists come from the
  // same kind of network.
  static void expectWeights(const Network& network, const std::vector<NpyArray>& arrays) {
    const auto parameters = network.namedParameters();
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(parameters.size(), arrays.size());
    for (size_t i = 0; i < arrays.size(); ++i) {
      EXPECT_EQ(parameters[i].first, arrays[i].name);
      // Compared exactly, without a tolerance: loading must keep every float as it was written.
      EXPECT_TRUE(parameters[i].second->data == arrays[i].values) << arrays[i].name.toStdString();
    }
  }

  testsupport::TempDir dir;
};

TEST_F(ModelLoading, defaultsReadOnlyTheColourScaleFileOfUpConv7) {
  const QString folder = modelFolder("UpConv7");
  const auto scale = writeModel(folder + "/anime_style_scale_rgb.npz", "UpConv7", 3, 1);
  // Files that the defaults must leave alone: other methods, colours and architectures.
  writeModel(folder + "/anime_style_noise1_rgb.npz", "UpConv7", 3, 2);
  // One channel instead of three, as the "_y" name calls for.
  writeModel(folder + "/anime_style_scale_y.npz", "UpConv7", 1, 3);
  writeModel(modelFolder("VGG7") + "/anime_style_scale_rgb.npz", "VGG7", 3, 4);

  const UpscalerOptions cfg;
  EXPECT_EQ(cfg.gpu, -1);
  const ModelSet models = load_models(cfg);
  EXPECT_EQ(models.keys(), QStringList{"scale"});
  Network& network = models.at("scale");
  // The class is checked as well as the weights, since the architecture decides which network is
  // built.
  EXPECT_NE(dynamic_cast<UpConv7*>(&network), nullptr);
  EXPECT_EQ(network.ch(), 3);
  expectWeights(network, scale);
}

TEST_F(ModelLoading, luminanceGivesOneChannelAndTheYFiles) {
  const auto scale = writeModel(modelFolder("VGG7") + "/anime_style_scale_y.npz", "VGG7", 1, 5);
  UpscalerOptions cfg = luminance("VGG7");
  // The channel count is never set directly; it has to follow from colour "y".
  const ModelSet models = load_models(cfg);
  EXPECT_EQ(models.at("scale").ch(), 1);
  expectWeights(models.at("scale"), scale);
}

TEST_F(ModelLoading, noiseScaleTakesTheCombinedFileAndTheScaleFileForAlpha) {
  const QString folder = modelFolder("ResNet10");
  const auto combined = writeModel(folder + "/anime_style_noise2_scale_y.npz", "ResNet10", 1, 6);
  // Stored without compression, unlike the combined file, so one load reads both kinds of archive.
  const auto scale = writeModel(folder + "/anime_style_scale_y.npz", "ResNet10", 1, 7, true);
  // A decoy: while the combined file exists, the noise file alone must not be used.
  writeModel(folder + "/anime_style_noise2_y.npz", "ResNet10", 1, 8);
  UpscalerOptions cfg = luminance("ResNet10", "noise_scale");
  cfg.noise_level = 2;
  const ModelSet models = load_models(cfg);
  EXPECT_EQ(models.keys(), (QStringList{"noise_scale", "alpha"}));
  expectWeights(models.at("noise_scale"), combined);
  expectWeights(models.at("alpha"), scale);

  // The scale file is read without an existence test.
  QFile::remove(folder + "/anime_style_scale_y.npz");
  expectFailure<ModelFileNotFoundError>(
      cfg, QDir::toNativeSeparators(folder + "/anime_style_scale_y.npz"));
}

TEST_F(ModelLoading, noiseScaleWithoutTheCombinedFileLoadsScaleAndNoise) {
  const QString folder = modelFolder("VGG7");
  // No combined file is written, so the two steps are loaded as separate networks under the keys
  // "scale" and "noise".
  const auto scale = writeModel(folder + "/anime_style_scale_y.npz", "VGG7", 1, 9);
  const auto noise = writeModel(folder + "/anime_style_noise1_y.npz", "VGG7", 1, 10);
  UpscalerOptions cfg = luminance("VGG7", "noise_scale");
  const ModelSet models = load_models(cfg);
  EXPECT_EQ(models.keys(), (QStringList{"scale", "noise"}));
  expectWeights(models.at("scale"), scale);
  expectWeights(models.at("noise"), noise);

  // Without the noise file the noise network falls back on the missing combined file.
  QFile::remove(folder + "/anime_style_noise1_y.npz");
  expectFailure<ModelFileNotFoundError>(
      cfg, QDir::toNativeSeparators(folder + "/anime_style_noise1_scale_y.npz"));
}

TEST_F(ModelLoading, noiseFallsBackOnTheCombinedFile) {
  const QString folder = modelFolder("VGG7");
  // The reverse fallback: there is no anime_style_noise3_y.npz, so the noise network takes its
  // weights from the combined file.
  const auto combined = writeModel(folder + "/anime_style_noise3_scale_y.npz", "VGG7", 1, 11);
  UpscalerOptions cfg = luminance("VGG7", "noise");
  cfg.noise_level = 3;
  const ModelSet models = load_models(cfg);
  EXPECT_EQ(models.keys(), QStringList{"noise"});
  expectWeights(models.at("noise"), combined);
}

TEST_F(ModelLoading, modelDirIsUsedWithoutTheArchitectureFolder) {
  // The file lies directly in this folder. If "upresnet10" were appended, as it is for the default
  // folder, the file would not be found.
  const QString folder = dir.makeDir("own models");
  const auto scale =
      writeModel(folder + "/anime_style_scale_y.npz", "UpResNet10", 1, 12, /*stored=*/true);
  UpscalerOptions cfg = luminance("UpResNet10");
  cfg.model_dir = folder;
  const ModelSet models = load_models(cfg);
  EXPECT_NE(dynamic_cast<UpResNet10*>(&models.at("scale")), nullptr);
  expectWeights(models.at("scale"), scale);
}

TEST_F(ModelLoading, emptyModelDirReadsFromTheWorkingFolder) {
  const auto scale = writeModel(dir.filePath("anime_style_scale_y.npz"), "VGG7", 1, 13);
  const QString before = QDir::currentPath();
  // The working folder belongs to the whole process. It has to be restored on both ways out,
  // before later tests run and before the temporary folder is removed.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  UpscalerOptions cfg = luminance("VGG7");
  cfg.model_dir = QString("");
  // Declared outside the try block so that the loaded models survive it and can be checked once
  // the working folder is back.
  std::optional<ModelSet> models;
  try {
    models = load_models(cfg);
  } catch (...) {
    QDir::setCurrent(before);
    throw;
  }
  QDir::setCurrent(before);
  expectWeights(models->at("scale"), scale);
}

TEST_F(ModelLoading, gpuZeroFailsForWantOfABackend) {
  writeModel(modelFolder("VGG7") + "/anime_style_scale_y.npz", "VGG7", 1, 14);
  UpscalerOptions cfg = luminance("VGG7");
  cfg.gpu = -1;
  // The same file loads on the CPU first, so the failure that follows can only come from asking
  // for GPU 0.
  EXPECT_NO_THROW(load_models(cfg));
  cfg.gpu = 0;
  expectFailure<NoGpuBackendError>(cfg, "no GPU backend is available");
}

TEST_F(ModelLoading, folderInPlaceOfTheCombinedFilePassesTheTestThenFails) {
  const QString folder = modelFolder("VGG7");
  writeModel(folder + "/anime_style_scale_y.npz", "VGG7", 1, 15);
  writeModel(folder + "/anime_style_noise1_y.npz", "VGG7", 1, 16);
  // A folder bearing the name of the combined file satisfies the existence test. The loader is
  // then committed to it and fails, although the complete scale and noise pair written above would
  // have served as a fallback.
  dir.makeDir("waifu2x/models/vgg7/anime_style_noise1_scale_y.npz");
  UpscalerOptions cfg = luminance("VGG7", "noise_scale");
  expectFailure<ModelLoadError>(cfg, "anime_style_noise1_scale_y.npz");
}

TEST(UpscalerFolder, thisDirIsTheRealFolderWaifu2xBesideTheProgram) {
  // Clears the override first, so that THISDIR works out the real folder.
  setThisDirForTests({});
  const QFileInfo folder(THISDIR());
  EXPECT_EQ(folder.fileName(), "waifu2x");
  EXPECT_TRUE(folder.isAbsolute());
  // The program's path is made canonical because THISDIR has its symbolic links resolved.
  // Comparing with the plain path would fail when the program is started through a link.
  EXPECT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(folder.path())),
            QDir(QCoreApplication::applicationDirPath()).canonicalPath());
  setThisDirForTests("elsewhere");
  EXPECT_EQ(THISDIR(), "elsewhere");
  // Clearing the override has to bring the real folder back, and it also leaves the setting clean
  // for other tests.
  setThisDirForTests({});
  EXPECT_EQ(QFileInfo(THISDIR()).fileName(), "waifu2x");
}

TEST(UpscalerFolder, optionsStartWithTheirDefaults) {
  const UpscalerOptions cfg;
  EXPECT_EQ(cfg.gpu, -1);
  EXPECT_FALSE(cfg.quality);
  EXPECT_FALSE(cfg.model_dir);
  EXPECT_EQ(cfg.scale_ratio, 2.0);
  EXPECT_FALSE(cfg.tta);
  EXPECT_EQ(cfg.batch_size, 16);
  EXPECT_EQ(cfg.block_size, 128);
  EXPECT_EQ(cfg.extension, "png");
  EXPECT_EQ(cfg.arch, "UpConv7");
  EXPECT_EQ(cfg.method, "scale");
  EXPECT_EQ(cfg.noise_level, 1);
  EXPECT_EQ(cfg.color, "rgb");
  EXPECT_EQ(cfg.tta_level, 8);
  EXPECT_EQ(cfg.width + cfg.height + cfg.shorter_side + cfg.longer_side, 0);
}

// ---- Damaged and unfit model files ------------------------------------------------

struct DamageCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  const char* parameter;  // named in the error; empty for the file alone
  const char* why;        // a part of the error text
  // Changes the arrays before they are packed, which gives a well-formed archive with unfit
  // content. May be left empty.
  std::function<void(std::vector<NpyArray>&)> alter;
  bool stored = false;
  // Changes the packed bytes afterwards, for faults that the writer cannot produce. It also
  // receives the arrays, so that it can find their data in the archive.
  std::function<void(QByteArray&, const std::vector<NpyArray>&)> damage = {};
};

// The reference points into `arrays` and holds only until that vector is resized. An unknown name
// throws, so a misspelt case fails instead of leaving the file undamaged.
NpyArray& arrayNamed(std::vector<NpyArray>& arrays, const QString& name) {
  for (NpyArray& array : arrays)
    if (array.name == name) return array;
  throw std::logic_error("no array " + name.toStdString());
}

// Needs no folder override, since the test passes its own folder as model_dir.
class ModelFileDamage : public testing::TestWithParam<DamageCase> {
 protected:
  testsupport::TempDir dir;
};

TEST_P(ModelFileDamage, errorNamesTheFileAndTheParameter) {
  const DamageCase& c = GetParam();
  // The source has the same architecture and channel count as the options below ask for, so the
  // damage is the only reason for the load to fail.
  VGG7 source(1);
  testsupport::fillRandom(source, 30);
  std::vector<NpyArray> arrays = testsupport::npzArraysOf(source);
  if (c.alter) c.alter(arrays);
  QByteArray bytes = testsupport::makeNpz(arrays, c.stored);
  if (c.damage) c.damage(bytes, arrays);
  const QString path = dir.writeFile("anime_style_scale_y.npz", bytes);

  UpscalerOptions cfg = luminance("VGG7");
  cfg.model_dir = dir.path();
  try {
    load_models(cfg);
    FAIL() << "loaded a damaged model file";
  } catch (const ModelLoadError& e) {
    const QString text = whatOf(e);
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << e.what();
    // An empty text is contained in every string, so a case that leaves `parameter` or `why` empty
    // is held only to the remaining checks.
    EXPECT_TRUE(text.contains(QLatin1String(c.parameter))) << e.what();
    EXPECT_TRUE(text.contains(QLatin1String(c.why))) << e.what();
  }
}

// Zeroed bytes for `count` values of `width` bytes each; only the length matters to the case that
// uses them.
QByteArray floatBytes(size_t count, size_t width) {
  return QByteArray(int(count * width), '\0');
}

// The cases go from a wrong type or layout, through wrong sizes and a missing entry, to damage in
// the archive itself. A new case needs only a line here; the last argument names the test after
// it.
INSTANTIATE_TEST_SUITE_P(
    ModelLoading, ModelFileDamage,
    testing::Values(
        DamageCase{"float64Entry", "conv3/W", "'<f8'",
                   [](auto& arrays) {
                     NpyArray& a = arrayNamed(arrays, "conv3/W");
                     a.descr = "<f8";
                     // Eight bytes for each value keep the length right for '<f8', so the type is
                     // the only thing wrong.
                     a.rawData = floatBytes(a.values.size(), 8);
                   }},
        DamageCase{"bigEndianEntry", "conv1/b", "'>f4'",
                   [](auto& arrays) { arrayNamed(arrays, "conv1/b").descr = ">f4"; }},
        DamageCase{"objectArray", "conv2/b", "'|O'",
                   [](auto& arrays) {
                     NpyArray& a = arrayNamed(arrays, "conv2/b");
                     a.descr = "|O";
                     // The explicit length keeps the last byte, a zero, which would otherwise end
                     // the string.
                     a.rawData = QByteArray("\x80\x04\x95\x05\x00", 5);
                   }},
        DamageCase{"fortranOrder", "conv2/W", "Fortran order",
                   [](auto& arrays) { arrayNamed(arrays, "conv2/W").fortranOrder = true; }},
        DamageCase{"wrongShape", "conv3/W", "shape (32, 64, 3, 3) differs",
                   [](auto& arrays) {
                     // Only the declared shape changes and the values stay as they are, so the
                     // loader has to notice by comparing with the parameter's own shape.
                     arrayNamed(arrays, "conv3/W").shape = {32, 64, 3, 3};
                   }},
        DamageCase{"shortData", "conv7/W", "bytes of data",
                   [](auto& arrays) { arrayNamed(arrays, "conv7/W").values.pop_back(); }},
        DamageCase{"missingParameter", "conv5/b", "no such entry",
                   [](auto& arrays) {
                     // With the entry gone the archive holds no trace of the name, so the error
                     // has to take it from the network's list of parameters.
                     arrays.erase(std::find_if(arrays.begin(), arrays.end(), [](const NpyArray& a) {
                       return a.name == "conv5/b";
                     }));
                   }},
        DamageCase{"entryFarLargerThanItsParameter", "conv1/b", "far larger",
                   [](auto& arrays) {
                     // Zeros deflate to little: the size must be refused, not inflated.
                     arrayNamed(arrays, "conv1/b").rawData = QByteArray(64 << 20, '\0');
                   }},
        DamageCase{"damagedEntryData",
                   "conv4/W",
                   "",
                   {},
                   true,
                   [](QByteArray& bytes, const std::vector<NpyArray>& arrays) {
                     // Flip a byte inside the stored data of conv4/W.
                     for (const NpyArray& a : arrays)
                       if (a.name == "conv4/W") {
                         // The first four floats serve as a search pattern. They appear as they
                         // are in the archive only because this case is stored uncompressed.
                         const QByteArray head(reinterpret_cast<const char*>(a.values.data()), 16);
                         const int at = bytes.indexOf(head);
                         // indexOf gives −1 when the pattern is absent; the ASSERT then leaves the
                         // lambda before anything is written.
                         ASSERT_GT(at, 0);
                         // Byte 100 belongs to the 26th float, well past the pattern. XOR with a
                         // nonzero value is certain to change it, while all lengths stay the same,
                         // so only a check of the content, such as the zip entry's CRC-32, can
                         // notice.
                         bytes[at + 100] = char(bytes[at + 100] ^ 0x5a);
                       }
                   }},
        DamageCase{"notAnArchive",
                   "",
                   "not",
                   {},
                   false,
                   [](QByteArray& bytes, const std::vector<NpyArray>&) {
                     // Keeps the two letters a zip file starts with, so looking at those alone
                     // would not be enough to refuse it.
                     bytes = "PK but no zip at all";
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
