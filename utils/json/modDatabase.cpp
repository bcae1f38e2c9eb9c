#include "utils/json/modDatabase.h"

#include <stdexcept>
#include <utility>

#include "utils/json/jsonLimits.h"
#include "utils/json/jsonSax.h"

namespace db_utils {

const ModDatabase::Record* ModDatabase::find(std::string_view id) const {
  const auto it = index_.find(id);
  return it == index_.end() ? nullptr : &entries_[it->second].record;
}

const ModDatabase::Record* ModDatabase::find(const QString& id) const {
  const std::string key = id.toStdString();
  return find(std::string_view(key));
}

ModDatabase::Record& ModDatabase::insert(std::string_view id) {
  const auto [it, added] = index_.try_emplace(std::string(id), entries_.size());
  if (!added) return entries_[it->second].record = Record();
  entries_.push_back({std::string(id), Record()});
  return entries_.back().record;
}

ModDatabasePtr emptyModDatabase() {
  static const ModDatabasePtr empty = std::make_shared<const ModDatabase>();
  return empty;
}

namespace {

// Builds the parts of a db.json that the program keeps while nlohmann's parser
// walks the text: the top-level "version" and, unless only scanning, every
// record of "database" straight into the database (no object of 40,000 members
// in between). Containers nest through an explicit stack, as nlohmann's own
// builder does, so deep input costs no native stack.
class DatabaseBuilder : public JsonSaxValues<DatabaseBuilder> {
 public:
  explicit DatabaseBuilder(ModDatabase* records) : records_(records) {}

  bool key(string_t& name) {
    if (!stack_.empty()) {
      member_ = &(*stack_.back())[name];
    } else if (depth_ == 1) {
      topMember_ = name == "version"    ? Top::Version
                   : name == "database" ? Top::Database
                                        : Top::Other;
    } else if (inDatabase_ && depth_ == 2) {
      record_ = records_ ? &records_->insert(name) : nullptr;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    error_ = error.what();
    return false;
  }

  void check(const QString& path) const {
    if (!error_.empty()) throw std::runtime_error(path.toStdString() + ": " + error_);
    if (!topIsObject_ || !hasVersion_ || !databaseIsObject_)
      throw std::runtime_error(path.toStdString() +
                               ": no \"version\" or no object \"database\" at the top level");
  }

  Json version;

 private:
  friend JsonSaxValues<DatabaseBuilder>;

  enum class Top { Version, Database, Other };

  // Where a value that begins at the current depth goes, or null when the
  // program keeps no such value.
  Json* slotHere() {
    if (depth_ == 1 && topMember_ == Top::Version) {
      hasVersion_ = true;
      return &version;
    }
    if (depth_ == 1 && topMember_ == Top::Database) {
      // A later "database" member replaces an earlier one.
      databaseIsObject_ = false;
      if (records_) *records_ = ModDatabase();
      return nullptr;
    }
    if (inDatabase_ && depth_ == 2) return record_;
    return nullptr;
  }

  // The value's place inside the container being built.
  Json* put(Json&& v) {
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *member_ = std::move(v);
    return member_;
  }

  bool value(Json&& v) {
    if (!stack_.empty()) {
      put(std::move(v));
    } else if (Json* slot = slotHere()) {
      *slot = std::move(v);
    } else if (depth_ == 0) {
      topIsObject_ = false;
    }
    return true;
  }

  bool open(Json&& container) {
    if (!stack_.empty()) {
      stack_.push_back(put(std::move(container)));
    } else if (depth_ == 0) {
      topIsObject_ = container.is_object();
    } else if (Json* slot = slotHere()) {
      *slot = std::move(container);
      stack_.push_back(slot);
    } else if (depth_ == 1 && topMember_ == Top::Database && container.is_object()) {
      databaseIsObject_ = inDatabase_ = true;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (!stack_.empty()) {
      stack_.pop_back();
    } else if (inDatabase_ && depth_ == 1) {
      inDatabase_ = false;
    }
    return true;
  }

  ModDatabase* records_;
  std::vector<Json*> stack_;
  Json* member_ = nullptr;
  Json* record_ = nullptr;
  int depth_ = 0;
  Top topMember_ = Top::Other;
  bool topIsObject_ = false;
  bool hasVersion_ = false;
  bool databaseIsObject_ = false;
  bool inDatabase_ = false;
  std::string error_;
};

// The one parse of db.json text; every reader of the mod database comes here.
void parseDbText(const QByteArray& text, const QString& path, DatabaseBuilder& builder) {
  try {
    checkJsonNesting(text);
  } catch (const std::exception& e) {
    throw std::runtime_error(path.toStdString() + ": " + e.what());
  }
  Json::sax_parse(text.constData(), text.constData() + text.size(), &builder);
  builder.check(path);
}

}  // namespace

ModDatabaseCopy parseModDatabase(const QByteArray& text, const QString& path) {
  auto database = std::make_shared<ModDatabase>();
  DatabaseBuilder builder(database.get());
  parseDbText(text, path, builder);
  return {std::move(builder.version), std::move(database)};
}

Json scanModDatabaseVersion(const QByteArray& text, const QString& path) {
  DatabaseBuilder builder(nullptr);
  parseDbText(text, path, builder);
  return std::move(builder.version);
}

ModDatabaseCopy readModDatabase(const QString& path) {
  return parseModDatabase(readDbText(path), path);
}

}  // namespace db_utils
