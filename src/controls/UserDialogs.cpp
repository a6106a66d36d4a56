/*
 * Keeps the last folder for each file kind and sends every dialog of the program through one
 * interface. The base class's OpenFileName and SaveFileName work out the kind and ask TFileFolders
 * for the start folder. They then call the virtual Ask method and pass its result to Remember, so
 * both implementations share the folder memory. TQtUserDialogs shows the Qt dialogs with the
 * application name as title. TScriptedUserDialogs takes answers from the front of its queues and
 * records what was asked.
 */
#include "controls/UserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

QString TFileFolders::KindOf(const QString& filter, const QString& proposedName)
{
    // Example: in "GCODE Files (*.nc *.tap)" the first "*." is followed by "nc", so the kind is
    // "nc". In "All (*.*)" no letter or digit follows, so the kind falls back to the lower-cased
    // suffix of the proposed name.
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    if (star >= 0) {
        qsizetype end = star + 2;
        while (end < filter.size() && filter[end].isLetterOrNumber())
            ++end;
        if (end > star + 2) return filter.mid(star + 2, end - star - 2).toLower();
    }
    return QFileInfo(proposedName).suffix().toLower();
}

QString TFileFolders::Folder(const QString& kind) const
{
    const auto found = FFolders.find(kind);
    return found == FFolders.end() ? QString() : found->second;
}

void TFileFolders::Set(const QString& kind, const QString& folder)
{
    // An empty kind or folder is ignored and leaves the map as it was.
    if (!kind.isEmpty() && !folder.isEmpty()) FFolders[kind] = folder;
}

void TFileFolders::Remember(const QString& kind, const QString& chosenFile)
{
    // A cancelled dialog gives an empty name, which lands here and keeps the old folder.
    if (kind.isEmpty() || chosenFile.isEmpty()) return;
    const QString folder = QDir::toNativeSeparators(QFileInfo(chosenFile).absolutePath());
    // operator[] adds an empty entry for a new kind, so its first folder always differs and
    // reaches Changed when that is set.
    QString& known = FFolders[kind];
    if (known == folder) return;
    known = folder;
    if (Changed) Changed(kind, folder);
}

QString IUserDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& kind)
{
    // An open dialog has no proposed name, so without an explicit kind only the filter can name
    // it.
    const QString k = kind.isEmpty() ? TFileFolders::KindOf(filter, QString()) : kind;
    const QString file = AskOpenFileName(parent, caption, filter, Folders.Folder(k));
    Folders.Remember(k, file);
    return file;
}

QString IUserDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& defaultName, const QString& kind)
{
    const QString k = kind.isEmpty() ? TFileFolders::KindOf(filter, defaultName) : kind;
    const QString folder = Folders.Folder(k);
    // With no folder for the kind, the bare default name is the start path. Otherwise "/home/jobs"
    // and "part.nc" give "/home/jobs/part.nc".
    const QString start = folder.isEmpty() ? defaultName : QDir(folder).filePath(defaultName);
    const QString file = AskSaveFileName(parent, caption, filter, start);
    Folders.Remember(k, file);
    return file;
}

void TQtUserDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

bool TQtUserDialogs::Confirm(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QApplication::applicationName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> TQtUserDialogs::InputQuery(QWidget* parent, const QString& caption,
                                                  const QString& prompt, const QString& defaultText)
{
    bool ok = false;
    // ok stays false on cancel, which gives no value even if the text was edited.
    QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return text;
}

QString TQtUserDialogs::AskOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString TQtUserDialogs::AskSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                        const QString& startPath)
{
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

int TQtUserDialogs::Exec(QDialog& dialog)
{
    return dialog.exec();
}

void TScriptedUserDialogs::ShowMessage(QWidget*, const QString& text)
{
    Messages.push_back(text);
}

bool TScriptedUserDialogs::Confirm(QWidget*, const QString& text)
{
    Questions.push_back(text);
    // An unscripted question is logged as unexpected and answered No, so a test fails visibly
    // instead of blocking.
    if (ConfirmAnswers.empty()) {
        Unexpected.push_back("question: " + text);
        return false;
    }
    bool answer = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return answer;
}

std::optional<QString> TScriptedUserDialogs::InputQuery(QWidget*, const QString& caption,
                                                        const QString& prompt, const QString&)
{
    Questions.push_back(caption + ": " + prompt);
    if (InputAnswers.empty()) {
        Unexpected.push_back("input: " + prompt);
        return std::nullopt;
    }
    const QString answer = InputAnswers.front();
    InputAnswers.pop_front();
    // A null string scripts a Cancel; an empty but non-null string is a real empty answer.
    if (answer.isNull()) return std::nullopt;
    return std::make_optional(answer);
}

QString TScriptedUserDialogs::AskOpenFileName(QWidget*, const QString& caption, const QString&,
                                              const QString& folder)
{
    FileDialogStarts.push_back(folder);
    return NextFileAnswer("open file: " + caption);
}

QString TScriptedUserDialogs::AskSaveFileName(QWidget*, const QString& caption, const QString&,
                                              const QString& startPath)
{
    FileDialogStarts.push_back(startPath);
    return NextFileAnswer("save file: " + caption);
}

QString TScriptedUserDialogs::NextFileAnswer(const QString& what)
{
    if (FileAnswers.empty()) {
        Unexpected.push_back(what);
        // The empty name acts as Cancel, and Remember then leaves the folder untouched.
        return {};
    }
    QString answer = FileAnswers.front();
    FileAnswers.pop_front();
    return answer;
}

int TScriptedUserDialogs::Exec(QDialog& dialog)
{
    if (DialogAnswers.empty()) {
        Unexpected.push_back("dialog: " + dialog.windowTitle());
        return QDialog::Rejected;
    }
    // The answer is moved out and popped before it runs, so an answer that opens a nested dialog
    // takes the next scripted one.
    auto answer = std::move(DialogAnswers.front());
    DialogAnswers.pop_front();
    return answer(dialog);
}
