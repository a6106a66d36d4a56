#include "controls/RoundGauge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

TRoundGauge::TRoundGauge(QWidget* parent) : QWidget(parent)
{
    resize(100, 100);
    FValueFont = QFont(QStringLiteral("Segoe UI"));
    FValueFont.setPointSize(9);
    FValueFont.setBold(true);
    // The dial face is optional: without the file only needle and text are drawn. It lies
    // beside the executable in a build folder or a portable copy, and in the data folder of
    // an installed program.
    const QDir programDir(QCoreApplication::applicationDirPath());
    QString facePath = programDir.filePath(QStringLiteral("Gauge.png"));
    if (!QFileInfo::exists(facePath))
        facePath = programDir.filePath(QStringLiteral("../share/mavlekcnc/Gauge.png"));
    FBackground.load(facePath);
}

void TRoundGauge::SetValue(float value)
{
    // Written as max(min(..)) so a range with minimum above maximum cannot trip std::clamp.
    value = std::max(MinValue, std::min(value, MaxValue));
    const float tolerance = std::max(0.0001f * std::min(std::fabs(value), std::fabs(FValue)), 0.0001f);
    if (std::fabs(value - FValue) > tolerance) {
        FValue = value;
        update();
    }
}

void TRoundGauge::SetValueFont(const QFont& value)
{
    FValueFont = value;
    update();
}

QPoint TRoundGauge::NeedleTip(int width, int height, float value, float minValue, float maxValue)
{
    // An empty range has no needle angle of its own; the needle then rests at the start.
    const double span = double(maxValue) - double(minValue);
    const double fraction = span != 0.0 ? (double(value) - double(minValue)) / span : 0.0;
    const double angle = (fraction * 230.0 + 160.0) * std::numbers::pi / 180.0;
    const int radius = width / 3;
    const int cx = width / 2;
    const int cy = height / 2;
    return QPoint(cx + int(std::lrint(std::cos(angle) * radius)),
                  cy + int(std::lrint(std::sin(angle) * radius)));
}

QString TRoundGauge::ValueText(float value, const QString& unitText)
{
    // lrint rounds half to even in the default rounding mode.
    return QString::number(std::lrint(double(value))) + unitText;
}

void TRoundGauge::DrawNeedle(QPainter& painter)
{
    const int cx = width() / 2;
    const int cy = height() / 2;
    const QPoint tip = NeedleTip(width(), height(), FValue, MinValue, MaxValue);
    painter.setPen(QPen(NeedleColor, 3));
    painter.drawLine(QPoint(cx, cy), tip);
    painter.setBrush(NeedleColor);
    painter.setPen(NeedleColor);
    painter.drawEllipse(QRect(QPoint(cx - 4, cy - 4), QPoint(cx + 4, cy + 4)));
}

void TRoundGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!FBackground.isNull()) p.drawImage(rect(), FBackground);
    DrawNeedle(p);
    if (ShowValue) {
        const QString text = ValueText(FValue, UnitText);
        p.setFont(FValueFont);
        p.setPen(ValueColor);
        const QFontMetrics metrics(FValueFont);
        const int textWidth = metrics.horizontalAdvance(text);
        const int left = width() / 2 - textWidth / 2;
        const int top = height() / 2 + 18;
        p.drawText(QPoint(left, top + metrics.ascent()), text);
    }
}
