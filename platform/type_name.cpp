/*
 * Turns compiler type names into readable ones through the C++ ABI's demangler where there is one,
 * and gives the raw name elsewhere.
 */
#include "platform/type_name.h"

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace platform {

QString typeName(const std::type_info& type) {
#if defined(__GNUG__)
  int status = 0;
  // The demangler allocates its text with malloc, hence std::free.
  const std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && readable) return QString::fromUtf8(readable.get());
#endif
  return QString::fromUtf8(type.name());
}

QString currentExceptionTypeName() {
#if defined(__GNUG__)
  if (const std::type_info* type = abi::__cxa_current_exception_type()) return typeName(*type);
#endif
  return {};
}

}  // namespace platform
