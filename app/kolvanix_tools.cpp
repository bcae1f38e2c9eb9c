#include <QProgressBar>

#include "app/kolvanix.h"

void Kolvanix::fileSearchProgressUpdate(const SearchProgress& data) {
  fileSearchProgressBar->setMinimum(data.minimum);
  fileSearchProgressBar->setMaximum(data.maximum);
  fileSearchProgressBar->setValue(data.value);
}

// The download list arrives with the Workshop browser; until then a page's call
// changes nothing.
void Kolvanix::addModToDownloadList() {}
