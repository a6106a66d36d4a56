#include "app/ConfigPage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/WidgetKit.h"
#include "controls/PanelButton.h"

using namespace WidgetKit;

TConfigPage::TConfigPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(47, 79, 79));
    pal.setColor(QPalette::WindowText, Yellow);
    setPalette(pal);

    auto* page = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout();
    Btn_Download_file = MakePanelButton(this, "Btn_Download_file", QStringLiteral("Download"));
    Btn_Load_PC = MakePanelButton(this, "Btn_Load_PC", QStringLiteral("Load from PC"));
    Btn_SaveToFluid = MakePanelButton(this, "Btn_SaveToFluid", QStringLiteral("Save to Fluid"));
    Btn_Save_to_PC = MakePanelButton(this, "Btn_Save_to_PC", QStringLiteral("Save to PC"));
    Btn_config_clear = MakePanelButton(this, "Btn_config_clear", QStringLiteral("Clear Memo"));
    for (QWidget* b : {Btn_Download_file, Btn_Load_PC, Btn_SaveToFluid, Btn_Save_to_PC, Btn_config_clear}) {
        b->setFixedWidth(110);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    page->addLayout(buttons);

    // The editor: yellow Consolas on black, both scroll bars, no wrapping, 441 by 706.
    Memo_Config = Named(new QPlainTextEdit(this), "Memo_Config");
    Memo_Config->setFixedSize(441, 706);
    Memo_Config->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Config->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Config->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    Memo_Config->setFont(mono);
    QPalette editor = Memo_Config->palette();
    editor.setColor(QPalette::Base, Black);
    editor.setColor(QPalette::Text, Yellow);
    Memo_Config->setPalette(editor);
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFont(mono);
    auto* memos = new QHBoxLayout();
    memos->addWidget(Memo_Config);
    memos->addWidget(Memo1, 1);
    page->addLayout(memos, 1);
}
