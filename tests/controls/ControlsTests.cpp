/*
 * Exercises two painted Qt widgets, TRoundGauge and TFlatButton, through their setters, static
 * helpers and synthetic mouse, enter and leave events. Results are checked three ways: returned
 * values, QSignalSpy counts and arguments, and pixels sampled from grab() images. The pixel checks
 * therefore depend on each widget's default size and drawing layout, which is 100 by 100 pixels
 * for the gauge.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/FlatButton.h"
#include "controls/RoundGauge.h"

namespace {

// One expected needle tip pixel for a gauge value.
struct NeedleCase {
    float value;
    QPoint tip;
};

TEST(MavlekGauge, NeedleTipOnA100PixelGauge)
{
    // 20 -> 160 degrees, 60 -> 275 degrees, 90 -> 361.25 degrees; radius 33 around (50, 50).
    const NeedleCase cases[] = {{20.0f, {19, 61}}, {60.0f, {53, 17}}, {90.0f, {83, 51}}, {100.0f, {79, 66}}};
    // The angles above grow by 115 / 40 = 2.875 degrees per unit from 160 at 20. So 100 sits at
    // 390, that is 30 degrees, and the tip lands near (50 + 33 cos 30, 50 + 33 sin 30) = (78.6,
    // 66.5), with y growing downward.
    for (const auto& c : cases)
        EXPECT_EQ(TRoundGauge::NeedleTip(100, 100, c.value, 20.0f, 100.0f), c.tip) << "value " << c.value;
}

TEST(MavlekGauge, ValueIsClampedAndWrittenWithTiesToEven)
{
    TRoundGauge gauge;
    // Values outside the range are clamped on the way in; as these checks show, the default range
    // is 20 to 100.
    gauge.SetValue(150.0f);
    EXPECT_FLOAT_EQ(gauge.Value(), 100.0f);
    EXPECT_EQ(TRoundGauge::ValueText(gauge.Value(), gauge.UnitText), QStringLiteral("100\u00B0C"));
    gauge.SetValue(5.0f);
    EXPECT_FLOAT_EQ(gauge.Value(), 20.0f);
    // A half rounds to the even neighbour: 42.5 gives 42 and 43.5 gives 44.
    EXPECT_EQ(TRoundGauge::ValueText(42.5f, QStringLiteral("\u00B0C")), QStringLiteral("42\u00B0C"));
    EXPECT_EQ(TRoundGauge::ValueText(43.5f, QStringLiteral("\u00B0C")), QStringLiteral("44\u00B0C"));
}

TEST(MavlekGauge, EmptyRangeDrawsWithoutDividingByZero)
{
    TRoundGauge gauge;
    gauge.MinValue = 50.0f;
    gauge.MaxValue = 50.0f;
    gauge.SetValue(70.0f);
    EXPECT_FLOAT_EQ(gauge.Value(), 50.0f);
    // With an empty range the needle rests at the start angle, the same tip that value 20 gets on
    // a 20 to 100 gauge.
    EXPECT_EQ(TRoundGauge::NeedleTip(100, 100, 50.0f, 50.0f, 50.0f), QPoint(19, 61));
    const QImage image = gauge.grab().toImage(); // must not crash or draw from NaN
    EXPECT_EQ(image.size(), QSize(100, 100));
}

TEST(MavlekGauge, RenderedNeedleEndsAtItsTip)
{
    TRoundGauge gauge;
    // With the value text off, only the dial, needle and hub decide the sampled pixels.
    gauge.ShowValue = false;
    gauge.SetValue(60.0f);
    const QImage image = gauge.grab().toImage();
    // Near the tip (53, 17) the needle is white; the opposite side of the dial is not.
    EXPECT_EQ(QColor(image.pixel(53, 18)).rgb(), QColor(Qt::white).rgb());
    // (47, 83) mirrors the tip (53, 17) through the centre (50, 50).
    EXPECT_NE(QColor(image.pixel(47, 83)).rgb(), QColor(Qt::white).rgb());
    // The hub is a white disc at the centre.
    EXPECT_EQ(QColor(image.pixel(50, 50)).rgb(), QColor(Qt::white).rgb());
}

QColor BodyColour(TFlatButton& button)
{
    // Grabs afresh on each call, so the sampled body pixel reflects the button's current state.
    return QColor(button.grab().toImage().pixel(8, 4));
}

TEST(MavlekButton, RightButtonPressesButDoesNotClick)
{
    TFlatButton button;
    button.NormalColor = Qt::black;
    button.PressedColor = Qt::red;
    QSignalSpy clicks(&button, &TFlatButton::OnClick);
    QSignalSpy downs(&button, &TFlatButton::OnMouseDown);
    QSignalSpy ups(&button, &TFlatButton::OnMouseUp);

    // A right press already counts as pressed, repaints in PressedColor and reports the button
    // through OnMouseDown.
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(BodyColour(button), QColor(Qt::red));
    ASSERT_EQ(downs.count(), 1);
    EXPECT_EQ(downs.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(ups.count(), 1);
    EXPECT_EQ(clicks.count(), 0);

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
    // A left release outside the button is no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // Pressed inside but released outside, so OnClick stays at one and the body returns to
    // NormalColor.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(BodyColour(button), QColor(Qt::black));
}

TEST(MavlekButton, HoverColourAndCaptionInTheFontsColour)
{
    TFlatButton button;
    button.resize(90, 35);
    button.NormalColor = Qt::black;
    button.HoverColor = QColor(0, 0, 128);
    button.StoredFontColor = Qt::gray; // stored only
    QFont f = button.font();
    f.setPixelSize(19);
    f.setBold(true);
    // The caption's colour comes from SetFont's second argument, not from StoredFontColor.
    button.SetFont(f, QColor(255, 255, 0));
    button.SetCaption(QStringLiteral("XXXX"));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.MouseOver());
    EXPECT_EQ(BodyColour(button), QColor(0, 0, 128));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(BodyColour(button), QColor(Qt::black));

    const QImage image = button.grab().toImage();
    int yellow = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // Counts strongly yellow pixels with loose bounds that accept antialiased edges; the
            // gray of StoredFontColor fails the blue bound and the black body fails the red one.
            if (c.red() > 200 && c.green() > 200 && c.blue() < 60) ++yellow;
        }
    EXPECT_GT(yellow, 20) << "caption drawn in the font's colour";
}

} // namespace
