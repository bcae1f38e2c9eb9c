#pragma once

#include <QObject>

class Kolvanix;

// The object that pages of the embedded Workshop browser reach as `backend`
// through the window's web channel.
class CallHandler : public QObject {
  Q_OBJECT

 public:
  // No Qt parent: the window keeps it for its own lifetime.
  explicit CallHandler(Kolvanix* obj);

  Kolvanix* const obj;

 public slots:
  // `backend.addMod()` from the page: adds the shown Workshop item or collection
  // to the download list. Takes nothing and gives nothing back to the page.
  void addMod();
};
