#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The package identifier the game itself derives for a mod whose About.xml
// declares none. It must match the game character for character, or such a mod
// is never found in ModsConfig.xml.
namespace genPackageId {

// The identifier from the mod's name, author text and description. Reads the
// About file (for its line ends) only when `desc` is not empty; throws
// std::runtime_error when it then can't read it.
QString generate_id(const QString& name, const QString& authors,
                    const std::optional<QString>& path_to_about,
                    const std::optional<QString>& desc = std::nullopt);

// generate_id once it is known whether the About file uses CR line ends: for a
// caller that has to carry on when the file can no longer be read.
QString generate_id_with_line_ends(const QString& name, const QString& authors, bool crlf,
                                   const std::optional<QString>& desc);

// `text` with every character that is neither a letter nor a number, and every
// underscore, replaced by its letter (convertToASCII).
QString alnum(const QString& text);

// The letter A to Y that stands for the code point `character`.
QChar convertToASCII(char32_t character);

// Whether the file holds a carriage return anywhere. Throws std::runtime_error
// when the file can't be opened or read.
bool isCRLF(const QString& path);

// The game's 32-bit string hash over code points (wraps like int arithmetic).
qint32 stringHash(const QString& text);

}  // namespace genPackageId
