#include "app/childTasks.h"

#include "app/steamTasks.h"
#include "app/textSearch.h"
#include "utils/images/utils_textures.h"
#include "waifu2x/waifu2x.h"

namespace {

// The pool keeps every processor but one busy, so the upscaler's network takes one thread
// here; standard output carries the results, so its progress texts go to standard error.
template <typename Job>
auto inTextureWorker(Job job) {
  return [job](const childmode::Json& arguments) {
    waifu2x::setNetworkThreads(1);
    waifu2x::setProgressToStandardError(true);
    return job(arguments);
  };
}

}  // namespace

childmode::TaskTable programTasks() {
  using childmode::Json;
  childmode::TaskTable tasks;
  tasks.add("convertToBC7", inTextureWorker([](const Json& job) {
              return Json(utils::convertToBC7(job).toStdString());
            }));
  tasks.add("convertWithTexconv", inTextureWorker([](const Json& job) {
              return Json(utils::convertWithTexconv(job).toStdString());
            }));
  tasks.add("unSubAndDelete", unSubAndDelete);
  tasks.add("subscribe", subscribe);
  tasks.add("convertTextureGroup",
            inTextureWorker([](const Json& group) { return utils::convertTextureGroup(group); }));
  tasks.add("multiSearchHelper", multiSearchHelper);
  return tasks;
}
