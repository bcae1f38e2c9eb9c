#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Version texts read as PEP 440 versions: the game's version folders and
// LoadFolders.xml elements, and the program's own releases. A text that is no
// valid version still makes a value, of a lower kind that sorts below every
// valid version.
namespace version {

class Version {
 public:
  // Parses `text` (surrounding white space, a leading "v", any letter case).
  explicit Version(const QString& text);

  // False for the lower kind.
  bool isValid() const { return valid_; }
  // A dev release or a pre-release.
  bool isPrerelease() const { return valid_ && (dev_ || pre_); }
  // The normal form ("1.04" -> "1.4", "1-4" -> "1.post4"); the text itself for the
  // lower kind.
  QString normalized() const { return text_; }

  // PEP 440 order: epoch, release (trailing zeros ignored), then
  // dev < pre-release < final < post, then local. The lower kind sorts below every
  // valid version, and among itself by its text.
  int compare(const Version& other) const;
  bool operator==(const Version& other) const { return compare(other) == 0; }
  bool operator<(const Version& other) const { return compare(other) < 0; }
  bool operator<=(const Version& other) const { return compare(other) <= 0; }
  bool operator>(const Version& other) const { return compare(other) > 0; }

  // The specifier "<=" + `bound`: a valid final version whose public part is at most
  // `bound`. Pre-releases and the lower kind never satisfy it, nor does anything when
  // `bound` is no valid version.
  bool satisfiesAtMost(const Version& bound) const;

 private:
  // Numbers are kept as digit texts without leading zeros, so no length of digits
  // overflows.
  struct Pre {
    QString letter;  // "a", "b" or "rc"
    QString number;
  };
  bool valid_ = false;
  QString text_;
  QString epoch_;
  QStringList release_;
  std::optional<Pre> pre_;
  std::optional<QString> post_;
  std::optional<QString> dev_;
  QStringList local_;

  int comparePublic(const Version& other) const;
};

}  // namespace version
