/*
 * Draws a rounded button by hand and turns mouse events into its own signals. The setters and the
 * enter, leave, press and release handlers only change a field and call update. paintEvent reads
 * FPressed and FMouseOver to choose the face colour, the caption offset and the shadow lines.
 */
#include "controls/FlatButton.h"

#include <QMouseEvent>
#include <QPainter>

TFlatButton::TFlatButton(QWidget* parent) : QWidget(parent)
{
    FFont = QFont(font().family());
    FFont.setPointSize(10);
    FFont.setBold(true);
    resize(90, 35);
    setAttribute(Qt::WA_Hover, true);
    setAutoFillBackground(false);
}

void TFlatButton::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TFlatButton::SetPressed(bool value)
{
    FPressed = value;
    update();
}

void TFlatButton::SetFont(const QFont& value, const QColor& color)
{
    FFont = value;
    FFontColorOfFont = color;
    update();
}

void TFlatButton::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter p(this);
    // Automatic fill is off, so this fill gives the area outside the rounded corners the widget's
    // background colour.
    p.fillRect(rect(), palette().color(backgroundRole()));

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(BorderColor);
    p.setBrush(FPressed ? PressedColor : (FMouseOver ? HoverColor : NormalColor));
    // Corner ellipses of 10 by 10 pixels, that is radius 5.
    p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 5, 5);

    p.setFont(FFont);
    p.setPen(FFontColorOfFont);
    QRect textRect = rect();
    // A pressed caption moves one pixel right and down, so the face looks pushed in.
    if (FPressed) textRect.translate(1, 1);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, FCaption);

    p.setPen(FPressed ? QColor(192, 192, 192) : QColor(128, 128, 128));
    p.drawLine(w - 2, 1, w - 2, h - 2);
    p.drawLine(1, h - 2, w - 2, h - 2);
    if (FPressed) p.drawLine(1, h - 3, w - 2, h - 3);
}

void TFlatButton::mousePressEvent(QMouseEvent* event)
{
    // Qt grabs the mouse for the pressed widget by itself.
    FPressed = true;
    update();
    const QPoint pos = event->position().toPoint();
    emit OnMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TFlatButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // OnClick comes before FPressed is cleared and before OnMouseUp, so a click handler still sees
    // Pressed() as true.
    if (event->button() == Qt::LeftButton && rect().contains(pos)) emit OnClick();
    FPressed = false;
    update();
    emit OnMouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TFlatButton::enterEvent(QEnterEvent*)
{
    FMouseOver = true;
    update();
}

void TFlatButton::leaveEvent(QEvent*)
{
    FMouseOver = false;
    update();
}
