// A label that reports the left mouse button released over it, with the
// position in the label and the modifier keys (layout.h's mouse bits).
#pragma once

#include <QLabel>
#include <functional>

namespace sonavell::qt {

class LabelWidget : public QLabel {
 public:
  using Release = std::function<void(int x, int y, int modifiers)>;
  explicit LabelWidget(QWidget* parent) : QLabel(parent) {}
  void onLeftRelease(Release r) { release_ = std::move(r); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Release release_;
};

}  // namespace sonavell::qt
