/*
 * Builds the window's panels, buttons, labels and edits with fixed colours and sizes, so every
 * page shares one look. Each factory creates the widget as a child of the given parent and names
 * it through Named or an optional objectName. The two flat-button kinds differ only in state
 * colours, caption size and dimensions, and both go through one private helper.
 */
#include "app/WidgetKit.h"

#include <QLabel>
#include <QLineEdit>

#include "controls/FlatButton.h"
#include "controls/PanelButton.h"

namespace WidgetKit {

namespace {

// The border is always light grey and the caption bold yellow; only the three state colours and
// the caption's pixel size vary between callers.
TFlatButton* MakeFlatButton(QWidget* parent, const char* name, const QString& caption, const QColor& normal,
                            const QColor& hover, const QColor& pressed, int pixelSize)
{
    auto* button = Named(new TFlatButton(parent), name);
    button->SetCaption(caption);
    button->BorderColor = QColor(192, 192, 192);
    button->NormalColor = normal;
    button->HoverColor = hover;
    button->PressedColor = pressed;
    QFont f = button->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    button->SetFont(f, Yellow);
    return button;
}

} // namespace

QWidget* MakePanel(QWidget* parent, const QColor& colour, const char* name)
{
    auto* panel = new QWidget(parent);
    // A null name leaves the objectName untouched; MakePanel and MakeLabel are the factories that
    // accept none.
    if (name) panel->setObjectName(QString::fromLatin1(name));
    // Without auto-fill the Window colour set below would not be painted behind the panel.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Yellow);
    panel->setPalette(pal);
    return panel;
}

TPanelButton* MakePanelButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = Named(new TPanelButton(caption, parent), name);
    button->setMinimumHeight(28);
    return button;
}

TFlatButton* MakeCommandButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = MakeFlatButton(parent, name, caption, QColor(128, 128, 128), QColor(128, 128, 128),
                                  QColor(255, 0, 0), 13);
    button->setMinimumSize(90, 30);
    return button;
}

TFlatButton* MakeJogButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button =
        MakeFlatButton(parent, name, caption, QColor(0, 0, 0), QColor(0, 0, 128), QColor(0, 0, 128), 19);
    button->setFixedSize(70, 40);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name)
{
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text)
{
    return Named(new QLineEdit(text, parent), name);
}

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Setting all three groups keeps the colour when the widget is disabled or its window is
    // inactive, where an Active colour alone would not apply.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace WidgetKit
