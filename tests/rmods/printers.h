/*
 * Lets GoogleTest show QString and WorkshopDependency values as readable text in failed
 * assertions, through PrintTo overloads for both types.
 */
#pragma once

#include <QString>
#include <ostream>

#include "rmods/steamMod.h"

// Readable failure messages for the records' texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const WorkshopDependency& entry, std::ostream* out) {
  *out << '{' << entry.id.toStdString() << ", " << entry.name.toStdString() << ", "
       << entry.link.toStdString() << '}';
}
