#pragma once

#include <nlohmann/json.hpp>

// Load-order rules keyed by package identifier (exact, case kept):
//   { "<packageId>": { "name": [..], "code": [..],
//                      "loadAfter":  { "<target>": { "name": [..], "comment": [".."], "sent": 123 }
//                      }, "loadBefore": { ... }, "loadBottom": { "value": true, "sent": 123 } } }
// The user's rules, the community rules and their merge share this shape. Key
// order is insertion order: the sort appends rule targets in that order, so it
// decides ties. A null value stands for "no rules record".
using RulesRecord = nlohmann::ordered_json;
