#pragma once

// The text and path rules the settings code needs, in one place until the shared
// Python-behaviour kit is available to this folder.

#include <QString>
#include <QStringList>

namespace settings_text {

bool isSpace(QChar c);
QString strip(const QString& text);
QString rstrip(const QString& text);
QString lower(const QString& text);

// os.path flavours on the native separator.
QString pathJoin(const QStringList& parts);
QString normpath(const QString& path);
QString dirname(const QString& path);

}  // namespace settings_text
