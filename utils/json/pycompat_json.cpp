/*
 * Renders JSON values as Python would print them: jsonDumps in the style of json.dumps, pyRepr in
 * that of repr() and pyStr in that of str(). Both renderers walk arrays and objects recursively,
 * so their stack use grows with the nesting of the value. Texts and member names are first decoded
 * from UTF-8 to QString; after that dumpString escapes by UTF-16 unit, while reprString works by
 * whole code point.
 */
#include "utils/json/pycompat_json.h"

#include <QChar>
#include <QStringList>
#include <QTextCodec>
#include <cmath>

#include "utils/text/pycompat.h"

namespace pycompat {
namespace {

// Lower-case digits padded with zeros on the left: 0xe9 at width 4 gives 00e9.
QString hex(uint value, int width) {
  return QString::number(value, 16).rightJustified(width, QLatin1Char('0'));
}

// UTF-8 to text keeping a leading U+FEFF, which QString::fromUtf8 takes for a mark.
QString fromUtf8(const std::string& bytes) {
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  // The length is passed along, so a NUL inside the text doesn't end it.
  return QTextCodec::codecForMib(106)->toUnicode(bytes.data(), static_cast<int>(bytes.size()),
                                                 &state);
}

QString text(const Json& value) {
  return fromUtf8(value.get_ref<const Json::string_t&>());
}

QString number(const Json& value) {
  // Must come first: is_number_integer() is true for unsigned values too, and 18446744073709551615
  // doesn't fit a qint64.
  if (value.is_number_unsigned()) return QString::number(value.get<quint64>());
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  return reprFloat(value.get<double>());
}

void dumpString(const QString& string, QByteArray& out) {
  out += '"';
  for (const QChar c : string) {
    const ushort unit = c.unicode();
    switch (unit) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (unit >= 0x20 && unit < 0x7f)
          out += static_cast<char>(unit);
        else
          out += "\\u" + hex(unit, 4).toLatin1();  // UTF-16 units: pairs stay pairs
    }
  }
  out += '"';
}

void dump(const Json& value, QByteArray& out) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::string: dumpString(text(value), out); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ", ";
        first = false;
        dump(item, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      // Members come in the order in which the value iterates them; nothing is sorted here.
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        dumpString(fromUtf8(key), out);
        out += ": ";
        dump(item, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no such numbers; these are the spellings json.dumps uses. The sign has to be
      // tested apart, since isinf() is true for both infinities.
      if (std::isnan(number))
        out += "NaN";
      else if (std::isinf(number))
        out += number < 0 ? "-Infinity" : "Infinity";
      else
        out += reprFloat(number).toLatin1();
      return;
    }
    default:
      out += number(value).toLatin1();
      return;  // integers; binary never comes from JSON text
  }
}

// str.isprintable() for one code point: everything but the "Other" and "Separator"
// categories, the blank excepted.
bool isPrintable(char32_t c) {
  if (c == U' ') return true;
  switch (QChar::category(static_cast<uint>(c))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space: return false;
    default: return true;
  }
}

QString reprString(const QString& string) {
  // Double quotes are chosen only when they save escaping: it's becomes "it's". A text holding
  // both kinds stays in single quotes, with each ' escaped by a backslash.
  const QChar quote = string.contains(QLatin1Char('\'')) && !string.contains(QLatin1Char('"'))
                          ? QLatin1Char('"')
                          : QLatin1Char('\'');
  QString out = quote;
  for (const char32_t c : string.toUcs4()) {
    // Only the chosen quote is escaped; the other kind falls through and is copied as it is.
    if (c == quote.unicode() || c == U'\\') {
      out += QLatin1Char('\\') + QChar(static_cast<ushort>(c));
    } else if (c == U'\t') {
      out += QLatin1String("\\t");
    } else if (c == U'\n') {
      out += QLatin1String("\\n");
    } else if (c == U'\r') {
      out += QLatin1String("\\r");
    } else if (c < 0x20 || c == 0x7f) {
      out += QLatin1String("\\x") + hex(c, 2);
    } else if (c < 0x7f || isPrintable(c)) {
      out += QString::fromUcs4(&c, 1);
    } else if (c <= 0xff) {
      out += QLatin1String("\\x") + hex(c, 2);
    } else if (c <= 0xffff) {
      out += QLatin1String("\\u") + hex(c, 4);
    } else {
      out += QLatin1String("\\U") + hex(c, 8);
    }
  }
  return out + quote;
}

}  // namespace

QByteArray jsonDumps(const Json& value) {
  QByteArray out;
  dump(value, out);
  return out;
}

// Only a text at the top goes without quotes: "a" gives a, but ["a"] gives ['a'], because pyRepr
// handles whatever is nested.
QString pyStr(const Json& value) {
  return value.is_string() ? text(value) : pyRepr(value);
}

// [true, null, "a"] gives [True, None, 'a'], and empty containers give [] and {}, as joining no
// items yields an empty text.
QString pyRepr(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("None");
    case Json::value_t::boolean:
      return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Json::value_t::string: return reprString(text(value));
    case Json::value_t::array: {
      QStringList items;
      for (const Json& item : value) items << pyRepr(item);
      return QLatin1Char('[') + items.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
      QStringList items;
      for (const auto& [key, item] : value.items())
        items << reprString(fromUtf8(key)) + QLatin1String(": ") + pyRepr(item);
      return QLatin1Char('{') + items.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    default: return number(value);
  }
}

}  // namespace pycompat
