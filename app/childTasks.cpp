#include "app/childTasks.h"

#include <stdexcept>

#include "app/steamTasks.h"
#include "app/textSearch.h"
#include "utils/utils_textures.h"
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
  // Jobs that share one DDS file, one after the other: an entry per job, up to the first
  // that fails.
  tasks.add("convertTextureGroup", inTextureWorker([](const Json& group) {
              const std::string encoder = group.at("encoder").get<std::string>();
              if (encoder != "convertToBC7" && encoder != "convertWithTexconv")
                throw std::invalid_argument("unknown texture encoder: " + encoder);
              Json results = Json::array();
              for (const Json& job : group.at("jobs")) {
                Json entry{{"path", utils::textureJobFromJson(job).path.toStdString()}};
                try {
                  const QString result = encoder == "convertToBC7" ? utils::convertToBC7(job)
                                                                   : utils::convertWithTexconv(job);
                  entry["ok"] = true;
                  entry["result"] = result.toStdString();
                } catch (const std::exception& e) {
                  entry["ok"] = false;
                  entry["error"] = e.what();
                  results.push_back(std::move(entry));
                  break;
                }
                results.push_back(std::move(entry));
              }
              return results;
            }));
  tasks.add("multiSearchHelper", multiSearchHelper);
  return tasks;
}
