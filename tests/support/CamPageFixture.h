// The CAM page fixture shared by the page's window tests: the page on the X display with
// scripted dialogs and a temporary folder for its tool libraries and files.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cam/CamWorkspace.h"
#include "cam/ProjectFile.h"
#include "cam/ToolLibrary.h"
#include "cam_page/CamPage.h"
#include "cam_page/GCodeTextView.h"
#include "cam_page/ValueListEditor.h"
#include "controls/UserDialogs.h"
#include "dxf/DxfReader.h"
#include "views/View3D.h"

namespace camtest {

inline const QString Plate = QStringLiteral(MAVLEK_TEST_SOURCE_DIR "/cam/fixtures/plate.dxf");

inline std::string ReadAll(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const QString& path, const std::string& text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// What mavlek-cam writes for the same drawing and options.
inline std::string CamTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(MAVLEK_CAM_PATH), arguments);
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return tool.readAllStandardOutput().toStdString();
}

class CamPage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Page = std::make_unique<TCamPage>(Dialogs, Dir.path());
        Page->resize(1300, 800);
        Page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
        ASSERT_TRUE(View().Initialized()) << View().ContextError().toStdString();
    }
    void TearDown() override
    {
        Page.reset();
        EXPECT_TRUE(Dialogs.Unexpected.empty()) << Dialogs.Unexpected.front().toStdString();
    }

    // A control of the page, found by its name.
    template <typename TControl> TControl& Control(const char* name) const
    {
        auto* control = Page->findChild<TControl*>(QString::fromLatin1(name));
        if (!control) throw std::runtime_error(std::string("the CAM page has no control ") + name);
        return *control;
    }
    void Click(const char* button) { Control<QAbstractButton>(button).click(); }
    TView3D& View() { return Control<TView3D>("View"); }
    QString Messages() const { return Control<QPlainTextEdit>("Messages").toPlainText(); }
    QListWidget& OperationList() { return Control<QListWidget>("OperationList"); }
    TGCodeTextView& Preview() { return Control<TGCodeTextView>("GCodePreview"); }
    TValueListEditor& MillingGrid() { return Control<TValueListEditor>("MillingParameters"); }
    TValueListEditor& DrillingGrid() { return Control<TValueListEditor>("DrillingParameters"); }

    void LoadPlate()
    {
        Dialogs.FileAnswers.push_back(Plate);
        Click("LoadDrawingButton");
    }
    // Clicks a point of the work plane in the 3D view, as the user does.
    void ClickAt(double x, double y, bool shift = false)
    {
        double sx = 0, sy = 0;
        View().Camera().WorldToScreen(x, y, sx, sy);
        QTest::mouseClick(&View(), Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier,
                          QPoint(int(std::floor(sx)), int(std::floor(sy))));
    }
    void SetMilling(const std::vector<std::pair<const char*, const char*>>& values)
    {
        for (const auto& [key, value] : values)
            MillingGrid().SetValue(QString::fromLatin1(key), QString::fromLatin1(value));
    }
    // Exports the selected operation and answers its G-code as written.
    std::string Export()
    {
        const QString file = Dir.filePath(QStringLiteral("export-%1.nc").arg(++Exports));
        Dialogs.FileAnswers.push_back(file);
        Click("ExportGCodeButton");
        return ReadAll(file);
    }

    // Adds a milling tool to the page's library and opens the page anew, so its grid lists it.
    void AddMillingTool(const char* name, double diameter, double stepOverPct, double feed, double plunge)
    {
        SaveMillingToolValues(QFile::encodeName(Dir.filePath(QStringLiteral("werkzeuge.ini"))).toStdString(),
                              name, diameter, stepOverPct, feed, plunge);
        Page.reset();
        Page = std::make_unique<TCamPage>(Dialogs, Dir.path());
        Page->resize(1300, 800);
        Page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    }
    // Clicks an entry of the operation list, as the user does.
    void ClickOperation(int row)
    {
        QListWidget& list = OperationList();
        const QRect rect = list.visualItemRect(list.item(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    QString GridTitle() const { return Control<QLabel>("GridTitleLabel").text(); }

    QTemporaryDir Dir;
    TScriptedUserDialogs Dialogs;
    std::unique_ptr<TCamPage> Page;
    int Exports = 0;
};

} // namespace camtest

using namespace camtest;
