#include "dialogs/conversionDialog.h"

#include <algorithm>

ConversionDialog::ConversionDialog(Kolvanix* mainWindow, std::vector<std::shared_ptr<Mod>> modlist)
    : KolvanixDialog(mainWindow), mods(std::move(modlist)) {}

bool ConversionDialog::isWorkshopId(const QString& text) {
  return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
}
