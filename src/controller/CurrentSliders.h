#pragma once

#include <QColor>
#include <QObject>

#include <array>
#include <functional>

class QWidget;

// Makes six plain widgets the driver current sliders: the run sliders of X, Y, Z and the hold
// sliders of X, Y, Z, in that order. Each paints its bar and knob between 0.3 A and the
// maximum of its axis and, while it is being dragged, turns the pointer's x into its current.
// The currents and maxima live with the owner; the sliders hold only which one is dragged.
class TCurrentSliders : public QObject
{
    Q_OBJECT
  public:
    struct TSlider {
        QWidget* Box = nullptr;
        float* Value = nullptr;
        const float* Maximum = nullptr;
    };
    static constexpr int Count = 6;
    // The first three are run sliders (blue bar; the right button asks for the maximum), the
    // last three hold sliders (orange bar; every button drags).
    static bool IsRunSlider(int index) { return index < 3; }
    static QColor BarColour(int index);

    TCurrentSliders(const std::array<TSlider, Count>& sliders, QObject* parent = nullptr);

    // 0 while none is dragged; otherwise the dragged slider's index plus 1 (1..3 run X, Y, Z,
    // 4..6 hold X, Y, Z).
    int DraggedSlider = 0;

    // A slider's value changed while dragged; the argument is its index.
    std::function<void(int)> Changed;
    // A drag ended on the slider: the value stands.
    std::function<void(int)> Released;
    // The right button went down on a run slider: ask for the maximum of its axis (0..2).
    std::function<void(int)> MaximumWanted;

    // Repaints every slider (after the currents or maxima changed).
    void Refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int IndexOf(QObject* watched) const;
    void Paint(int index);

    std::array<TSlider, Count> FSliders;
};
