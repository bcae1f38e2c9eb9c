/*
 * Asks the system for the running program's path; elsewhere than on Windows it resolves the
 * /proc/self/exe link, giving empty text when that fails.
 */
#include "platform/executablePath.h"

#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

QString executablePath() {
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  return QString::fromWCharArray(buffer, static_cast<int>(length));
#else
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
}

}  // namespace platform
