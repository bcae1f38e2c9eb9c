#pragma once

#include <QString>
#include <typeinfo>

namespace platform {

// The readable name of a type ("std::runtime_error"), for logs.
QString typeName(const std::type_info& type);

}  // namespace platform
