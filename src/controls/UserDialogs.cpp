#include "controls/UserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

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
    QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return text;
}

QString TQtUserDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString TQtUserDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                     const QString& defaultName)
{
    return QFileDialog::getSaveFileName(parent, caption, defaultName, filter);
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
    if (answer.isNull()) return std::nullopt;
    return std::make_optional(answer);
}

QString TScriptedUserDialogs::OpenFileName(QWidget*, const QString& caption, const QString&)
{
    return NextFileAnswer("open file: " + caption);
}

QString TScriptedUserDialogs::SaveFileName(QWidget*, const QString& caption, const QString&, const QString&)
{
    return NextFileAnswer("save file: " + caption);
}

QString TScriptedUserDialogs::NextFileAnswer(const QString& what)
{
    if (FileAnswers.empty()) {
        Unexpected.push_back(what);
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
    auto answer = std::move(DialogAnswers.front());
    DialogAnswers.pop_front();
    return answer(dialog);
}
