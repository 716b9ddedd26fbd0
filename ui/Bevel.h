#pragma once
// A bevel that draws only its top line: a groove that sets the bottom strip of the window
// apart from the rest.
#include <QWidget>

namespace quarn {

class TBevel : public QWidget {
    Q_OBJECT

  public:
    explicit TBevel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quarn
