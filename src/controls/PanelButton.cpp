/*
 * Makes a QLabel act as a button. The constructor sets the raised panel look and the palette. A
 * press sinks the frame and notes whether the left button started it. A release raises the frame
 * again and may emit clicked.
 */
#include "controls/PanelButton.h"

#include <QMouseEvent>

TPanelButton::TPanelButton(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    pal.setColor(QPalette::WindowText, QColor(255, 255, 0));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(170, 170, 120));
    setPalette(pal);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void TPanelButton::mousePressEvent(QMouseEvent* event)
{
    // Any mouse button sinks the frame, but only a left press can lead to a click.
    FPressedInside = event->button() == Qt::LeftButton;
    setFrameShadow(QFrame::Sunken);
}

void TPanelButton::mouseReleaseEvent(QMouseEvent* event)
{
    setFrameShadow(QFrame::Raised);
    const bool click =
        FPressedInside && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressedInside = false;
    if (click && isEnabled()) emit clicked();
}
