/*
 * Lines up two lists of text lines as rows of index pairs, then turns the pairs into cells.
 * Comparison numbers the distinct lines, and a Matcher over those numbers finds the unchanged
 * runs. The stretches between runs go to fancyReplace, which splits around its best pair and
 * recurses through helper, while plain fills in what has no such pair. The similarity of two lines
 * comes from the same Matcher, run over code points. Matcher and Cruncher hold references to their
 * sequences, which must outlive them.
 */
#include "utils/mods/listDiff.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/text/pycompat.h"

namespace utils {

namespace {

using Seq = std::vector<uint32_t>;

struct Match {
  int a = 0;
  int b = 0;
  int size = 0;
};

// Longest-common-run matching over one fixed `b`: the elements of b indexed once,
// junk (blanks and tabs, for characters) and popular elements (more than 1% of a
// b of 200 or more) left out of the search and only joining a run at its ends.
class Matcher {
 public:
  Matcher(const Seq& b, bool charJunk) : b_(b), charJunk_(charJunk) {
    for (int j = 0; j < int(b.size()); ++j) {
      if (isJunk(b[size_t(j)])) continue;
      b2j_[b[size_t(j)]].push_back(j);
    }
    const int n = int(b.size());
    // Popularity only counts from 200 elements up. With 250 elements ntest is 3, so an element
    // occurring four times leaves the index, which bounds the work longest does for each element.
    if (n >= 200) {
      const size_t ntest = size_t(n / 100 + 1);
      for (auto it = b2j_.begin(); it != b2j_.end();) {
        if (it->second.size() > ntest)
          it = b2j_.erase(it);
        else
          ++it;
      }
    }
    // The extra slot lets the length for position j sit at j + 1, so b[0] can read slot 0, which
    // stays zero. Both arrays are all zero between calls of longest.
    len_.assign(b.size() + 1, 0);
    newLen_.assign(b.size() + 1, 0);
  }

  // The matching runs of `a` against b, in order, their sizes summed.
  int matches(const Seq& a) {
    int total = 0;
    for (const Match& m : blocks(a)) total += m.size;
    return total;
  }

  // The matching runs in order, adjacent ones not merged.
  std::vector<Match> blocks(const Seq& a) {
    std::vector<Match> found;
    // An explicit stack of windows still to search, as half-open ranges in a and b. It yields the
    // runs out of order, hence the sort below.
    std::vector<std::array<int, 4>> queue{{0, int(a.size()), 0, int(b_.size())}};
    while (!queue.empty()) {
      const auto [alo, ahi, blo, bhi] = queue.back();
      queue.pop_back();
      const Match m = longest(a, alo, ahi, blo, bhi);
      if (m.size == 0) continue;
      found.push_back(m);
      if (alo < m.a && blo < m.b) queue.push_back({alo, m.a, blo, m.b});
      if (m.a + m.size < ahi && m.b + m.size < bhi)
        queue.push_back({m.a + m.size, ahi, m.b + m.size, bhi});
    }
    std::sort(found.begin(), found.end(), [](const Match& x, const Match& y) {
      return std::pair(x.a, x.b) < std::pair(y.a, y.b);
    });
    return found;
  }

 private:
  bool isJunk(uint32_t e) const { return charJunk_ && (e == ' ' || e == '\t'); }

  // Of the longest runs, the one starting first in a, then first in b.
  Match longest(const Seq& a, int alo, int ahi, int blo, int bhi) {
    int besti = alo, bestj = blo, bestsize = 0;
    touched_.clear();
    for (int i = alo; i < ahi; ++i) {
      newTouched_.clear();
      const auto found = b2j_.find(a[size_t(i)]);
      if (found != b2j_.end()) {
        for (const int j : found->second) {
          if (j < blo) continue;
          if (j >= bhi) break;
          // len_[j + 1]: the run ending at a[i - 1] and b[j].
          const int k = len_[size_t(j)] + 1;
          newLen_[size_t(j) + 1] = k;
          newTouched_.push_back(j + 1);
          // Strictly greater keeps the earliest run among equally long ones, since i and j both
          // rise.
          if (k > bestsize) {
            besti = i - k + 1;
            bestj = j - k + 1;
            bestsize = k;
          }
        }
      }
      // Only the slots written for the previous element are cleared, so a step costs as much as
      // its matches and not the length of b. After the swap newLen_ is all zero again.
      for (const int t : touched_) len_[size_t(t)] = 0;
      std::swap(len_, newLen_);
      std::swap(touched_, newTouched_);
    }
    for (const int t : touched_) len_[size_t(t)] = 0;

    const Seq& b = b_;
    // Popular elements, absent from the index, join first on both sides, and junk joins only after
    // that. The order decides the run's bounds, so the four loops can't be merged.
    while (besti > alo && bestj > blo && !isJunk(b[size_t(bestj) - 1]) &&
           a[size_t(besti) - 1] == b[size_t(bestj) - 1]) {
      --besti;
      --bestj;
      ++bestsize;
    }
    while (besti + bestsize < ahi && bestj + bestsize < bhi &&
           !isJunk(b[size_t(bestj + bestsize)]) &&
           a[size_t(besti + bestsize)] == b[size_t(bestj + bestsize)])
      ++bestsize;
    while (besti > alo && bestj > blo && isJunk(b[size_t(bestj) - 1]) &&
           a[size_t(besti) - 1] == b[size_t(bestj) - 1]) {
      --besti;
      --bestj;
      ++bestsize;
    }
    while (besti + bestsize < ahi && bestj + bestsize < bhi &&
           isJunk(b[size_t(bestj + bestsize)]) &&
           a[size_t(besti + bestsize)] == b[size_t(bestj + bestsize)])
      ++bestsize;
    return {besti, bestj, bestsize};
  }

  const Seq& b_;
  bool charJunk_;
  std::unordered_map<uint32_t, std::vector<int>> b2j_;
  std::vector<int> len_, newLen_, touched_, newTouched_;
};

double ratio(int matches, size_t length) {
  return length ? 2.0 * matches / double(length) : 1.0;
}

// One line of the right side, with what its similarity to many left lines needs.
class Cruncher {
 public:
  explicit Cruncher(const Seq& y) : y_(y), matcher_(y, true) {
    ascii_.fill(0);
    for (const uint32_t c : y) {
      if (c < ascii_.size()) {
        ++ascii_[c];
        continue;
      }
      auto it = std::find_if(other_.begin(), other_.end(), [c](auto& e) { return e.first == c; });
      if (it == other_.end())
        other_.emplace_back(c, 1);
      else
        ++it->second;
    }
  }

  // The first test that passes `floor` is the exact score; the two before it are
  // cheap upper bounds of it.
  bool above(const Seq& x, double floor, double* score) {
    // For 10 characters against 4 the first bound is 2 * 4 / 14, about 0.57, which a floor of 0.74
    // rejects without any matching.
    const size_t length = x.size() + y_.size();
    if (ratio(int(std::min(x.size(), y_.size())), length) <= floor) return false;
    if (ratio(commonCharacters(x), length) <= floor) return false;
    *score = ratio(matcher_.matches(x), length);
    return *score > floor;
  }

 private:
  int commonCharacters(const Seq& x) const {
    // Copies, because each character of x uses up one from y. For x "aab" and y "abb" one a and
    // one b count, giving 2.
    std::array<int, 128> avail = ascii_;
    std::vector<std::pair<uint32_t, int>> other = other_;
    int matches = 0;
    for (const uint32_t c : x) {
      if (c < avail.size()) {
        if (avail[c]-- > 0) ++matches;
        continue;
      }
      auto it = std::find_if(other.begin(), other.end(), [c](auto& e) { return e.first == c; });
      if (it != other.end() && it->second-- > 0) ++matches;
    }
    return matches;
  }

  const Seq& y_;
  Matcher matcher_;
  std::array<int, 128> ascii_;
  std::vector<std::pair<uint32_t, int>> other_;
};

Seq codePoints(const QString& text) {
  const QVector<uint> ucs4 = text.toUcs4();
  return Seq(ucs4.begin(), ucs4.end());
}

constexpr int kGap = -1;

class Comparison {
 public:
  Comparison(const QStringList& old, const QStringList& fresh) {
    QHash<QString, uint32_t> ids;
    const auto idOf = [&ids](const QString& line) {
      auto found = ids.constFind(line);
      if (found == ids.constEnd()) found = ids.insert(line, uint32_t(ids.size()));
      return found.value();
    };
    for (const QString& line : old) {
      oldIds_.push_back(idOf(line));
      oldChars_.push_back(codePoints(line));
    }
    for (const QString& line : fresh) {
      newIds_.push_back(idOf(line));
      newChars_.push_back(codePoints(line));
    }
  }

  std::vector<std::pair<int, int>> rows() {
    // No junk here: the elements are line numbers, and 9 and 32 would otherwise pass for a tab and
    // a blank.
    Matcher lines(newIds_, false);
    std::vector<Match> blocks = lines.blocks(oldIds_);
    // An empty run past both ends makes the loop also handle what follows the last real run.
    blocks.push_back({int(oldIds_.size()), int(newIds_.size()), 0});
    int i = 0, j = 0;
    for (const Match& m : blocks) {
      // Runs that touch come out as one: nothing lies between them.
      if (i < m.a && j < m.b)
        fancyReplace(i, m.a, j, m.b);
      else
        helper(i, m.a, j, m.b);
      for (int k = 0; k < m.size; ++k) rows_.emplace_back(m.a + k, m.b + k);
      i = m.a + m.size;
      j = m.b + m.size;
    }
    // Moves the rows out, so a Comparison can be asked only once.
    return std::move(rows_);
  }

 private:
  void plain(int alo, int ahi, int blo, int bhi) {
    // Two old lines against three new ones give three rows, the last with a gap on the left.
    for (int k = 0; k < std::max(ahi - alo, bhi - blo); ++k)
      rows_.emplace_back(alo + k < ahi ? alo + k : kGap, blo + k < bhi ? blo + k : kGap);
  }

  void helper(int alo, int ahi, int blo, int bhi) {
    if (alo < ahi && blo < bhi)
      fancyReplace(alo, ahi, blo, bhi);
    else
      plain(alo, ahi, blo, bhi);
  }

  void fancyReplace(int alo, int ahi, int blo, int bhi) {
    // Starts just under the 0.75 cutoff, since above wants a strictly higher score. A pair scoring
    // 0.745 raises best yet still fails the cutoff below.
    double best = 0.74;
    int bestI = kGap, bestJ = kGap, eqI = kGap, eqJ = kGap;
    for (int j = blo; j < bhi; ++j) {
      Cruncher cruncher(newChars_[size_t(j)]);
      for (int i = alo; i < ahi; ++i) {
        // Equal lines can still meet in a changed stretch when the new list has 200 lines or more,
        // as popular lines are not indexed. The first such pair is only a fallback.
        if (oldIds_[size_t(i)] == newIds_[size_t(j)]) {
          if (eqI == kGap) {
            eqI = i;
            eqJ = j;
          }
          continue;
        }
        double score = 0;
        if (cruncher.above(oldChars_[size_t(i)], best, &score)) {
          best = score;
          bestI = i;
          bestJ = j;
        }
      }
    }
    if (best < 0.75) {
      if (eqI == kGap) {
        plain(alo, ahi, blo, bhi);
        return;
      }
      bestI = eqI;
      bestJ = eqJ;
    }
    // Both calls get ranges without the chosen pair, so the recursion ends, and the part before it
    // goes first to keep rows_ in order.
    helper(alo, bestI, blo, bestJ);
    rows_.emplace_back(bestI, bestJ);
    helper(bestI + 1, ahi, bestJ + 1, bhi);
  }

  std::vector<uint32_t> oldIds_, newIds_;
  std::vector<Seq> oldChars_, newChars_;
  std::vector<std::pair<int, int>> rows_;
};

QString cell(const QStringList& lines, int index) {
  if (index == kGap) return QString();
  return pycompat::strip(lines[index])
      .remove(QStringLiteral("<li>"))
      .remove(QStringLiteral("</li>"));
}

}  // namespace

SideBySide sideBySide(const QStringList& old, const QStringList& fresh) {
  SideBySide out;
  for (const auto& [left, right] : Comparison(old, fresh).rows()) {
    out.left << cell(old, left);
    out.right << cell(fresh, right);
  }
  return out;
}

double lineSimilarity(const QString& x, const QString& y) {
  const Seq a = codePoints(x);
  const Seq b = codePoints(y);
  // For "abcd" and "bcde" the common run is "bcd", so the result is 2 * 3 / 8 = 0.75.
  Matcher matcher(b, true);
  return ratio(matcher.matches(a), a.size() + b.size());
}

}  // namespace utils
