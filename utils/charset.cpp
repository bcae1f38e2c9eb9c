/*
 * Guesses the text encoding of raw bytes with uchardet; absent when the detector fails or names
 * none.
 */
#include "utils/charset.h"

#include <uchardet.h>

#include <memory>

std::optional<QString> detectCharset(const QByteArray& bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
      uchardet_new(), &uchardet_delete);
  if (!detector) return std::nullopt;
  if (uchardet_handle_data(detector.get(), bytes.constData(), static_cast<size_t>(bytes.size())) != 0)
    return std::nullopt;
  // Ending the input makes the detector settle on a result, so this precedes the query.
  uchardet_data_end(detector.get());
  const QString name = QString::fromLatin1(uchardet_get_charset(detector.get()));
  if (name.isEmpty()) return std::nullopt;
  return name;
}
