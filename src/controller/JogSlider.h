#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Makes a plain widget the jog feed slider: paints the bar and the knob, and while a mouse button
// is held on it, turns the pointer's x into the feed. The feed and the "held" flag live with the
// owner; `changed` is told every new feed.
class TJogSlider : public QObject
{
    Q_OBJECT
  public:
    TJogSlider(QWidget& box, int& feed, bool& down, std::function<void(int)> changed);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Paint();

    QWidget& FBox;
    int& FFeed;
    bool& FDown;
    std::function<void(int)> FChanged;
};
