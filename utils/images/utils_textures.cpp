/*
 * Turns a mod's image into a DDS file beside it by running outside encoder programs. A JSON record
 * becomes a TextureJob, and a JobRun built from it prepares the image to encode, runs the tools,
 * checks that the DDS changed and removes temporary copies. The image's transparency picks the
 * encoder arguments, and in one of the two jobs also the program. Order matters: the old DDS is
 * stamped before a tool runs, and the new one is moved to its final name before it is checked. The
 * replaceable upscale step is shared state behind a mutex.
 */
#include "utils/images/utils_textures.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/programRun.h"
#include "platform/replaceFile.h"
#include "platform/textureTools.h"
#include "utils/files/utils_files.h"
#include "utils/images/image.h"
#include "utils/runtime/log.h"
#include "utils/text/pycompat.h"
#include "utils/text/utils_text.h"
#include "waifu2x/waifu2x.h"

namespace utils {
namespace {

// Both suffixes are spelled out again in isTextureImageName, which skips such files. Change them
// in both places, or leftover copies will be picked up as textures.
const QString kConverted = QStringLiteral("_kolvanix_converted");
const QString kUpscaled = QStringLiteral("_kolvanix_upscaled");
// The inspector's report is a few lines; anything beyond this is not a report.
constexpr qint64 kReportLimit = 1 << 20;

// Index of the first character of the file name.
int fileNameStart(const QString& path) {
  // lastIndexOf gives -1 when a separator is absent, so a bare file name starts at 0; "a/b.png"
  // gives 1 + 1 = 2.
  return static_cast<int>(
             std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator()))) +
         1;
}

QString fileNameOf(const QString& path) {
  return path.mid(fileNameStart(path));
}

// The path cut at its last ".": name part and extension.
std::pair<QString, QString> splitAtLastDot(const QString& path) {
  // The search covers the whole path, so a dot in a folder name counts when the file name has
  // none: "v1.2/stone" splits into "v1" and "2/stone".
  const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
  if (dot < 0) throw std::invalid_argument("path without extension: " + path.toStdString());
  return {path.left(dot), path.mid(dot + 1)};
}

QString namePart(const QString& path) {
  return splitAtLastDot(path).first;
}

QString extensionOf(const QString& path) {
  return splitAtLastDot(path).second;
}

// The same path with `suffix` removed from its file name wherever it occurs.
QString withoutInFileName(const QString& path, const QString& suffix) {
  const int start = fileNameStart(path);
  // The folder part is set aside first, so a folder that happens to carry the suffix keeps its
  // name and the result stays in the same folder.
  return path.left(start) + QString(path.mid(start)).remove(suffix);
}

QString toolName(const char* tool) {
  return QString::fromLatin1(tool);
}

// Hands out a reference to the one shared step, so callers hold upscaleStepMutex while they use
// it.
UpscaleStep& upscaleStepSlot() {
  static UpscaleStep step;
  return step;
}
QMutex upscaleStepMutex;

QString upscale(const QString& imagePath, const QString& dimension) {
  UpscaleStep step;
  {
    // The step is copied under the lock and called after it is released. A long upscale then
    // blocks neither other jobs nor setUpscaleStep, and a step replaced meanwhile takes effect
    // from the next call.
    QMutexLocker lock(&upscaleStepMutex);
    step = upscaleStepSlot();
  }
  return step ? step(imagePath, dimension) : upscaleImage(imagePath, dimension);
}

// Size and modification time of a file, or nothing when it doesn't exist.
struct FileStamp {
  qint64 size;
  QDateTime modified;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  return FileStamp{info.size(), info.fileTime(QFileDevice::FileModificationTime)};
}

// One job's run: the copies it makes, its tools and the DDS file it must leave.
class JobRun {
 public:
  // The fields are initialised in the order they are declared, and each needs the one before it,
  // so keep that order. A path without "." throws here, before the job has written anything. The
  // stamp has to be taken now, while the DDS of an earlier run is still unchanged.
  explicit JobRun(const TextureJob& job)
      : job_(job),
        finalDds_(namePart(job.path) + QStringLiteral(".dds")),
        before_(stampOf(finalDds_)) {}

  // Copies stay only as long as the job: a leftover one would become a texture itself.
  ~JobRun() {
    // Each deletion has its own try: one failure must not keep the other copies, and an exception
    // leaving a destructor would end the program.
    for (const QString& copy : copies_) {
      if (copy == job_.path) continue;
      try {
        deleteUpscaledPNG(copy);
      } catch (const std::exception& e) {
        klog::exception(QStringLiteral("Deleting a texture copy failed: ") + copy, e);
      }
    }
  }
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  // The image to encode: a PNG copy of a JPEG, then, when asked and not below
  // textures/ui, the upscale step's result.
  QString prepare() {
    QString path = convert_image_format(job_.path, QStringLiteral("png"));
    // Remembered before the upscale step runs, so the PNG copy is still deleted if that step
    // throws.
    remember(path);
    const QString ui = QStringLiteral("textures") + QDir::separator() + QStringLiteral("ui");
    // The path is lower-cased for the test, so "Textures" and "UI" match in any case.
    if (job_.upscale && !pycompat::lower(path).contains(ui)) {
      path = upscale(path, job_.upscaleIfDimension);
      remember(path);
    }
    return path;
  }

  QByteArray run(const char* tool, const QStringList& arguments,
                 platform::ProgramOutput output = platform::ProgramOutput::Discard) {
    const platform::ProgramRunResult result = platform::runProgram(
        platform::textureToolPath(toolName(tool)), arguments, output, kReportLimit);
    // Only a failed start throws here. A tool that starts and then fails is noticed later, by move
    // or checkResult, through the missing or unchanged file.
    if (!result.started)
      throw TextureJobError(QStringLiteral("%1 could not be started from %2: %3")
                                .arg(toolName(tool), platform::textureToolsFolder(), result.error)
                                .toStdString());
    return result.output;
  }

  // Moves what `tool` wrote to `to`; a move onto the same path leaves the file in place.
  void move(const char* tool, const QString& from, const QString& to) const {
    // Tested before the comparison of the paths, so a missing output is reported even when there
    // is nothing to move.
    if (!QFileInfo(from).isFile()) throw wroteNothing(tool);
    if (from == to) return;
    QString error;
    if (!platform::replaceFile(from, to, &error))
      throw TextureJobError(
          QStringLiteral("could not move %1 to %2: %3").arg(from, to, error).toStdString());
  }

  // The tools' exit statuses say nothing reliable, so the job judges by its result.
  void checkResult(const char* tool) const {
    // With no DDS beforehand, any regular file there passes. With an old one, the size or
    // modification time must differ, so a stale DDS left by an earlier run does not count as
    // success.
    const std::optional<FileStamp> after = stampOf(finalDds_);
    if (!after || after == before_) throw wroteNothing(tool);
  }

 private:
  void remember(const QString& path) {
    // The source is kept off the list because the destructor deletes what is on it. The second
    // test covers an upscale step that hands back the path it was given.
    if (path != job_.path && !copies_.contains(path)) copies_.append(path);
  }

  TextureJobError wroteNothing(const char* tool) const {
    return TextureJobError(
        QStringLiteral("%1 wrote no DDS file for %2").arg(toolName(tool), job_.path).toStdString());
  }

  TextureJob job_;
  // Built from the source path, not from a copy's: "a.jpg" must end as "a.dds" whatever copies
  // were encoded on the way.
  QString finalDds_;
  std::optional<FileStamp> before_;
  QStringList copies_;
};

// The encoders open their output by name and would write through a link a mod ships
// under that name, or into a device: the job ends before they run.
void refuseOddOutput(const QString& path) {
  // The link test is needed on its own, because exists() follows links and is false for one whose
  // target is missing. A path with nothing at it passes.
  const QFileInfo info(path);
  if (info.isSymLink() || (info.exists() && !info.isFile()))
    throw TextureJobError(QStringLiteral("refused to write %1: a link or not a regular file")
                              .arg(path)
                              .toStdString());
}

// A DDS file whose name carries the converted suffix goes to the JPEG's base name.
void moveConvertedDds(const JobRun& run, const char* tool, const QString& dds) {
  // Only jobs that started from a non-PNG image get here with the suffix:
  // "a_kolvanix_converted.dds" moves to "a.dds", the path checkResult looks at.
  if (fileNameOf(dds).contains(kConverted)) run.move(tool, dds, withoutInFileName(dds, kConverted));
}

// BC7 format name from the inspector's report: the last line holding "format = " wins.
std::optional<QString> outputFormatFromReport(const QByteArray& report) {
  static const QString marker = QStringLiteral("format = ");
  std::optional<QString> outputFormat;
  const QString text = decodeDroppingInvalid(report, QStringLiteral("UTF-8"));
  // Splitting at the full CR LF keeps a carriage return out of the format name, which is passed on
  // as a program argument.
  for (const QString& line : text.split(QStringLiteral("\r\n"))) {
    const int at = static_cast<int>(line.indexOf(marker));
    if (at < 0) continue;
    QString imageFormat = line.mid(at + marker.size());
    const int second = static_cast<int>(imageFormat.indexOf(marker));
    if (second >= 0) imageFormat.truncate(second);
    QString format = QStringLiteral("BC7");
    // The first piece is replaced by BC7 and the rest is kept: "R8G8B8A8_UNORM_SRGB" becomes
    // "BC7_UNORM_SRGB". A name without "_" gives plain "BC7".
    const QStringList pieces = imageFormat.split(QLatin1Char('_'));
    for (int i = 1; i < pieces.size(); ++i) format += QLatin1Char('_') + pieces[i];
    outputFormat = format;
  }
  return outputFormat;
}

}  // namespace

nlohmann::ordered_json textureJobToJson(const TextureJob& job) {
  // The fields have no names in the array, so textureJobFromJson reads them by position; change
  // the order in both functions together.
  return nlohmann::ordered_json::array({job.path.toStdString(), job.quality.toStdString(),
                                        job.upscale, job.upscaleIfDimension.toStdString()});
}

TextureJob textureJobFromJson(const nlohmann::ordered_json& data) {
  if (!data.is_array() || data.size() != 4)
    throw std::invalid_argument("a texture job has four fields, this one " +
                                std::to_string(data.is_array() ? data.size() : 1));
  // The types are checked before any value is read, so a wrong one gives std::invalid_argument and
  // not the JSON library's own error.
  if (!data[0].is_string() || !data[1].is_string() || !data[2].is_boolean() || !data[3].is_string())
    throw std::invalid_argument("a texture job's fields are text, text, true/false and text");
  const auto text = [&](size_t i) { return QString::fromStdString(data[i].get<std::string>()); };
  return TextureJob{text(0), text(1), data[2].get<bool>(), text(3)};
}

QString escapeLine(const QString& string) {
  return QLatin1Char('"') + string + QLatin1Char('"');
}

QString getPathToDDS(const QString& path) {
  return withoutInFileName(namePart(path), kUpscaled) + QStringLiteral(".dds");
}

QString getPathToDDS_texconv(const QString& path) {
  return namePart(path) + QStringLiteral(".dds");
}

bool hasTransparency(const QString& path) {
  // Stands outside the try, so the exception for a path without "." reaches the caller instead of
  // turning into "transparent".
  if (pycompat::lower(extensionOf(path)) != QLatin1String("png")) return false;
  try {
    const image::Image img = image::Image::open(path);
    if (img.mode() == QLatin1String("RGB")) return false;
    // Entry 3 is the alpha channel and first its minimum, so a single pixel with alpha 254 is
    // enough for true.
    return img.convert(QStringLiteral("RGBA")).getextrema()[3].first < 255;
  } catch (const std::exception&) {
    return true;  // what can't be read is handed to the encoder as transparent
  }
}

QString convert_image_format(const QString& imagePath, const QString& ext) {
  // Only the path is lower-cased, so ext has to be given in lower case for this match to work.
  if (pycompat::lower(imagePath).endsWith(QLatin1Char('.') + ext)) return imagePath;
  const int dot = static_cast<int>(imagePath.lastIndexOf(QLatin1Char('.')));
  const QString name = dot < 0 ? imagePath : imagePath.left(dot);
  const image::Image img = image::Image::open(imagePath);
  const QString newPath = name + kConverted + QLatin1Char('.') + ext;
  try {
    if (pycompat::lower(ext) != QLatin1String("png"))
      throw image::ImageError("unsupported format " + ext.toStdString());
    img.savePng(newPath);
  } catch (const std::exception&) {
    // Dropped: the job meets the missing copy itself.
  }
  return newPath;
}

void deleteUpscaledPNG(const QString& png) {
  const QString name = fileNameOf(png);
  // This name test protects the source image: jobs call this with whatever path they encoded,
  // which is the source itself when no copy was needed.
  if (name.contains(kUpscaled) || name.contains(kConverted))
    delete_file_or_dir(png, folderHolding(png));
}

void fix_transparancy(const QString& ori, const QString& dst, const QString& output_filename) {
  const image::Image oriImg = image::Image::open(ori).convert(QStringLiteral("RGBA"));
  image::Image dstImg = image::Image::open(dst).convert(QStringLiteral("RGBA"));
  // A 64x64 original gives a 128x128 alpha. The loops run over that size, so a larger dst keeps
  // its own alpha outside it.
  const image::Image resizedAlpha = oriImg.resizeLanczos(oriImg.width() * 2, oriImg.height() * 2);
  for (int j = 0; j < resizedAlpha.height(); ++j) {
    for (int i = 0; i < resizedAlpha.width(); ++i) {
      image::Pixel pixel = dstImg.getpixel(i, j);
      pixel.values[3] = resizedAlpha.getpixel(i, j)[3];
      dstImg.putpixel(i, j, pixel);
    }
  }
  image::Image result = dstImg.sharpen(1.8);
  // An original without ".png" in its name is taken to have no alpha worth keeping, so the channel
  // is dropped after sharpening.
  if (!pycompat::lower(fileNameOf(ori)).contains(QStringLiteral(".png")))
    result = result.convert(QStringLiteral("RGB"));
  if (pycompat::lower(extensionOf(output_filename)) != QLatin1String("png"))
    throw image::ImageError("unsupported format for " + output_filename.toStdString());
  result.savePng(output_filename);
}

// Traced for an upscaled "a.jpg": the encoder reads "a_kolvanix_converted_kolvanix_upscaled.png",
// getPathToDDS drops the upscaled suffix so it writes "a_kolvanix_converted.dds", and
// moveConvertedDds renames that to "a.dds". The returned path can name a copy that has been
// deleted by then.
QString convertToBC7(const nlohmann::ordered_json& data) {
  const TextureJob job = textureJobFromJson(data);
  JobRun run(job);
  const QString path = run.prepare();
  const QString output = getPathToDDS(path);
  refuseOddOutput(output);
  // The job's quality is used only for an image with transparency, joined to the flag: "6" gives
  // "-u6".
  QStringList arguments =
      hasTransparency(path)
          ? QStringList{QStringLiteral("-u") + job.quality}
          : QStringList{QStringLiteral("-1"), QStringLiteral("-q"), QStringLiteral("-b")};
  arguments << QStringLiteral("-y") << QStringLiteral("-g") << path << output;
  run.run(platform::kBc7enc, arguments);
  moveConvertedDds(run, platform::kBc7enc, output);
  deleteUpscaledPNG(path);
  run.checkResult(platform::kBc7enc);
  return path;
}

QString convertWithTexconv(const nlohmann::ordered_json& data) {
  const TextureJob job = textureJobFromJson(data);
  JobRun run(job);
  const QString path = run.prepare();
  const QString dds = getPathToDDS(path);
  const QString ddsFolder = pycompat::dirname(dds);
  // Holds the encoder in use, so that later errors name the right program; the transparent branch
  // switches it to texconv.
  const char* tool = platform::kBc7enc;
  refuseOddOutput(dds);
  // texconv picks its output name from its input, so with an upscaled copy it writes to a
  // different path than dds. Both are checked before any tool runs.
  refuseOddOutput(getPathToDDS_texconv(path));
  if (hasTransparency(path)) {
    const QByteArray report = run.run(platform::kTexdiag, {QStringLiteral("info"), path},
                                      platform::ProgramOutput::Capture);
    const std::optional<QString> outputFormat = outputFormatFromReport(report);
    if (!outputFormat)
      throw TextureJobError(
          QStringLiteral("texdiag reported no format for %1").arg(path).toStdString());
    tool = platform::kTexconv;
    run.run(tool, {path, QStringLiteral("-f"), *outputFormat, QStringLiteral("-y"),
                   QStringLiteral("-vflip"), QStringLiteral("-fixbc4x4"), QStringLiteral("-m"),
                   QStringLiteral("1"), QStringLiteral("-o"), ddsFolder});
    // The converter names its output after the upscaled copy it was given.
    if (job.upscale) run.move(tool, getPathToDDS_texconv(path), dds);
  } else {
    run.run(tool, {QStringLiteral("-1"), QStringLiteral("-y"), QStringLiteral("-g"),
                   QStringLiteral("-q"), QStringLiteral("-b"), path, dds});
  }
  moveConvertedDds(run, tool, dds);
  deleteUpscaledPNG(path);
  run.checkResult(tool);
  return path;
}

nlohmann::ordered_json convertTextureGroup(const nlohmann::ordered_json& group) {
  using Json = nlohmann::ordered_json;
  const std::string encoder = group.at("encoder").get<std::string>();
  if (encoder != "convertToBC7" && encoder != "convertWithTexconv")
    throw std::invalid_argument("unknown texture encoder: " + encoder);
  Json results = Json::array();
  for (const Json& job : group.at("jobs")) {
    // Parsed outside the try: a malformed record throws out of the whole call instead of becoming
    // a failed entry.
    Json entry{{"path", textureJobFromJson(job).path.toStdString()}};
    try {
      const QString result =
          encoder == "convertToBC7" ? convertToBC7(job) : convertWithTexconv(job);
      entry["ok"] = true;
      entry["result"] = result.toStdString();
    } catch (const std::exception& e) {
      entry["ok"] = false;
      entry["error"] = e.what();
      // Added here because the break skips the push below. The failed entry is therefore the last
      // one, and the result can be shorter than the job list.
      results.push_back(std::move(entry));
      break;
    }
    results.push_back(std::move(entry));
  }
  return results;
}

std::optional<long long> upscaleThreshold(const QString& dimension) {
  return pycompat::parseInt(dimension);
}

QString upscaleImage(const QString& imagePath, const QString& dimension) {
  const image::Image source = image::Image::open(imagePath);
  const std::optional<long long> threshold = upscaleThreshold(dimension);
  if (!threshold)
    throw std::invalid_argument("invalid literal for int() with base 10: '" +
                                dimension.toStdString() + "'");
  // One side below the threshold is enough, and an equal side is not below: with 256, a 255x512
  // image is upscaled and a 256x512 one is returned as it is.
  if (!(source.height() < *threshold || source.width() < *threshold)) return imagePath;
  // Split before the rewrite below, so a path without "." throws while the image is still
  // unchanged.
  const auto [name, extension] = splitAtLastDot(imagePath);
  // The upscaler is given a path, not the image in memory, so the RGBA form has to be on disk
  // before it is called.
  if (source.mode() == QLatin1String("L") || source.mode() == QLatin1String("P")) {
    // The mod's own texture: never left half-written, even by a cancel.
    const image::Image rgba = source.convert(QStringLiteral("RGBA"));
    if (pycompat::lower(extension) == QLatin1String("webp"))
      rgba.saveWebp(imagePath, true, 100);
    else
      rgba.savePng(imagePath);
  }
  const QString copy = name + kUpscaled + QStringLiteral(".") + extension;
  waifu2x::main(imagePath, copy);
  return copy;
}

void setUpscaleStep(UpscaleStep step) {
  QMutexLocker lock(&upscaleStepMutex);
  // Storing an empty function is valid: upscale() then falls back to upscaleImage.
  upscaleStepSlot() = std::move(step);
}

}  // namespace utils
