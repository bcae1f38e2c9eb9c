#include "app/childTasks.h"

childmode::TaskTable programTasks() {
  childmode::TaskTable tasks;
  return tasks;
}
