/*
 * Lays out NPY arrays byte by byte and packs them into a zip archive. writeNpz() calls makeNpz(),
 * which calls npyBytes() for each array and leaves the packing to the archive helpers. Shape and
 * element type go into the header as given, without a comparison with the values.
 */
#include "support/npz_writer.h"

#include "support/archives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <random>
#include <stdexcept>

namespace testsupport {

QByteArray npyBytes(const NpyArray& array) {
  QStringList sides;
  for (int side : array.shape) sides << QString::number(side);
  QString shape = sides.join(QStringLiteral(", "));
  // Python reads (3) as a number and only (3,) as a tuple.
  if (sides.size() == 1) shape += QLatin1Char(',');
  QByteArray header =
      QStringLiteral("{'descr': '%1', 'fortran_order': %2, 'shape': (%3), }")
          .arg(QString::fromLatin1(array.descr),
               array.fortranOrder ? QStringLiteral("True") : QStringLiteral("False"), shape)
          .toLatin1();
  // numpy pads the header with spaces and a line end to a multiple of 64 bytes.
  const int total = 10 + header.size() + 1;
  // A float array of shape {3} has 57 header characters, so total is 68; 60 spaces and the line
  // end make the header 118 bytes, or 128 with the 10 before it.
  header.append(QByteArray((64 - total % 64) % 64, ' ')).append('\n');
  // The length is explicit because the literal holds a zero byte.
  QByteArray bytes("\x93NUMPY\x01\x00", 8);
  const quint16 length = qToLittleEndian<quint16>(quint16(header.size()));
  bytes.append(reinterpret_cast<const char*>(&length), 2).append(header);
  // Tests for null, not empty: an empty but non-null rawData gives an array without data.
  if (!array.rawData.isNull()) return bytes + array.rawData;
  QByteArray data(int(array.values.size() * sizeof(float)), Qt::Uninitialized);
  qToLittleEndian<float>(array.values.data(), qsizetype(array.values.size()), data.data());
  return bytes + data;
}

QByteArray makeNpz(const std::vector<NpyArray>& arrays, bool stored) {
  std::vector<ArchiveEntry> entries;
  for (const NpyArray& array : arrays) {
    ArchiveEntry entry;
    entry.name = array.name + QStringLiteral(".npy");
    entry.content = npyBytes(array);
    entries.push_back(entry);
  }
  return stored ? makeStoredZip(entries) : makeZip(entries);
}

void writeNpz(const QString& path, const std::vector<NpyArray>& arrays, bool stored) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(makeNpz(arrays, stored)) < 0)
    throw std::runtime_error("can't write " + path.toStdString());
}

std::vector<float> randomValues(size_t count, std::uint32_t seed, float scale) {
  std::mt19937 engine(seed);
  // The standard fixes the engine's sequence but not the distribution's, so values can differ
  // between standard libraries.
  std::uniform_real_distribution<float> draw(-scale, scale);
  std::vector<float> values(count);
  for (float& value : values) value = draw(engine);
  return values;
}

}  // namespace testsupport
