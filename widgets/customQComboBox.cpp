#include "widgets/customQComboBox.h"

void CustomQComboBox::showPopup() {
  // The handler's changes must be in place when the list opens.
  emit popupAboutToBeShown(this);
  QComboBox::showPopup();
}
