#pragma once

#include <QString>

// Gives out the name prefixes of a merged mod's assemblies: "000000", "000001",
// … up to `num` - 1, each number left-padded with zeros to six characters (a
// number of more digits is neither padded nor cut).
class GiveMeDllNames {
 public:
  explicit GiveMeDllNames(int num);

  // The next name. Throws std::out_of_range once all `num` names are given out.
  QString getName();
  // How many names are still to give out.
  int remaining() const { return num_ - next_; }

 private:
  // The names are made as they are asked for, not held as a list of `num` texts.
  int num_;
  int next_ = 0;
};
