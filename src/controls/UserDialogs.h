#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Every message box, question, text input, file dialog and modal form of the program goes
// through this interface, so tests can script the answers and never block on a dialog.
class IUserDialogs
{
  public:
    virtual ~IUserDialogs() = default;
    // A plain information box with an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // A confirmation box with Yes and No; true for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // A text input dialog; no value when cancelled.
    virtual std::optional<QString> InputQuery(QWidget* parent, const QString& caption, const QString& prompt,
                                              const QString& defaultText) = 0;
    // File dialogs; an empty text when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& defaultName) = 0;
    // Shows a modal form and answers its result code (QDialog::Accepted or Rejected).
    virtual int Exec(QDialog& dialog) = 0;
};

// The real dialogs of the desktop.
class TQtUserDialogs : public IUserDialogs
{
  public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    std::optional<QString> InputQuery(QWidget* parent, const QString& caption, const QString& prompt,
                                      const QString& defaultText) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& defaultName) override;
    int Exec(QDialog& dialog) override;
};

// Answers from a script, for tests and for running without a user. Every message is kept;
// questions and dialogs take the next scripted answer, and an unscripted one is a failure
// the test sees (recorded in Unexpected), answered with No/Cancel.
class TScriptedUserDialogs : public IUserDialogs
{
  public:
    std::vector<QString> Messages;
    std::vector<QString> Questions;
    std::vector<QString> Unexpected;

    std::deque<bool> ConfirmAnswers;
    std::deque<QString> InputAnswers; // a null QString() answers Cancel
    std::deque<QString> FileAnswers;
    std::deque<std::function<int(QDialog&)>> DialogAnswers;

    void ShowMessage(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    std::optional<QString> InputQuery(QWidget* parent, const QString& caption, const QString& prompt,
                                      const QString& defaultText) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& defaultName) override;
    int Exec(QDialog& dialog) override;

  private:
    QString NextFileAnswer(const QString& what);
};
