#include "utils/db_utils.h"

#include <QRegularExpression>
#include <stdexcept>

#include "utils/jsonLimits.h"
#include "utils/safeWriteFile.h"
#include "utils/wholeFile.h"

namespace db_utils {
namespace {

// Pulls every array of strings onto its member's line. The patterns see the text,
// not its structure, and \s is white space in the Unicode sense.
QString fixLists(QString text) {
  static const QRegularExpression::PatternOptions unicode =
      QRegularExpression::UseUnicodePropertiesOption;
  static const QRegularExpression opening(QStringLiteral("\": \\[\\s+"), unicode);
  static const QRegularExpression separator(QStringLiteral("\",\\s+"), unicode);
  static const QRegularExpression closing(QStringLiteral("\"\\s+\\]"), unicode);
  text.replace(opening, QStringLiteral("\": ["));
  text.replace(separator, QStringLiteral("\", "));
  text.replace(closing, QStringLiteral("\"]"));
  return text;
}

}  // namespace

Json parseJsonText(const QByteArray& bytes, const QString& path) {
  try {
    checkJsonNesting(bytes);
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
  } catch (const std::exception& e) {
    throw std::runtime_error(path.toStdString() + ": " + e.what());
  }
}

QByteArray jsonText(const Json& data, bool rulesFix) {
  // nlohmann's indented form with a tab matches the layout member for member:
  // ": " after names, commas at line ends, {} and [] for empty containers, and
  // escapes only for quotes, backslashes and control characters.
  QString text = QString::fromStdString(data.dump(1, '\t', false));
  if (rulesFix) text = fixLists(text);
  return text.toUtf8().replace('\n', "\r\n");
}

void dumpToJson(const QString& path, const Json& data, bool rulesFix) {
  safeWriteFile(path, jsonText(data, rulesFix));
}

Json read_community_db(const QString& path) {
  return parseJsonText(wholeFile::readOrThrow(path), path);
}

QByteArray readDbText(const QString& path) {
  QByteArray bytes = wholeFile::readOrThrow(path);
  if (bytes.startsWith("\xEF\xBB\xBF"))
    throw std::runtime_error(path.toStdString() + ": unexpected byte-order mark");
  return bytes;
}

std::pair<Json, Json> read_json_db(const QString& path) {
  const Json root = parseJsonText(readDbText(path), path);
  if (!root.is_object() || !root.contains("version") || !root.contains("database"))
    throw std::runtime_error(path.toStdString() + ": no \"version\" or \"database\"");
  return {root.at("version"), root.at("database")};
}

}  // namespace db_utils
