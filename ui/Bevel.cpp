#include "Bevel.h"

#include <QPainter>

namespace quarn {

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
    // Only a drawing: the buttons and the progress bar that stand on it get every click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A lowered line: the shadow above, the light below it.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
}

} // namespace quarn
