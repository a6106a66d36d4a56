// The main window on the screen it is started on. Each run of this program gets an X server of
// its own with one screen size and Qt scale factor (run-on-screen.sh): 1280 x 720 and up, and the
// same 1280 x 720 logical pixels at the scale factors 1.25, 1.5 and 2.
//
// Which widgets are checked: the window's controls, that is every visible widget below the top
// bar, the shown page and the status bar that has no layout of its own (buttons, edits, check and
// combo boxes, labels, the painted sliders and gauges, lists, text boxes, grids, the 3D views),
// plus the tab bar and the menu bar. Containers are not controls: widgets with a layout (panels),
// splitters and scroll areas, whose contents are searched instead, and Qt's own parts of a
// control (named "qt_...") as well as anything inside a control (a combo box's edit, a grid's
// headers) belong to that control.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "WindowAgainstSimulator.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "app/UiLanguage.h"
#include "cam_page/CamPage.h"
#include "controls/FlatButton.h"
#include "support/WidgetLookup.h"

namespace {

struct TControl {
    QWidget* Widget;
    // The innermost scroll area it lives in, or null.
    QScrollArea* Scroll;
};

QString Describe(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) return text + QLatin1Char(' ') + widget->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text += QStringLiteral(" \"%1\"").arg(label->text());
    return text + QStringLiteral(" in ") + Describe(widget->parentWidget());
}

bool IsQtPart(const QWidget* widget)
{
    return widget->objectName().startsWith(QLatin1String("qt_"));
}

void CollectControls(QWidget* widget, QScrollArea* scroll, std::vector<TControl>& controls)
{
    if (widget->isWindow() || !widget->isVisible() || IsQtPart(widget)) return;
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->widget()) CollectControls(area->widget(), area, controls);
        return;
    }
    const bool container = widget->layout() || qobject_cast<QSplitter*>(widget);
    if (!container) {
        controls.push_back({widget, scroll});
        return;
    }
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        CollectControls(child, scroll, controls);
}

QRect RectInWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The part of the widget that shows: its rectangle clipped by every widget it lies in.
QRect ShownRect(const QWidget* widget)
{
    QRect shown = RectInWindow(widget);
    for (const QWidget* outer = widget->parentWidget(); outer && !outer->isWindow();
         outer = outer->parentWidget())
        shown &= RectInWindow(outer);
    return shown & widget->window()->rect();
}

QString Text(const QRect& rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString ScreenName()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    return QStringLiteral("%1x%2-%3").arg(area.width()).arg(area.height()).arg(screen->devicePixelRatio());
}

// The driver type (the board's panels are shown for a TMC driver, hidden for external drivers)
// and the language of the texts.
using TWindowKind = std::tuple<const char*, TUiLanguage>;

class WindowFit : public TWindowFixture, public ::testing::WithParamInterface<TWindowKind>
{
  protected:
    void OpenWindow()
    {
        const auto [driverType, language] = GetParam();
        ASSERT_TRUE(InstallUiLanguage(language, FTranslator));
        TWindowSettings settings;
        settings.DriverType = driverType;
        CreateWindow(settings);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
        QTest::qWait(50);
    }

    // The folder the screenshots go to: MAVLEK_SCREENSHOT_DIR when set, else the test's own.
    QString ScreenshotFolder() const
    {
        const char* folder = std::getenv("MAVLEK_SCREENSHOT_DIR");
        if (!folder || !*folder) return FDir.path();
        QDir().mkpath(QString::fromLocal8Bit(folder));
        return QString::fromLocal8Bit(folder);
    }

    void TearDown() override
    {
        TWindowFixture::TearDown();
        InstallUiLanguage(TUiLanguage::German, FTranslator);
    }

    QString KindName() const
    {
        const auto [driverType, language] = GetParam();
        return QStringLiteral("%1-%2").arg(QString::fromLatin1(driverType), UiLanguageCode(language));
    }

    void SelectPage(int index)
    {
        auto* pages = Control<QTabWidget>(*FWindow, "Pages");
        pages->setCurrentIndex(index);
        QTest::qWait(50);
        QApplication::processEvents();
    }

    QTranslator FTranslator;

    std::vector<TControl> WindowControls()
    {
        std::vector<TControl> controls;
        auto* pages = Control<QTabWidget>(*FWindow, "Pages");
        CollectControls(Control<QWidget>(*FWindow, "TopBar"), nullptr, controls);
        CollectControls(pages->currentWidget(), nullptr, controls);
        CollectControls(Control<QStatusBar>(*FWindow, "StatusBar"), nullptr, controls);
        controls.push_back({pages->tabBar(), nullptr});
        controls.push_back({FWindow->menuBar(), nullptr});
        return controls;
    }

    // Every control can be brought into view whole, and no two controls overlap.
    void CheckPage(const QString& page)
    {
        const std::vector<TControl> controls = WindowControls();
        ASSERT_GT(controls.size(), 5u);
        for (const TControl& control : controls) {
            SCOPED_TRACE(Describe(control.Widget).toStdString());
            if (control.Scroll) {
                control.Scroll->ensureWidgetVisible(control.Widget, 0, 0);
                QApplication::processEvents();
            }
            const QRect whole = RectInWindow(control.Widget);
            EXPECT_FALSE(whole.isEmpty());
            EXPECT_EQ(ShownRect(control.Widget), whole) << "cut off: " << Text(whole).toStdString();
            // A control with text or content must get the room it asks for at least.
            const QSize least = control.Widget->minimumSizeHint();
            if (least.isValid() && control.Widget->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
                EXPECT_GE(control.Widget->width(), least.width());
                EXPECT_GE(control.Widget->height(), least.height());
            }
            // The painted buttons say nothing of their room: their caption must fit.
            if (const auto* button = qobject_cast<const TFlatButton*>(control.Widget)) {
                const QFontMetrics metrics(button->Font());
                EXPECT_LE(metrics.horizontalAdvance(button->Caption()), button->width())
                    << button->Caption().toStdString();
                EXPECT_LE(metrics.height(), button->height());
            }
        }
        for (const TControl& control : controls)
            if (control.Scroll) control.Scroll->ensureVisible(0, 0, 0, 0);
        QApplication::processEvents();
        FWindow->grab().save(ScreenshotFolder() +
                             QStringLiteral("/%1-%2-%3.png").arg(ScreenName(), page, KindName()));
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const TControl& a = controls[i];
                const TControl& b = controls[j];
                // Within one scroll area the whole rectangles count, elsewhere the parts shown.
                const bool together = a.Scroll == b.Scroll;
                const QRect ra = together ? RectInWindow(a.Widget) : ShownRect(a.Widget);
                const QRect rb = together ? RectInWindow(b.Widget) : ShownRect(b.Widget);
                EXPECT_FALSE(ra.intersects(rb))
                    << Describe(a.Widget).toStdString() << ' ' << Text(ra).toStdString() << " overlaps "
                    << Describe(b.Widget).toStdString() << ' ' << Text(rb).toStdString();
            }
        }
    }
};

TEST_P(WindowFit, EveryControlOfEveryPageCanBeReachedAndNoneOverlaps)
{
    OpenWindow();
    ASSERT_NE(FWindow->CamPage(), nullptr);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    SCOPED_TRACE(ScreenName().toStdString());
    // The window opens filling the screen; it can never be made larger than the screen by its
    // contents.
    EXPECT_EQ(FWindow->frameGeometry(), available);
    const QSize least = FWindow->minimumSizeHint();
    RecordProperty("WindowMinimumSize",
                   QStringLiteral("%1x%2").arg(least.width()).arg(least.height()).toStdString());
    EXPECT_LE(FWindow->minimumSizeHint().width(), available.width());
    EXPECT_LE(FWindow->minimumSizeHint().height(), available.height());
    // The longest texts the machine page's labels show: a very large program loaded, a link
    // silent for a day and a long message in the state's place.
    TMachinePage& machine = FWindow->MachinePage();
    machine.ShowProgramInfo(
        QStringLiteral("10000000 Zeilen geladen, 123456789 Punkte in 12345678 Abschnitten"));
    machine.ShowReportAge(123456);
    machine.ShowState(
        QStringLiteral("Werkzeugwechsel in Zeile 1234567: Werkzeug T12 einsetzen, dann \"Resume\""));
    QApplication::processEvents();
    EXPECT_EQ(FWindow->frameGeometry(), available);
    auto* statusBar = Control<QStatusBar>(*FWindow, "StatusBar");
    const char* const pageNames[] = {"machine", "cam", "config"};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(pageNames[page]);
        SelectPage(page);
        EXPECT_TRUE(statusBar->isVisible());
        EXPECT_EQ(ShownRect(statusBar), RectInWindow(statusBar));
        EXPECT_EQ(RectInWindow(statusBar).bottom(), FWindow->rect().bottom());
        CheckPage(QString::fromLatin1(pageNames[page]));
    }
}

// On a screen larger than 1280 x 720 the room beyond it goes to the 3D views, not to the buttons.
TEST_P(WindowFit, TheViewsTakeTheRoomOfALargerScreen)
{
    OpenWindow();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(available.width(), 1280) << "run this on a larger screen";
    ASSERT_GT(available.height(), 720) << "run this on a larger screen";
    struct TViewSizes {
        QSize Machine, Cam, Jog, Load;
    };
    const auto measure = [this](QSize window) {
        FWindow->resize(window);
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_EQ(FWindow->size(), window);
        TViewSizes sizes;
        SelectPage(0);
        sizes.Machine = Control<QWidget>(*FWindow, "View3D")->size();
        sizes.Jog = Control<QWidget>(*FWindow, "JogYPlusButton")->size();
        sizes.Load = Control<QWidget>(*FWindow, "LoadButton")->size();
        SelectPage(1);
        sizes.Cam = Control<QWidget>(*FWindow->CamPage(), "View")->size();
        return sizes;
    };
    const TViewSizes large = measure(available.size());
    const TViewSizes small = measure(QSize(1280, 720));
    const QSize gain = available.size() - QSize(1280, 720);
    for (const auto& [name, big, little] :
         {std::tuple{"machine", large.Machine, small.Machine}, std::tuple{"cam", large.Cam, small.Cam}}) {
        SCOPED_TRACE(name);
        // All the extra width and height go to the view.
        EXPECT_EQ(big.width() - little.width(), gain.width());
        EXPECT_EQ(big.height() - little.height(), gain.height());
    }
    EXPECT_EQ(large.Jog, small.Jog);
    EXPECT_EQ(large.Load, small.Load);
}

std::string WindowKindName(const ::testing::TestParamInfo<TWindowKind>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + UiLanguageCode(std::get<1>(info.param)).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowFit,
                         ::testing::Combine(::testing::Values("tmc_2209", "stepdir"),
                                            ::testing::Values(TUiLanguage::German, TUiLanguage::English)),
                         WindowKindName);

} // namespace
