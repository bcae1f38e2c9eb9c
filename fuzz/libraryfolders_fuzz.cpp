// libFuzzer target for Steam's libraryfolders.vdf: any bytes, decoded as UTF-8 and as
// Latin-1, read for their library folders. No nesting or length may exhaust the stack
// or take more than linear time.
#include <cstddef>
#include <cstdint>

#include "settings/libraryfolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
    (void)steamLibraryFolders(text);
  }
  return 0;
}
