/*
 * Counts names up on demand; a negative limit counts as zero, so the first call throws.
 */
#include "dialogs/merge/giveMeDllNames.h"

#include <algorithm>
#include <stdexcept>

GiveMeDllNames::GiveMeDllNames(int num) : num_(std::max(num, 0)) {}

QString GiveMeDllNames::getName() {
  if (next_ >= num_) throw std::out_of_range("GiveMeDllNames: no name left");
  return QString::number(next_++).rightJustified(6, QLatin1Char('0'));
}
