#pragma once

#include <QComboBox>

// A combo box that announces its popup, so its owner can refresh the items
// just before the user sees them.
class CustomQComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override;

 signals:
  // Emitted before the list opens; carries the combo box itself.
  void popupAboutToBeShown(QObject* comboBox);
};
