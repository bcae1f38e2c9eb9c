/*
 * Reads a text value of the current user in two calls, one for its size and one for its content.
 * The reader keeps no state between lookups, so systemRegistry can hand the same object to each
 * caller.
 */
#include "platform/registry.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace platform {
namespace {

class SystemRegistry final : public Registry {
 public:
  std::optional<QString> currentUserText(const QString& key, const QString& name) const override {
#ifdef _WIN32
    const std::wstring subKey = key.toStdWString();
    const std::wstring valueName = name.toStdWString();
    // Expandable texts are returned as stored, like any other text.
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), valueName.c_str(), flags, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
      return std::nullopt;
    // The size is in bytes: 10 bytes give 10 / 2 + 1 = 6 characters, the last a spare terminator.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(buffer.size() * sizeof(wchar_t));
    // Fails as well when the value has outgrown the buffer since its size was read.
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), valueName.c_str(), flags, nullptr,
                     buffer.data(), &size) != ERROR_SUCCESS)
      return std::nullopt;
    return QString::fromWCharArray(buffer.data());
#else
    Q_UNUSED(key);
    Q_UNUSED(name);
    return std::nullopt;
#endif
  }
};

}  // namespace

std::shared_ptr<const Registry> systemRegistry() {
  static const auto registry = std::make_shared<const SystemRegistry>();
  return registry;
}

}  // namespace platform
