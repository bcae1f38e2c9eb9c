#pragma once

#include <QThreadPool>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace worker {

// Applies `work` to every item on a pool of `threads` threads made for this call and
// waits, without processing events, until all have ended. Results come in the order
// of `items`, whatever order they finish in. When some call threw, the failure of the
// first such item in list order is rethrown, after all have ended, and no result is
// returned.
template <typename Item, typename Work>
auto mapInOrder(const std::vector<Item>& items, int threads, const Work& work)
    -> std::vector<std::invoke_result_t<const Work&, const Item&>> {
  using Result = std::invoke_result_t<const Work&, const Item&>;
  std::vector<std::optional<Result>> results(items.size());
  std::vector<std::exception_ptr> failures(items.size());
  {
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    for (size_t i = 0; i < items.size(); ++i) {
      pool.start(std::function<void()>([&, i] {
        try {
          results[i].emplace(work(items[i]));
        } catch (...) {
          failures[i] = std::current_exception();
        }
      }));
    }
    pool.waitForDone();
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  std::vector<Result> ordered;
  ordered.reserve(results.size());
  for (std::optional<Result>& result : results) ordered.push_back(std::move(*result));
  return ordered;
}

}  // namespace worker
