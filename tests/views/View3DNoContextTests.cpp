#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "views/View3D.h"

// On a platform without OpenGL the view cannot get a rendering context. It must say so,
// draw nothing and keep working as a data holder and mouse target.

namespace {

TEST(View3DWithoutContext, ReportsTheFailureAndKeepsWorking)
{
    TView3D View;
    QSignalSpy Failed(&View, &TView3D::ContextFailed);
    View.resize(400, 400);
    View.show();
    QCoreApplication::processEvents();

    EXPECT_FALSE(View.Initialized());
    // Offscreen windows cannot show OpenGL at all; on X without OpenGL no context is made.
    const QString Expected = QGuiApplication::platformName() == "offscreen"
                                 ? "MavlekOpenGL3D: Device Context konnte nicht ermittelt werden."
                                 : "MavlekOpenGL3D: Rendering Context konnte nicht erzeugt werden.";
    EXPECT_EQ(View.ContextError(), Expected);
    ASSERT_EQ(Failed.count(), 1);
    EXPECT_EQ(Failed.at(0).at(0).toString(), View.ContextError());

    // Drawing and grabbing do nothing; content, camera and picking still work.
    View.SetGCodePreview(TToolpathPassList{{{0, 0, 0}, {10, 0, 0}}});
    View.SetToolPosition(0, 0, 0);
    View.Render();
    EXPECT_TRUE(View.grabFramebuffer().isNull());
    TDXFContour Line;
    Line.Points = {{-10, 0}, {10, 0}};
    Line.GroupID = 3;
    View.SetContours({Line});
    QTest::mouseClick(&View, Qt::LeftButton, Qt::NoModifier, {200, 200});
    EXPECT_EQ(View.GetSelectedGroupIDs(), (std::vector<uint32_t>{3}));
    View.resize(300, 0);
    View.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(Failed.count(), 1);
}

} // namespace
