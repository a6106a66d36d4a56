// Draws the dial face of the temperature gauges: a dark disc with a scale over the
// 230-degree sweep of the needle (from 160 degrees clockwise on the screen), ticks every
// tenth of the range and a green-to-red band. Usage: MakeGaugeFace OUTPUT.png
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <numbers>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    constexpr int size = 200;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF centre(size / 2.0, size / 2.0);
    QRadialGradient shade(centre, size / 2.0);
    shade.setColorAt(0.0, QColor(60, 60, 60));
    shade.setColorAt(1.0, QColor(20, 20, 20));
    p.setBrush(shade);
    p.setPen(QPen(QColor(150, 150, 150), 3));
    p.drawEllipse(centre, size / 2.0 - 2, size / 2.0 - 2);

    auto pointAt = [&](double degrees, double radius) {
        const double a = degrees * std::numbers::pi / 180.0;
        return QPointF(centre.x() + std::cos(a) * radius, centre.y() + std::sin(a) * radius);
    };

    // Coloured band in 46 short steps, green at the start and red at the end.
    const int steps = 46;
    for (int i = 0; i < steps; ++i) {
        const double t = double(i) / steps;
        const double a0 = 160.0 + 230.0 * t;
        const double a1 = 160.0 + 230.0 * (i + 1) / steps;
        QColor c = QColor::fromHsvF(0.33 * (1.0 - t), 0.9, 0.9);
        p.setPen(QPen(c, 8, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(pointAt(a0, 82), pointAt(a1, 82));
    }

    for (int i = 0; i <= 20; ++i) {
        const double a = 160.0 + 230.0 * i / 20.0;
        const bool major = i % 2 == 0;
        p.setPen(QPen(QColor(230, 230, 230), major ? 3 : 1.5));
        p.drawLine(pointAt(a, major ? 62 : 68), pointAt(a, 74));
    }
    p.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
