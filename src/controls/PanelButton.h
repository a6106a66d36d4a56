#pragma once

#include <QLabel>

// A panel that acts as a button: hand cursor, grey face, yellow bold caption. A left click
// (press and release over it) raises clicked; a disabled panel does nothing.
class TPanelButton : public QLabel
{
    Q_OBJECT
  public:
    explicit TPanelButton(const QString& caption, QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool FPressedInside = false;
};
