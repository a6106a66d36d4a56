#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

// A round dial with a needle sweeping 230 degrees clockwise and the value as text.
class TRoundGauge : public QWidget
{
    Q_OBJECT
  public:
    explicit TRoundGauge(QWidget* parent = nullptr);

    float Value() const { return FValue; }
    void SetValue(float value);
    void SetValueFont(const QFont& value);
    const QFont& ValueFont() const { return FValueFont; }

    float MinValue = 20.0f;
    float MaxValue = 100.0f;
    bool ShowValue = true;
    QColor NeedleColor = QColor(255, 255, 255);
    QColor ValueColor = QColor(255, 255, 0);
    QString UnitText = QStringLiteral("\u00B0C");

    bool HasFace() const { return !FBackground.isNull(); }

    // Where the needle ends on a gauge of the given size (screen coordinates, Y downwards).
    static QPoint NeedleTip(int width, int height, float value, float minValue, float maxValue);
    // The value text: the value rounded half to even, then the unit.
    static QString ValueText(float value, const QString& unitText);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void DrawNeedle(class QPainter& painter);

    float FValue = 20.0f;
    QImage FBackground;
    QFont FValueFont;
};
