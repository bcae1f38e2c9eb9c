#pragma once

#include "app/childProcess.h"

// The entry points that the program's child processes can run. Each subsystem that
// moves work into a child process registers its entry here.
childmode::TaskTable programTasks();
