#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;
class TFlatButton;
class TPanelButton;

// The window's look in one place: its colours and the few kinds of control its pages are
// built from.
namespace WidgetKit {

inline const QColor Yellow(255, 255, 0);
inline const QColor Red(255, 0, 0);
inline const QColor Lime(0, 255, 0);
inline const QColor Black(0, 0, 0);
inline const QColor PanelGrey(85, 85, 85);
inline const QColor PanelDark(35, 35, 35);

// Gives a widget its objectName and returns it.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A filled panel with yellow text.
QWidget* MakePanel(QWidget* parent, const QColor& colour, const char* name = nullptr);
// A panel that acts as a button (hand cursor, grey face, yellow bold caption).
TPanelButton* MakePanelButton(QWidget* parent, const char* name, const QString& caption);
// Flat command button: grey idle and under the pointer, red pressed, 13-pixel caption.
TFlatButton* MakeCommandButton(QWidget* parent, const char* name, const QString& caption);
// Jog arrow: black idle, navy under the pointer and pressed, 19-pixel caption.
TFlatButton* MakeJogButton(QWidget* parent, const char* name, const QString& caption);
QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name = nullptr);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text);

// Sets the text colour of a label or panel in every state.
void SetTextColour(QWidget* widget, const QColor& colour);

} // namespace WidgetKit
