/*
 * Runs the texture jobs against a temporary mod folder in which fake compressors stand in for the
 * real encoders and record the arguments they get. A test writes a 4x4 source image, wraps its
 * path in a JSON record and passes that to a job, then checks the returned path, the recorded
 * arguments, the remaining files and the DDS content. The tool folder and the upscale step are
 * process-wide settings, so the fixture installs them before a test and resets them afterwards.
 * Table-driven tests reuse one folder for their rows, which is why a row clears the records and
 * removes its files before the next one starts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include "platform/textureTools.h"
#include "support/fake_texture_tools.h"
#include "support/image_files.h"
#include "support/temp_dir.h"
#include "utils/images/image.h"
#include "utils/images/utils_textures.h"
#include "waifu2x/npz.h"
#include "waifu2x/waifu2x.h"

using nlohmann::ordered_json;
using testsupport::FakeTextureTools;
using testsupport::PngColour;
using testsupport::PngPicture;

namespace {

using Job = std::function<QString(const ordered_json&)>;

// Doubles an image smaller than the threshold by nearest neighbour, as the upscaler would
// (without its network), into "<name part>_kolvanix_upscaled.<extension>".
QString doubleByNearest(const QString& path, const QString& dimension) {
  const image::Image img = image::Image::open(path);
  const int threshold = dimension.toInt();
  // Both sides must reach the threshold for the image to stay as it is; one short side is enough
  // to double it. With the threshold "16" of record(), a 4x4 picture becomes 8x8.
  if (img.height() >= threshold && img.width() >= threshold) return path;
  const int dot = static_cast<int>(path.lastIndexOf('.'));
  // Only the last dot splits the name, so suffixes pile up: "rock_kolvanix_converted.png" becomes
  // "rock_kolvanix_converted_kolvanix_upscaled.png".
  const QString copy = path.left(dot) + "_kolvanix_upscaled." + path.mid(dot + 1);
  img.resizeNearest(img.width() * 2, img.height() * 2).savePng(copy);
  return copy;
}

QByteArray pngBytes(bool transparent) {
  PngPicture picture;
  picture.colour = transparent ? PngColour::Rgba : PngColour::Rgb;
  picture.width = 4;
  picture.height = 4;
  picture.samples = testsupport::flatSamples(4, 4, transparent ? 4 : 3, 200);
  // Index 3 is the alpha sample of the first RGBA pixel. The opaque variant has three samples per
  // pixel and so no alpha at all.
  if (transparent) picture.samples[3] = 10;
  return testsupport::encodePng(picture);
}

QByteArray jpegBytes() {
  return testsupport::encodeJpeg(4, 4, 3, testsupport::flatSamples(4, 4, 3, 120));
}

// The picked source of a job row.
enum class Source { OpaquePng, TransparentPng, Jpeg };

// Gives a test its own folder, fake tools and log of upscale calls. Google Test builds a new
// object for each test, so these members carry nothing over; the process-wide settings would,
// without TearDown.
class TextureJobs : public ::testing::Test {
 public:
  void SetUp() override {
    platform::setTextureToolsFolderForTests(tools.folder());
    utils::setUpscaleStep([this](const QString& path, const QString& dimension) {
      // The path is logged before the threshold is looked at, so the list shows that a job asked
      // for upscaling, even if the image then came back unchanged.
      upscaled.append(path);
      return doubleByNearest(path, dimension);
    });
  }
  void TearDown() override {
    platform::setTextureToolsFolderForTests({});
    // The installed step captures this fixture by pointer, so it must not outlive the test.
    utils::setUpscaleStep({});
  }

  // The folder of the images: its names hold a blank and, above, a non-ASCII character.
  QString folder(bool ui = false) const {
    // Native separators matter because the tests compare paths as plain strings with the arguments
    // the tools recorded.
    return QDir::toNativeSeparators(
        dir.makeDir(ui ? "Mod A/Textures/UI" : "Mod A/Textures/Things"));
  }
  QString in(const QString& name, bool ui = false) const {
    return folder(ui) + QDir::separator() + name;
  }
  // Both PNG kinds share the name rock.png, so a later call overwrites an earlier one, while a
  // JPEG lands beside it as rock.jpg. The file is closed when the function returns, so its bytes
  // are on disk before a job opens it.
  QString write(Source source, bool ui = false) const {
    const QString name = source == Source::Jpeg ? "rock.jpg" : "rock.png";
    QFile file(in(name, ui));
    const QByteArray bytes =
        source == Source::Jpeg ? jpegBytes() : pngBytes(source == Source::TransparentPng);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return in(name, ui);
  }
  QStringList files(bool ui = false) const {
    return QDir(folder(ui)).entryList(QDir::Files, QDir::Name);
  }
  // Builds the four-entry record of path, quality, upscale flag and size threshold. The threshold
  // "16" lies above the 4x4 test images, so the flag alone decides whether the test step makes a
  // copy.
  static ordered_json record(const QString& path, bool upscale, const QString& quality = "6") {
    return utils::textureJobToJson({path, quality, upscale, "16"});
  }
  QByteArray read(const QString& path) const { return testsupport::readFileBytes(path); }

  testsupport::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  FakeTextureTools tools{dir.filePath("compressors")};
  QStringList upscaled;
};

using BC7Job = TextureJobs;
using TexconvJob = TextureJobs;

// One job run and what it should leave behind. The encoded name shows the copies made on the way:
// a JPEG that is also upscaled goes from rock.jpg to rock_kolvanix_converted.png and then to
// rock_kolvanix_converted_kolvanix_upscaled.png.
struct Row {
  const char* name;
  Source source;
  bool upscale;
  bool ui;
  // Names in the image folder; "dds" is the folder-relative name the encoder got.
  const char* encoded;    // the image handed to the encoder (and returned)
  const char* tool;       // the encoder that ran
  QStringList arguments;  // the encoder's arguments; "@" stands for the encoded image,
                          // "#" for its DDS path, "%" for the folder
  const char* written;    // the file the encoder wrote
};

// Fills in the paths, which are known only at run time. Only an argument that consists entirely of
// a placeholder is replaced; the rest pass through unchanged.
QStringList expand(const QStringList& arguments, const QString& image, const QString& dds,
                   const QString& folder) {
  QStringList out;
  for (const QString& a : arguments)
    out.append(a == "@" ? image : a == "#" ? dds : a == "%" ? folder : a);
  return out;
}

// Runs the rows one after another in the same folder. A failed ASSERT leaves only this function,
// so the calling test goes on after it.
void runRows(TextureJobs& t, const std::vector<Row>& rows, const Job& job) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this, arguments recorded for the previous row could satisfy the check of a row whose
    // encoder never ran.
    t.tools.clearRecords();
    t.upscaled.clear();
    const QString source = t.write(row.source, row.ui);
    // An older DDS is replaced.
    QFile old(t.in("rock.dds", row.ui));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older");
    old.close();

    const QString image = t.in(row.encoded, row.ui);
    const QString result = job(TextureJobs::record(source, row.upscale));
    EXPECT_EQ(result, image);
    EXPECT_EQ(t.tools.arguments(row.tool),
              expand(row.arguments, image, utils::getPathToDDS(image), t.folder(row.ui)));
    // Upscaling must be requested and the image must lie outside Textures/UI. A row with upscale
    // and ui both true therefore expects an empty list.
    EXPECT_EQ(t.upscaled.isEmpty(), !row.upscale || row.ui);
    // Only the source and its DDS file stay, which holds what the encoder wrote.
    EXPECT_EQ(t.files(row.ui), QStringList({"rock.dds", QFileInfo(source).fileName()}));
    // The fake's content depends on the tool and the image name, so this tells a new DDS file from
    // the "older" one and also shows which encoder made it from which image.
    EXPECT_EQ(t.read(t.in("rock.dds", row.ui)),
              FakeTextureTools::ddsContent(row.tool, row.written));
    // PNG and JPEG sources have different names, so a leftover rock.png would show up in the file
    // list of a following JPEG row.
    QFile::remove(source);
    QFile::remove(t.in("rock.dds", row.ui));
  }
}

const QStringList kBc7Opaque = {"-1", "-q", "-b", "-y", "-g", "@", "#"};
// The 6 is the default quality of record(); opaque images get "-1" instead, which carries no
// quality.
const QStringList kBc7Transparent = {"-u6", "-y", "-g", "@", "#"};
// The same flags as kBc7Opaque in another order. The lists are compared element by element, so the
// two cannot be merged.
const QStringList kTexconvOpaque = {"-1", "-y", "-g", "-q", "-b", "@", "#"};
// texconv gets the output folder, not a DDS path. Index 2 is the target format, which the report
// test reads by position.
const QStringList kTexconv = {"@",         "-f", "BC7_UNORM", "-y", "-vflip",
                              "-fixbc4x4", "-m", "1",         "-o", "%"};

}  // namespace

// BC7Job is an alias of the fixture, so these tests get a suite name of their own with the same
// setup. Transparency picks the argument list, and it survives upscaling: the copy of a
// transparent PNG still gets the "-u6" form.
TEST_F(BC7Job, encodesEveryKindOfSourceToItsOwnNameWithTheArgumentsOfItsTransparency) {
  runRows(*this,
          {
              {"transparent png", Source::TransparentPng, false, false, "rock.png", "bc7enc",
               kBc7Transparent, "rock.png"},
              {"opaque png", Source::OpaquePng, false, false, "rock.png", "bc7enc", kBc7Opaque,
               "rock.png"},
              {"jpeg", Source::Jpeg, false, false, "rock_kolvanix_converted.png", "bc7enc",
               kBc7Opaque, "rock_kolvanix_converted.png"},
              {"upscaled png", Source::TransparentPng, true, false, "rock_kolvanix_upscaled.png",
               "bc7enc", kBc7Transparent, "rock_kolvanix_upscaled.png"},
              {"upscaled jpeg", Source::Jpeg, true, false,
               "rock_kolvanix_converted_kolvanix_upscaled.png", "bc7enc", kBc7Opaque,
               "rock_kolvanix_converted_kolvanix_upscaled.png"},
              {"below textures/ui", Source::TransparentPng, true, true, "rock.png", "bc7enc",
               kBc7Transparent, "rock.png"},
          },
          utils::convertToBC7);
  // The quality digit goes into the transparent image's first argument.
  const QString source = write(Source::TransparentPng);
  utils::convertToBC7(record(source, false, "3"));
  EXPECT_EQ(tools.arguments("bc7enc").first(), "-u3");
}

// Only transparent images reach texconv; opaque PNGs and JPEGs end in bc7enc even though the job
// is convertWithTexconv.
TEST_F(TexconvJob, inspectsTransparentImagesAndHandsOpaqueOnesToTheBc7Encoder) {
  runRows(*this,
          {
              {"transparent png", Source::TransparentPng, false, false, "rock.png", "texconv",
               kTexconv, "rock.png"},
              {"transparent png upscaled", Source::TransparentPng, true, false,
               "rock_kolvanix_upscaled.png", "texconv", kTexconv, "rock_kolvanix_upscaled.png"},
              {"opaque png", Source::OpaquePng, false, false, "rock.png", "bc7enc", kTexconvOpaque,
               "rock.png"},
              {"jpeg", Source::Jpeg, false, false, "rock_kolvanix_converted.png", "bc7enc",
               kTexconvOpaque, "rock_kolvanix_converted.png"},
              {"jpeg upscaled", Source::Jpeg, true, false,
               "rock_kolvanix_converted_kolvanix_upscaled.png", "bc7enc", kTexconvOpaque,
               "rock_kolvanix_converted_kolvanix_upscaled.png"},
              {"below textures/ui", Source::TransparentPng, true, true, "rock.png", "texconv",
               kTexconv, "rock.png"},
          },
          utils::convertWithTexconv);
  // runRows removed its sources, so the image is written anew. Without upscaling, texdiag is given
  // the source path itself.
  const QString source = write(Source::TransparentPng);
  utils::convertWithTexconv(record(source, false));
  EXPECT_EQ(tools.arguments("texdiag"), QStringList({"info", source}));
}

// The format is what follows the first underscore, put behind "BC7_": R8G8B8A8_UNORM_SRGB gives
// BC7_UNORM_SRGB. Without an underscore only "BC7" is left. If the marker occurs twice on one
// line, the text between the two counts, with its trailing blank: "A_B " gives "BC7_B ".
TEST_F(TexconvJob, takesTheTargetFormatFromTheLastFormatLineOfTheReport) {
  const struct {
    const char* name;
    // Raw bytes rather than a QString, so that a row can hold bytes that are not valid UTF-8.
    QByteArray report;
    QString format;
  } cases[] = {
      {"srgb", "format = R8G8B8A8_UNORM_SRGB\r\n", "BC7_UNORM_SRGB"},
      {"two lines", "format = R8G8B8A8_UNORM\r\nx format = B8G8R8A8_UNORM_SRGB\r\n",
       "BC7_UNORM_SRGB"},
      {"twice on one line", "format = A_B format = C_D\r\n", "BC7_B "},
      {"no underscore", "format = R8\r\n", "BC7"},
      {"nothing after it", "format = ", "BC7"},
      // A lone line feed ends no line: the rest of the report belongs to the format.
      {"line feeds only", "info:\n format = R8G8B8A8_UNORM\n width = 4\n",
       "BC7_UNORM\n width = 4\n"},
      {"invalid bytes dropped", "format = X_\xff\xfeY\r\n", "BC7_Y"},
  };
  const QString source = write(Source::TransparentPng);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tools.setReport(c.report);
    utils::convertWithTexconv(record(source, false));
    const QStringList arguments = tools.arguments("texconv");
    // Stops here if texconv got too few arguments, since the next line indexes the list.
    ASSERT_GE(arguments.size(), 3);
    EXPECT_EQ(arguments[2], c.format);
  }

  // The loop above ran texconv and left a DDS file. Both traces must go, or the checks after the
  // failure would see them.
  tools.clearRecords();
  tools.setReport("info:\r\n  width = 4\r\n");
  QFile::remove(in("rock.dds"));
  try {
    utils::convertWithTexconv(record(source, true));
    ADD_FAILURE() << "a report without a format must fail";
  } catch (const utils::TextureJobError& e) {
    EXPECT_TRUE(QString(e.what()).contains("texdiag")) << e.what();
  }
  EXPECT_FALSE(tools.started("texconv"));
  EXPECT_EQ(files(), QStringList{"rock.png"});  // the upscaled copy is gone as well
}

// Success is judged by what the tool wrote, not by whether a DDS file exists: rows with an older
// rock.dds must fail too, and that file stays in place.
TEST_F(TextureJobs, aToolThatWritesNothingFailsNamingItAndLeavesNoCopy) {
  const struct {
    const char* name;
    Job job;
    Source source;
    bool upscale;
    // The tool that is silenced and that the message must name. It can differ from the job: an
    // opaque image in convertWithTexconv fails in bc7enc.
    const char* tool;
    bool olderDds;
  } cases[] = {
      {"bc7enc, png", utils::convertToBC7, Source::TransparentPng, false, "bc7enc", false},
      {"bc7enc, older dds", utils::convertToBC7, Source::OpaquePng, false, "bc7enc", true},
      {"bc7enc, jpeg", utils::convertToBC7, Source::Jpeg, true, "bc7enc", false},
      {"texconv, upscaled", utils::convertWithTexconv, Source::TransparentPng, true, "texconv",
       false},
      {"texconv, older dds", utils::convertWithTexconv, Source::TransparentPng, false, "texconv",
       true},
      {"texconv's bc7enc, jpeg", utils::convertWithTexconv, Source::Jpeg, false, "bc7enc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = write(c.source);
    const QByteArray sourceBytes = read(source);
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    if (c.olderDds) QFile(in("rock.dds")).open(QIODevice::WriteOnly);
    tools.writeNothing(c.tool);
    try {
      c.job(record(source, c.upscale));
      ADD_FAILURE() << "no DDS file, yet no failure";
    } catch (const utils::TextureJobError& e) {
      EXPECT_TRUE(QString(e.what()).contains(c.tool)) << e.what();
      // The message names the picked source, even where the encoder was working on a converted or
      // upscaled copy.
      EXPECT_TRUE(QString(e.what()).contains(source)) << e.what();
    }
    // The fake keeps this setting between rows, so it is switched back before the next one.
    tools.writeNothing(c.tool, false);
    QStringList expected = {QFileInfo(source).fileName()};
    // Goes to the front because files() sorts by name and rock.dds comes before rock.jpg and
    // rock.png.
    if (c.olderDds) expected.prepend("rock.dds");
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(read(source), sourceBytes);
    QFile::remove(source);
    QFile::remove(in("rock.dds"));
  }
}

TEST_F(TextureJobs, aMissingToolOrAMissingUpscalerFailsNamingIt) {
  // The image has to be transparent, as an opaque one would go to bc7enc and never need texconv.
  const QString source = write(Source::TransparentPng);
  tools.remove("texconv");
  try {
    utils::convertWithTexconv(record(source, false));
    ADD_FAILURE() << "texconv is missing";
  } catch (const utils::TextureJobError& e) {
    EXPECT_TRUE(QString(e.what()).contains("texconv")) << e.what();
    EXPECT_TRUE(QString(e.what()).contains(tools.folder())) << e.what();
  }
  EXPECT_EQ(platform::missingTextureTools(), QStringList{"texconv"});

  // The upscaler without its model file.
  utils::setUpscaleStep({});
  waifu2x::setThisDirForTests(dir.filePath("waifu2x"));
  const QString jpeg = write(Source::Jpeg);
  try {
    // The threshold of 100000 is far above the 4x4 image, so its size gives no reason to skip the
    // upscaling.
    utils::convertToBC7(utils::textureJobToJson({jpeg, "6", true, "100000"}));
    ADD_FAILURE() << "the upscaler is not there";
  } catch (const waifu2x::ModelFileNotFoundError& e) {
    EXPECT_TRUE(QString(e.what()).contains("anime_style_scale_rgb.npz")) << e.what();
  }
  // TearDown does not reset this folder, so the test does it itself.
  waifu2x::setThisDirForTests({});
  // Both sources remain, with no DDS file and no converted PNG copy of the JPEG.
  EXPECT_EQ(files(), QStringList({"rock.jpg", "rock.png"}));
}

// The source is a JPEG with upscaling requested, so a job that began work before checking its
// record would show it through a converted copy, a logged upscale or a started tool.
TEST_F(TextureJobs, aRecordOfAnotherLengthFailsBeforeAnyFileIsTouched) {
  const QString source = write(Source::Jpeg);
  const ordered_json four = record(source, true);
  ordered_json five = four;
  five.push_back("extra");
  ordered_json three = four;
  three.erase(three.size() - 1);
  ordered_json wrongType = four;
  // The right length with a wrong type: the third entry has to be a JSON boolean, not the text
  // "true".
  wrongType[2] = "true";
  // The plain string is wrapped in ordered_json because the braced list needs one element type.
  for (const ordered_json& data : {three, five, wrongType, ordered_json(source.toStdString())}) {
    SCOPED_TRACE(data.dump());
    EXPECT_THROW(utils::convertToBC7(data), std::invalid_argument);
    EXPECT_THROW(utils::convertWithTexconv(data), std::invalid_argument);
  }
  EXPECT_EQ(files(), QStringList{"rock.jpg"});
  EXPECT_TRUE(upscaled.isEmpty());
  for (const char* tool : {"bc7enc", "texdiag", "texconv"}) EXPECT_FALSE(tools.started(tool));
  // The unchanged record still parses, so the failures above come from the alterations and not
  // from the record they started with.
  EXPECT_EQ(utils::textureJobFromJson(four).path, source);
}

TEST_F(TextureJobs, aNameTheJobWritesThatAModShipsAsALinkNeverLeadsToTheLinkedFile) {
  const struct {
    const char* name;
    Job job;
    Source source;
    const char* linked;  // the name in the mod that is a link to the player's file
    bool refused;        // the encoders open their output by name: the job stops first
  } cases[] = {
      {"bc7enc's output", utils::convertToBC7, Source::OpaquePng, "rock.dds", true},
      {"texconv's output", utils::convertWithTexconv, Source::TransparentPng, "rock.dds", true},
      {"the png copy of a jpeg", utils::convertToBC7, Source::Jpeg, "rock_kolvanix_converted.png",
       false},
  };
  // Lies outside the mod's folder, so files() does not list it, and its text reveals a write
  // through the link.
  const QString canary = dir.writeFile("player/precious.txt", "precious");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = write(c.source);
    ASSERT_TRUE(QFile::link(canary, in(c.linked)));
    if (c.refused) {
      EXPECT_THROW(c.job(record(source, false)), utils::TextureJobError);
      // The exception alone could also come after an encoder had run; the empty argument lists
      // show that neither was started.
      EXPECT_TRUE(tools.arguments("bc7enc").isEmpty() && tools.arguments("texconv").isEmpty());
    } else {
      // Here the linked name is an intermediate copy, and the job must succeed without writing
      // through the link. The DDS content shows that the encoder still got an image of that name.
      c.job(record(source, false));
      EXPECT_EQ(read(in("rock.dds")),
                FakeTextureTools::ddsContent("bc7enc", "rock_kolvanix_converted.png"));
    }
    EXPECT_EQ(read(canary), "precious");
    tools.clearRecords();
    for (const QString& name : files()) QFile::remove(in(name));
    // Removes the link itself, not the file it points to, in case the listing above left it out.
    // The next row can only create its link if the name is free.
    QFile::remove(in(c.linked));
  }
}
