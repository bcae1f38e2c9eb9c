#include "app/kolvanix.h"

// The list checks arrive with the load-order engine; until then nothing is marked.
void Kolvanix::checkForIssues(QObject*) {}
