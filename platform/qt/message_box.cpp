#include "platform/qt/message_box.h"

#include <QMessageBox>

#include "platform/runtime.h"

namespace sonavell::qt {

void showMessage(const QString& text, int style, const QString& title, QWidget* owner) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if (style == kMessageInformation) icon = QMessageBox::Information;
  if (style == kMessageError) icon = QMessageBox::Critical;
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace sonavell::qt
