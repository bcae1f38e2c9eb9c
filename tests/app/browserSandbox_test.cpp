/*
 * Checks that QTWEBENGINE_DISABLE_SANDBOX becomes 1 for a root process and stays unset otherwise,
 * by a direct call and inside a worker child.
 */
#include "app/browserSandbox.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <optional>

#include "app/childProcess.h"
#include "child_programs.h"
#include "platform/processUser.h"

namespace {

constexpr const char* kVariable = "QTWEBENGINE_DISABLE_SANDBOX";

// Clears the variable for one test and puts back what the test binary had.
class ClearedVariable {
 public:
  ClearedVariable() {
    // An unset variable leaves saved_ without a value, while an empty one is saved as an empty
    // array, so the destructor can restore either state.
    if (qEnvironmentVariableIsSet(kVariable)) saved_ = qgetenv(kVariable);
    qunsetenv(kVariable);
  }
  ~ClearedVariable() {
    if (saved_)
      qputenv(kVariable, *saved_);
    else
      qunsetenv(kVariable);
  }
  ClearedVariable(const ClearedVariable&) = delete;
  ClearedVariable& operator=(const ClearedVariable&) = delete;

 private:
  std::optional<QByteArray> saved_;
};

}  // namespace

TEST(BrowserSandbox, shouldBeSwitchedOffOnlyForARootProcess) {
  const struct {
    bool asRoot;
    std::optional<QByteArray> expected;
  } cases[] = {{false, std::nullopt}, {true, QByteArray("1")}};
  for (const auto& c : cases) {
    // Built anew for each case, so the value that one case sets is gone before the next begins.
    const ClearedVariable cleared;
    prepareBrowserSandbox(c.asRoot);
    const std::optional<QByteArray> now =
        qEnvironmentVariableIsSet(kVariable) ? std::optional(qgetenv(kVariable)) : std::nullopt;
    EXPECT_EQ(now, c.expected) << "as root: " << c.asRoot;
  }
}

TEST(BrowserSandbox, aChildProcessShouldFollowTheSameRuleForTheUserItRunsAs) {
  // Cleared before the pool exists, because a child inherits its parent's environment.
  const ClearedVariable cleared;
  childmode::WorkerPool pool(1, testsupport::childFixture());
  const std::vector<childmode::TaskResult> results = pool.map("sandbox", {childmode::Json()});
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].ok) << results[0].error.toStdString();
  // The worker runs as the same user as this test, so the parent's own answer tells what to
  // expect.
  EXPECT_EQ(results[0].value, platform::runsAsRoot() ? childmode::Json("1") : childmode::Json());
}
