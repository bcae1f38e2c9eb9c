#include "app/browserSandbox.h"
#include "app/childProcess.h"
#include "app/childTasks.h"
#include "app/startup.h"

int main(int argc, char* argv[]) {
  // A child runs only the work its parent hands over: no window, no log file.
  if (childmode::isChildCommandLine(argc, argv))
    return childmode::runChild(argc, argv, programTasks());
  prepareBrowserSandbox();
  return runProgram(argc, argv);
}
