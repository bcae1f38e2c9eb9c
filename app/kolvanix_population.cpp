#include "app/kolvanix.h"

void Kolvanix::updateGameVersion(const QString& text) {
  gv->setText(text);
}

// Not built yet: filling the lists arrives with the mod list population.
void Kolvanix::populate(const QString&, const QString&, const QString&, PopulateCaller) {
  placeholderCalled(QStringLiteral("populate"));
}

// Not built yet: the game version and folder fields arrive with the population.
void Kolvanix::info(const QString&) {
  placeholderCalled(QStringLiteral("info"));
}

// Not built yet: the mod database arrives with the population.
void Kolvanix::readDbVersion() {
  placeholderCalled(QStringLiteral("readDbVersion"));
}
