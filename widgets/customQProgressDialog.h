#pragma once

#include <QProgressDialog>

// A progress dialog for which Escape and the window's close button cancel,
// also when it shows no cancel button.
class CustomQProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  explicit CustomQProgressDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  CustomQProgressDialog(const QString& labelText, const QString& cancelButtonText, int minimum,
                        int maximum, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
