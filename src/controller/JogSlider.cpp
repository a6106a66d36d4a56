/*
 * Turns a plain widget into the jog feed slider by filtering its events. Paint events are drawn
 * here, and mouse moves while a button is held turn the pointer's x into a feed through JogFeedAt.
 * The feed and the held flag are references into the owner, so both sides see the same values.
 */
#include "controller/JogSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "controller/JogUnit.h"

TJogSlider::TJogSlider(QWidget& box, int& feed, bool& down, std::function<void(int)> changed)
    : QObject(&box), FBox(box), FFeed(feed), FDown(down), FChanged(std::move(changed))
{
    // With the box as its parent, the filter is destroyed together with the box.
    box.installEventFilter(this);
}

bool TJogSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &FBox) return false;
    switch (event->type()) {
    case QEvent::Paint:
        Paint();
        // Returning true keeps the widget's own painting from drawing over this one.
        return true;
    case QEvent::MouseButtonPress:
        // A click alone does not change the feed; only dragging does.
        FDown = true;
        return true;
    case QEvent::MouseMove:
        if (FDown) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The current feed passed here matters only for a zero-width box, where JogFeedAt
            // keeps it.
            FFeed = JogFeedAt(static_cast<int>(mouse->position().x()), FBox.width(), FFeed);
            if (FChanged) FChanged(FFeed);
            FBox.update();
        }
        return true;
    case QEvent::MouseButtonRelease:
        FDown = false;
        return true;
    default:
        return false;
    }
}

void TJogSlider::Paint()
{
    QPainter painter(&FBox);
    const int w = FBox.width();
    const int h = FBox.height();
    const QColor silver(192, 192, 192);
    painter.fillRect(0, 0, w, h, QColor(40, 40, 40));
    painter.setPen(silver);
    painter.drawRect(0, 0, w - 1, h - 1);
    // The knob is 10 pixels wide, which matches the width - 10 that JogKnobPosition spreads feeds
    // over.
    const int p = JogKnobPosition(FFeed, w);
    // Rectangles given by their corners (left, top, right, bottom), right and bottom excluded.
    painter.fillRect(QRect(QPoint(2, 2), QPoint(p + 5 - 1, h - 2 - 1)), QColor(0, 120, 255));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(p, 2), QPoint(p + 10 - 1, h - 2 - 1)).adjusted(0, 0, -1, -1));
}
