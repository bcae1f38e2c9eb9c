#include "settings/libraryfolders.h"

#include <algorithm>
#include <optional>

namespace {

struct Token {
  enum Kind { Text, Open, Close } kind;
  QString text;
};

class VdfTokens {
 public:
  explicit VdfTokens(const QString& text) : text_(text) {}

  std::optional<Token> next() {
    while (pos_ < text_.size()) {
      const QChar c = text_.at(pos_);
      if (c.isSpace()) {
        ++pos_;
      } else if (text_.midRef(pos_, 2) == QLatin1String("//")) {
        const qsizetype end = text_.indexOf(QLatin1Char('\n'), pos_);
        pos_ = end < 0 ? text_.size() : end + 1;
      } else if (c == QLatin1Char('{')) {
        ++pos_;
        return Token{Token::Open, {}};
      } else if (c == QLatin1Char('}')) {
        ++pos_;
        return Token{Token::Close, {}};
      } else if (c == QLatin1Char('"')) {
        // A backslash escapes the next character (\" inside a label); the caller folds
        // the doubled backslashes of paths.
        qsizetype stop = pos_ + 1;
        while (stop < text_.size() && text_.at(stop) != QLatin1Char('"'))
          stop += text_.at(stop) == QLatin1Char('\\') ? 2 : 1;
        stop = std::min<qsizetype>(stop, text_.size());
        Token token{Token::Text, text_.mid(pos_ + 1, stop - pos_ - 1)};
        pos_ = stop + 1;
        return token;
      } else {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && !text_.at(pos_).isSpace() && !isDelimiter(text_.at(pos_)))
          ++pos_;
        return Token{Token::Text, text_.mid(start, pos_ - start)};
      }
    }
    return std::nullopt;
  }

 private:
  static bool isDelimiter(QChar c) {
    return c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('"');
  }

  const QString& text_;
  qsizetype pos_ = 0;
};

bool isDigitsOnly(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

QString unescapeBackslashes(QString text) {
  return text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
}

}  // namespace

QStringList steamLibraryFolders(const QString& vdfText) {
  // Depth 0 holds the root key ("libraryfolders"), depth 1 the numbered libraries, depth 2
  // a library block's fields; anything deeper is only counted.
  VdfTokens tokens(vdfText);
  QStringList folders;
  qsizetype depth = 0;
  bool inLibrary = false;  // inside a numbered block at depth 2
  bool pathTaken = false;  // that block's path is already listed
  while (true) {
    const std::optional<Token> key = tokens.next();
    if (!key) break;
    if (key->kind == Token::Close) {
      if (depth > 0) --depth;
      if (depth < 2) inLibrary = false;
      continue;
    }
    if (key->kind != Token::Text) continue;  // a stray "{": skip it
    const std::optional<Token> value = tokens.next();
    if (!value) break;
    if (value->kind == Token::Close) {  // a key without a value ends its block
      if (depth > 0) --depth;
      if (depth < 2) inLibrary = false;
      continue;
    }
    if (value->kind == Token::Open) {
      ++depth;
      if (depth == 2) {
        inLibrary = isDigitsOnly(key->text);
        pathTaken = false;
      }
      continue;
    }
    if (depth == 1 && isDigitsOnly(key->text)) {
      folders.append(unescapeBackslashes(value->text));  // old format: "1" "D:\\Lib"
    } else if (depth == 2 && inLibrary && !pathTaken &&
               key->text.compare(QLatin1String("path"), Qt::CaseInsensitive) == 0) {
      folders.append(unescapeBackslashes(value->text));
      pathTaken = true;
    }
  }
  return folders;
}
