#include "app/childTasks.h"

#include "app/textSearch.h"

#include "utils/utils_textures.h"

childmode::TaskTable programTasks() {
  using childmode::Json;
  childmode::TaskTable tasks;
  tasks.add("convertToBC7",
            [](const Json& job) { return Json(utils::convertToBC7(job).toStdString()); });
  tasks.add("convertWithTexconv",
            [](const Json& job) { return Json(utils::convertWithTexconv(job).toStdString()); });
  tasks.add("multiSearchHelper", multiSearchHelper);
  return tasks;
}
