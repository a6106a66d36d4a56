#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// A flat, rounded push button with its own colours for the idle, hover and pressed states.
// Any mouse button presses it; only the left button released over it is a click.
class TFlatButton : public QWidget
{
    Q_OBJECT
  public:
    explicit TFlatButton(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool Pressed() const { return FPressed; }
    void SetPressed(bool value);
    const QFont& Font() const { return FFont; }
    QColor FontColor() const { return FFontColorOfFont; }
    // The caption is drawn in the colour that comes with the font.
    void SetFont(const QFont& value, const QColor& color);

    QColor BorderColor = QColor(192, 192, 192);
    QColor NormalColor = QColor(0, 0, 0);
    QColor PressedColor = QColor(128, 128, 128);
    QColor StoredFontColor = QColor(0, 0, 0); // kept for completeness; drawing uses the font's colour
    QColor HoverColor = QColor(128, 128, 128);

    bool MouseOver() const { return FMouseOver; }

  signals:
    void OnClick();
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QString FCaption = QStringLiteral("Button");
    bool FPressed = false;
    QFont FFont;
    QColor FFontColorOfFont = QColor(255, 255, 0);
    bool FMouseOver = false;
};
