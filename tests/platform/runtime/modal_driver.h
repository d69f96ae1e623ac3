// Driving a modal window a test opens: act on the next modal widget from a
// 20 ms poll, and close whatever modal is still open after a while, so a
// missed or mishandled dialog fails the test instead of hanging the suite.
#pragma once

#include <QWidget>
#include <functional>

namespace sonavell::test {

void whenModal(std::function<void(QWidget* modal)> act, int fallbackMs = 30000);

}  // namespace sonavell::test
