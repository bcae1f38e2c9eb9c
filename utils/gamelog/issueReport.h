#pragma once

// The log analyzer's report of one issue, without widgets: the owners of every
// Harmony patch the issue names, stack-trace lines without their location tails,
// and the XML it quotes indented for reading.

#include <QString>

#include "utils/gamelog/logExtraction.h"

namespace logExtraction {

struct IssueReport {
  QString text;
  // The report's text up to its first line feed: what the full log is searched for.
  QString firstLine;
};

// Builds the report of `issue` (an issue text of the list). A patch the table does not
// know gets its header line only and one warning in the program log.
IssueReport issueReport(const QString& issue, const HarmonyPatches& patches);

// The table as one line for the program log: {'method': {'kind': ['owner', ...]}, ...}.
QString dumpHarmonyPatches(const HarmonyPatches& patches);

}  // namespace logExtraction
