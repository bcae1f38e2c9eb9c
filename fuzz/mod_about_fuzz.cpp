// libFuzzer target for the mod record: the input becomes About/About.xml (and,
// on request, Manifest.xml) of a Workshop mod folder, read through Mod.
#include "rmods/mod.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir root;
  static const QString modPath = [] {
    const QString path = root.path() + "/steamapps/workshop/content/294100/2009463077";
    if (!QDir().mkpath(path + "/About")) std::abort();
    return QDir::toNativeSeparators(path);
  }();
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  writeFile(modPath + "/About/About.xml", bytes);
  const QString manifest = modPath + "/About/Manifest.xml";
  if (flags & 1)
    writeFile(manifest, bytes);
  else
    QFile::remove(manifest);
  const std::optional<QString> gameVersion =
      flags & 2 ? std::optional<QString>(QStringLiteral("1.4.3901 rev567")) : std::nullopt;
  const Mod mod(modPath, nullptr, gameVersion);
  // Whatever the file holds, the record comes back with its texts.
  (void)mod.detailedText();
  (void)mod.displayText();
  return 0;
}
