#include "app/kolvanix.h"

void Kolvanix::updateGameVersion(const QString& text) {
  gv->setText(text);
}
