/*
 * Orders names so that each comes after the names it depends on, or lists loops that prevent it.
 * build turns the source into a graph with an edge from each key to each of its dependencies.
 * CycleSearch then lists loops, one strongly connected component at a time and up to a cap. Only
 * when it finds none does reversedTopologicalOrder run, as that walk would drop the nodes on a
 * loop. Nodes are indexes into Graph::names, apart from the local indexes inside searchComponent.
 */
#include "utils/mods/tsorting.h"

#include <QHash>

#include <algorithm>

namespace tsorting {
namespace {

using Adjacency = std::vector<std::vector<int>>;

struct Graph {
  QStringList names;  // node sequence, in insertion order
  Adjacency successors;
  std::vector<int> inDegree;
};

Graph build(const Dependencies& source) {
  Graph g;
  QHash<QString, int> index;
  std::vector<int> stamp;  // last key that added an edge to the node
  index.reserve(int(source.size()) * 2);
  g.successors.reserve(source.size() * 2);
  auto nodeOf = [&](const QString& name) {
    const auto it = index.constFind(name);
    if (it != index.constEnd()) return *it;
    const int id = g.names.size();
    index.insert(name, id);
    g.names.append(name);
    g.successors.emplace_back();
    g.inDegree.push_back(0);
    stamp.push_back(-1);
    return id;
  };

  // Keys in first-seen order, each with the list of its last occurrence.
  std::vector<const QStringList*> lists;
  // All keys get their nodes before any dependency does, so a key's node number is also its place
  // in lists. For keys A, B, A the third finds number 0 and replaces the first list.
  for (const auto& [key, deps] : source) {
    const int id = nodeOf(key);
    if (id == int(lists.size()))
      lists.push_back(&deps);
    else
      lists[size_t(id)] = &deps;
  }
  for (int key = 0; key < int(lists.size()); ++key) {
    for (const QString& entry : *lists[size_t(key)]) {
      const int dep = nodeOf(entry);
      if (stamp[size_t(dep)] == key) continue;  // already a successor of this key
      stamp[size_t(dep)] = key;
      g.successors[size_t(key)].push_back(dep);
      ++g.inDegree[size_t(dep)];
    }
  }
  return g;
}

// Strongly connected components among the nodes with `member` set, roots taken
// in `order`, emitted in order of completion.
std::vector<std::vector<int>> components(const std::vector<int>& order, const Adjacency& succ,
                                         const std::vector<char>& member) {
  const size_t n = succ.size();
  // preorder 0 means not visited yet. work is the explicit call stack of the depth-first walk, and
  // pending holds finished nodes whose component is still open.
  std::vector<int> preorder(n, 0), lowLink(n, 0), pending, work;
  std::vector<char> placed(n, 0);
  std::vector<std::vector<int>> out;
  int counter = 0;
  for (int root : order) {
    if (placed[size_t(root)]) continue;
    work.assign(1, root);
    while (!work.empty()) {
      const int v = work.back();
      if (!preorder[size_t(v)]) preorder[size_t(v)] = ++counter;
      bool descended = false;
      for (int w : succ[size_t(v)]) {
        if (member[size_t(w)] && !preorder[size_t(w)]) {
          work.push_back(w);
          descended = true;
          break;
        }
      }
      if (descended) continue;
      int low = preorder[size_t(v)];
      for (int w : succ[size_t(v)]) {
        if (!member[size_t(w)] || placed[size_t(w)]) continue;
        low = std::min(low, preorder[size_t(w)] > preorder[size_t(v)] ? lowLink[size_t(w)]
                                                                      : preorder[size_t(w)]);
      }
      lowLink[size_t(v)] = low;
      work.pop_back();
      // No path leads back before v, so v is the first visited node of its component, and the
      // nodes in pending visited after it belong to it.
      if (low == preorder[size_t(v)]) {
        std::vector<int> component{v};
        placed[size_t(v)] = 1;
        while (!pending.empty() && preorder[size_t(pending.back())] > preorder[size_t(v)]) {
          placed[size_t(pending.back())] = 1;
          component.push_back(pending.back());
          pending.pop_back();
        }
        out.push_back(std::move(component));
      } else {
        pending.push_back(v);
      }
    }
  }
  return out;
}

class CycleSearch {
 public:
  explicit CycleSearch(const Graph& g) : g_(g) {}

  QList<QStringList> run() {
    // The working graph holds only nodes that have edges, in order of first appearance.
    const size_t n = g_.names.size();
    std::vector<int> order;
    std::vector<char> seen(n, 0), member(n, 0);
    auto enter = [&](int v) {
      if (!seen[size_t(v)]) {
        seen[size_t(v)] = 1;
        member[size_t(v)] = 1;
        order.push_back(v);
      }
    };
    for (int u = 0; u < int(n); ++u) {
      for (int v : g_.successors[size_t(u)]) {
        enter(u);
        enter(v);
      }
    }
    position_.assign(n, -1);
    for (int i = 0; i < int(order.size()); ++i) position_[size_t(order[size_t(i)])] = i;
    succ_ = g_.successors;

    std::vector<std::vector<int>> pending;
    // A component of one node can only have a self-loop, and those are handled next.
    for (auto& c : components(order, succ_, member))
      if (c.size() > 1) pending.push_back(sorted(std::move(c)));

    for (int v : order) {
      auto& s = succ_[size_t(v)];
      const auto self = std::find(s.begin(), s.end(), v);
      if (self == s.end()) continue;
      // Each edge is stored once, so one erase is enough. The edge must go before searchComponent
      // runs, which would report it again when v is the start node.
      s.erase(self);
      if (!emit({v})) return loops_;
    }
    while (!pending.empty()) {
      std::vector<int> component = std::move(pending.back());
      pending.pop_back();
      if (!searchComponent(component, pending)) break;
    }
    return loops_;
  }

 private:
  std::vector<int> sorted(std::vector<int> nodes) const {
    std::sort(nodes.begin(), nodes.end(),
              [this](int a, int b) { return position_[size_t(a)] < position_[size_t(b)]; });
    return nodes;
  }

  // Returns false once the cap is reached.
  bool emit(const std::vector<int>& cycle) {
    QStringList names;
    names.reserve(int(cycle.size()));
    for (int v : cycle) names.append(g_.names[v]);
    loops_.append(names);
    // The loop that reaches the cap is still kept; false only tells the callers to stop.
    return loops_.size() < kMaxLoops;
  }

  // Johnson's circuit search from the component's first node, on local indexes;
  // what is left of the component after removing that node is split again.
  bool searchComponent(const std::vector<int>& members, std::vector<std::vector<int>>& pending) {
    const int k = int(members.size());
    std::vector<int> local(g_.names.size(), -1);
    for (int i = 0; i < k; ++i) local[size_t(members[size_t(i)])] = i;
    Adjacency sub(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i)
      for (int w : succ_[size_t(members[size_t(i)])])
        if (local[size_t(w)] >= 0) sub[size_t(i)].push_back(local[size_t(w)]);

    // Take edges A to B, B to A and C, C to A, with A as the start. Successors are taken from the
    // back, so B tries C first and the loop A, B, C comes out before A, B.
    const int start = 0;
    std::vector<int> path{start};
    std::vector<char> blocked(size_t(k), 0), closed(size_t(k), 0);
    Adjacency blockMap(static_cast<size_t>(k));
    std::vector<std::pair<int, std::vector<int>>> stack;
    blocked[start] = 1;
    // The successor list is copied because the search consumes it, and sub is needed again below.
    stack.emplace_back(start, sub[start]);
    while (!stack.empty()) {
      auto& [t, next] = stack.back();
      if (!next.empty()) {
        const int n = next.back();
        next.pop_back();
        if (n == start) {
          std::vector<int> cycle;
          for (int v : path) {
            cycle.push_back(members[size_t(v)]);
            closed[size_t(v)] = 1;
          }
          if (!emit(cycle)) return false;
        } else if (!blocked[size_t(n)]) {
          path.push_back(n);
          closed[size_t(n)] = 0;
          blocked[size_t(n)] = 1;
          // This may move the stack's storage and leave t and next dangling, hence the continue.
          stack.emplace_back(n, sub[size_t(n)]);
          continue;
        }
      }
      if (next.empty()) {
        // A node that was on a found loop is freed for other paths. Otherwise it stays blocked
        // until one of its successors is freed, which blockMap records.
        if (closed[size_t(t)]) {
          unblock(t, blocked, blockMap);
        } else {
          for (int w : sub[size_t(t)]) {
            auto& set = blockMap[size_t(w)];
            if (std::find(set.begin(), set.end(), t) == set.end()) set.push_back(t);
          }
        }
        stack.pop_back();
        path.pop_back();
      }
    }

    // All loops through the start node are listed now, so it is left out. sub still has edges to
    // it, which the mask in rest hides from components.
    std::vector<char> rest(size_t(k), 1);
    rest[start] = 0;
    std::vector<int> restOrder;
    for (int i = 1; i < k; ++i) restOrder.push_back(i);
    for (auto& c : components(restOrder, sub, rest)) {
      if (c.size() < 2) continue;
      for (int& v : c) v = members[size_t(v)];
      pending.push_back(sorted(std::move(c)));
    }
    return true;
  }

  static void unblock(int node, std::vector<char>& blocked, Adjacency& blockMap) {
    // A worklist in place of recursion; the blocked test ends chains that lead back to a freed
    // node.
    std::vector<int> work{node};
    while (!work.empty()) {
      const int x = work.back();
      work.pop_back();
      if (!blocked[size_t(x)]) continue;
      blocked[size_t(x)] = 0;
      auto& set = blockMap[size_t(x)];
      work.insert(work.end(), set.begin(), set.end());
      set.clear();
    }
  }

  const Graph& g_;
  Adjacency succ_;             // working graph, self-loops removed
  std::vector<int> position_;  // place in the working graph's node order
  QList<QStringList> loops_;
};

QStringList reversedTopologicalOrder(const Graph& g) {
  // Counts the incoming edges not yet removed; a node is ready at zero. With A depending on B, A
  // is emitted first and the reversal puts B ahead of it. Nodes without any edges keep their
  // insertion order among themselves, as they are popped from the back and then reversed.
  std::vector<int> remaining = g.inDegree, ready;
  for (int v = 0; v < int(remaining.size()); ++v)
    if (remaining[size_t(v)] == 0) ready.push_back(v);
  QStringList emitted;
  emitted.reserve(g.names.size());
  while (!ready.empty()) {
    const int n = ready.back();
    ready.pop_back();
    for (int m : g.successors[size_t(n)])
      if (--remaining[size_t(m)] == 0) ready.push_back(m);
    emitted.append(g.names[n]);
  }
  std::reverse(emitted.begin(), emitted.end());
  return emitted;
}

}  // namespace

// The order is filled in only when no loop was found.
Result main(const Dependencies& source) {
  const Graph g = build(source);
  Result out;
  out.loops = CycleSearch(g).run();
  if (out.loops.isEmpty()) out.result = reversedTopologicalOrder(g);
  return out;
}

}  // namespace tsorting
