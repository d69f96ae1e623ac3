/*
 * Polls from the event loop for an active modal widget, hands it to the caller's action once, and
 * later closes that same widget if it still shows. whenModal returns at once, so it has to be
 * called before the code that opens the modal and blocks.
 */
#include "tests/platform/runtime/modal_driver.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace sonavell::test {
namespace {

// Only the modal this driver acted on: a later test's dialog is not touched.
void closeIfOpen(const QPointer<QWidget>& m) {
  if (!m || !m->isVisible()) return;
  if (auto* d = qobject_cast<QDialog*>(m.data())) {
    d->reject();
  } else {
    m->close();
  }
}

}  // namespace

void whenModal(std::function<void(QWidget*)> act, int fallbackMs) {
  auto* poll = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, act, fallbackMs] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      // Stopped before `act`, which may run a nested event loop where another timeout would call
      // it again.
      poll->stop();
      poll->deleteLater();
      // Reads null once the widget is deleted, so closeIfOpen then does nothing.
      QPointer<QWidget> guard(m);
      act(m);
      QTimer::singleShot(fallbackMs, qApp, [guard] { closeIfOpen(guard); });
    } else if (clock->elapsed() > fallbackMs) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(20);
}

}  // namespace sonavell::test
