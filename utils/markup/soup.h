#pragma once

// The markup tree: XML files and texts and HTML pages are parsed (libxml2,
// recovering from broken markup) into these node types, searched, edited and
// written back as plain or indented text.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace soup {

// XML keeps the letter case of names; HTML lower-cases them and treats `class`
// as a list of words.
enum class Mode { Xml, Html };

enum class NodeKind { Document, Element, Text, Comment, ProcessingInstruction, Doctype };

class Node;
class Container;
class Element;
class Document;
class TextNode;
using NodePtr = std::shared_ptr<Node>;
using ElementPtr = std::shared_ptr<Element>;
using DocumentPtr = std::shared_ptr<Document>;

// No candidate encoding could decode the bytes.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading an attribute that the element lacks.
class MissingAttribute : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

struct Attribute {
  QString name;
  QString value;
  bool operator==(const Attribute&) const = default;
};
using Attributes = std::vector<Attribute>;

// One condition on an attribute: present at all, equal to a text, or holding a
// match of a regular expression anywhere in its value. An element without the
// attribute fails every condition. For `class` in HTML mode, equality and the
// expression pass on any one class word or on the whole value.
struct AttrCondition {
  struct Present {};
  QString name = {};
  std::variant<Present, QString, QRegularExpression> test = Present{};
};

// What `find` and `findAll` look for. Empty fields don't restrict; all given
// tests must pass.
struct Query {
  QString name = {};  // equal to the name, or to "prefix:name"; letter case counts
  std::function<bool(const Element&)> predicate = {};
  std::vector<AttrCondition> attrs = {};
  bool recursive = true;  // all descendants, or direct children only
};

class Node : public std::enable_shared_from_this<Node> {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node() = default;

  NodeKind kind() const { return kind_; }
  bool isElement() const { return kind_ == NodeKind::Element; }

  // The node holding this one (element or document), null when detached.
  Container* parentNode() const { return parent_; }
  // The enclosing element; null for a top-level node or a detached one.
  ElementPtr parent() const;

  // Takes the node (and its subtree) out of its parent; it stays usable.
  void extract();

  // The plain form: markup without added layout (a document in XML mode
  // starts with the XML declaration line).
  QString plain() const;
  // The pretty form: one node a line, one space of indentation per level.
  QString pretty() const;

 protected:
  explicit Node(NodeKind kind) : kind_(kind) {}

 private:
  friend class Container;
  NodeKind kind_;
  Container* parent_ = nullptr;
};

// Text, comment, processing instruction or document type: a node with characters.
class TextNode final : public Node {
 public:
  TextNode(NodeKind kind, QString data);

  const QString& data() const { return data_; }
  void setData(QString data) { data_ = std::move(data); }

 private:
  QString data_;
};

// A node with ordered children: an element or the document.
class Container : public Node {
 public:
  ~Container() override;

  const std::vector<NodePtr>& children() const { return children_; }

  // Adds `node` after the last child, taking it out of its former place first.
  // Throws std::invalid_argument when `node` is this node or one of its ancestors.
  void appendChild(const NodePtr& node);
  // Makes a text node and appends it.
  void appendText(const QString& text);
  // Takes out every child for which `drop` holds, in one pass over the children.
  void removeChildrenIf(const std::function<bool(const Node&)>& drop);

  // The first element that passes, in document order (a node before its
  // children), or null.
  ElementPtr find(const Query& query) const;
  ElementPtr find(const QString& name, bool recursive = true) const;
  // Every element that passes, in document order.
  std::vector<ElementPtr> findAll(const Query& query) const;
  std::vector<ElementPtr> findAll(const QString& name, bool recursive = true) const;

  // The text nodes below, in document order, joined with nothing between. With
  // `strip` each is trimmed of whitespace first and empty ones are dropped.
  QString text(bool strip = false) const;

 protected:
  using Node::Node;

 private:
  friend class Node;
  friend class TreeBuilder;
  void removeChild(Node* child);
  // For a node known to be detached and not an ancestor.
  void adopt(NodePtr node);
  void reserveChildren(int count) { children_.reserve(count); }
  std::vector<NodePtr> children_;
};

class Element final : public Container {
 public:
  Element(Mode mode, QString name, Attributes attributes = {}, QString prefix = {});

  const QString& name() const { return name_; }
  // Namespace prefix, empty when none.
  const QString& prefix() const { return prefix_; }
  Mode mode() const { return mode_; }

  // Attributes in document order.
  const Attributes& attributes() const { return attributes_; }
  bool hasAttribute(QStringView name) const;
  std::optional<QString> get(QStringView name) const;
  // The value; throws MissingAttribute when the element lacks it.
  QString attribute(QStringView name) const;
  // The words of `class` (HTML mode; in XML mode the whole value as one word);
  // throws MissingAttribute when the element has no `class`.
  QStringList classes() const;
  void setAttribute(const QString& name, const QString& value);

  // Replaces every child by one text node.
  void setText(const QString& text);
  // Takes the element and its subtree out of the tree.
  void remove() { extract(); }

 private:
  Mode mode_;
  QString name_;
  QString prefix_;
  Attributes attributes_;
};

class Document final : public Container {
 public:
  explicit Document(Mode mode) : Container(NodeKind::Document), mode_(mode) {}

  Mode mode() const { return mode_; }
  // A new element of this tree's mode, not yet placed anywhere.
  ElementPtr newElement(const QString& name, Attributes attributes = {}) const;

 private:
  Mode mode_;
};

// Parsing. Broken markup never fails: the tree holds what could be read.
// Bytes in XML mode are decoded by the first usable candidate: byte-order mark,
// declared encoding, detector guess, UTF-8, Windows-1252; ParseError when none
// can decode them. A text is parsed as it is, without a leading byte-order mark.
DocumentPtr parseXml(const QByteArray& bytes);
DocumentPtr parseXml(const QString& text);
DocumentPtr parseHtml(const QString& text);

// The tree of the XML file `path`; when it can't be read, the tree of `path`
// itself as XML text; null when that fails too. Why the file gave no tree goes to
// `unread` when given.
DocumentPtr xml(const QString& path, QString* unread = nullptr);
// An empty XML-mode tree to build a document in.
DocumentPtr create_xml();
// The XML-mode tree of `data`; throws ParseError.
DocumentPtr get_soup_data(const QString& data);
DocumentPtr get_soup_data(const QByteArray& data);

// The pretty form re-indented to `desired_indent` spaces per level, every line
// ending in "\n".
QString soup_prettify2(const Node& soup, int desired_indent);
QString write_new_line(const QString& line, int current_indent, int desired_indent);

// Structural equality: same name, same attributes whatever their order, and equal child
// nodes in order, recursively; texts and comments compared exactly.
bool sameStructure(const Node& a, const Node& b);
// A hash that agrees with sameStructure: structurally equal nodes hash alike.
size_t structureHash(const Node& node);
// Appends a deep copy of `node` (taken from any document) as the last child of `into`;
// `node` and its tree stay as they are. Returns the copy.
NodePtr appendCopy(Container& into, const Node& node);
// The form in which merged files are written: the declaration line, then the tree in
// plain form without new indentation, UTF-8 without a byte-order mark, every LF as CR LF.
QByteArray writtenForm(const Document& doc);

// Character data: "&", "<" and ">" as entities, everything else as it is.
QString escapeText(const QString& text);

// Every run of characters other than ASCII letters and digits and the Cyrillic
// letters А-я becomes one "_".
QString symbols(const QString& text);

}  // namespace soup
