/*
 * Times two parts of a mod merge on generated input: joining the language folders of many mods,
 * and cleaning repeated definitions out of one large XML file. The language merge is held against
 * a plain copy of the same files. The clean-up is timed in pieces, as pruning alone on a tree in
 * memory and as a read and write of the file alone, and then as a whole. Each timed pass changes
 * its input or output, so every loop first restores the starting state with the clock stopped.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

#include "dialogs/merge/languageMerge.h"
#include "dialogs/merge/mergeCleanUp.h"
#include "modTree.h"
#include "utils/files/safeWriteFile.h"
#include "utils/files/utils_files.h"
#include "utils/markup/soup.h"

namespace {

// The keys depend on the file and entry but not on the mod, so mods sharing a file name bring the
// same keys. The text varies with mod % 7: mods 0 and 7 write identical files, mods 0 and 1 differ
// in every entry.
QByteArray languageFile(int mod, int file, int entries) {
  QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<LanguageData>\n";
  for (int e = 0; e < entries; ++e)
    out += "  <Key" + QByteArray::number(file) + "_" + QByteArray::number(e) + ">Text of mod " +
           QByteArray::number(mod % 7) + " entry " + QByteArray::number(e) + "</Key" +
           QByteArray::number(file) + "_" + QByteArray::number(e) + ">\n";
  return out + "</LanguageData>\n";
}

// Mods with English and German: Keyed of 3 files x 100 entries, DefInjected of 5 files
// x 50 entries and 2 text files; every file name is shared by 20 mods.
struct LanguageMods {
  QTemporaryDir dir;
  std::vector<QString> mods;
  std::vector<std::pair<QString, QString>> files;  // source, target below the merged mod

  explicit LanguageMods(int count) {
    for (int i = 0; i < count; ++i) {
      const QString mod = dir.filePath(QStringLiteral("Mods/Mod%1").arg(i));
      // Mods 0 to 19 are group 0 and mod 20 starts group 1. The group stands in each file name,
      // which makes the files of 20 mods meet at one target.
      const int group = i / 20;
      for (const char* language : {"English", "German (Deutsch)"}) {
        const QString base = mod + "/Languages/" + language;
        // The target keeps only the part before the first space, so "German (Deutsch)" goes to
        // "Languages/German/".
        const QString target =
            QStringLiteral("Languages/") + QString(language).section(QLatin1Char(' '), 0, 0) + "/";
        // Writes the file and records where it belongs, so that the copy floor handles exactly the
        // files the merge is given.
        const auto add = [&](const QString& relative, const QByteArray& bytes) {
          writeFile(base + "/" + relative, bytes);
          files.emplace_back(base + "/" + relative, target + relative);
        };
        for (int f = 0; f < 3; ++f)
          add(QStringLiteral("Keyed/Keys%1_%2.xml").arg(group).arg(f), languageFile(i, f, 100));
        for (int f = 0; f < 5; ++f)
          add(QStringLiteral("DefInjected/ThingDef/Things%1_%2.xml").arg(group).arg(f),
              languageFile(i, f, 50));
        for (int f = 0; f < 2; ++f)
          add(QStringLiteral("Strings/Names%1_%2.txt").arg(group).arg(f),
              QByteArray("Name of mod ") + QByteArray::number(i) + "\r\nAnother\r\n");
      }
      mods.push_back(mod);
    }
  }
  QString out() const { return dir.filePath(QStringLiteral("Merged")); }
};

void BM_languageMerge(benchmark::State& state) {
  LanguageMods mods(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, later passes would merge into the result of the one before.
    QDir(mods.out()).removeRecursively();
    QDir().mkpath(mods.out());
    state.ResumeTiming();
    for (const QString& mod : mods.mods)
      merging::mergeLanguages(mod + "/Languages", QStringLiteral("Languages"), mod, mods.out());
  }
}
BENCHMARK(BM_languageMerge)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The floor: the same files copied to their places, nothing merged.
void BM_languageCopyFloor(benchmark::State& state) {
  LanguageMods mods(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    QDir(mods.out()).removeRecursively();
    state.ResumeTiming();
    // With 200 mods this is 200 x 2 languages x 10 files, 4,000 copies, landing on only 200
    // different paths because 20 mods share each name.
    for (const auto& [source, target] : mods.files) {
      const QString path = mods.out() + "/" + target;
      QDir().mkpath(QFileInfo(path).path());
      utils::copyFile(source, path, true);
    }
  }
}
BENCHMARK(BM_languageCopyFloor)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A definition tree of `count` definitions of 40 types, every 50th a repeat of an
// earlier one of its type, and the table that reports them.
QByteArray unifiedTree(int count, merging::DuplicateTable* table) {
  QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Defs>\n";
  for (int i = 0; i < count; ++i) {
    const int type = i % 40;
    const bool repeat = i % 50 == 49;
    // Stepping back 40 keeps the type: 49 repeats Def9, and both are Type9Def. The number stepped
    // back to ends in 9 or 59, never 49 or 99, so it is not itself a repeat.
    const int name = repeat ? i - 40 : i;
    const QByteArray typeName = "Type" + QByteArray::number(type) + "Def";
    const QByteArray defName = "Def" + QByteArray::number(name);
    // The table is optional and receives only the repeated names, 3,000 of them for 150,000
    // definitions.
    if (repeat && table) table->add(QString::fromLatin1(typeName), QString::fromLatin1(defName));
    out += "  <" + typeName + ">\n    <defName>" + defName + "</defName>\n    <label>label of " +
           defName + "</label>\n    <description>A description of some length for " + defName +
           ", long enough to stand for the text a definition carries.</description>\n"
           "    <statBases>\n      <MaxHitPoints>100</MaxHitPoints>\n      <Mass>1.5</Mass>\n"
           "    </statBases>\n    <comps>\n      <li Class=\"CompProperties_Forbiddable\"/>\n"
           "    </comps>\n  </" +
           typeName + ">\n";
  }
  return out + "</Defs>\n";
}

// A fresh copy of `tree`, node by node. A parse would free libxml2's own tree in millions
// of small blocks, which the allocator gathers at its next large request, inside the
// steps; the copy frees nothing.
soup::DocumentPtr copyOf(const soup::Document& tree) {
  auto copy = std::make_shared<soup::Document>(tree.mode());
  for (const soup::NodePtr& child : tree.children()) soup::appendCopy(*copy, *child);
  return copy;
}

void BM_cleanUpPrune(benchmark::State& state) {
  merging::DuplicateTable table;
  // Building the text also fills the table, so both are ready before the first pass.
  const soup::DocumentPtr parsed = soup::parseXml(unifiedTree(int(state.range(0)), &table));
  for (auto _ : state) {
    state.PauseTiming();
    // Pruning alters the tree, so each pass needs one that still holds its repeats.
    soup::DocumentPtr tree = copyOf(*parsed);
    state.ResumeTiming();
    merging::pruneDefinitions(*tree, table);
    state.PauseTiming();
    // Freed here while the clock is stopped. Left to the end of the loop body, the release of the
    // whole tree would fall after ResumeTiming and be counted.
    tree.reset();
    state.ResumeTiming();
  }
  double reported = 0;
  for (const auto& [type, names] : table.types()) reported += double(names.size());
  state.counters["reported"] = reported;
}
BENCHMARK(BM_cleanUpPrune)->Arg(150000)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A 60 MB Unified.xml.
struct UnifiedFile {
  QTemporaryDir dir;
  // Must stay declared before bytes: members are initialised in the order of declaration, and
  // making bytes fills this table. For the same reason dir stands before path.
  merging::DuplicateTable table;
  QByteArray bytes;
  QString path = dir.filePath(QStringLiteral("Unified.xml"));
  UnifiedFile() : bytes(unifiedTree(150000, &table)) {}
  void restore() const { writeFile(path, bytes); }
};

void BM_unifiedRoundTrip(benchmark::State& state) {
  UnifiedFile file;
  state.counters["MB"] = double(file.bytes.size()) / 1e6;
  for (auto _ : state) {
    state.PauseTiming();
    file.restore();
    state.ResumeTiming();
    // The tree lives until the end of the pass, so freeing it is part of this figure, unlike in
    // BM_cleanUpPrune.
    const soup::DocumentPtr tree = soup::xml(file.path);
    safeWriteFile(file.path, soup::writtenForm(*tree));
  }
}
BENCHMARK(BM_unifiedRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_cleanUpFile(benchmark::State& state) {
  UnifiedFile file;
  for (auto _ : state) {
    state.PauseTiming();
    // The clean-up works on the file in place, so the repeats have to be put back before each
    // pass.
    file.restore();
    state.ResumeTiming();
    merging::cleanUnifiedFile(file.path, file.table, QFileInfo(file.path).path());
  }
}
BENCHMARK(BM_cleanUpFile)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
