/*
 * Exercises the soup markup tree: reading XML and HTML, searching, editing, writing, and behaviour
 * under extreme input and many threads. The usual path runs from text or bytes through parseXml,
 * parseHtml or xml to a Document, then through find to elements, and ends by comparing text(),
 * plain() or a pretty form with a golden string. Trees can also be built by hand: a Document makes
 * elements with newElement, and they join the tree when appended. The plain form of an XML
 * document is expected to start with kDecl and a line feed.
 */
#include "utils/markup/soup.h"

#include "support/temp_dir.h"

#include <QTextCodec>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace soup;

namespace {
// Golden texts compare as UTF-8 so a failure shows them readably.
std::string u8(const QString& s) {
  return s.toStdString();
}
}  // namespace

namespace {

// plain() and pretty() of an XML document begin with this line whatever declaration the input had;
// the windows-1251 case below still comes out as utf-8.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

QStringList names(const std::vector<ElementPtr>& elements) {
  QStringList out;
  for (const auto& el : elements) out << el->name();
  return out;
}

// codec must be a name Qt knows, since codecForName returns null for others.
QByteArray encode(const char* codec, const QString& text) {
  return QTextCodec::codecForName(codec)->fromUnicode(text);
}

// <a x="2" b="1"><c/>t</a>
DocumentPtr treeWithChildThenText() {
  auto doc = create_xml();
  auto a = doc->newElement("a", {{"x", "2"}, {"b", "1"}});
  a->appendChild(doc->newElement("c"));
  a->appendText("t");
  doc->appendChild(a);
  return doc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading XML

TEST(SoupXml, rootShouldBeFoundByLowerCasedPredicateButNotByExactLowerCaseName) {
  for (const char* root : {"ModMetaData", "modMetaData"}) {
    const auto doc = parseXml(QStringLiteral("<%1><name>N</name></%1>").arg(root));
    // With recursive off the search covers the document's top-level nodes, here the root alone.
    // Matching by name is exact in XML, so a root whose case is not known needs the predicate.
    const auto byPredicate = doc->find(
        {.predicate = [](const Element& e) { return e.name().toLower() == "modmetadata"; },
         .recursive = false});
    ASSERT_TRUE(byPredicate) << root;
    EXPECT_EQ(byPredicate->name(), root);
    EXPECT_FALSE(doc->find("modmetadata")) << root;
    EXPECT_EQ(doc->find("name")->text(), "N");
  }
}

TEST(SoupXml, whitespaceRunsBetweenMarkupShouldCollapseToOneLineFeedOrOneSpace) {
  // A blank run between tags becomes a line feed if it holds one, else a space: line feed plus
  // four spaces gives a line feed, and the space, tab, space between x and y gives one space. Text
  // with any other character in it, as in desc, is left alone.
  const auto doc =
      parseXml(QStringLiteral("<ModMetaData>\n  <supportedVersions>\n    <li>1.3</li>\n    "
                              "<li>1.4</li>\n  </supportedVersions>\n"
                              "  <pair><x/> \t <y/></pair>\n  <name>  </name>\n  <desc>  two\n "
                              "words  </desc>\n</ModMetaData>"));
  const auto versions = doc->find("supportedVersions");
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->text(), "\n1.3\n1.4\n");
  // With true the line feeds between the items are dropped, so 1.3 and 1.4 run together.
  EXPECT_EQ(versions->text(true), "1.31.4");
  const auto pair = doc->find("pair");
  ASSERT_EQ(pair->children().size(), 3u);
  EXPECT_EQ(static_cast<const TextNode&>(*pair->children()[1]).data(), " ");
  EXPECT_EQ(doc->find("name")->text(), " ");
  EXPECT_EQ(doc->find("desc")->text(), "  two\n words  ");  // other text stays as it is
}

TEST(SoupXml, textShouldResolveReferencesAndMergeCdataButSkipCommentsAndInstructions) {
  const auto doc = parseXml(
      QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY who \"world\">]>"
                     "<r>a &amp; &lt;b&gt; &#1046; &who; <![CDATA[<raw>]]><!-- c --><?pi x?></r>"));
  const auto r = doc->find("r");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text(), QStringLiteral("a & <b> Ж world <raw>"));
  ASSERT_EQ(doc->children().size(), 2u);
  EXPECT_EQ(doc->children()[0]->kind(), NodeKind::Doctype);
  EXPECT_EQ(static_cast<const TextNode&>(*doc->children()[0]).data(), "r");
  // The indexes hold because the plain text, the references and the CDATA section merge into a
  // single text node at 0.
  EXPECT_EQ(r->children()[1]->kind(), NodeKind::Comment);
  EXPECT_EQ(r->children()[2]->kind(), NodeKind::ProcessingInstruction);
  EXPECT_EQ(static_cast<const TextNode&>(*r->children()[2]).data(), "pi x");
}

TEST(SoupXml, namespacePrefixShouldBeKeptApartFromTheName) {
  const auto doc =
      parseXml(QStringLiteral("<r xmlns:m=\"urn:m\"><m:item m:k=\"v\">x</m:item></r>"));
  const auto item = doc->find("item");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->prefix(), "m");
  // An element is found by its bare name or with its prefix, while attribute keys carry the prefix
  // as part of the key.
  EXPECT_EQ(doc->find("m:item"), item);
  EXPECT_EQ(item->attribute(u"m:k"), "v");
  EXPECT_EQ(doc->plain(), kDecl + "\n<r xmlns:m=\"urn:m\"><m:item m:k=\"v\">x</m:item></r>");
}

TEST(SoupXml, brokenMarkupShouldKeepWhatCouldBeRead) {
  struct Case {
    const char* input;
    const char* plain;  // after the declaration line
  };
  // Open elements are closed at the end of the text or when an outer one closes. Without any
  // element just the declaration is left. The bytes ff fe are not UTF-8 and come out as the
  // characters U+00FF and U+00FE.
  const Case cases[] = {
      {"<a><b>one</b><c>two", "<a><b>one</b><c>two</c></a>"},
      {"<a><b>one</a>", "<a><b>one</b></a>"},
      {"", ""},
      {"just text", ""},
      {"<a>\xff\xfe</a>", "<a>\xc3\xbf\xc3\xbe</a>"},
  };
  for (const Case& c : cases) {
    const auto doc = parseXml(QByteArray(c.input));
    EXPECT_EQ(u8(doc->plain()), u8(kDecl + "\n" + QString::fromUtf8(c.plain))) << c.input;
  }
}

TEST(SoupXml, filesShouldGiveTheSameTreeInEveryEncodingThatCanBeRecognised) {
  const QString text = QStringLiteral("<ModMetaData><name>Café Жук</name><li>ü</li></ModMetaData>");
  const QString utf8Plain = parseXml(text.toUtf8())->plain();
  ASSERT_TRUE(utf8Plain.contains(QStringLiteral("Café Жук")));
  const QString latinText = QStringLiteral(
      "<ModMetaData><name>Café déjà vu à la carte, naïve façade</name></ModMetaData>");
  struct Case {
    const char* label;
    QByteArray bytes;
    QString expected;
  };
  // The UTF-32 mark needs its length given because it holds zero bytes. It begins with the same ff
  // fe as the UTF-16 mark, so the longer one must be recognised first. A declaration is not the
  // last word: bytes that contradict it, or an unknown encoding name, must still give the right
  // text.
  const Case cases[] = {
      {"utf-8 with mark", "\xef\xbb\xbf" + text.toUtf8(), utf8Plain},
      {"utf-16 le with mark", "\xff\xfe" + encode("UTF-16LE", text), utf8Plain},
      {"utf-16 be with mark", "\xfe\xff" + encode("UTF-16BE", text), utf8Plain},
      {"utf-32 le with mark", QByteArray("\xff\xfe\x00\x00", 4) + encode("UTF-32LE", text),
       utf8Plain},
      {"declared utf-16 with mark",
       "\xff\xfe" + encode("UTF-16LE", "<?xml version=\"1.0\" encoding=\"utf-16\"?>" + text),
       utf8Plain},
      {"declared windows-1251",
       encode("windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>Жук</r>"),
       kDecl + QStringLiteral("\n<r>Жук</r>")},
      {"undeclared windows-1252", encode("windows-1252", latinText), parseXml(latinText)->plain()},
      {"declared utf-8 but windows-1252",
       encode("windows-1252", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + latinText),
       parseXml(latinText)->plain()},
      {"declared unknown encoding",
       "<?xml version='1.0' encoding='no-such-thing'?>" + text.toUtf8(), utf8Plain},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    const auto doc = xml(dir.writeFile(QStringLiteral("%1/About.xml").arg(c.label), c.bytes));
    ASSERT_TRUE(doc) << c.label;
    EXPECT_EQ(u8(doc->plain()), u8(c.expected)) << c.label;
  }
}

TEST(SoupXml, referencesAfterAMarkupErrorShouldStillBeResolvedAndStrayAmpersandsKept) {
  struct Case {
    const char* input;
    const char* text;  // of the first <d>
  };
  // The bare ampersand is the error, and what follows it must still resolve. Names known from HTML
  // such as nbsp and copy count, an unknown name stays as written, and the numbers 65 and
  // hexadecimal 42 give AB. Inside CDATA a reference is plain text.
  const Case cases[] = {
      {"<d>Tom & Jerry &amp; &lt;b&gt;</d>", "Tom & Jerry & <b>"},
      {"<d>see https://x.org/?a=1&b=2 and &quot;q&apos;</d>",
       "see https://x.org/?a=1&b=2 and \"q'"},
      {"<d>a&nbsp;b &copy; &unknown; &#65;&#x42;</d>", "a\u00a0b \u00a9 &unknown; AB"},
      {"<!DOCTYPE d [<!ENTITY e \"E\">]><d>&e; & &e;</d>", "E & E"},
      {"<r><d k=\"1 & 2 &amp; 3\">x<!-- &amp; & --><![CDATA[&amp;]]></d></r>", "x&amp;"},
      {"<d>\xee\x80\x80 private &amp; use</d>", "\ue000 private & use"},
  };
  for (const Case& c : cases) {
    const auto doc = parseXml(QByteArray(c.input));
    const auto d = doc->find("d");
    ASSERT_TRUE(d) << c.input;
    EXPECT_EQ(u8(d->text()), c.text) << c.input;
  }
  // In an attribute the bare ampersand and the reference both end up as an ampersand, and writing
  // escapes both; the comment is written back untouched.
  const auto attrs = parseXml(QByteArray("<d k=\"1 & 2 &amp; 3\"><!-- &amp; & --></d>"));
  EXPECT_EQ(u8(attrs->plain()), u8(kDecl + "\n<d k=\"1 &amp; 2 &amp; 3\"><!-- &amp; & --></d>"));
}

// libxml2 keeps a comment holding "--" as it is but takes quadratic time over it:
// the tree must be the one it would give, hyphens and later references included.
TEST(SoupXml, commentsHoldingDoubleHyphensShouldKeepThemAndWhatFollows) {
  struct Case {
    const char* input;
    const char* plain;  // after the declaration line
  };
  // A comment ends at the first two hyphens followed by a greater-than sign, so its text may
  // itself end in a hyphen, as in the second case. An opening mark inside CDATA starts no comment,
  // which makes my-tag an element. A comment that is not closed takes the rest of the text with
  // it.
  const Case cases[] = {
      {"<d><!--a--b--><e k=\"x-y\">t-u &amp; v</e></d>",
       "<d><!--a--b--><e k=\"x-y\">t-u &amp; v</e></d>"},
      {"<d><!-- a -- b --->x</d>", "<d><!-- a -- b --->x</d>"},
      {"<d><![CDATA[<!-- a -- b]]><my-tag/>-->x</d>", "<d>&lt;!-- a -- b<my-tag/>--&gt;x</d>"},
      {"<d><!--a--b<e/>", "<d/>"},
      {"<d>\xee\x80\x80<!--a--b--></d>", "<d>\xee\x80\x80<!--a--b--></d>"},
  };
  for (const Case& c : cases) {
    const auto doc = parseXml(QByteArray(c.input));
    EXPECT_EQ(u8(doc->plain()), u8(kDecl + "\n" + QString::fromUtf8(c.plain))) << c.input;
  }
}

// Past ten thousand markup errors the rest of a document is dropped: libxml2
// formats a record for each, and no real file comes near.
TEST(SoupXml, documentsFullOfErrorsShouldBeCutOff) {
  // Each lone less-than sign is a markup error, 20000 being past the limit and 100 well within it.
  // The n element comes before the errors and must survive the cut.
  const QByteArray head = "<d><n>kept</n>";
  const auto doc = parseXml(head + QByteArray("<").repeated(20000) + "<late/></d>");
  EXPECT_EQ(u8(doc->find("n")->text()), "kept");
  EXPECT_FALSE(doc->find("late"));
  const auto fewer = parseXml(head + QByteArray("<").repeated(100) + "<late/></d>");
  EXPECT_TRUE(fewer->find("late"));
}

TEST(SoupXml, textInputShouldDropALeadingByteOrderMarkCharacter) {
  // In a QString the mark is one character, U+FEFF, and not the three bytes a UTF-8 file has.
  const auto doc = get_soup_data(QChar(0xfeff) + QStringLiteral("<a>x</a>"));
  EXPECT_EQ(doc->find("a")->text(), "x");
  EXPECT_EQ(get_soup_data(QByteArray("<a>y</a>"))->find("a")->text(), "y");
}

TEST(SoupXml, xmlShouldReadAFileOrElseParseItsArgumentAsText) {
  testsupport::TempDir dir;
  const QString modsConfig = QStringLiteral(
      "<ModsConfigData><activeMods><li>ludeon.rimworld</li></activeMods></ModsConfigData>");
  const QString file = dir.writeFile("ModsConfig.xml", modsConfig.toUtf8());

  const auto fromFile = xml(file);
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->find("li")->text(), "ludeon.rimworld");

  const auto fromText = xml(modsConfig);
  ASSERT_TRUE(fromText);
  EXPECT_EQ(fromText->plain(), fromFile->plain());

  // A missing file, a directory and a null string: what cannot be read as a file is parsed as
  // text, holds no element and gives an empty tree, not a null pointer.
  for (const QString& unreadable : {dir.filePath("missing/About.xml"), dir.path(), QString()}) {
    const auto doc = xml(unreadable);
    ASSERT_TRUE(doc) << unreadable.toStdString();
    EXPECT_FALSE(doc->find(Query{}));
  }
}

TEST(SoupXml, createXmlShouldGiveAnEmptyXmlTree) {
  const auto doc = create_xml();
  EXPECT_EQ(doc->mode(), Mode::Xml);
  EXPECT_TRUE(doc->children().empty());
  EXPECT_EQ(doc->plain(), kDecl + "\n");
}

// ---------------------------------------------------------------------------
// Searching

TEST(SoupFind, shouldSearchDescendantsInDocumentOrderOrDirectChildrenOnly) {
  const auto doc =
      parseXml(QStringLiteral("<r><a id='1'><a id='2'/></a><b><a id='3'/></b><a id='4'/></r>"));
  const auto r = doc->find("r");
  QStringList ids;
  for (const auto& a : r->findAll("a")) ids << a->attribute(u"id");
  // Document order puts a parent before its children: 2 lies inside 1 and comes before 3.
  EXPECT_EQ(ids, QStringList({"1", "2", "3", "4"}));
  ids.clear();
  for (const auto& a : r->findAll("a", false)) ids << a->attribute(u"id");
  EXPECT_EQ(ids, QStringList({"1", "4"}));
  EXPECT_EQ(r->find("a")->attribute(u"id"), "1");
  EXPECT_EQ(doc->find("a", false),
            nullptr);  // a document's direct children are its top-level nodes
  EXPECT_TRUE(r->findAll("zzz").empty());
  // An empty query has no condition to fail and so matches each element below r, but not r itself.
  EXPECT_EQ(names(r->findAll(Query{})), QStringList({"a", "a", "b", "a", "a"}));
  EXPECT_EQ(r->find("b")->find("a")->parent()->name(), "b");
  // A top-level element has no parent element; the document that holds it is not reported.
  EXPECT_EQ(r->parent(), nullptr);
}

TEST(SoupFind, attributeConditionsShouldTestEqualityClassWordsAndExpressions) {
  const auto html = parseHtml(QStringLiteral(
      "<div class='workshopItemTitle big' id='t'>A</div><a title='Version 1.4' href='/v'>B</a>"
      "<a href='/x'>C</a><span class='x'>D</span>"));
  const auto xmlDoc = parseXml(QStringLiteral("<r><d class='one two'>E</d></r>"));
  struct Case {
    const char* label;
    const Document& doc;
    Query query;
    QString found;  // text of the first match, empty when none
  };
  // In HTML a class condition is met by the whole value or by one of its words; in XML class is an
  // attribute like others and needs the whole value. A condition with a key alone asks just for
  // presence, and several conditions must hold together.
  const Case cases[] = {
      {"equal", *html, {.name = "div", .attrs = {{"id", QString("t")}}}, "A"},
      {"equal fails", *html, {.name = "div", .attrs = {{"id", QString("T")}}}, ""},
      {"class word", *html, {.name = "div", .attrs = {{"class", QString("big")}}}, "A"},
      {"whole class", *html, {.attrs = {{"class", QString("workshopItemTitle big")}}}, "A"},
      {"class word regex", *html, {.attrs = {{"class", QRegularExpression("^big$")}}}, "A"},
      {"regex anywhere, case ignored",
       *html,
       {.name = "a",
        .attrs = {{"title",
                   QRegularExpression("version", QRegularExpression::CaseInsensitiveOption)}}},
       "B"},
      {"missing attribute fails",
       *html,
       {.name = "a", .attrs = {{"title", QRegularExpression(".*")}}},
       "B"},
      {"present", *html, {.attrs = {{"href"}, {"title"}}}, "B"},
      {"all conditions", *html, {.name = "a", .attrs = {{"href", QString("/x")}}}, "C"},
      {"predicate with name",
       *html,
       {.name = "span", .predicate = [](const Element& e) { return e.text() == "D"; }},
       "D"},
      {"xml class is plain text", *xmlDoc, {.attrs = {{"class", QString("one")}}}, ""},
      {"xml class whole", *xmlDoc, {.attrs = {{"class", QString("one two")}}}, "E"},
  };
  for (const Case& c : cases) {
    const auto el = c.doc.find(c.query);
    // A null QString equals an empty one in this comparison, so no match and an empty found agree.
    EXPECT_EQ(el ? el->text() : QString(), c.found) << c.label;
  }
}

TEST(SoupFind, readingAMissingAttributeShouldThrow) {
  // The document is a temporary and gone after this statement; el keeps the element alive.
  const auto el = parseXml(QStringLiteral("<a k='v'/>"))->find("a");
  EXPECT_EQ(el->attribute(u"k"), "v");
  EXPECT_EQ(el->get(u"k"), QString("v"));
  EXPECT_FALSE(el->get(u"z"));
  EXPECT_THROW(el->attribute(u"z"), MissingAttribute);
  EXPECT_THROW(el->classes(), MissingAttribute);
}

// ---------------------------------------------------------------------------
// HTML mode

TEST(SoupHtml, namesShouldBeLowerCaseAndClassAListOfWords) {
  const auto doc = parseHtml(QStringLiteral(
      "<DIV CLASS=' rightDetailsBlock  big '><A HREF='/x'>link</A><P>one<br>two</DIV>"));
  const auto div = doc->find("div");
  ASSERT_TRUE(div);
  // Blanks around and between the words are dropped, so plain() writes the class back with one
  // space.
  EXPECT_EQ(div->classes(), QStringList({"rightDetailsBlock", "big"}));
  EXPECT_EQ(div->find("a")->attribute(u"href"), "/x");
  EXPECT_EQ(div->text(), "linkonetwo");
  EXPECT_FALSE(doc->find("DIV"));
  EXPECT_EQ(div->plain(),
            "<div class=\"rightDetailsBlock big\"><a href=\"/x\">link</a><p>one<br/>two</p></div>");
}

TEST(SoupHtml, whitespaceShouldStayAsItIsInsidePreAndTextarea) {
  const auto doc =
      parseHtml(QStringLiteral("<body><div>  \n  </div><pre>  \n  </pre><textarea>\t "
                               "</textarea><pre><b>  </b></pre></body>"));
  const auto body = doc->find("body");
  // Two spaces, a line feed and two spaces shrink to the line feed in div, yet stay in pre. The
  // rule reaches further down as well: b lies inside the second pre and keeps its two spaces.
  EXPECT_EQ(body->find("div")->text(), "\n");
  EXPECT_EQ(body->find("pre")->text(), "  \n  ");
  EXPECT_EQ(body->find("textarea")->text(), "\t ");
  EXPECT_EQ(body->find("b")->text(), "  ");
  EXPECT_FALSE(doc->plain().startsWith("<?xml"));
}

TEST(SoupHtml, entitiesAndBrokenPagesShouldParse) {
  const auto doc = parseHtml(QStringLiteral("<p>a&nbsp;b &amp; c<p>second<table><tr><td>cell"));
  const auto ps = doc->findAll("p");
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0]->text(), QStringLiteral("a\u00a0b & c"));
  EXPECT_EQ(doc->find("td")->text(), "cell");
  EXPECT_TRUE(parseHtml(QString())->children().empty());
}

// ---------------------------------------------------------------------------
// Editing

TEST(SoupEdit, shouldBuildMoveReplaceTextAndRemoveElements) {
  auto doc = create_xml();
  auto root = doc->newElement("ModPack");
  doc->appendChild(root);
  auto list = doc->newElement("mods", {{"n", "2"}});
  root->appendChild(list);
  for (const char* id : {"a", "b"}) {
    // A new element belongs to no parent until it is appended, so its text can be set first.
    auto li = doc->newElement("li");
    li->setText(id);
    list->appendChild(li);
  }
  EXPECT_EQ(doc->plain(), kDecl + "\n<ModPack><mods n=\"2\"><li>a</li><li>b</li></mods></ModPack>");

  auto first = list->find("li");
  first->setText("x < y");
  EXPECT_EQ(first->children().size(), 1u);
  root->appendChild(first);  // moves it
  EXPECT_EQ(first->parent(), root);
  EXPECT_EQ(doc->plain(),
            kDecl + "\n<ModPack><mods n=\"2\"><li>b</li></mods><li>x &lt; y</li></ModPack>");

  list->remove();
  EXPECT_EQ(list->parent(), nullptr);
  EXPECT_EQ(doc->plain(), kDecl + "\n<ModPack><li>x &lt; y</li></ModPack>");
  EXPECT_EQ(list->plain(), "<mods n=\"2\"><li>b</li></mods>");  // still whole once taken out

  // first now lies inside root, so putting root into it, or root into itself, would make a loop;
  // appendChild has to refuse both.
  EXPECT_THROW(first->appendChild(root), std::invalid_argument);
  EXPECT_THROW(root->appendChild(root), std::invalid_argument);
}

TEST(SoupEdit, nodesShouldOutliveTheirTreeWithoutAParent) {
  // Declared outside the block so that the element outlives doc and its parent a.
  ElementPtr kept;
  {
    const auto doc = parseXml(QStringLiteral("<a><b><c/></b></a>"));
    kept = doc->find("b");
  }
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_EQ(kept->plain(), "<b><c/></b>");
}

// ---------------------------------------------------------------------------
// Plain and pretty forms

TEST(SoupForm, plainFormShouldSortQuoteAndEscapeAttributes) {
  struct Case {
    Attributes attrs;
    const char* tag;
  };
  // Attributes sort by code: B before b before x. The value stands in double quotes unless it
  // holds some and no single quote; with both kinds the double ones are escaped. In the last case
  // U+FF21 comes before U+1F600, which is order by code point: by UTF-16 units the latter would be
  // first, as it starts with D83D.
  const Case cases[] = {
      {{{"x", "2"}, {"b", "1"}, {"B", "0"}}, R"(<e B="0" b="1" x="2"/>)"},
      {{{"q", "say \"hi\""}}, R"(<e q='say "hi"'/>)"},
      {{{"q", "it's"}}, R"(<e q="it's"/>)"},
      {{{"q", "\"it's\""}}, R"(<e q="&quot;it's&quot;"/>)"},
      {{{"q", "a&b<c>d"}}, R"(<e q="a&amp;b&lt;c&gt;d"/>)"},
      {{{"q", ""}}, R"(<e q=""/>)"},
      {{{QStringLiteral("\U0001F600"), "1"}, {QStringLiteral("\uFF21"), "2"}},
       "<e \uFF21=\"2\" \U0001F600=\"1\"/>"},
  };
  for (const Case& c : cases) {
    auto doc = create_xml();
    doc->appendChild(doc->newElement("e", c.attrs));
    EXPECT_EQ(u8(doc->plain()), u8(kDecl + "\n" + QString::fromUtf8(c.tag))) << c.tag;
  }
}

TEST(SoupForm, plainFormShouldWriteEveryKindOfNode) {
  const auto doc =
      parseXml(QStringLiteral("<?xml version='1.0'?>\n<!DOCTYPE r SYSTEM \"r.dtd\">\n<!-- top "
                              "-->\n<r a='1'>x &amp; y<e/><?go now?>"
                              "<![CDATA[<b>]]></r>"));
  // Blanks between top-level nodes are gone, the doctype keeps its system identifier, and CDATA
  // comes back as escaped text.
  EXPECT_EQ(doc->plain(), kDecl +
                              "\n<!DOCTYPE r SYSTEM \"r.dtd\"><!-- top --><r a=\"1\">x &amp; "
                              "y<e/><?go now?>&lt;b&gt;</r>");
}

TEST(SoupForm, prettyAndReindentedFormsShouldMatchTheirGoldenText) {
  struct Case {
    const char* label;
    DocumentPtr doc;
    int indent;  // for soup_prettify2; INT_MIN for the pretty form itself
    QString expected;
  };
  const QString d = kDecl;
  auto textFirst = create_xml();
  {
    auto a = textFirst->newElement("a");
    a->appendText("t");
    a->appendChild(textFirst->newElement("c"));
    textFirst->appendChild(a);
  }
  auto commented =
      parseXml(QStringLiteral("<r><s><!--line one\n      <x/> inside\nlast--></s><e/></r>"));
  auto trailing = parseXml(QStringLiteral("<r/><!--after-->"));
  auto spaced = parseXml(QStringLiteral("<r>\n  <v>  1.4  </v>\n  <w>a\nb</w>\n</r>"));
  // Worked for indent 4: a line at depth n gains n * 3 spaces on top of what the pretty form has.
  // In the first tree c gets 1 + 3 = 4, and t, taken as one level below the line before it, 1 + 2
  // * 3 = 7. In w, the line b follows a at depth 2, has no space of its own and gets 3 * 3 = 9;
  // with indent 12 that is 3 * 11 = 33.
  const Case cases[] = {
      {"pretty", treeWithChildThenText(), INT_MIN, d + "\n<a b=\"1\" x=\"2\">\n <c/>\n t\n</a>"},
      {"indent 4", treeWithChildThenText(), 4,
       d + "\n<a b=\"1\" x=\"2\">\n    <c/>\n       t\n</a>\n"},
      {"indent 4, text first", textFirst, 4, d + "\n<a>\n    t\n    <c/>\n</a>\n"},
      {"indent 1", treeWithChildThenText(), 1, d + "\n<a b=\"1\" x=\"2\">\n <c/>\n t\n</a>\n"},
      {"indent 0", treeWithChildThenText(), 0, d + "\n<a b=\"1\" x=\"2\">\n <c/>\n t\n</a>\n"},
      {"indent -3", treeWithChildThenText(), -3, d + "\n<a b=\"1\" x=\"2\">\n <c/>\n t\n</a>\n"},
      {"empty tree pretty", create_xml(), INT_MIN, d + "\n"},
      {"empty tree indent 4", create_xml(), 4, d + "\n   \n"},
      {"trailing comment ends with a line break", trailing, INT_MIN, d + "\n<r/>\n<!--after-->\n"},
      {"texts trimmed, blank ones left out", spaced, INT_MIN,
       d + "\n<r>\n <v>\n  1.4\n </v>\n <w>\n  a\nb\n </w>\n</r>"},
      {"text lines one level below the line before", spaced, 4,
       d + "\n<r>\n    <v>\n        1.4\n    </v>\n    <w>\n        a\n         b\n    "
           "</w>\n</r>\n"},
      {"comment lines", commented, 4,
       d + "\n<r>\n    <s>\n        <!--line one\n" + QString(3 * 3 + 6, ' ') + "<x/> inside\n" +
           QString(12, ' ') + "last-->\n    </s>\n    <e/>\n</r>\n"},
      {"indent 12", spaced, 12,
       d +
           "\n<r>\n            <v>\n                        1.4\n            </v>\n            "
           "<w>\n"
           "                        a\n" +
           QString(33, ' ') + "b\n            </w>\n</r>\n"},
  };
  for (const Case& c : cases) {
    // INT_MIN marks a case for pretty(), which unlike soup_prettify2 writes no line feed after the
    // closing root element.
    const QString got = c.indent == INT_MIN ? c.doc->pretty() : soup_prettify2(*c.doc, c.indent);
    EXPECT_EQ(u8(got), u8(c.expected)) << c.label;
  }
}

TEST(SoupForm, writeNewLineShouldAddSpacesOnlyWhenThereAreAny) {
  struct Case {
    int current, desired;
    const char* expected;
  };
  // The number of spaces put in front is current * desired - current, and none when that is not
  // above zero: 2 and 4 give 6, 3 and 1 give 0, 2 and -1 give -4, while -1 and -1 give 2.
  const Case cases[] = {{0, 4, "<x>\n"},  {1, 4, "   <x>\n"}, {2, 4, "      <x>\n"},
                        {3, 1, "<x>\n"},  {3, 0, "<x>\n"},    {2, -1, "<x>\n"},
                        {-1, 4, "<x>\n"}, {-1, -1, "  <x>\n"}};
  for (const Case& c : cases)
    EXPECT_EQ(write_new_line("<x>", c.current, c.desired), c.expected)
        << c.current << " " << c.desired;
}

TEST(SoupForm, symbolsShouldReplaceRunsOfOtherCharactersByOneUnderscore) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Latin letters, digits and the Cyrillic letters from А to я stay. ё and Ё lie outside that
  // range, so with the hyphen they form one run and give one underscore. The two emoji, four
  // UTF-16 units, do the same.
  const Case cases[] = {
      {"Hello, World!", "Hello_World_"},
      {"АбвЯя09", "АбвЯя09"},
      {"ёЁ-x", "_x"},
      {"  a\U0001F600\U0001F600b", "_a_b"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(symbols(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// ---------------------------------------------------------------------------
// Hostile input

TEST(SoupSafety, externalEntitiesAndDtdsShouldNeverBeLoaded) {
  testsupport::TempDir dir;
  const QString secret = dir.writeFile("secret.txt", "TOP-SECRET");
  const QString dtd = dir.writeFile("evil.dtd", "<!ENTITY leak \"FROM-DTD\">");
  const QString url = QUrl::fromLocalFile(secret).toString();
  // Four roads to outside content: an external entity, a parameter entity that pulls in a DTD, an
  // external subset, and an entity at a network address.
  const QString inputs[] = {
      QStringLiteral("<!DOCTYPE r [<!ENTITY x SYSTEM \"%1\">]><r>&x;</r>").arg(url),
      QStringLiteral("<!DOCTYPE r [<!ENTITY % p SYSTEM \"%1\"> %p;]><r>&leak;</r>")
          .arg(QUrl::fromLocalFile(dtd).toString()),
      QStringLiteral("<!DOCTYPE r SYSTEM \"%1\"><r>&leak;</r>")
          .arg(QUrl::fromLocalFile(dtd).toString()),
      QStringLiteral("<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>"),
  };
  for (const QString& input : inputs) {
    const auto doc = parseXml(input.toUtf8());
    const QString plain = doc->plain();
    EXPECT_FALSE(plain.contains("TOP-SECRET")) << input.toStdString();
    EXPECT_FALSE(plain.contains("FROM-DTD")) << input.toStdString();
  }
}

TEST(SoupSafety, entityExpansionShouldBeBounded) {
  QString input =
      QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lollollollol\">");
  // Each entity repeats the one before it ten times. From 12 characters in lol0, lol11 would grow
  // to 12 * 10^11; the output has to stay below 1048576.
  for (int i = 1; i < 12; ++i)
    input += QStringLiteral("<!ENTITY lol%1 \"%2\">")
                 .arg(i)
                 .arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
  input += QStringLiteral("]><lolz>&lol11;</lolz>");
  const auto doc = parseXml(input.toUtf8());
  ASSERT_TRUE(doc);
  EXPECT_LT(doc->plain().size(), 1 << 20);
}

TEST(SoupSafety, deepNestingShouldNotExhaustTheStack) {
  const int depth = 200000;
  // The tags are left open, so the parser has to close 200000 levels itself.
  const auto html = parseHtml(QStringLiteral("<div>").repeated(depth) + "x");
  EXPECT_TRUE(html->find("div"));
  EXPECT_FALSE(soup_prettify2(*html, 2).isEmpty());
  const auto xmlDoc = parseXml((QStringLiteral("<a>").repeated(depth) + "x").toUtf8());
  EXPECT_TRUE(xmlDoc->find("a"));

  // Built by hand (each append checks the ancestors, so keep it smaller).
  const int built = 10000;
  auto doc = create_xml();
  // A plain pointer is enough because each element is held by the tree once appended.
  Container* at = doc.get();
  for (int i = 0; i < built; ++i) {
    auto el = doc->newElement("n");
    at->appendChild(el);
    at = el.get();
  }
  at->appendText("deep");
  EXPECT_EQ(doc->text(), "deep");
  EXPECT_EQ(doc->findAll("n").size(), static_cast<size_t>(built));
  // The opening and closing tags of n take 7 characters per level, the text takes 4, and the 1 is
  // the line feed after the declaration.
  EXPECT_EQ(doc->plain().size(), kDecl.size() + 1 + built * 7 + 4);
  doc.reset();  // tearing the tree down must not recurse either
}

TEST(SoupThreads, treesShouldBeBuiltOnManyThreadsAtOnce) {
  const QByteArray about =
      "<ModMetaData><name>N &amp; M</name><li>1</li><li>2 & 3</li></ModMetaData>";
  const QString page = QStringLiteral("<div class='a b'><a title='Version 1'>v</a></div>");
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    // The lambda refers to about, page and good, so these must live until the threads are joined.
    // The bare ampersand in the second li and a fresh regular expression are part of each pass.
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const auto doc = parseXml(about);
        const auto html = parseHtml(page);
        if (doc->find("name")->text() == "N & M" && doc->findAll("li").back()->text() == "2 & 3" &&
            html->find(
                {.name = "a",
                 .attrs = {{"title", QRegularExpression(
                                         "version", QRegularExpression::CaseInsensitiveOption)}}}))
          ++good;
      }
    });
  }
  // After the joins no thread writes to good any more, so the total is final: 8 threads of 200
  // passes.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 8 * 200);
}

TEST(SoupThreads, namesShouldStayRightFromOneDocumentToTheNextOnOneThread) {
  // One thread parses XML, HTML and a document of many odd names in turn: each
  // tree keeps the names of its own mode, also after the thread's names are dropped.
  const auto before = parseXml(QByteArray("<DIV><Name>x</Name><ÄÖ/></DIV>"));
  const auto page = parseHtml(QStringLiteral("<DIV><Name>x</Name><p>y</p></DIV>"));
  QByteArray odd = "<root>";
  for (int i = 0; i < 5000; ++i) odd += "<n" + QByteArray::number(i) + "/>";
  odd += "</root>";
  const auto many = parseXml(odd);
  const auto after = parseXml(QByteArray("<DIV><Name>y</Name></DIV>"));
  // This tree is checked after three more parses, so its names must not depend on what the thread
  // keeps.
  EXPECT_EQ(u8(before->plain()), u8(kDecl + "\n<DIV><Name>x</Name><ÄÖ/></DIV>"));
  // HTML mode lower-cases the names, and the parser puts the body round them.
  EXPECT_EQ(u8(page->find("body")->plain()), "<body><div><name>x</name><p>y</p></div></body>");
  EXPECT_EQ(many->find("root")->children().size(), 5000u);
  EXPECT_EQ(many->find("root")->children().back()->plain(), "<n4999/>");
  EXPECT_EQ(after->plain(), kDecl + "\n<DIV><Name>y</Name></DIV>");
}

TEST(SoupStructure, equalityShouldWeighNameAttributesAndChildrenInOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Attribute order does not count, while child order, the blank after t, the case of a name and
  // the text of a comment do.
  const Case cases[] = {
      {"<a x='1' y='2'>t</a>", "<a y='2' x='1'>t</a>", true},
      {"<a>t</a>", "<a>t </a>", false},
      {"<a><b/><c/></a>", "<a><c/><b/></a>", false},
      {"<a><li>1</li><li>2</li></a>", "<a><li>1</li><li>3</li></a>", false},
      {"<a x='1'/>", "<a x='2'/>", false},
      {"<a/>", "<A/>", false},
      {"<a><!--c--></a>", "<a><!--c--></a>", true},
      {"<a><!--c--></a>", "<a><!--d--></a>", false},
  };
  for (const Case& c : cases) {
    const DocumentPtr da = parseXml(QString::fromUtf8(c.a));
    const ElementPtr a = da->find(QStringLiteral("a"));
    const DocumentPtr db = parseXml(QString::fromUtf8(c.b));
    // In one case the element is A, and names are matched exactly, hence the second try.
    const ElementPtr b = db->find(QStringLiteral("a")) ? db->find(QStringLiteral("a"))
                                                       : db->find(QStringLiteral("A"));
    ASSERT_TRUE(a && b) << c.a;
    EXPECT_EQ(sameStructure(*a, *b), c.same) << c.a << " vs " << c.b;
    if (c.same) {
      // Hashes are compared just for equal pairs; unequal trees may share one.
      EXPECT_EQ(structureHash(*a), structureHash(*b)) << c.a;
    }
  }
}

TEST(SoupStructure, copyShouldLeaveTheSourceAndWriteWithDeclarationAndCrLf) {
  const DocumentPtr target = parseXml(QStringLiteral("<r>\n  <k>v</k>\n</r>"));
  const DocumentPtr source = parseXml(QStringLiteral("<s><n a='1'>x &amp; y<i/></n></s>"));
  const ElementPtr added = source->find(QStringLiteral("n"));
  // Copies n with its children, so the source tree keeps its own.
  appendCopy(*target->find(QStringLiteral("r")), *added);
  EXPECT_EQ(added->parent()->name(), QStringLiteral("s"));
  // Reading cut the blank runs in r down to line feeds, which are written as CR LF. The copy goes
  // after the last of them, so nothing separates it from the end of r.
  EXPECT_EQ(writtenForm(*target).toStdString(),
            (kDecl + "\r\n<r>\r\n<k>v</k>\r\n<n a=\"1\">x &amp; y<i/></n></r>").toStdString());
}
