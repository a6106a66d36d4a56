/*
 * Builds the controller configuration page: a row of five buttons and a restart check box above a
 * horizontal splitter that holds the editable configuration editor and the read-only settings
 * listing. The page does no work when a button is clicked; each click is passed on as a request
 * signal to whoever owns the page. That owner reads and replaces the editor text, enables the
 * upload button, reads the check box and appends listing lines through the accessors, which all
 * use widgets the constructor creates.
 */
#include "app/ConfigPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/WidgetKit.h"
#include "controls/PanelButton.h"

using namespace WidgetKit;

TConfigPage::TConfigPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConfigPage"));
    setAutoFillBackground(true);
    // The page fills its own background, and widgets without a palette of their own inherit it, so
    // the check box caption is also drawn yellow.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(47, 79, 79));
    pal.setColor(QPalette::WindowText, Yellow);
    setPalette(pal);

    auto* page = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout();
    DownloadButton = MakePanelButton(this, "DownloadButton", QStringLiteral("Download"));
    LoadFromComputerButton = MakePanelButton(this, "LoadFromComputerButton", QStringLiteral("Load from PC"));
    UploadButton = MakePanelButton(this, "UploadButton", QStringLiteral("Save to Fluid"));
    SaveToComputerButton = MakePanelButton(this, "SaveToComputerButton", QStringLiteral("Save to PC"));
    ClearButton = MakePanelButton(this, "ClearButton", QStringLiteral("Clear Memo"));
    // A fixed width of 110 gives the five buttons the same size whatever their captions, and the
    // stretch added after them keeps the row packed to the left.
    for (QWidget* b :
         {DownloadButton, LoadFromComputerButton, UploadButton, SaveToComputerButton, ClearButton}) {
        b->setFixedWidth(110);
        buttons->addWidget(b);
    }
    // "Save to Fluid" asks once; whether the controller restarts after it is chosen here.
    RestartAfterUploadCheck =
        Named(new QCheckBox(QStringLiteral("Danach ESP32 neu starten"), this), "RestartAfterUploadCheck");
    // Ticked from the start, so an upload restarts the controller unless the user unticks it.
    RestartAfterUploadCheck->setChecked(true);
    buttons->addWidget(RestartAfterUploadCheck);
    buttons->addStretch(1);
    page->addLayout(buttons);

    // The editor: yellow Consolas on black, both scroll bars, no wrapping; it takes two thirds
    // of the page's width, the settings listing the rest (the divider between them moves).
    ConfigEditor = Named(new QPlainTextEdit(this), "ConfigEditor");
    ConfigEditor->setMinimumSize(300, 200);
    ConfigEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    ConfigEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ConfigEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The monospace style hint lets Qt fall back to another fixed-pitch font where Consolas is not
    // installed, so the columns of the file stay aligned.
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    ConfigEditor->setFont(mono);
    QPalette editor = ConfigEditor->palette();
    editor.setColor(QPalette::Base, Black);
    editor.setColor(QPalette::Text, Yellow);
    ConfigEditor->setPalette(editor);
    SettingsListing = Named(new QPlainTextEdit(this), "SettingsListing");
    SettingsListing->setReadOnly(true);
    // The listing uses the same fixed-pitch font, so its columns line up like the editor's.
    SettingsListing->setFont(mono);
    auto* memos = Named(new QSplitter(Qt::Horizontal, this), "ConfigSplitter");
    // Neither memo can be dragged down to zero width, so both stay reachable.
    memos->setChildrenCollapsible(false);
    memos->addWidget(ConfigEditor);
    memos->addWidget(SettingsListing);
    // Extra width is shared 2 to 1: of 900 spare pixels the editor gets 600 and the listing 300.
    memos->setStretchFactor(0, 2);
    memos->setStretchFactor(1, 1);
    // Stretch 1 gives the splitter all the height left under the button row.
    page->addWidget(memos, 1);
    connect(DownloadButton, &TPanelButton::clicked, this, &TConfigPage::DownloadRequested);
    connect(LoadFromComputerButton, &TPanelButton::clicked, this, &TConfigPage::LoadFromComputerRequested);
    connect(UploadButton, &TPanelButton::clicked, this, &TConfigPage::UploadRequested);
    connect(SaveToComputerButton, &TPanelButton::clicked, this, &TConfigPage::SaveToComputerRequested);
    connect(ClearButton, &TPanelButton::clicked, this, &TConfigPage::ClearRequested);
}

QString TConfigPage::ConfigText() const
{
    // Line breaks come back as LF, whatever the text was set with.
    return ConfigEditor->toPlainText();
}

void TConfigPage::SetConfigText(const QString& text)
{
    ConfigEditor->setPlainText(text);
}

void TConfigPage::ClearConfigText()
{
    ConfigEditor->clear();
}

bool TConfigPage::RestartAfterUpload() const
{
    return RestartAfterUploadCheck->isChecked();
}

bool TConfigPage::UploadEnabled() const
{
    return UploadButton->isEnabled();
}

void TConfigPage::SetUploadEnabled(bool enabled)
{
    UploadButton->setEnabled(enabled);
}

void TConfigPage::AppendSettingsLine(const QString& line)
{
    // Each call adds a new paragraph at the end, so lines show in the order they arrive.
    SettingsListing->appendPlainText(line);
}

QString TConfigPage::SettingsListingText() const
{
    return SettingsListing->toPlainText();
}
