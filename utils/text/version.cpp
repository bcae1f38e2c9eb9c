/*
 * Parses version texts into comparable parts and orders them. The constructor matches the pattern
 * once, stores each number without leading zeros, and rebuilds the text in normal form; a text
 * that fails the match stays as given and is marked invalid. compare deals with invalid values
 * first, then calls comparePublic, and looks at local labels only when the public parts are equal.
 * satisfiesAtMost uses comparePublic directly, so local labels play no part there.
 */
#include "utils/text/version.h"

#include <QRegularExpression>

namespace version {
namespace {

// The version pattern of PEP 440, as its reference implementation writes it.
const QRegularExpression& pattern() {
  // Only the release is required. A bare "-4" after it lands in post_n1, while a spelled-out post,
  // rev or r fills post_l and perhaps post_n2.
  static const QRegularExpression re(
      QStringLiteral(
          R"(^\s*v?(?:(?:(?<epoch>[0-9]+)!)?(?<release>[0-9]+(?:\.[0-9]+)*))"
          R"((?<pre>[-_\.]?(?<pre_l>alpha|a|beta|b|preview|pre|c|rc)[-_\.]?(?<pre_n>[0-9]+)?)?)"
          R"((?<post>(?:-(?<post_n1>[0-9]+))|(?:[-_\.]?(?<post_l>post|rev|r)[-_\.]?(?<post_n2>[0-9]+)?))?)"
          R"((?<dev>[-_\.]?(?<dev_l>dev)[-_\.]?(?<dev_n>[0-9]+)?)?))"
          R"((?:\+(?<local>[a-z0-9]+(?:[-_\.][a-z0-9]+)*))?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

QString number(const QString& digits) {
  // Stops before the last digit, so "007" gives "7" and "000" gives "0". A missing number counts
  // as "0", which makes "1a" equal to "1a0".
  int start = 0;
  while (start + 1 < digits.size() && digits[start] == QLatin1Char('0')) ++start;
  return digits.isEmpty() ? QStringLiteral("0") : digits.mid(start);
}

bool isNumber(const QString& text) {
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return !text.isEmpty();
}

int compareNumbers(const QString& a, const QString& b) {
  // Relies on both texts having no leading zeros: then the longer one is larger ("10" over "9"),
  // and at equal length character order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

template <typename T>
int sign(T value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Absent sorts as `absent` (-1: below every value, 1: above).
int compareOptional(const std::optional<QString>& a, const std::optional<QString>& b, int absent) {
  if (a && b) return sign(compareNumbers(*a, *b));
  if (!a && !b) return 0;
  // With `absent` -1, a present `a` against a missing `b` gives 1; with 1 it gives -1.
  return a ? -absent : absent;
}

// Works on a copy for comparing only: "1.0" equals "1", yet the normal form keeps its zero.
QStringList trimmedRelease(QStringList release) {
  while (!release.isEmpty() && release.last() == QLatin1String("0")) release.removeLast();
  return release;
}

}  // namespace

Version::Version(const QString& text) : text_(text) {
  const QRegularExpressionMatch m = pattern().match(text);
  // Leaves valid_ false and text_ as given, which compare uses to order invalid versions.
  if (!m.hasMatch()) return;
  valid_ = true;
  epoch_ = number(m.captured(QStringLiteral("epoch")));
  for (const QString& part : m.captured(QStringLiteral("release")).split(QLatin1Char('.')))
    release_.append(number(part));
  if (!m.captured(QStringLiteral("pre_l")).isEmpty()) {
    QString letter = m.captured(QStringLiteral("pre_l")).toLower();
    if (letter == QLatin1String("alpha"))
      letter = QStringLiteral("a");
    else if (letter == QLatin1String("beta"))
      letter = QStringLiteral("b");
    else if (letter != QLatin1String("a") && letter != QLatin1String("b"))
      letter = QStringLiteral("rc");
    pre_ = Pre{letter, number(m.captured(QStringLiteral("pre_n")))};
  }
  // The two post spellings exclude each other; "1.post" without a number becomes post 0.
  if (!m.captured(QStringLiteral("post_n1")).isEmpty())
    post_ = number(m.captured(QStringLiteral("post_n1")));
  else if (!m.captured(QStringLiteral("post_l")).isEmpty())
    post_ = number(m.captured(QStringLiteral("post_n2")));
  if (!m.captured(QStringLiteral("dev_l")).isEmpty())
    dev_ = number(m.captured(QStringLiteral("dev_n")));
  const QString local = m.captured(QStringLiteral("local"));
  // Parts are stored with their leading zeros, so both the text below and compare strip them.
  if (!local.isEmpty())
    local_ = local.toLower().split(QRegularExpression(QStringLiteral("[-_\\.]")));

  // Replaces the given text with the normal form: "v1.0-Beta_2" becomes "1.0b2". An epoch of 0 is
  // left out.
  text_.clear();
  if (epoch_ != QLatin1String("0")) text_ += epoch_ + QLatin1Char('!');
  text_ += release_.join(QLatin1Char('.'));
  if (pre_) text_ += pre_->letter + pre_->number;
  if (post_) text_ += QStringLiteral(".post") + *post_;
  if (dev_) text_ += QStringLiteral(".dev") + *dev_;
  if (!local_.isEmpty()) {
    QStringList parts;
    for (const QString& part : local_) parts.append(isNumber(part) ? number(part) : part);
    text_ += QLatin1Char('+') + parts.join(QLatin1Char('.'));
  }
}

int Version::comparePublic(const Version& other) const {
  if (const int c = sign(compareNumbers(epoch_, other.epoch_))) return c;
  const QStringList a = trimmedRelease(release_), b = trimmedRelease(other.release_);
  for (int i = 0; i < qMin(a.size(), b.size()); ++i)
    if (const int c = sign(compareNumbers(a[i], b[i]))) return c;
  // After trimming, the longer list ends in a part other than zero, so it is the greater: 1.2 is
  // below 1.2.1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;

  // A dev release of a final version sorts below its pre-releases; a final version
  // above them.
  const auto preRank = [](const Version& v) {
    // Ranks 1.0.dev1 as 0, 1.0a1 and 1.0a1.dev1 as 1, and 1.0 and 1.0.post1.dev2 as 2.
    if (v.pre_) return 1;
    return !v.post_ && v.dev_ ? 0 : 2;
  };
  if (const int c = sign(preRank(*this) - preRank(other))) return c;
  if (pre_ && other.pre_) {
    // Alphabetical order is already the right one: a, b, rc.
    if (const int c = sign(pre_->letter.compare(other.pre_->letter))) return c;
    if (const int c = sign(compareNumbers(pre_->number, other.pre_->number))) return c;
  }
  // A missing post sorts lowest (1.0 before 1.0.post1), a missing dev highest (1.0a1.dev1 before
  // 1.0a1).
  if (const int c = compareOptional(post_, other.post_, -1)) return c;
  return compareOptional(dev_, other.dev_, 1);
}

int Version::compare(const Version& other) const {
  if (!valid_ || !other.valid_) {
    if (valid_ != other.valid_) return valid_ ? 1 : -1;
    return sign(text_.compare(other.text_));
  }
  if (const int c = comparePublic(other)) return c;
  // Local labels: none sorts lowest; numeric parts above text parts, numbers by
  // value, texts by their characters; a shorter label that is a prefix first.
  for (int i = 0; i < qMin(local_.size(), other.local_.size()); ++i) {
    const QString &a = local_[i], &b = other.local_[i];
    const bool an = isNumber(a), bn = isNumber(b);
    if (an != bn) return an ? 1 : -1;
    if (const int c = sign(an ? compareNumbers(number(a), number(b)) : a.compare(b))) return c;
  }
  return sign(local_.size() - other.local_.size());
}

bool Version::satisfiesAtMost(const Version& bound) const {
  // Pre-releases are refused even far below the bound: 1.3b1 does not satisfy "at most 1.4", while
  // 1.4+abc does.
  if (!valid_ || !bound.valid_ || isPrerelease()) return false;
  return comparePublic(bound) <= 0;
}

}  // namespace version
