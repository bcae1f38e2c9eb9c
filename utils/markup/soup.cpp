/*
 * Parses XML and HTML into a tree of shared-pointer nodes, searches, edits and compares that tree,
 * and writes it back as markup. Bytes pass through encoding selection in parseXml, then
 * parseUtf8Xml runs libxml2, a second time on a marked copy if the markup is broken, and
 * TreeBuilder copies the result into our nodes. A container owns its children while a child holds
 * a bare parent_ pointer, so changes go through adopt, appendChild, removeChild and
 * removeChildrenIf, which keep the two in step. Serialising, searching, text extraction and
 * hashing share the iterative walk(). Parser context, error budget and converted names are kept
 * per thread.
 */
#include "utils/markup/soup.h"

#include "utils/files/wholeFile.h"
#include "utils/text/charset.h"
#include "utils/text/pycompat.h"
#include "utils/text/utils_text.h"

#include <QSet>
#include <QTextCodec>

#include <libxml/HTMLparser.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace soup {

namespace {

// ---------------------------------------------------------------------------
// Character classes

bool isAsciiSpace(char c) {
  // Vertical tab is left out here; subsetEnd and declaredEncoding, which accept it too, test for
  // it themselves.
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      quint64 word;
      // The copy avoids an unaligned read. One byte with its high bit set ends the fast run, and
      // the single-byte path below then steps up to that byte.
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    char32_t cp;
    // 0xc0 and 0xc1 are refused as lead bytes because they could only start overlong forms of
    // ASCII, and bytes above 0xf4 because they would lead past U+10FFFF.
    if (c >= 0xc2 && c <= 0xdf)
      extra = 1, cp = c & 0x1f;
    else if (c >= 0xe0 && c <= 0xef)
      extra = 2, cp = c & 0x0f;
    else if (c >= 0xf0 && c <= 0xf4)
      extra = 3, cp = c & 0x07;
    else
      return false;
    // A sequence cut off by the end of the input fails here, before p[k] could read past it: for
    // 0xe2 0x82 at the very end, end - p is 2 and extra is 2.
    if (end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3f);
    }
    // The lead byte alone doesn't settle the range. 0xe0 0x80 0x80 gives 0, which is overlong,
    // 0xed 0xa0 0x80 gives the surrogate 0xd800, and 0xf4 0x90 0x80 0x80 gives 0x110000; the three
    // are refused here.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
      return false;
    p += extra + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Tree walking, without recursion so hostile nesting can't exhaust the stack.

enum class Step { Descend, Skip, Stop };

// Calls enter(node, depth) for every node below `root` in document order and
// leave(container, depth) after a container's children. `root` itself is
// visited when `includeRoot` is set.
template <class Enter, class Leave>
void walk(const Node& root, bool includeRoot, Enter&& enter, Leave&& leave) {
  // One open container: `next` is the index of the child to visit next, and `depth` is the depth
  // of its children, not its own. That is why leave() gets depth - 1 below.
  struct Frame {
    const Container* container;
    size_t next;
    int depth;
  };
  std::vector<Frame> stack;
  const auto open = [&](const Node& node, int depth) -> bool {
    const Step step = enter(node, depth);
    if (step == Step::Stop) return false;
    // The comparison relies on NodeKind placing the container kinds no later than Element, which
    // is what makes the cast valid. A skipped element still gets its leave() call at once, so
    // enter and leave stay paired for elements unless the walk is stopped.
    if (step == Step::Descend && node.kind() <= NodeKind::Element)
      stack.push_back({static_cast<const Container*>(&node), 0, depth + 1});
    else if (node.kind() == NodeKind::Element)
      leave(static_cast<const Container&>(node), depth);
    return true;
  };
  if (includeRoot) {
    if (!open(root, 0)) return;
  } else if (root.kind() <= NodeKind::Element) {
    stack.push_back({static_cast<const Container*>(&root), 0, 0});
  }
  // With an excluded root the first frame belongs to the root itself. When it is popped the stack
  // is empty, 0 + 1 > 1 is false, and leave() isn't called for it; with an included root 0 + 1 > 0
  // holds and it is.
  const size_t bottom = includeRoot ? 0 : 1;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto& kids = top.container->children();
    if (top.next < kids.size()) {
      // The index moves on before open() runs, because open() may push a frame and reallocate the
      // stack, after which `top` no longer refers to valid memory.
      const Node& child = *kids[top.next++];
      if (!open(child, top.depth)) return;
      continue;
    }
    const Container* done = top.container;
    const int depth = top.depth - 1;
    stack.pop_back();
    if (stack.size() + 1 > bottom) leave(*done, depth);
  }
}

// ---------------------------------------------------------------------------
// Matching

bool attrValueMatches(const Element& el, const Attribute& attr, const AttrCondition& cond) {
  // In HTML a class attribute is a list of words, so "btn primary" matches the text "primary" as
  // well as the whole value "btn primary". In XML it is compared as one plain value.
  const bool classList = el.mode() == Mode::Html && attr.name == QLatin1String("class");
  if (std::holds_alternative<AttrCondition::Present>(cond.test)) return true;
  if (const auto* text = std::get_if<QString>(&cond.test)) {
    if (attr.value == *text) return true;
    return classList && pycompat::split(attr.value).contains(*text);
  }
  const auto& re = std::get<QRegularExpression>(cond.test);
  // Words are tried one by one so that an anchored pattern can match a single class: ^mod$ matches
  // the value "a mod b" through its second word. The whole value is still tried afterwards.
  if (classList) {
    for (const QString& word : pycompat::split(attr.value))
      if (re.match(word).hasMatch()) return true;
  }
  return re.match(attr.value).hasMatch();
}

// An empty query name accepts any element. Otherwise the name has to equal the local name or, for
// a prefixed element, "prefix:name". After that each attribute condition must hold, and the
// predicate, which may be costly, is asked last.
bool matches(const Element& el, const Query& q) {
  if (!q.name.isEmpty() && el.name() != q.name &&
      (el.prefix().isEmpty() || el.prefix() + u':' + el.name() != q.name))
    return false;
  for (const AttrCondition& cond : q.attrs) {
    const auto& attrs = el.attributes();
    const auto it = std::find_if(attrs.begin(), attrs.end(),
                                 [&](const Attribute& a) { return a.name == cond.name; });
    if (it == attrs.end() || !attrValueMatches(el, *it, cond)) return false;
  }
  return !q.predicate || q.predicate(el);
}

// Calls `found` with each passing element until it returns false.
template <class Found>
void search(const Container& start, const Query& q, Found&& found) {
  // The non-recursive search looks at direct children alone. In both branches a `found` that
  // returns false ends the search.
  if (!q.recursive) {
    for (const NodePtr& child : start.children()) {
      if (child->isElement() && matches(static_cast<const Element&>(*child), q) &&
          !found(std::static_pointer_cast<Element>(child)))
        return;
    }
    return;
  }
  walk(
      start, false,
      [&](const Node& node, int) {
        if (!node.isElement()) return Step::Skip;
        const auto& el = static_cast<const Element&>(node);
        // shared_from_this() on a const element would give a pointer to const, hence the
        // const_cast. It also means that elements must be owned by a shared_ptr before they are
        // searched.
        if (matches(el, q) &&
            !found(std::static_pointer_cast<Element>(const_cast<Element&>(el).shared_from_this())))
          return Step::Stop;
        // The search goes on below an element that matched, so matches nested in one another are
        // all reported, outer before inner.
        return Step::Descend;
      },
      [](const Container&, int) {});
}

// ---------------------------------------------------------------------------
// Serialising

const QLatin1String kXmlDeclaration("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

// Takes plain text, not markup: an "&amp;" already in the text comes out as "&amp;amp;". Quotes
// are left alone, so attribute values go through appendQuoted instead.
void appendEscaped(QString& out, const QString& text) {
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      default: out += c;
    }
  }
}

// Picks the quote that needs no escaping where it can: a"b becomes 'a"b', while a"b'c, which holds
// both kinds, becomes "a&quot;b'c".
void appendQuoted(QString& out, const QString& value) {
  const bool dq = value.contains(u'"');
  const bool sq = value.contains(u'\'');
  if (dq && !sq) {
    out += u'\'';
    appendEscaped(out, value);
    out += u'\'';
    return;
  }
  out += u'"';
  if (dq) {
    QString escaped;
    appendEscaped(escaped, value);
    // The quotes are replaced after the escaping. The other way round, the ampersand of &quot;
    // would itself be escaped and give &amp;quot;.
    out += escaped.replace(u'"', QLatin1String("&quot;"));
  } else {
    appendEscaped(out, value);
  }
  out += u'"';
}

void appendQualifiedName(QString& out, const Element& el) {
  if (!el.prefix().isEmpty()) out += el.prefix() + u':';
  out += el.name();
}

void appendStartTag(QString& out, const Element& el, bool empty) {
  out += u'<';
  appendQualifiedName(out, el);
  // Attributes are written in name order through a list of pointers, so the element's own order
  // stays as it was. The sort is stable, so attributes of the same name keep their relative order.
  std::vector<const Attribute*> sorted;
  sorted.reserve(el.attributes().size());
  for (const Attribute& a : el.attributes()) sorted.push_back(&a);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Attribute* a, const Attribute* b) {
    return pycompat::codePointLess(a->name, b->name);
  });
  for (const Attribute* a : sorted) {
    out += u' ';
    out += a->name;
    out += u'=';
    appendQuoted(out, a->value);
  }
  out += empty ? QLatin1String("/>") : QLatin1String(">");
}

void appendEndTag(QString& out, const Element& el) {
  out += QLatin1String("</");
  appendQualifiedName(out, el);
  out += u'>';
}

// Comment, processing instruction and document type in their markup.
void appendSpecial(QString& out, const TextNode& node) {
  // The data of comments, instructions and document types is written without escaping, since
  // entities mean nothing there. Text falls to the default branch and is escaped.
  switch (node.kind()) {
    case NodeKind::Comment:
      out += QLatin1String("<!--") + node.data() + QLatin1String("-->");
      break;
    case NodeKind::ProcessingInstruction:
      out += QLatin1String("<?") + node.data() + QLatin1String("?>");
      break;
    case NodeKind::Doctype: out += QLatin1String("<!DOCTYPE ") + node.data() + u'>'; break;
    default: appendEscaped(out, node.data());
  }
}

bool startsWithDeclaration(const Node& node) {
  // The kind is tested first because the cast is valid for a document alone. An element serialised
  // by itself therefore gets no declaration, even in XML mode.
  return node.kind() == NodeKind::Document &&
         static_cast<const Document&>(node).mode() == Mode::Xml;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

ElementPtr Node::parent() const {
  // A node directly below the Document has a container but no parent element, so null here doesn't
  // mean that the node is detached.
  if (!parent_ || !parent_->isElement()) return nullptr;
  return std::static_pointer_cast<Element>(parent_->shared_from_this());
}

void Node::extract() {
  if (parent_) parent_->removeChild(this);
}

QString Node::plain() const {
  QString out;
  if (startsWithDeclaration(*this)) out += kXmlDeclaration + u'\n';
  // A document has no tag of its own, so it is not visited. The cast to Element in the leave
  // callback depends on that, and on appendChild refusing a document as a child.
  walk(
      *this, kind_ != NodeKind::Document,
      [&](const Node& node, int) {
        if (node.isElement()) {
          const auto& el = static_cast<const Element&>(node);
          appendStartTag(out, el, el.children().empty());
          return Step::Descend;
        }
        appendSpecial(out, static_cast<const TextNode&>(node));
        return Step::Skip;
      },
      [&](const Container& c, int) {
        const auto& el = static_cast<const Element&>(c);
        // Has to use the same test as the start tag above: an element without children was already
        // closed there as <x/>, in HTML mode too.
        if (!el.children().empty()) appendEndTag(out, el);
      });
  return out;
}

QString Node::pretty() const {
  QString out;
  if (startsWithDeclaration(*this)) out += kXmlDeclaration + u'\n';
  const auto indent = [&](int depth) { out += QString(depth, u' '); };
  walk(
      *this, kind_ != NodeKind::Document,
      [&](const Node& node, int depth) {
        if (node.isElement()) {
          const auto& el = static_cast<const Element&>(node);
          indent(depth);
          appendStartTag(out, el, el.children().empty());
          out += u'\n';
          return Step::Descend;
        }
        const auto& leaf = static_cast<const TextNode&>(node);
        if (leaf.kind() == NodeKind::Text) {
          // Text is stripped and whitespace-only text dropped, so this form is meant for display
          // or comparison and doesn't preserve spacing the way plain() does.
          const QString text = pycompat::strip(leaf.data());
          if (text.isEmpty()) return Step::Skip;
          indent(depth);
          appendEscaped(out, text);
        } else {
          indent(depth);
          appendSpecial(out, leaf);
        }
        out += u'\n';
        return Step::Skip;
      },
      [&](const Container& c, int depth) {
        const auto& el = static_cast<const Element&>(c);
        if (el.children().empty()) return;
        indent(depth);
        appendEndTag(out, el);
        out += u'\n';
      });
  // The end tag of an element with children that closes the whole form has no line break.
  const Node* last = this;
  // For <a> holding an empty <b> the result is "<a>", " <b/>" and "</a>" on three lines with no
  // final line break, while an empty <a/> alone keeps its break. For a document the last top-level
  // node decides.
  if (kind_ == NodeKind::Document) {
    const auto& top = static_cast<const Container*>(this)->children();
    last = top.empty() ? nullptr : top.back().get();
  }
  if (last && last->isElement() && !static_cast<const Element*>(last)->children().empty())
    out.chop(1);
  return out;
}

TextNode::TextNode(NodeKind kind, QString data) : Node(kind), data_(std::move(data)) {}

Container::~Container() {
  // Flatten the subtree first: destroying a deep tree recursively could exhaust the stack.
  std::vector<NodePtr> pending = std::move(children_);
  // Nodes can outlive this container when somebody else holds a pointer to them, so their parent_
  // must not be left pointing at it.
  for (const NodePtr& child : pending) child->parent_ = nullptr;
  while (!pending.empty()) {
    NodePtr node = std::move(pending.back());
    pending.pop_back();
    // A use count of one means that `node` is the last owner and the element is about to die, so
    // its children are taken over and it is destroyed empty. An element held elsewhere keeps its
    // subtree intact.
    if (node.use_count() == 1 && node->kind() <= NodeKind::Element) {
      auto& kids = static_cast<Container&>(*node).children_;
      for (NodePtr& kid : kids) {
        kid->parent_ = nullptr;
        pending.push_back(std::move(kid));
      }
      kids.clear();
    }
  }
}

// Drops this container's ownership, so a child that nobody else holds is destroyed by the erase.
// That is why parent_ is cleared first. A node that is not a direct child is ignored.
void Container::removeChild(Node* child) {
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [&](const NodePtr& p) { return p.get() == child; });
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  children_.erase(it);
}

void Container::appendChild(const NodePtr& node) {
  if (!node) throw std::invalid_argument("appendChild: no node");
  if (node->kind() == NodeKind::Document) throw std::invalid_argument("appendChild: a document");
  // Walks from here to the top, so neither this container nor one of its ancestors can be put
  // below itself; such a cycle would own itself and never be freed. The checks come before any
  // change, so a throw leaves both trees as they were.
  for (const Node* up = this; up; up = up->parent_) {
    if (up == node.get()) throw std::invalid_argument("appendChild: a node into itself");
  }
  // `node` may be a reference to the entry in the old parent's own child list, which extract()
  // erases. The copy keeps the node alive across the move. A node already in this container moves
  // to the end.
  const NodePtr keep = node;
  keep->extract();
  adopt(keep);
}

// Does none of the checks of appendChild. The node must be non-null and without a parent, as a
// freshly built or just extracted one is; otherwise two containers would list it.
void Container::adopt(NodePtr node) {
  node->parent_ = this;
  children_.push_back(std::move(node));
}

// Looks at direct children alone. `drop` runs while the list is being compacted, so it must not
// add or remove children of this container.
void Container::removeChildrenIf(const std::function<bool(const Node&)>& drop) {
  const auto kept = std::remove_if(children_.begin(), children_.end(), [&](const NodePtr& child) {
    if (!drop(*child)) return false;
    child->parent_ = nullptr;
    return true;
  });
  children_.erase(kept, children_.end());
}

void Container::appendText(const QString& text) {
  appendChild(std::make_shared<TextNode>(NodeKind::Text, text));
}

// Gives the first match in document order, or null when there is none; returning false from the
// callback is what ends the search there.
ElementPtr Container::find(const Query& query) const {
  ElementPtr result;
  search(*this, query, [&](ElementPtr el) {
    result = std::move(el);
    return false;
  });
  return result;
}

ElementPtr Container::find(const QString& name, bool recursive) const {
  return find(Query{.name = name, .recursive = recursive});
}

std::vector<ElementPtr> Container::findAll(const Query& query) const {
  std::vector<ElementPtr> result;
  search(*this, query, [&](ElementPtr el) {
    result.push_back(std::move(el));
    return true;
  });
  return result;
}

std::vector<ElementPtr> Container::findAll(const QString& name, bool recursive) const {
  return findAll(Query{.name = name, .recursive = recursive});
}

QString Container::text(bool strip) const {
  // Collects text nodes alone, so comments and instructions add nothing. With `strip` each piece
  // is stripped by itself and joined without a separator: <b> a </b> followed by " b " gives "ab".
  QString out;
  walk(
      *this, false,
      [&](const Node& node, int) {
        if (node.kind() == NodeKind::Text)
          out += strip ? pycompat::strip(static_cast<const TextNode&>(node).data())
                       : static_cast<const TextNode&>(node).data();
        return node.isElement() ? Step::Descend : Step::Skip;
      },
      [](const Container&, int) {});
  return out;
}

Element::Element(Mode mode, QString name, Attributes attributes, QString prefix)
    : Container(NodeKind::Element),
      mode_(mode),
      name_(std::move(name)),
      prefix_(std::move(prefix)),
      attributes_(std::move(attributes)) {}

bool Element::hasAttribute(QStringView name) const {
  return get(name).has_value();
}

// A missing attribute gives nullopt while one without a value gives an empty string, so callers
// can tell the two apart. If a name occurs twice, the first one counts.
std::optional<QString> Element::get(QStringView name) const {
  for (const Attribute& a : attributes_)
    if (a.name == name) return a.value;
  return std::nullopt;
}

// For attributes the caller can't do without: a missing one throws MissingAttribute, where get()
// would return nullopt.
QString Element::attribute(QStringView name) const {
  if (auto value = get(name)) return *value;
  throw MissingAttribute("element <" + name_.toStdString() + "> has no attribute " +
                         name.toString().toStdString());
}

QStringList Element::classes() const {
  // Goes through attribute(), so an element without a class throws instead of giving an empty
  // list. In XML mode the value comes back unsplit as the single entry.
  const QString value = attribute(u"class");
  return mode_ == Mode::Html ? pycompat::split(value) : QStringList{value};
}

// An existing attribute keeps its place and only its value changes; a new one goes to the end of
// the list.
void Element::setAttribute(const QString& name, const QString& value) {
  for (Attribute& a : attributes_) {
    if (a.name == name) {
      a.value = value;
      return;
    }
  }
  attributes_.push_back({name, value});
}

void Element::setText(const QString& text) {
  while (!children().empty()) children().back()->extract();
  appendText(text);
}

// The element takes over the document's mode, which governs how its class attribute is read, but
// it isn't attached: the caller has to append it somewhere.
ElementPtr Document::newElement(const QString& name, Attributes attributes) const {
  return std::make_shared<Element>(mode_, name, std::move(attributes));
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Never load anything from outside the document (external DTDs and entities).
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void initLibxml() {
  // Both calls change state of the whole process, so they run once however many threads start
  // parsing. The loader then applies to other users of libxml2 in the program as well.
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuseExternal);
  });
}

QString fromXml(const xmlChar* s) {
  return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocHolder = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Where the piece of markup starting at a "<" ends, for the pieces whose content
// is taken as it is: comments, CDATA sections, processing instructions and
// document types with their internal subset; a bare "<" ends at the next
// position. Every search starts where the previous one ended or is cut at a found
// end, so scanning a whole text this way stays linear whatever it holds.
template <class C>
class MarkupScan {
 public:
  // `end` is the position just after the piece. `bodyEnd` has a meaning only when `comment` is
  // set, and leaves out the closing marker.
  struct Piece {
    int end;
    bool comment = false;
    int bodyEnd = 0;  // where a comment's content ends
  };

  // Keeps the pointer and copies nothing, so the text must outlive the scanner and stay unchanged
  // meanwhile.
  MarkupScan(const C* s, int n) : s_(s), n_(n) {}

  bool at(int i, std::string_view lit) const {
    if (n_ - i < int(lit.size())) return false;
    for (size_t k = 0; k < lit.size(); ++k)
      if (s_[i + int(k)] != C(lit[k])) return false;
    return true;
  }

  // The first place of `lit` in [from, to), or -1.
  int find(int from, std::string_view lit, int to = -1) const {
    // `to` is exclusive and the whole literal has to fit before it: three characters searched up
    // to position 10 can start at 7 at the latest.
    const int last = (to < 0 ? n_ : to) - int(lit.size());
    for (int i = from; i <= last; ++i)
      if (s_[i] == C(lit[0]) && at(i, lit)) return i;
    return -1;
  }

  Piece piece(int i) const {
    // A piece that is never closed runs to the end of the text, so what follows its opening is
    // left untouched by callers that copy pieces as they are.
    const auto through = [&](int found, int length) {
      return Piece{found < 0 ? n_ : found + length};
    };
    if (at(i, "<!--")) {
      const int close = find(i + 4, "-->");
      return close < 0 ? Piece{n_, true, n_} : Piece{close + 3, true, close};
    }
    if (at(i, "<![CDATA[")) return through(find(i + 9, "]]>"), 3);
    if (at(i, "<?")) return through(find(i + 2, "?>"), 2);
    if (at(i, "<!DOCTYPE")) {
      // In <!DOCTYPE a [<!ENTITY b "c">]> the first ">" lies inside the subset, so a "[" before it
      // means that the real end must be looked for after the "]". If there is no ">" at all, close
      // is -1 and find() takes that as the end of the text.
      const int close = find(i, ">");
      const int open = find(i, "[", close);
      return open >= 0 ? through(subsetEnd(open), 0) : through(close, 1);
    }
    return Piece{i + 1};
  }

  // Calls found(bodyStart, bodyEnd) for each comment, as the parser sees them.
  template <class Found>
  void comments(Found&& found) const {
    // Jumping from piece to piece is what keeps a "<!--" inside a CDATA section from counting as a
    // comment. A piece ends at least one position after its start, so the loop always advances.
    for (int i = 0; i < n_;) {
      const C* open = std::char_traits<C>::find(s_ + i, size_t(n_ - i), C('<'));
      if (!open) return;
      i = int(open - s_);
      const Piece p = piece(i);
      if (p.comment) found(i + 4, p.bodyEnd);
      i = p.end;
    }
  }

 private:
  // The end of the first "]" followed by white space and ">", or -1.
  int subsetEnd(int from) const {
    for (int j = find(from, "]"); j >= 0; j = find(j + 1, "]")) {
      int k = j + 1;
      while (k < n_ && (isAsciiSpace(char(s_[k])) || s_[k] == C('\v'))) ++k;
      if (k < n_ && s_[k] == C('>')) return k + 1;
    }
    return -1;
  }

  const C* s_;
  int n_;
};

MarkupScan<char16_t> scanOf(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), text.size()};
}

// Whether a comment holds "--" before its end: libxml2 copies the comment read so
// far into an error record at each one, which takes quadratic time.
bool hasHyphenatedComment(const QByteArray& utf8) {
  // Most of the work is skipped for text without any comment opening; the piece-by-piece scan is
  // needed only to tell real comments from look-alikes.
  if (std::string_view(utf8.constData(), size_t(utf8.size())).find("<!--") ==
      std::string_view::npos)
    return false;
  bool found = false;
  const MarkupScan<char> scan(utf8.constData(), utf8.size());
  // The range stops at the body's end, so the "--" of the closing marker isn't counted. Once one
  // is found, later comments are no longer searched.
  scan.comments([&](int from, int to) { found = found || scan.find(from, "--", to) >= 0; });
  return found;
}

// The end of the entity or character reference at `i` (an "&"), or -1; `name`
// gets an entity reference's name, stays empty for a character reference.
int referenceEnd(QStringView s, int i, QStringView* name) {
  const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  const auto isHex = [&](QChar c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  const auto isNameStart = [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':';
  };
  const auto isNameChar = [&](QChar c) {
    return isNameStart(c) || isDigit(c) || c == u'.' || c == u'-';
  };
  const int n = s.size();
  int j = i + 1;
  const auto run = [&](auto&& accept) {
    const int start = j;
    while (j < n && accept(s[j])) ++j;
    return j > start;
  };
  const auto closed = [&] { return j < n && s[j] == u';' ? j + 1 : -1; };
  *name = {};
  // A character reference is "#" with decimal digits or a lower-case "x" with hex digits, closed
  // by ";". Its name stays empty, which is how apply() recognises it.
  if (j < n && s[j] == u'#') {
    ++j;
    if (run(isDigit)) return closed();
    if (j < n && s[j] == u'x') {
      ++j;
      if (run(isHex)) return closed();
    }
    return -1;
  }
  if (j >= n || !isNameStart(s[j])) return -1;
  run(isNameChar);
  const int end = closed();
  // j still stands on the ";" here. For "&lt;" at 0, j is 3, so the name is the two characters
  // from 1 and the returned end is 4.
  if (end >= 0) *name = s.mid(i + 1, j - i - 1);
  return end;
}

}  // namespace

// Private-use characters absent from a broken document that carry what libxml2's
// recovery would lose or take too long over through a second parse; the tree
// builder turns them back.
//
// Once libxml2 has met a markup error it drops every later entity reference,
// `&amp;` and `&lt;` included, and it drops stray ampersands ("a=1&b=2"). For
// such a document the parse runs again on a copy in which these references are
// carried by marks, stray ampersands are kept as text, and undeclared HTML
// entities (`&nbsp;`) become character references.
//
// The hyphens of a comment holding "--" are carried by a mark from the first
// parse on: libxml2 keeps them in the comment all the same, but each "--" costs it
// a copy of the comment read so far.
class MarkupRepair {
 public:
  static std::optional<MarkupRepair> make(const QString& text) {
    // Takes the first six private-use characters that the text doesn't contain, so turning marks
    // back can't touch a character that was there before. With fewer than six free there is no
    // repair object and the caller does without.
    std::vector<bool> used(kLast - kFirst + 1);
    for (const QChar c : text) {
      if (c.unicode() >= kFirst && c.unicode() <= kLast) used[c.unicode() - kFirst] = true;
    }
    MarkupRepair repair;
    int found = 0;
    for (char16_t c = kFirst; c <= kLast && found < kCount; ++c) {
      if (!used[c - kFirst]) repair.marks_[found++] = QChar(c);
    }
    if (found < kCount) return std::nullopt;
    return repair;
  }

  QString maskCommentHyphens(QString text) const {
    // The scan reads this copy while `text` is changed. One character replaces one, so positions
    // found in the copy are right for `text` too. Comments without "--" are left as they are.
    const QString source = text;
    const auto scan = scanOf(source);
    scan.comments([&](int from, int to) {
      if (scan.find(from, "--", to) < 0) return;
      for (int k = from; k < to; ++k)
        if (source[k] == u'-') text[k] = marks_[kHyphen];
    });
    return text;
  }

  QString apply(const QString& text) const {
    // Names declared in the document are collected first because their references must reach the
    // parser unchanged. Parameter entities, written with "%" after ENTITY, don't match the
    // pattern.
    thread_local const QRegularExpression entityDecl(QStringLiteral(R"(<!ENTITY\s+([^\s%>]+))"));
    QSet<QString> declared;
    for (auto it = entityDecl.globalMatch(text); it.hasNext();)
      declared.insert(it.next().captured(1));
    const auto scan = scanOf(text);
    QString out;
    out.reserve(text.size() + 16);
    int i = 0;
    const int n = text.size();
    const auto copyThrough = [&](int end) {
      out += QStringView(text).mid(i, end - i);
      i = end;
    };
    while (i < n) {
      const QChar c = text[i];
      if (c == u'<') {
        // Comments, CDATA, instructions and document types are copied whole, ampersands included.
        // For an ordinary tag the piece is just the "<", so references inside its attribute values
        // are still examined below.
        copyThrough(scan.piece(i).end);
        continue;
      }
      if (c != u'&') {
        copyThrough(i + 1);
        continue;
      }
      QStringView nameView;
      // In "a=1&b=2" the name b has no closing ";", so the result is -1 and the ampersand becomes
      // a mark that restore() turns back into "&".
      const int end = referenceEnd(text, i, &nameView);
      if (end < 0) {
        out += marks_[0];  // a stray ampersand stays as text
        ++i;
        continue;
      }
      const QString name = nameView.toString();
      if (name.isEmpty() || declared.contains(name)) {
        copyThrough(end);  // character references survive the error
        continue;
      }
      const auto predefined = std::find(kPredefined.begin(), kPredefined.end(), name);
      if (predefined != kPredefined.end()) {
        // The position in kPredefined is also the index of the mark: "lt" is entry 1, and
        // restore() turns mark 1 into "<".
        out += marks_[predefined - kPredefined.begin()];
      } else if (const htmlEntityDesc* html = htmlEntityLookup(
                     reinterpret_cast<const xmlChar*>(name.toUtf8().constData()))) {
        // XML knows no &nbsp; unless it is declared, but &#160; needs no declaration.
        out += QStringLiteral("&#%1;").arg(html->value);
      } else {
        // An unknown name stays visible as text: &foo; becomes a mark followed by "foo;", which
        // restore() makes "&foo;" again.
        out += marks_[0];
        out += QStringView(text).mid(i + 1, end - i - 1);
      }
      i = end;
    }
    return out;
  }

  QString restore(QString text) const {
    static constexpr char16_t chars[kCount] = {u'&', u'<', u'>', u'"', u'\'', u'-'};
    const auto isMark = [](QChar c) { return c.unicode() >= kFirst && c.unicode() <= kLast; };
    if (std::none_of(text.cbegin(), text.cend(), isMark)) return text;
    for (QChar& c : text) {
      if (!isMark(c)) continue;
      // A private-use character that the document itself contained was not chosen as a mark, so it
      // isn't found here and stays as it is.
      const auto* mark = std::find(std::begin(marks_), std::end(marks_), c);
      if (mark != std::end(marks_)) c = QChar(chars[mark - std::begin(marks_)]);
    }
    return text;
  }

 private:
  static constexpr char16_t kFirst = 0xe000, kLast = 0xf8ff;
  static constexpr int kCount = 6;
  static constexpr int kHyphen = 5;
  // In the order of the characters that restore() puts back.
  static constexpr std::array<QStringView, 5> kPredefined = {u"amp", u"lt", u"gt", u"quot",
                                                             u"apos"};
  // The index ties three places together: make() fills the array, apply() and maskCommentHyphens()
  // pick marks by index, and restore() maps the same index to its character. A new entry needs
  // kCount and the character list in restore() changed with it.
  QChar marks_[kCount];
};

namespace {

// Memory for the nodes of one parsed tree, taken in blocks and given back all at
// once when the last node made in it is gone, so a tree is built and freed
// without a call to the allocator per node. Only its builder allocates from it.
class NodeArena {
 public:
  void* allocate(size_t size, size_t align) {
    void* at = next_;
    // On success std::align moves `at` to the aligned place and takes the padding off left_; when
    // the space doesn't suffice it changes nothing. The rest of the old block is then simply left
    // unused.
    if (!std::align(align, size, at, left_)) {
      // Adding the alignment leaves room for the worst padding, so the second align call succeeds
      // even for a request larger than a usual block.
      const size_t blockSize = std::max(kBlock, size + align);
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
      at = blocks_.back().get();
      left_ = blockSize;
      std::align(align, size, at, left_);
    }
    next_ = static_cast<std::byte*>(at) + size;
    left_ -= size;
    return at;
  }

 private:
  static constexpr size_t kBlock = 8192;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  void* next_ = nullptr;
  size_t left_ = 0;
};

// Each node made with it keeps the arena alive (in its control block).
template <class T>
struct ArenaAllocator {
  using value_type = T;
  explicit ArenaAllocator(std::shared_ptr<NodeArena> arena) : arena(std::move(arena)) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}
  T* allocate(size_t n) { return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T))); }
  // Nothing is returned per node: destructors run as usual, but the memory stays until the last
  // copy of the arena pointer is gone. One surviving node thus keeps the blocks of its whole tree.
  void deallocate(T*, size_t) {}
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena == other.arena;
  }
  std::shared_ptr<NodeArena> arena;
};

}  // namespace

// Turns a libxml2 document into our tree.
class TreeBuilder {
 public:
  // The repair object is borrowed, not copied, so it has to outlive the build. It must be the one
  // whose marks are in the parsed text.
  explicit TreeBuilder(Mode mode, const MarkupRepair* repair = nullptr)
      : mode_(mode), repair_(repair) {}

  DocumentPtr build(xmlDoc* source) {
    auto doc = std::make_shared<Document>(mode_);
    // libxml2 may yield no document at all, for empty input for instance; callers then get an
    // empty Document instead of null.
    if (!source) return doc;
    trimThreadNames();
    struct Frame {
      xmlNode* next;
      Container* into;
      bool keepSpace;
    };
    std::vector<Frame> stack{{source->children, doc.get(), false}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      xmlNode* node = top.next;
      if (!node) {
        stack.pop_back();
        continue;
      }
      // The frame is advanced and its fields read before the switch, because pushing a frame for
      // an element may reallocate the stack and invalidate `top`.
      top.next = node->next;
      Container& into = *top.into;
      const bool keepSpace = top.keepSpace;
      switch (node->type) {
        case XML_ELEMENT_NODE: {
          auto el = element(node);
          Element* raw = el.get();
          into.adopt(std::move(el));
          int count = 0;
          // Counting first lets the child list be reserved in one go. The count can be too high,
          // since neighbouring text pieces become one node.
          for (xmlNode* child = node->children; child; child = child->next) ++count;
          raw->reserveChildren(count);
          // Once inside pre or textarea, everything nested deeper keeps its white space as well,
          // as the flag is handed down through the frames.
          const bool pre =
              keepSpace || (mode_ == Mode::Html && (raw->name() == QLatin1String("pre") ||
                                                    raw->name() == QLatin1String("textarea")));
          stack.push_back({node->children, raw, pre});
          break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
          std::string_view piece = contentOf(node);
          // Neighbouring pieces of text (a CDATA section beside text) make one node.
          std::string joined;
          if (isText(top.next)) {
            joined = piece;
            // Advancing top.next here keeps the joined pieces from being visited again. They are
            // joined before text() looks at them, so its whitespace rule applies to the whole run
            // and not to a fragment.
            for (; isText(top.next); top.next = top.next->next) joined += contentOf(top.next);
            piece = joined;
          }
          into.adopt(make<TextNode>(NodeKind::Text, text(piece, keepSpace)));
          break;
        }
        case XML_COMMENT_NODE:
          into.adopt(make<TextNode>(NodeKind::Comment, restored(node->content)));
          break;
        case XML_PI_NODE: {
          QString data = fromXml(node->name);
          if (node->content && *node->content) data += u' ' + restored(node->content);
          into.adopt(make<TextNode>(NodeKind::ProcessingInstruction, data));
          break;
        }
        case XML_DTD_NODE:
          into.adopt(make<TextNode>(NodeKind::Doctype, doctype(reinterpret_cast<xmlDtd*>(node))));
          break;
        default: break;
      }
    }
    return doc;
  }

 private:
  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    return std::allocate_shared<T>(allocator_, std::forward<Args>(args)...);
  }

  static bool isText(const xmlNode* node) {
    return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
  }

  static std::string_view contentOf(const xmlNode* node) {
    return node->content ? std::string_view(reinterpret_cast<const char*>(node->content))
                         : std::string_view();
  }

  // A run of ASCII whitespace alone between two pieces of markup becomes "\n" or " ".
  QString text(std::string_view utf8, bool keepSpace) const {
    // The run "\n    " becomes "\n" and "   " becomes " ", while "\n a" is kept in full. The
    // emptiness test is needed because all_of is true for no characters.
    if (!keepSpace && !utf8.empty() && std::all_of(utf8.begin(), utf8.end(), isAsciiSpace))
      return utf8.find('\n') != std::string_view::npos ? QStringLiteral("\n") : QStringLiteral(" ");
    const QString decoded = QString::fromUtf8(utf8.data(), int(utf8.size()));
    return repair_ ? repair_->restore(decoded) : decoded;
  }

  QString restored(const xmlChar* raw) const {
    return repair_ ? repair_->restore(fromXml(raw)) : fromXml(raw);
  }

  // Names repeat throughout a page and from one file to the next: convert each
  // once per thread. The reference stays valid until the next build starts.
  const QString& name(const xmlChar* raw) {
    const std::string_view key(reinterpret_cast<const char*>(raw));
    // The lookup takes the view directly, so a name already known costs no string copy. HTML names
    // are stored lower-cased, which is why the two modes need separate maps.
    auto& names = threadNames()[mode_ == Mode::Html];
    auto it = names.find(key);
    if (it == names.end()) {
      QString converted = fromXml(raw);
      if (mode_ == Mode::Html) converted = converted.toLower();
      it = names.emplace(key, std::move(converted)).first;
    }
    return it->second;
  }

  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  using Names = std::unordered_map<std::string, QString, KeyHash, std::equal_to<>>;

  // The converted names of each mode (XML, HTML) seen by this thread. A build starts
  // by dropping them once they are many, so odd names can't pile up.
  static std::array<Names, 2>& threadNames() {
    thread_local std::array<Names, 2> names;
    return names;
  }

  static void trimThreadNames() {
    constexpr size_t kMaxNames = 4096;
    // Done at the start of a build alone, since name() hands out references into these maps. The
    // limit is therefore no hard cap: one document can go past it before the next build clears the
    // map.
    for (Names& names : threadNames())
      if (names.size() > kMaxNames) names.clear();
  }

  ElementPtr element(xmlNode* node) {
    Attributes attrs;
    // libxml2 keeps namespace declarations apart from the attributes. They are put back as xmlns
    // and xmlns:prefix entries, ahead of the others, so that serialising writes them again.
    for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
      attrs.push_back(
          {ns->prefix ? QLatin1String("xmlns:") + fromXml(ns->prefix) : QStringLiteral("xmlns"),
           fromXml(ns->href)});
    }
    for (xmlAttr* a = node->properties; a; a = a->next) {
      QString attrName = name(a->name);
      if (a->ns && a->ns->prefix) attrName = name(a->ns->prefix) + u':' + attrName;
      QString value;
      // A value is stored as a list of nodes, so its text parts are joined. An attribute without a
      // value has no parts and gives an empty string.
      for (xmlNode* part = a->children; part; part = part->next) {
        if (part->type == XML_TEXT_NODE || part->type == XML_CDATA_SECTION_NODE)
          value += fromXml(part->content);
      }
      if (repair_) value = repair_->restore(value);
      // Runs after the marks are turned back, and reduces " a  b " to "a b", so HTML class values
      // are stored in one uniform spelling.
      if (mode_ == Mode::Html && attrName == QLatin1String("class"))
        value = pycompat::split(value).join(u' ');
      attrs.push_back({std::move(attrName), std::move(value)});
    }
    const QString prefix = node->ns && node->ns->prefix ? name(node->ns->prefix) : QString();
    return make<Element>(mode_, name(node->name), std::move(attrs), prefix);
  }

  static QString doctype(const xmlDtd* dtd) {
    // Rebuilt from the name and the identifiers alone: an internal subset with its entity
    // declarations isn't carried into the tree.
    QString text = fromXml(dtd->name);
    if (dtd->ExternalID) {
      text += QLatin1String(" PUBLIC \"") + fromXml(dtd->ExternalID) + u'"';
      if (dtd->SystemID) text += QLatin1String(" \"") + fromXml(dtd->SystemID) + u'"';
    } else if (dtd->SystemID) {
      text += QLatin1String(" SYSTEM \"") + fromXml(dtd->SystemID) + u'"';
    }
    return text;
  }

  Mode mode_;
  const MarkupRepair* repair_;
  // There is one arena for each builder, shared by the nodes it makes. The Document itself is made
  // outside it.
  ArenaAllocator<Node> allocator_{std::make_shared<NodeArena>()};
};

namespace {

struct ParserCtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// Documents with this many errors are cut off there: libxml2 formats and copies a
// record for every error, and no real file comes near.
constexpr int kMaxParseErrors = 10000;

// The budget for the parse running on this thread. read() refills it before each parse, as the
// callback has no other place to count in.
thread_local int parseErrorsLeft = 0;

void countParseError(void* context, xmlErrorPtr) {
  // Testing for exactly zero stops the parser once, at the 10000th error; errors still reported
  // afterwards go below zero and do nothing.
  if (--parseErrorsLeft == 0) xmlStopParser(static_cast<xmlParserCtxt*>(context));
}

// The parser context of this thread, made once and reused: making one takes
// libxml2's global dictionary lock, which threads parsing side by side wait on.
// Documents don't share its dictionary (XML_PARSE_NODICT); it is made afresh once
// the dictionary has grown large, so many odd names don't pile up.
xmlParserCtxt& threadParserContext() {
  constexpr int kMaxDictionary = 20000;
  thread_local std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt;
  if (ctxt && ctxt->dict && xmlDictSize(ctxt->dict) > kMaxDictionary) ctxt.reset();
  if (!ctxt) {
    ctxt.reset(xmlNewParserCtxt());
    if (!ctxt) throw std::bad_alloc();
    ctxt->sax->serror = countParseError;
  }
  return *ctxt;
}

DocumentPtr parseUtf8Xml(const QByteArray& utf8) {
  initLibxml();
  const int options = XML_PARSE_RECOVER | XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                      XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA |
                      XML_PARSE_NODICT | XML_PARSE_COMPACT;
  const auto read = [&](const QByteArray& text, bool* wellFormed) {
    xmlParserCtxt& ctxt = threadParserContext();
    // The context is reused, so the budget must be set anew, and wellFormed must be copied out
    // before the next parse overwrites it.
    parseErrorsLeft = kMaxParseErrors;
    XmlDocHolder doc(
        xmlCtxtReadMemory(&ctxt, text.constData(), text.size(), nullptr, "UTF-8", options));
    *wellFormed = ctxt.wellFormed != 0;
    return doc;
  };
  QString text;
  std::optional<MarkupRepair> repair;
  QString masked;
  // Needed before the first parse only for such comments. Otherwise `text` stays null, which is
  // how the code below knows that no marks have been chosen yet.
  if (hasHyphenatedComment(utf8)) {
    text = QString::fromUtf8(utf8);
    repair = MarkupRepair::make(text);
    if (repair) masked = repair->maskCommentHyphens(text);
  }
  bool wellFormed = true;
  XmlDocHolder doc = read(masked.isNull() ? utf8 : masked.toUtf8(), &wellFormed);
  // Well-formed input ends here after one parse. The repair is passed along because comments may
  // still carry hyphen marks.
  if (wellFormed) return TreeBuilder(Mode::Xml, repair ? &*repair : nullptr).build(doc.get());
  if (text.isNull()) {
    text = QString::fromUtf8(utf8);
    repair = MarkupRepair::make(text);
  }
  // Without six free marks the tree comes from the first parse, with whatever the parser's
  // recovery left in it.
  if (!repair) return TreeBuilder(Mode::Xml).build(doc.get());
  if (masked.isNull()) masked = text;
  // Works on the masked text so that the second parse is spared the hyphens as well. Both kinds of
  // marks come from the same repair object, so the one restore in the builder undoes them
  // together.
  const QString repaired = repair->apply(masked);
  // Nothing to carry: a second parse would read the same text.
  if (repaired != masked) doc = read(repaired.toUtf8(), &wellFormed);
  return TreeBuilder(Mode::Xml, &*repair).build(doc.get());
}

QByteArray withoutBomChar(const QString& text) {
  return (text.startsWith(QChar(0xfeff)) ? text.mid(1) : text).toUtf8();
}

// Byte-order marks, longest first so UTF-32 LE is not taken for UTF-16 LE.
struct Bom {
  const char* bytes;
  int size;
  const char* encoding;
};
constexpr Bom kBoms[] = {
    {"\xef\xbb\xbf", 3, "utf-8"},        {"\xff\xfe\x00\x00", 4, "utf-32le"},
    {"\x00\x00\xfe\xff", 4, "utf-32be"}, {"\xff\xfe", 2, "utf-16le"},
    {"\xfe\xff", 2, "utf-16be"},
};

// The encoding named by a leading `<?xml ... encoding="..."?>` line.
QByteArray declaredEncoding(const QByteArray& bytes) {
  const auto isSpace = [](char c) { return isAsciiSpace(c) || c == '\v'; };
  int i = 0;
  // The declaration is looked for in the first 1024 bytes and on its first line alone; an empty
  // result means that no usable name was found there.
  const int n = std::min<int>(bytes.size(), 1024);
  while (i < n && isSpace(bytes[i])) ++i;
  if (bytes.mid(i, 2) != "<?") return {};
  int lineEnd = bytes.indexOf('\n', i);
  if (lineEnd < 0 || lineEnd > n) lineEnd = n;
  // Lower-casing lets the search ignore case, and as it doesn't change the length, positions in
  // `line` plus i are positions in `bytes`.
  const QByteArray line = bytes.mid(i, lineEnd - i).toLower();
  int at = line.indexOf("encoding");
  if (at < 0) return {};
  at += 8;
  while (at < line.size() && isSpace(line[at])) ++at;
  if (at >= line.size() || line[at] != '=') return {};
  ++at;
  while (at < line.size() && isSpace(line[at])) ++at;
  if (at >= line.size() || (line[at] != '"' && line[at] != '\'')) return {};
  const int close = line.indexOf(line[at], at + 1);
  if (close < 0) return {};
  // For <?xml encoding="x"?> the opening quote is at 15 and the closing one at 17, so one byte
  // from 16 is returned.
  return bytes.mid(i + at + 1, close - at - 1);
}

// The bytes re-encoded as UTF-8, or nothing when `encoding` can't decode them.
std::optional<QByteArray> decodeToUtf8(const QByteArray& bytes, const QByteArray& encoding) {
  // Expects the name in lower case, as attempt() passes it. UTF-8 is checked strictly and handed
  // back unchanged, without a trip through UTF-16.
  if (encoding == "utf-8" || encoding == "utf8")
    return isValidUtf8(bytes) ? std::optional(bytes) : std::nullopt;
  QTextCodec* codec = QTextCodec::codecForName(encoding);
  if (!codec) return std::nullopt;
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  const QString text = codec->toUnicode(bytes.constData(), static_cast<int>(bytes.size()), &state);
  // Both invalid bytes and a character cut off at the end count as failure, so that the caller
  // moves on to the next encoding instead of taking damaged text.
  if (state.invalidChars > 0 || state.remainingChars > 0) return std::nullopt;
  return text.toUtf8();
}

}  // namespace

DocumentPtr parseXml(const QByteArray& input) {
  QByteArray bytes = input;
  QByteArray fromBom;
  for (const Bom& bom : kBoms) {
    if (bytes.startsWith(QByteArray::fromRawData(bom.bytes, bom.size))) {
      fromBom = bom.encoding;
      bytes.remove(0, bom.size);
      break;
    }
  }
  std::vector<QByteArray> tried;
  const auto attempt = [&](const QByteArray& candidate) -> DocumentPtr {
    const QByteArray name = candidate.toLower();
    // A candidate that named nothing, or one that has already failed, is passed over, so the same
    // decoding is not done twice.
    if (name.isEmpty() || std::find(tried.begin(), tried.end(), name) != tried.end())
      return nullptr;
    tried.push_back(name);
    const auto utf8 = decodeToUtf8(bytes, name);
    return utf8 ? parseUtf8Xml(*utf8) : nullptr;
  };
  // The detector is slow next to the parse: it runs only when it is the next candidate.
  const std::function<QByteArray()> candidates[] = {
      [&] { return fromBom; },
      [&] { return declaredEncoding(bytes); },
      [&] { return detectCharset(bytes).value_or(QString()).toLatin1(); },
      [] { return QByteArray("utf-8"); },
      [] { return QByteArray("windows-1252"); },
  };
  // The order is the priority: byte-order mark, declaration, detector, then the two fixed
  // fallbacks. The first encoding that decodes the bytes without error wins, whatever the markup
  // looks like, since broken markup still yields a document.
  for (const auto& candidate : candidates) {
    if (auto doc = attempt(candidate())) return doc;
  }
  throw ParseError("no encoding could decode the markup");
}

DocumentPtr parseXml(const QString& text) {
  return parseUtf8Xml(withoutBomChar(text));
}

DocumentPtr parseHtml(const QString& text) {
  // Unlike XML this is a single parse without marks. NODEFDTD keeps libxml2 from adding a document
  // type that the page doesn't have.
  initLibxml();
  const QByteArray utf8 = withoutBomChar(text);
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD;
  XmlDocHolder doc(htmlReadMemory(utf8.constData(), utf8.size(), nullptr, "UTF-8", options));
  return TreeBuilder(Mode::Html).build(doc.get());
}

DocumentPtr xml(const QString& path, QString* unread) {
  try {
    if (const std::optional<QByteArray> bytes = wholeFile::read(path, unread))
      return parseXml(*bytes);
  } catch (const std::exception& e) {
    if (unread) *unread = QString::fromUtf8(e.what());
  } catch (...) {
  }
  try {
    // If the file gave no document, the path string itself is parsed as markup. A non-null result
    // therefore doesn't prove that the file was read.
    return parseXml(path);
  } catch (...) {
    return nullptr;
  }
}

DocumentPtr create_xml() {
  return std::make_shared<Document>(Mode::Xml);
}

DocumentPtr get_soup_data(const QString& data) {
  return parseXml(data);
}

DocumentPtr get_soup_data(const QByteArray& data) {
  return parseXml(data);
}

QString write_new_line(const QString& line, int current_indent, int desired_indent) {
  // The line already carries its own indent, so only the difference is added: level 2 at a width
  // of 3 adds 4 spaces and makes 6. A width of 1 or less adds none. The wider type keeps the
  // product from overflowing.
  const long long spaces = static_cast<long long>(current_indent) * desired_indent - current_indent;
  QString out;
  if (spaces > 0) out.fill(u' ', static_cast<int>(spaces));
  out += line;
  out += u'\n';
  return out;
}

QString soup_prettify2(const Node& soup, int desired_indent) {
  QString pretty_soup;
  int previous_indent = 0;
  for (const QString& line : soup.pretty().split(u'\n')) {
    const int unit = line.indexOf(u'<');
    // Positions count characters, not UTF-16 units.
    int current_indent =
        unit < 0 ? -1 : static_cast<int>(QStringView(line).left(unit).toUcs4().size());
    // A line without "<", such as text, has no position to go by and counts as one level below the
    // line before it. So does a line that jumps more than two levels deeper, as a "<" found far
    // inside a line would suggest.
    if (current_indent == -1 || current_indent > previous_indent + 2)
      current_indent = previous_indent + 1;
    previous_indent = current_indent;
    pretty_soup += write_new_line(line, current_indent, desired_indent);
  }
  return pretty_soup;
}

QString symbols(const QString& text) {
  // A whole run of other characters becomes one underscore, so "Mod: v1.2" gives "Mod_v1_2". The
  // pattern is compiled once per thread.
  thread_local const QRegularExpression others(QStringLiteral("[^A-Za-z0-9\\x{0410}-\\x{044F}]+"));
  return QString(text).replace(others, QStringLiteral("_"));
}

namespace {

bool sameAttributes(const Attributes& a, const Attributes& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const Attribute& attr) {
    return std::find(b.begin(), b.end(), attr) != b.end();
  });
}

}  // namespace

bool sameStructure(const Node& a, const Node& b) {
  // Iterative, so that a deep tree can't exhaust the stack.
  std::vector<std::pair<const Node*, const Node*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // The kinds must agree before anything else, as the casts below rely on x and y being of the
    // same type. The mode of elements and documents isn't compared.
    if (x->kind() != y->kind()) return false;
    if (x->kind() == NodeKind::Element || x->kind() == NodeKind::Document) {
      if (x->isElement()) {
        const auto& ex = static_cast<const Element&>(*x);
        const auto& ey = static_cast<const Element&>(*y);
        if (ex.name() != ey.name() || ex.prefix() != ey.prefix() ||
            !sameAttributes(ex.attributes(), ey.attributes()))
          return false;
      }
      const auto& cx = static_cast<const Container&>(*x).children();
      const auto& cy = static_cast<const Container&>(*y).children();
      // Checked before the children are paired by index, so neither list is read past its end.
      // Child order matters, while attribute order doesn't.
      if (cx.size() != cy.size()) return false;
      for (size_t i = 0; i < cx.size(); ++i) pending.emplace_back(cx[i].get(), cy[i].get());
    } else if (static_cast<const TextNode&>(*x).data() != static_cast<const TextNode&>(*y).data()) {
      return false;
    }
  }
  return true;
}

size_t structureHash(const Node& node) {
  size_t hash = 0;
  const auto mix = [&hash](size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  walk(
      node, true,
      [&](const Node& n, int depth) {
        // Mixing in the depth tells <a/><b/> from <a><b/></a>, which visit the same elements in
        // the same order.
        mix(size_t(n.kind()) * 31 + size_t(depth));
        if (n.isElement()) {
          const auto& el = static_cast<const Element&>(n);
          mix(qHash(el.name()));
          // Adding the attribute hashes makes their order irrelevant, in line with
          // sameStructure(). The prefix isn't mixed in, so differing trees can share a hash and
          // equality still has to be confirmed by sameStructure().
          size_t attrs = 0;  // order-free
          for (const Attribute& attr : el.attributes())
            attrs += qHash(attr.name) * 3 + qHash(attr.value);
          mix(attrs);
          return Step::Descend;
        }
        if (n.kind() != NodeKind::Document) mix(qHash(static_cast<const TextNode&>(n).data()));
        return n.kind() == NodeKind::Document ? Step::Descend : Step::Skip;
      },
      [](const Container&, int) {});
  return hash;
}

NodePtr appendCopy(Container& into, const Node& node) {
  if (node.kind() == NodeKind::Document) throw std::invalid_argument("appendCopy: a document");
  // Pairs a source node with the container that its copy goes into. The bare pointer stays valid
  // because that container has been appended to the new tree before its children are taken from
  // the list.
  std::vector<std::pair<const Node*, Container*>> pending{{&node, &into}};
  NodePtr first;
  while (!pending.empty()) {
    const auto [source, parent] = pending.back();
    pending.pop_back();
    NodePtr copy;
    if (source->isElement()) {
      const auto& el = static_cast<const Element&>(*source);
      auto made = std::make_shared<Element>(el.mode(), el.name(), el.attributes(), el.prefix());
      // Children are pushed last first, so that they are appended in order.
      for (auto it = el.children().rbegin(); it != el.children().rend(); ++it)
        pending.emplace_back(it->get(), made.get());
      copy = std::move(made);
    } else {
      const auto& text = static_cast<const TextNode&>(*source);
      copy = std::make_shared<TextNode>(text.kind(), text.data());
    }
    parent->appendChild(copy);
    // The first copy made is that of `node` itself, so the caller gets the top of the copied
    // subtree, already attached to `into`.
    if (!first) first = copy;
  }
  return first;
}

QByteArray writtenForm(const Document& doc) {
  QString text = doc.plain();
  // plain() already writes the declaration for XML documents, so it is added here for the other
  // mode alone and the output has it once.
  if (doc.mode() != Mode::Xml) text.prepend(kXmlDeclaration + u'\n');
  return utils::utf8WithCrLf(text);
}

QString escapeText(const QString& text) {
  QString out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

}  // namespace soup
