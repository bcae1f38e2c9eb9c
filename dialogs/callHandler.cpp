#include "dialogs/callHandler.h"

// uic makes the window's form header for each target that names it.
#include "app/kolvanix.h"
#include "ui_design.h"

CallHandler::CallHandler(Kolvanix* obj) : QObject(nullptr), obj(obj) {}

void CallHandler::addMod() {
  obj->addModToDownloadList();
}
