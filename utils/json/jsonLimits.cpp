/*
 * Counts open brackets over the raw bytes in a single loop, without judging whether the text is
 * valid JSON.
 */
#include "utils/json/jsonLimits.h"

#include <stdexcept>
#include <string>

namespace db_utils {

void checkJsonNesting(const QByteArray& bytes) {
  int depth = 0;
  bool inString = false;
  for (int i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character can't end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Counts before comparing, so level 512 passes and level 513 throws.
      if (++depth > kMaxJsonNesting)
        throw std::runtime_error("JSON nested deeper than " + std::to_string(kMaxJsonNesting) +
                                 " levels at byte " + std::to_string(i));
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket never takes the depth below zero, which would let later nesting go
      // uncounted.
      --depth;
    }
  }
}

}  // namespace db_utils
