#pragma once

#include <QString>
#include <typeinfo>

namespace platform {

// The readable name of a type ("std::runtime_error"), for logs.
QString typeName(const std::type_info& type);

// Inside a catch block: the readable type name of the exception being handled, also
// when it is not derived from std::exception; empty where the compiler can't tell.
QString currentExceptionTypeName();

}  // namespace platform
