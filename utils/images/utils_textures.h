#pragma once

// Texture file helpers and the two encoder jobs: one texture job turns a mod's PNG or
// JPEG into a DDS file beside it with the outside tools (platform/textureTools.h).

#include <QString>

#include <QStringList>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace utils {

// The record one worker process receives per image. It travels as a JSON array of its
// four fields in this order: text, text, true/false, text.
struct TextureJob {
  QString path;                // the image file's full path
  QString quality;             // the BC7 quality level, "0" to "6"
  bool upscale = false;        // whether small images are upscaled first
  QString upscaleIfDimension;  // the upscale step's size threshold, as the dialog gives it
};

nlohmann::ordered_json textureJobToJson(const TextureJob& job);
// Throws std::invalid_argument for anything but an array of four fields of these types.
TextureJob textureJobFromJson(const nlohmann::ordered_json& data);

// A job that could not do its work; the message names the tool and the image or folder.
class TextureJobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text between one added double quote before and one after; nothing is escaped.
QString escapeLine(const QString& string);

// Paths are split once, at the last "." of the whole path (the name part before it);
// the file name is what follows the last separator ("/" counts as one everywhere).
// The two functions below throw std::invalid_argument for a path without any ".".

// The name part with every "_kolvanix_upscaled" removed from its file name, then ".dds".
QString getPathToDDS(const QString& path);
// The name part, then ".dds": where texconv names its output for `path`.
QString getPathToDDS_texconv(const QString& path);

// True for a ".png" (any case) with a pixel that is not fully opaque, and for a ".png"
// that can't be read; false for an "RGB" PNG and for every other extension, which is not
// opened. Throws std::invalid_argument for a path without any ".".
bool hasTransparency(const QString& path);

// `imagePath` when it already ends in "." + `ext` (any case); otherwise writes the image
// as "<name part>_kolvanix_converted.<ext>" in its own mode, replacing an older copy, and
// returns that path. Throws image::ImageError when the image can't be opened; a failed
// write is dropped and the path returned all the same.
QString convert_image_format(const QString& imagePath, const QString& ext = QStringLiteral("png"));

// Deletes `png` when its file name holds "_kolvanix_upscaled" or "_kolvanix_converted".
void deleteUpscaledPNG(const QString& png);

// Writes to `output_filename` the image `dst` with the alpha of `ori` enlarged by two
// (Lanczos) in its top-left area, sharpened by 1.8 (alpha untouched), without alpha when
// the file name of `ori` holds no ".png". Throws image::ImageError for an unreadable file
// or a `dst` smaller than twice `ori`; nothing is written then.
void fix_transparancy(const QString& ori, const QString& dst, const QString& output_filename);

// The two jobs. Each takes a texture job's JSON record, writes the source's name part
// followed by ".dds" and returns the path of the image it encoded. Copies the job made
// ("_kolvanix_converted", "_kolvanix_upscaled") are gone when it returns, also when it
// fails; the source image is never touched. A record that is not a texture job fails
// before any file is touched; a tool that can't be started, or that leaves no new DDS
// file, fails with TextureJobError naming it.
QString convertToBC7(const nlohmann::ordered_json& data);
QString convertWithTexconv(const nlohmann::ordered_json& data);
// Jobs that share one DDS file, one after the other with the group's "encoder"
// ("convertToBC7" or "convertWithTexconv"): an entry per job ({"path", "ok", and
// "result" or "error"}), up to the first that fails. An unknown encoder throws
// std::invalid_argument before any job runs.
nlohmann::ordered_json convertTextureGroup(const nlohmann::ordered_json& group);

// The upscale step: when the image at `imagePath` has a side below `dimension` (a whole
// number as text, signs, blanks and digit separators allowed), a grey or palette image is
// first rewritten as "RGBA" in place (atomically), then the upscaler doubles it into
// "<name part>_kolvanix_upscaled.<extension>", whose path is returned; otherwise returns
// `imagePath` and writes nothing. Throws std::invalid_argument for a threshold that is no
// whole number or a path without ".", image::ImageError, and what the upscaler throws.
QString upscaleImage(const QString& imagePath, const QString& dimension);

// The step the jobs call for an image when the job asks for upscaling, upscaleImage
// unless a test replaces it.
using UpscaleStep = std::function<QString(const QString& imagePath, const QString& dimension)>;
// Replaces the step; an empty one restores upscaleImage.
void setUpscaleStep(UpscaleStep step);

// The threshold of a texture job as a whole number; nothing for any other text.
std::optional<long long> upscaleThreshold(const QString& dimension);

// ---- Finding a mod's texture images ----

// The folders below `path` whose images are textures: `path` itself when its text holds
// "textures" in any case; otherwise, depth first in the order the file system lists them,
// those of each sub-folder not named "about", "assemblies", "defs" or "languages" (any
// case). Folder links are not followed; a folder that can't be listed gives nothing.
QStringList getTexturesFolder(const QString& path);

// True for a file name whose lower-cased extension is "png", "jpg" or "jpeg" after a
// non-empty stem that holds neither of the temporary copies' suffixes.
bool isTextureImageName(const QString& fileName);

// Every texture image of the mod at `modPath`: each textures folder walked depth first,
// a folder's files before its sub-folders', in the order the file system lists them;
// each path joined with the system's separator, letters as on disk. Folder links are not
// followed; a folder that can't be listed is passed over with all below it.
QStringList textureImagesOfMod(const QString& modPath);

// Tests run this before each folder of the walk is listed.
void setTextureWalkHookForTests(std::function<void(const QString& folder)> hook);

// ---- What decides a conversion or deletion run ----

// The image path cut before its last "." (a path without one stays whole), then ".dds".
QString ddsPathOfImage(const QString& imagePath);

// What follows the last "\\", "/" or, without either, a drive's ":"; the whole text
// without any of them.
QString resultBaseName(const QString& result);

// One fewer worker process than logical processors, at least one.
int texturePoolSize(int processors);

// Seconds rounded to two places, in the shortest form that reads back as that value,
// with at least one digit after the point: 12.35, 3.1, 7.0.
QString timeUsedText(double seconds);

// The texture jobs of a run, one per distinct image path (the settings are the same for
// all). With `newOnly`, an image whose DDS path holds anything (file or folder) is left out.
std::vector<TextureJob> textureJobsOf(const QStringList& imagePaths, const QString& quality,
                                      bool upscale, const QString& upscaleIfDimension,
                                      bool newOnly);

// The jobs put in groups that share one DDS path: a group runs in one worker, one job
// after the other, so no two tools write the same file at once. Groups keep the jobs'
// order, and so does each group.
std::vector<std::vector<TextureJob>> groupByDdsPath(const std::vector<TextureJob>& jobs);

// The final messages.
QString conversionMessage(qsizetype done, qsizetype jobs, double seconds);
QString deletionMessage(qsizetype found);
QString conversionFailureMessage(const QString& image, const QString& failure, qsizetype done,
                                 qsizetype jobs);
QString missingToolsMessage(const QStringList& tools, const QString& folder);

}  // namespace utils
