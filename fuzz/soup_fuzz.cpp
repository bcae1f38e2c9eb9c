// libFuzzer target for the markup tree: XML bytes, XML text and HTML text,
// then every reading and writing operation on the result.
#include "utils/markup/soup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  soup::DocumentPtr doc;
  switch (data[0] % 4) {
    case 0: try { doc = soup::get_soup_data(bytes);
      } catch (const soup::ParseError&) {
        return 0;
      }
      break;
    case 1: doc = soup::parseXml(QString::fromUtf8(bytes)); break;
    case 2: doc = soup::parseHtml(QString::fromUtf8(bytes)); break;
    default:
      // Text that can't name a file, so xml() takes its fallback.
      doc = soup::xml(QStringLiteral("<") + QString::fromUtf8(bytes));
      if (!doc) return 0;
  }
  (void)doc->plain();
  (void)soup::soup_prettify2(*doc, 3);
  (void)doc->text(true);
  for (const auto& el : doc->findAll(soup::Query{})) {
    (void)el->text();
    if (el->hasAttribute(u"class")) (void)el->classes();
    (void)el->find({.attrs = {{"class", QString("a")}, {"id"}}});
  }
  if (auto first = doc->find(soup::Query{})) {
    first->setText(QStringLiteral("x"));
    first->remove();
    (void)first->pretty();
  }
  return 0;
}
