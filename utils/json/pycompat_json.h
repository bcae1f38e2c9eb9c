#pragma once

// The texts the program's first language makes of JSON values: json.dumps with its
// defaults, and str()/repr() of what json.loads gives.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace pycompat {

using Json = nlohmann::ordered_json;

// json.dumps(value): ", " between items, ": " after names, every character outside
// printable ASCII as a \u escape in lower-case hex (beyond U+FFFF a surrogate pair),
// so the text is pure ASCII. Infinity and NaN as json.dumps writes them.
QByteArray jsonDumps(const Json& value);

// str(value): None, True, False, integers, floats as repr() prints them, a string as
// itself, lists and dicts with their items in repr() form ("{'a': [1, None]}").
QString pyStr(const Json& value);
// repr(value): as pyStr, but a string in quotes with its unprintable characters escaped.
QString pyRepr(const Json& value);

}  // namespace pycompat
