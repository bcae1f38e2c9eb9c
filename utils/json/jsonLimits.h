#pragma once

#include <QByteArray>

namespace db_utils {

// Deepest nesting of arrays and objects a JSON file may hold: far above any rules file
// or database, far below what copying or printing a value (both recursive) can take.
constexpr int kMaxJsonNesting = 512;

// Throws std::runtime_error naming the offset when `bytes` nest arrays and objects
// deeper than kMaxJsonNesting. One pass over the bytes, brackets inside strings
// ignored; call it before parsing, so that no value is built.
void checkJsonNesting(const QByteArray& bytes);

}  // namespace db_utils
