#include "platform/file_removal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/file_removalHook.h"
#include "support/temp_dir.h"

namespace {

using testsupport::filesUnder;
using testsupport::readFileBytes;
using testsupport::TempDir;

// Swaps the folder at `target` for a link to `outside` the first time the removal is
// about to open it, as another program racing the removal could.
class SwapBeforeOpening {
 public:
  SwapBeforeOpening(const QString& target, const QString& stash, const QString& outside) {
    platform::setRemovalHookForTests([=, this](const QString& path) {
      if (swapped_ || QDir::cleanPath(path) != QDir::cleanPath(target)) return;
      swapped_ = QDir().rename(target, stash) && QFile::link(outside, target);
    });
  }
  ~SwapBeforeOpening() { platform::setRemovalHookForTests({}); }
  SwapBeforeOpening(const SwapBeforeOpening&) = delete;
  SwapBeforeOpening& operator=(const SwapBeforeOpening&) = delete;
  bool swapped() const { return swapped_; }

 private:
  bool swapped_ = false;
};

}  // namespace

TEST(RemovalSwap, aFolderSwappedForALinkJustBeforeItIsOpenedShouldNeverBeEntered) {
  const struct {
    const char* swapped;  // relative to the test's folder
    bool removed;         // the swapped-in link at the top is left for the next attempt
  } cases[] = {{"tree", false}, {"tree/sub", true}, {"tree/sub/deeper", true}};
  for (const auto& c : cases) {
    TempDir temp;
    const QString outside = temp.makeDir("outside");
    temp.writeFile("outside/kept.txt", "kept");
    temp.writeFile("outside/folder/also.txt", "also");
    temp.writeFile("tree/sub/deeper/a.txt", "x");
    temp.writeFile("tree/b.txt", "x");
    const QString tree = temp.filePath("tree");

    QString error;
    bool removed = false;
    {
      SwapBeforeOpening swap(temp.filePath(c.swapped), temp.filePath("stash"), outside);
      removed = platform::removeTree(tree, &error);
      ASSERT_TRUE(swap.swapped()) << c.swapped;
    }

    EXPECT_EQ(filesUnder(outside), (QStringList{"folder/also.txt", "kept.txt"})) << c.swapped;
    EXPECT_EQ(readFileBytes(outside + "/kept.txt"), "kept") << c.swapped;
    EXPECT_EQ(removed, c.removed) << c.swapped << " " << error.toStdString();
    if (c.removed) {
      EXPECT_FALSE(QFileInfo::exists(tree) || QFileInfo(tree).isSymLink()) << c.swapped;
    }
  }
}
