#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

namespace db_utils {

// nlohmann's SAX callbacks for values and containers, handed to a builder
// (`Builder`) as value(Json&&), open(Json&&) for a new array or object, and
// close(); the builder adds key() and parse_error() itself.
template <typename Builder, typename Json = nlohmann::ordered_json>
class JsonSaxValues {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  bool null() { return builder().value(Json()); }
  bool boolean(bool v) { return builder().value(Json(v)); }
  bool number_integer(number_integer_t v) { return builder().value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return builder().value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return builder().value(Json(v)); }
  bool string(string_t& v) { return builder().value(Json(std::move(v))); }
  bool binary(binary_t& v) { return builder().value(Json::binary(std::move(v))); }

  bool start_object(std::size_t) { return builder().open(Json::object()); }
  bool start_array(std::size_t) { return builder().open(Json::array()); }
  bool end_object() { return builder().close(); }
  bool end_array() { return builder().close(); }

 private:
  Builder& builder() { return static_cast<Builder&>(*this); }
};

}  // namespace db_utils
