#include "utils/json/db_utils.h"

#include <QRegularExpression>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "utils/files/safeWriteFile.h"
#include "utils/files/wholeFile.h"
#include "utils/json/jsonLimits.h"
#include "utils/json/jsonSax.h"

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

// Builds an ordered value while nlohmann's parser walks the text. Its own
// builder finds each new member by searching the members before it, which makes
// an object of thousands of members cost quadratic time; here an object past a
// few members gets a hash index beside its vector. A repeated name keeps its
// first place and takes its last value, as the ordered object does.
class OrderedBuilder : public JsonSaxValues<OrderedBuilder> {
 public:
  bool key(string_t& name) {
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    error_ = error.what();
    return false;
  }

  Json result;
  std::string error_;

 private:
  friend JsonSaxValues<OrderedBuilder>;

  using Members = Json::object_t::Container;
  // Objects smaller than this are searched; the index pays off from here on.
  static constexpr size_t kIndexFrom = 16;

  struct Frame {
    Json* container;
    std::unique_ptr<std::unordered_map<std::string, size_t>> index;
  };

  Json* put(Json&& v) {
    if (frames_.empty()) {
      result = std::move(v);
      return &result;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      frame.container->get_ref<Json::array_t&>().push_back(std::move(v));
      return &frame.container->back();
    }
    auto& members = static_cast<Members&>(frame.container->get_ref<Json::object_t&>());
    if (const std::optional<size_t> at = find(frame, members)) {
      members[*at].second = std::move(v);
      return &members[*at].second;
    }
    if (frame.index) frame.index->emplace(key_, members.size());
    members.emplace_back(std::move(key_), std::move(v));
    if (!frame.index && members.size() >= kIndexFrom) {
      frame.index = std::make_unique<std::unordered_map<std::string, size_t>>();
      for (size_t i = 0; i < members.size(); ++i) frame.index->emplace(members[i].first, i);
    }
    return &members.back().second;
  }

  std::optional<size_t> find(const Frame& frame, const Members& members) const {
    if (frame.index) {
      const auto found = frame.index->find(key_);
      if (found == frame.index->end()) return std::nullopt;
      return found->second;
    }
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i].first == key_) return i;
    }
    return std::nullopt;
  }

  bool value(Json&& v) {
    put(std::move(v));
    return true;
  }

  // A container's slot stays put while it is open: its parent grows only after it closes.
  bool open(Json&& container) {
    frames_.push_back({put(std::move(container)), nullptr});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
  std::string key_;
};

}  // namespace

Json parseJsonText(const QByteArray& bytes, const QString& path) {
  try {
    checkJsonNesting(bytes);
  } catch (const std::exception& e) {
    throw std::runtime_error(path.toStdString() + ": " + e.what());
  }
  OrderedBuilder builder;
  Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
  if (!builder.error_.empty()) throw std::runtime_error(path.toStdString() + ": " + builder.error_);
  return std::move(builder.result);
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
