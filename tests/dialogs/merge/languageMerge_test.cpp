/*
 * Checks how the language folders of several mods are combined into one merged mod: XML files gain
 * the elements they lack, texts are joined, images are replaced and tar archives are unpacked.
 * Tests write small mods through LanguageFixture, merge them one after another and compare the
 * names, times or exact bytes that result. The order of the merges is the load order, so swapping
 * two of them changes what is expected. Comparing bytes also tells a copied file from a rewritten
 * one: a copy keeps its LF breaks and indentation, while rewritten XML has CR LF and no
 * indentation. The archive tests run once for each compression form.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <functional>

#include "dialogs/merge/giveMeDllNames.h"
#include "dialogs/merge/languageMerge.h"
#include "dialogs/merge/mergeEngine.h"
#include "tests/support/archives.h"
#include "tests/support/temp_dir.h"
#include "utils/markup/soup.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using merging::LanguageFileKind;
using testsupport::ArchiveEntry;
using testsupport::filesUnder;
using testsupport::TarCompression;
using testsupport::TempDir;

namespace {

// Holds no line break of its own: inputs add LF after it and rewritten results CR LF, so each
// expectation has to spell out which one it means.
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

QByteArray bytesOf(const QString& path) {
  return testsupport::readFileBytes(path);
}

// The file must be open before setFileTime can work, and ReadWrite opens it without cutting its
// content. A failed ASSERT only returns from this helper; the calling test goes on.
void setTime(const QString& path, const QDateTime& when) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Mods under "mods/<name>" and the merged mod under "merged".
class LanguageFixture {
 public:
  QString mod(const QString& name) const { return dir.filePath("mods/" + name); }
  QString merged() const { return dir.filePath("merged"); }
  // Gives back the path of the written file, which callers hand to setTime when a test depends on
  // modification times.
  QString write(const QString& modName, const QString& relative, const QByteArray& bytes) const {
    return dir.writeFile("mods/" + modName + "/" + relative, bytes);
  }
  // Runs the language merge of `modName`'s language folder at `relative`.
  void merge(const QString& modName, const QString& relative) const {
    // The merge gets the language folder, that folder's own last name and the mod's root. For
    // "1.4/Languages" of mod A these are mods/A/1.4/Languages, "Languages" and mods/A, so the load
    // folder "1.4" can be told from the rest of the path.
    const QString folder = mod(modName) + "/" + relative;
    QDir().mkpath(merged());
    merging::mergeLanguages(folder, QFileInfo(folder).fileName(), mod(modName), merged());
  }
  QByteArray out(const QString& relative) const { return bytesOf(merged() + "/" + relative); }

  // Public because tests also put files straight into the merged mod and list the whole temporary
  // tree, to see what landed beside the merged folder.
  TempDir dir;
};

// Uses LF and ends with a line break, which rewritten XML doesn't. A result equal to this helper's
// value was therefore copied, not parsed and written again.
QByteArray languageData(const QByteArray& inner) {
  return kDecl + "\n<LanguageData>\n" + inner + "\n</LanguageData>\n";
}

}  // namespace

TEST(LanguageMerge, targetFolderShouldStartAtTheLanguageFolderAndCutTheLanguageName) {
  struct Case {
    const char* holding;  // below the mod folder
    const char* name;
    const char* expected;  // below the merged mod folder
  };
  // The part before the language folder is dropped, and so is the bracketed part of the language
  // name with the spaces around it: "1.4/Languages/German (Deutsch)/Sub" becomes
  // "Languages/German/Sub". If nothing is left of the name, its level disappears, so
  // "Languages/(Deutsch)/Sub" gives "Languages/Sub". The last row keeps the small "languages"
  // because the merged mod has no such folder yet.
  const Case cases[] = {
      {"1.4/Languages/German (Deutsch)/Sub", "Languages", "Languages/German/Sub"},
      {"Languages/German/Sub", "Languages", "Languages/German/Sub"},
      {"Common/Languages/German  (Deutsch) ", "Languages", "Languages/German"},
      {"Languages", "Languages", "Languages"},
      {"Languages/(Deutsch)/Sub", "Languages", "Languages/Sub"},
      {"1.4/languages/German", "languages", "languages/German"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(merging::languageTargetFolder(dir.filePath("mod/") + c.holding, c.name,
                                            dir.filePath("mod"), dir.filePath("merged")),
              dir.filePath("merged/") + c.expected)
        << c.holding;
  }
  // A folder spelled in another case in the merged mod is the one taken.
  dir.makeDir("merged/Languages");
  EXPECT_EQ(merging::languageTargetFolder(dir.filePath("mod/languages/German"), "languages",
                                          dir.filePath("mod"), dir.filePath("merged")),
            dir.filePath("merged/Languages/German"));
}

// The kind isn't simply the last extension. "notes.xml.txt" is Xml and "atlas.txt.png" is Text, so
// an inner .xml or .txt wins over what follows it, while "Icons.tar.png" is an Image in spite of
// its .tar. An image extension has to come last: "font.png.bak" is Other.
TEST(LanguageMerge, kindsShouldComeFromTheNameAndOtherFilesLeaveNoFolder) {
  const std::pair<const char*, LanguageFileKind> kinds[] = {
      {"Data.XML", LanguageFileKind::Xml},          {"notes.xml.txt", LanguageFileKind::Xml},
      {"atlas.txt.png", LanguageFileKind::Text},    {"Flag.dds", LanguageFileKind::Image},
      {"French.tar.gz", LanguageFileKind::Archive}, {"Icons.tar.png", LanguageFileKind::Image},
      {"readme.md", LanguageFileKind::Other},       {"notes", LanguageFileKind::Other},
      {"font.png.bak", LanguageFileKind::Other}};
  for (const auto& [name, kind] : kinds) EXPECT_EQ(merging::languageFileKind(name), kind) << name;

  LanguageFixture f;
  f.write("A", "Languages/German/Keyed/Data.XML", languageData("<a>1</a>"));
  f.write("A", "Languages/German/Other/readme.md", "x");
  f.write("A", "Languages/German/Other/notes", "x");
  f.write("A", "Languages/German/Other/font.png.bak", "x");
  f.merge("A", "Languages");
  // Files of kind Other aren't copied, but their folder is still made, here as the empty "Other/"
  // that filesUnder lists with a trailing slash. The merge leaves such folders behind until
  // removeEmptyFolders is called.
  EXPECT_EQ(filesUnder(f.merged()),
            QStringList({"Languages/German/Keyed/Data.XML", "Languages/German/Other/"}));
  merging::removeEmptyFolders(f.merged());
  EXPECT_EQ(filesUnder(f.merged()), QStringList({"Languages/German/Keyed/Data.XML"}));
}

// Three mods bring the same file in turn. The first is copied, the second adds nothing, and the
// third forces a rewrite, so the steps build on each other and can't be reordered.
TEST(LanguageMerge, languageDataShouldAppendWhatIsNewInTheSecondFilesOrder) {
  LanguageFixture f;
  const QByteArray first =
      "<?xml version=\"1.0\"?>\n<!-- mine -->\n<LanguageData>\n"
      "  <Hello>Hallo</Hello>\n  <List>\n    <li>a</li>\n    <li>b</li>\n"
      "  </List>\n</LanguageData>\n";
  const QString firstFile = f.write("A", "1.4/Languages/German (Deutsch)/Keyed/x.xml", first);
  // Three days back, so that a file written during the test can't have this time by chance. Times
  // are compared in whole seconds, which leaves out fractions that a file system may round.
  const QDateTime old = QDateTime::currentDateTime().addDays(-3);
  setTime(firstFile, old);
  f.merge("A", "1.4/Languages");
  const QString target = f.merged() + "/Languages/German/Keyed/x.xml";
  EXPECT_EQ(f.out("Languages/German/Keyed/x.xml"), first);
  EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

  // Equal elements (also nested, also twice) add nothing: bytes and times stay.
  f.write("B", "Languages/German/Keyed/x.xml",
          languageData("<Hello>Hallo</Hello><!-- c --><Hello>Hallo</Hello>"));
  f.merge("B", "Languages");
  EXPECT_EQ(f.out("Languages/German/Keyed/x.xml"), first);
  EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

  // Elements are compared whole, not by tag name. "Servus" differs from "Hallo", so a second Hello
  // is added; the List with a and c differs from the one with a and b, so all of it is added and
  // the two aren't blended. The second Bye equals the one just added and is dropped, as is the
  // Hallo that was there from the start.
  f.write("C", "Languages/German/Keyed/x.xml",
          languageData("  <Bye>Tschüss</Bye>\n  <!-- between -->\n  <Hello>Servus</Hello>\n"
                       "  <Bye>Tschüss</Bye>\n  <Hello>Hallo</Hello>\n"
                       "  <List>\n    <li>a</li>\n    <li>c</li>\n  </List>"));
  f.merge("C", "Languages");
  // The new elements follow the existing ones in C's order, without breaks between them and
  // without C's comment. The comment above the root element survives from A's file.
  EXPECT_EQ(f.out("Languages/German/Keyed/x.xml").toStdString(),
            (kDecl + "\r\n<!-- mine --><LanguageData>\r\n<Hello>Hallo</Hello>\r\n<List>\r\n"
                     "<li>a</li>\r\n<li>b</li>\r\n</List>\r\n<Bye>Tschüss</Bye>"
                     "<Hello>Servus</Hello><List>\r\n<li>a</li>\r\n<li>c</li>\r\n</List>"
                     "</LanguageData>")
                .toStdString());
}

TEST(LanguageMerge, withoutLanguageDataOnEitherSideNothingShouldChange) {
  const QByteArray with = languageData("<A>1</A>");
  const QByteArray without = kDecl + "\n<Other><B>2</B></Other>\n";
  const std::pair<QByteArray, QByteArray> cases[] = {
      {with, without}, {without, with}, {with, "not xml at all <<<"}, {with, ""}};
  // Each pair gets its own fixture, so the first file always meets an empty merged mod and is
  // copied. The second then has to leave it byte for byte as it was, whichever of the two lacks a
  // LanguageData element.
  for (const auto& [first, second] : cases) {
    LanguageFixture f;
    f.write("A", "Languages/French/x.xml", first);
    f.write("B", "Languages/French/x.xml", second);
    f.merge("A", "Languages");
    f.merge("B", "Languages");
    EXPECT_EQ(f.out("Languages/French/x.xml"), first) << second.toStdString();
  }
  // With a null second argument and a path that nothing here creates, the result is false: nothing
  // was merged.
  EXPECT_FALSE(merging::mergeLanguageData("absent", nullptr, QString()));
}

TEST(LanguageMerge, textFilesShouldBeJoinedLineByLineWithCrLf) {
  struct Case {
    QByteArray first, second, expected;
  };
  // Both texts are split at LF, a CR before the LF goes, and the lines are joined with CR LF. A
  // text ending in a break has an empty last line, so "a\r\n" and "c\r\n" give a blank line
  // between a and c, and an empty second text still adds a break after "a". Repeated lines stay,
  // as b does in the first row. A CR alone doesn't split a line.
  const Case cases[] = {
      {"a\r\nb", "b\nc", "a\r\nb\r\nb\r\nc"},
      {"a\r\n", "c\r\n", "a\r\n\r\nc\r\n"},
      {"a", "", "a\r\n"},
      {"", "c", "\r\nc"},
      {"a\rb", "c", "a\rb\r\nc"},
  };
  for (const Case& c : cases) {
    LanguageFixture f;
    f.write("A", "Languages/Russian/Names.txt", c.first);
    f.write("B", "Languages/Russian/Names.txt", c.second);
    f.merge("A", "Languages");
    // The first mod's text isn't touched, whatever its line breaks. Joining, and with it the
    // change to CR LF, starts with the second mod.
    EXPECT_EQ(f.out("Languages/Russian/Names.txt"), c.first);  // copied as it is
    f.merge("B", "Languages");
    EXPECT_EQ(f.out("Languages/Russian/Names.txt"), c.expected) << c.first.toStdString();
  }
  // A third mod follows the second; a Windows-1251 text is decoded and written as UTF-8.
  LanguageFixture f;
  const QByteArray cyrillic = QTextCodec::codecForName("windows-1251")
                                  ->fromUnicode(QStringLiteral("Привет, товарищ Иван\r\n"));
  f.write("A", "Languages/Russian/Names.txt", "one\n");
  f.write("B", "Languages/Russian/Names.txt", "two");
  f.write("C", "Languages/Russian/Names.txt", cyrillic);
  for (const char* mod : {"A", "B", "C"}) f.merge(mod, "Languages");
  EXPECT_EQ(f.out("Languages/Russian/Names.txt"),
            QStringLiteral("one\r\n\r\ntwo\r\nПривет, товарищ Иван\r\n").toUtf8());
  // Without an earlier text to join, the same Windows-1251 file keeps its bytes: only joining
  // decodes a text and writes it as UTF-8.
  LanguageFixture g;
  g.write("C", "Languages/Russian/Names.txt", cyrillic);
  g.merge("C", "Languages");
  EXPECT_EQ(g.out("Languages/Russian/Names.txt"), cyrillic);
}

TEST(LanguageMerge, laterImagesShouldWinWithTheirTimesAndNamesMatchAsOnWindows) {
  LanguageFixture f;
  f.write("A", "Languages/German/LangIcon.png", "first image");
  const QString later = f.write("B", "Languages/German (Deutsch)/LangIcon.png", "second image");
  // B's image is made ten days older than A's, which was just written. It has to win all the same,
  // because the order of the mods decides and not the age of the file.
  const QDateTime when = QDateTime::currentDateTime().addDays(-10);
  setTime(later, when);
  f.write("A", "Languages/German/Strings.xml", languageData("<A>1</A>"));
  f.write("B", "Languages/German/strings.xml", languageData("<B>2</B>"));
  f.merge("A", "Languages");
  f.merge("B", "Languages");
  EXPECT_EQ(f.out("Languages/German/LangIcon.png"), "second image");
  EXPECT_EQ(
      QFileInfo(f.merged() + "/Languages/German/LangIcon.png").lastModified().toSecsSinceEpoch(),
      when.toSecsSinceEpoch());
  // The exact-name test finds no target: the later file replaces the earlier one under
  // the name that is there.
  EXPECT_EQ(filesUnder(f.merged() + "/Languages/German"),
            QStringList({"LangIcon.png", "Strings.xml"}));
  // B's element stands alone. Merging the contents would have kept A's element in front of it, so
  // this shows a replacement.
  EXPECT_EQ(f.out("Languages/German/Strings.xml"), languageData("<B>2</B>"));
}

// Three mods through the whole content merge: A in a version folder, UTF-8 with LF; C
// without LoadFolders.xml, its languages in Common; B at its root, Windows-1251 with CR LF.
TEST(LanguageMerge, modsOfMixedEncodingsAndACommonFolderShouldGiveTheseBytes) {
  const auto cp1251 = [](const QString& text) {
    return QTextCodec::codecForName("windows-1251")->fromUnicode(text);
  };
  LanguageFixture f;
  f.write("A", "1.4/Languages/Russian (Русский)/Keyed/Misc.xml",
          QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<LanguageData>\n"
                         "  <Hello>Привет</Hello>\n</LanguageData>\n")
              .toUtf8());
  f.write("A", "1.4/Languages/Russian (Русский)/Strings/Names.txt",
          QStringLiteral("Иван Петрович Сидоров\nПётр Сергеевич Иванов\n").toUtf8());
  f.write("C", "Common/Languages/Russian/Keyed/Misc.xml",
          QStringLiteral("<LanguageData>\r\n  <Bye>Пока</Bye>\r\n</LanguageData>\r\n").toUtf8());
  const QByteArray common = cp1251(QStringLiteral("Ольга Николаевна Смирнова, переводчица\r\n"));
  f.write("C", "Common/Languages/Russian/Strings/Names.txt", common);
  f.write("B", "Languages/Russian/Keyed/Misc.xml",
          cp1251(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                "<LanguageData>\r\n  <Hello>Привет</Hello>\r\n"
                                "  <Thanks>Спасибо</Thanks>\r\n</LanguageData>\r\n")));
  f.write("B", "Languages/Russian/Strings/Names.txt",
          cp1251(QStringLiteral("Пётр Сергеевич Иванов\r\nАнна Павловна Кузнецова\r\n")));
  // The order A, C, B is the load order and decides the result: C's files replace A's before B is
  // merged into them.
  std::vector<merging::ActiveMod> mods;
  for (const char* name : {"A", "C", "B"}) mods.push_back({f.mod(name), name});
  const merging::FolderSelection folders = merging::foldersToMerge(mods, "1.4.3901 rev21");
  // Without LoadFolders.xml the Common folder comes first and then the mod's root, which holds
  // Common as well. C's languages are therefore met twice.
  EXPECT_EQ(folders.at(f.mod("C")), QStringList({f.mod("C") + "/Common", f.mod("C")}));
  GiveMeDllNames names(10);
  merging::mergeContent(f.merged(), mods, folders, names, merging::mergeLanguages);

  // C's Common folder is walked as a load folder and merged into what A brought, then met
  // again through the root, where the Common rule copies its Languages folder as it is:
  // B merges into C's own files.
  EXPECT_EQ(filesUnder(f.merged() + "/Languages"),
            QStringList({"Russian/Keyed/Misc.xml", "Russian/Strings/Names.txt"}));
  // B's Hello is new to C's file, although A had the same element, because A's version has been
  // replaced by then. C's file had no declaration; rewriting it adds one, and B's text is written
  // as UTF-8 in spite of its own windows-1251 declaration.
  EXPECT_EQ(f.out("Languages/Russian/Keyed/Misc.xml"),
            kDecl + QStringLiteral("\r\n<LanguageData>\r\n<Bye>Пока</Bye>\r\n"
                                   "<Hello>Привет</Hello><Thanks>Спасибо</Thanks></LanguageData>")
                        .toUtf8());
  // C's Windows-1251 line ends in a break, so a blank line stands between it and B's lines. The
  // join also turns it into UTF-8.
  EXPECT_EQ(f.out("Languages/Russian/Strings/Names.txt"),
            QStringLiteral("Ольга Николаевна Смирнова, переводчица\r\n\r\nПётр Сергеевич "
                           "Иванов\r\nАнна Павловна Кузнецова\r\n")
                .toUtf8());
}

#ifndef _WIN32
// The link and the pipe both end in .xml, so the name alone would let them in. Opening a pipe that
// has no writer would block the merge, which is why the file type has to be looked at before
// reading.
TEST(LanguageMerge, onlyRegularFilesShouldBeReadAndLinksLeftOut) {
  LanguageFixture f;
  f.write("A", "Languages/German/Real.xml", languageData("<A>1</A>"));
  ASSERT_TRUE(QFile::link(f.mod("A") + "/Languages/German/Real.xml",
                          f.mod("A") + "/Languages/German/Linked.xml"));
  ASSERT_EQ(mkfifo(QFile::encodeName(f.mod("A") + "/Languages/German/Pipe.xml").constData(), 0600),
            0);
  f.merge("A", "Languages");
  EXPECT_EQ(filesUnder(f.merged()), QStringList({"Languages/German/Real.xml"}));
}
#endif

namespace {

ArchiveEntry member(const QString& name, const QByteArray& content = "x",
                    ArchiveEntry::Kind kind = ArchiveEntry::Kind::File) {
  ArchiveEntry entry;
  entry.name = name;
  entry.content = content;
  entry.kind = kind;
  // Folder entries get a link target too, since only the File kind is left without one.
  entry.linkTarget =
      kind == ArchiveEntry::Kind::File ? QString() : QStringLiteral("Keyed/Misc.xml");
  return entry;
}

// The tests name their archives .tar in all four forms, so the compression has to be found from
// the content and not from the extension.
class LanguageArchive : public testing::TestWithParam<TarCompression> {
 protected:
  QByteArray tar(const std::vector<ArchiveEntry>& entries) const {
    return testsupport::makeTar(entries, GetParam());
  }
};

}  // namespace

TEST_P(LanguageArchive, membersShouldLandUnderTheArchiveNameAndMerge) {
  LanguageFixture f;
  f.write("A", "Languages/French (Français).tar",
          tar({member("Keyed/Misc.xml", languageData("<A>1</A>")), member("LangIcon.png", "png"),
               member("FriendlyName.txt", "Français"), member("Textures/Flag.dds"),
               member("Folder/", "", ArchiveEntry::Kind::Folder),
               member("Sym.xml", "", ArchiveEntry::Kind::Symlink),
               member("Hard.xml", "", ArchiveEntry::Kind::Hardlink),
               member("../../Evil.xml", languageData("<E/>")), member("/abs/Evil.xml"),
               member("Keyed/twice.txt", "one"), member("Keyed/twice.txt", "two")}));
  f.merge("A", "Languages");
  // Lists the whole temporary folder and not just the merged mod. Joined to
  // merged/Languages/French, "../../Evil.xml" would come out at merged/Evil.xml, two levels above
  // its place.
  EXPECT_EQ(filesUnder(f.dir.path()).filter("Evil"), QStringList());
  // The bracketed part of the archive's name is cut as for a folder, so "French (Français).tar"
  // unpacks into Languages/French. The two link members and the empty folder member leave no
  // trace.
  EXPECT_EQ(filesUnder(f.merged()),
            QStringList({"Languages/French/FriendlyName.txt", "Languages/French/Keyed/Misc.xml",
                         "Languages/French/Keyed/twice.txt", "Languages/French/LangIcon.png",
                         "Languages/French/Textures/"}));
  EXPECT_EQ(f.out("Languages/French/Keyed/Misc.xml"), languageData("<A>1</A>"));
  EXPECT_EQ(f.out("Languages/French/FriendlyName.txt"), "Français");
  // Both members of one name are handled with the last one's content.
  EXPECT_EQ(f.out("Languages/French/Keyed/twice.txt"), "two\r\ntwo");

  // The lower-cased base name decides whether a target exists.
  f.write("B", "1.4/Languages/French/Extra.tar",
          tar({member("misc.xml", languageData("<B>2</B>")), member("Names.txt", "n2")}));
  f.write("B", "1.4/Languages/French/Keyed/Misc.xml", languageData("<C>3</C>"));
  f.write("B", "1.4/Languages/French.tar",
          tar({member("Keyed/Misc.xml", languageData("<F>5</F>"))}));
  // Written straight into the merged mod, so that Extra.tar's two members meet existing targets.
  // One target has a lower-case name and the other a capital, which is all that separates merging
  // from replacing below.
  f.dir.writeFile("merged/1.4/Languages/French/Extra/misc.xml", languageData("<A>1</A>"));
  f.dir.writeFile("merged/1.4/Languages/French/Extra/Names.txt", "n1");
  f.merge("B", "1.4/Languages");
  EXPECT_EQ(f.out("1.4/Languages/French/Extra/misc.xml"),
            kDecl + "\r\n<LanguageData>\r\n<A>1</A>\r\n<B>2</B></LanguageData>");
  EXPECT_EQ(f.out("1.4/Languages/French/Extra/Names.txt"), "n2");  // "names.txt" isn't there
  // An archive keeps the load folder in front of its language folder; loose files don't.
  EXPECT_EQ(f.out("1.4/Languages/French/Keyed/Misc.xml"), languageData("<F>5</F>"));
  EXPECT_EQ(f.out("Languages/French/Keyed/Misc.xml"),
            kDecl + "\r\n<LanguageData>\r\n<A>1</A>\r\n<C>3</C></LanguageData>");

  // Members under a top folder, and a Common archive walked twice, merge again.
  f.write(
      "C", "Common/Languages/French.tar",
      tar({member("French/Keyed/Misc.xml", languageData("<D>4</D>")), member("names.txt", "m")}));
  // "names.txt" is already lower-case, so the second walk finds what the first wrote and joins the
  // text to itself: "m" becomes "m\r\nm". The member's own top folder "French" stays below the
  // folder named after the archive.
  f.merge("C", "Common/Languages");
  f.merge("C", "Common/Languages");
  EXPECT_EQ(f.out("Common/Languages/French/French/Keyed/Misc.xml"), languageData("<D>4</D>"));
  EXPECT_EQ(f.out("Common/Languages/French/names.txt"), "m\r\nm");
}

TEST_P(LanguageArchive, aFileThatIsNoArchiveShouldStopWithItsName) {
  LanguageFixture f;
  f.write("A", "Languages/German/Keyed/A.xml", languageData("<A>1</A>"));
  // "Setup.targets" counts as an archive because ".tar" occurs inside its name. Its content can't
  // be unpacked, and the run ends instead of passing the file over.
  f.write("A", "Languages/Setup.targets", "<Project/>");
  try {
    f.merge("A", "Languages");
    FAIL() << "no failure";
  } catch (const merging::MergeError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Setup.targets")) << e.what();
  }
  // Half of the archive still begins like a real one, in each compression form. The cut has to end
  // in a MergeError as well, not in a quietly shortened member.
  const QByteArray whole = tar({member("a.xml", QByteArray(5000, 'a'))});
  f.write("B", "Languages/Broken.tar", whole.left(whole.size() / 2));
  EXPECT_THROW(f.merge("B", "Languages"), merging::MergeError);
}

INSTANTIATE_TEST_SUITE_P(Forms, LanguageArchive,
                         testing::Values(TarCompression::None, TarCompression::Gzip,
                                         TarCompression::Bzip2, TarCompression::Xz));
