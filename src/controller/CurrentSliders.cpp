/*
 * Turns six widgets owned elsewhere into driver current sliders by handling their events in one
 * event filter. Each slider points at a current and a maximum held by the owner. Dragging writes
 * the current and calls Changed, and a release calls Released. Paint reads both values through
 * CurrentKnobPosition. DraggedSlider is the only state kept from one event to the next.
 */
#include "controller/CurrentSliders.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "controller/DriverBoardProtocol.h"

QColor TCurrentSliders::BarColour(int index)
{
    return IsRunSlider(index) ? QColor(0, 120, 255) : QColor(255, 120, 0);
}

TCurrentSliders::TCurrentSliders(const std::array<TSlider, Count>& sliders, QObject* parent)
    : QObject(parent), FSliders(sliders)
{
    // Every box must be non-null; from here on, each of its events passes through eventFilter
    // first.
    for (const TSlider& slider : FSliders)
        slider.Box->installEventFilter(this);
}

int TCurrentSliders::IndexOf(QObject* watched) const
{
    for (int i = 0; i < Count; ++i)
        if (FSliders[static_cast<std::size_t>(i)].Box == watched) return i;
    return -1;
}

void TCurrentSliders::Refresh()
{
    for (const TSlider& slider : FSliders)
        slider.Box->update();
}

bool TCurrentSliders::eventFilter(QObject* watched, QEvent* event)
{
    const int index = IndexOf(watched);
    // Objects that are not one of the boxes get their events passed on untouched.
    if (index < 0) return false;
    const TSlider& slider = FSliders[static_cast<std::size_t>(index)];
    switch (event->type()) {
    case QEvent::Paint:
        Paint(index);
        // Returning true stops the widget's own painting from drawing over the slider.
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A right press on a run slider starts no drag, but its release still calls Released.
        if (IsRunSlider(index) && mouse->button() == Qt::RightButton) {
            if (MaximumWanted) MaximumWanted(index);
        } else {
            // A press alone does not change the value; only moving does.
            DraggedSlider = index + 1;
        }
        return true;
    }
    case QEvent::MouseMove:
        // Moves over any slider other than the one pressed are swallowed without changing
        // anything.
        if (DraggedSlider == index + 1) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            *slider.Value = CurrentAtPointer(static_cast<int>(mouse->position().x()), slider.Box->width(),
                                             *slider.Maximum);
            if (Changed) Changed(index);
            slider.Box->update();
        }
        return true;
    case QEvent::MouseButtonRelease:
        DraggedSlider = 0;
        if (Released) Released(index);
        return true;
    default:
        return false;
    }
}

void TCurrentSliders::Paint(int index)
{
    const TSlider& slider = FSliders[static_cast<std::size_t>(index)];
    QPainter painter(slider.Box);
    const int w = slider.Box->width();
    const int h = slider.Box->height();
    const QColor silver(192, 192, 192);
    painter.fillRect(0, 0, w, h, QColor(40, 40, 40));
    painter.setPen(silver);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen outline covers one pixel more than the rectangle to the right and bottom, so
    // w - 1 by h - 1 frames the whole box.
    painter.drawRect(0, 0, w - 1, h - 1);
    const int p = CurrentKnobPosition(*slider.Value, *slider.Maximum, w);
    // Rectangles given by their corners (left, top, right, bottom), right and bottom excluded.
    painter.fillRect(QRect(QPoint(2, 2), QPoint(p + 5 - 1, h - 2 - 1)), BarColour(index));
    painter.setBrush(Qt::white);
    // The rectangle is shrunk by one so the pen outline covers exactly p to p + 9, the knob's 10
    // pixels.
    painter.drawRect(QRect(QPoint(p, 2), QPoint(p + 10 - 1, h - 2 - 1)).adjusted(0, 0, -1, -1));
}
