#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The outside texture tools, by their base names: the BC7 encoder, the inspector and
// the converter.
inline constexpr char kBc7enc[] = "bc7enc";
inline constexpr char kTexdiag[] = "texdiag";
inline constexpr char kTexconv[] = "texconv";

// The folder "compressors" of the current working folder (the program folder), or the
// folder tests set.
QString textureToolsFolder();
// Tests point the tools at a folder of their own; an empty text restores the real one.
void setTextureToolsFolderForTests(const QString& folder);

// The tool's file in that folder, under its name on this platform ("texconv.exe" on
// Windows).
QString textureToolPath(const QString& tool);

// The file names of the tools that are not in the folder, in the order above.
QStringList missingTextureTools();

}  // namespace platform
