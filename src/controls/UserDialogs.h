#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

// The folder each kind of file was last opened from or saved to, where the file dialogs start.
// A kind is a short name such as "nc"; by default it is the first file pattern of the dialog's
// filter ("GCODE Files (*.nc *.tap)" gives "nc") or else the suffix of the proposed name.
class TFileFolders
{
  public:
    static QString KindOf(const QString& filter, const QString& proposedName);
    // The folder last used for the kind; empty when there is none yet.
    QString Folder(const QString& kind) const;
    // Sets the folder of a kind without telling Changed (for folders read back at start-up).
    void Set(const QString& kind, const QString& folder);
    // Takes the folder of a chosen file and tells Changed when it differs from the last one.
    void Remember(const QString& kind, const QString& chosenFile);
    std::function<void(const QString& kind, const QString& folder)> Changed;

  private:
    std::map<QString, QString> FFolders;
};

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
    // File dialogs; an empty text when cancelled. They start in the folder last used for the
    // kind of file (see TFileFolders; `kind` names it where the filter would not).
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& kind = QString());
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& defaultName, const QString& kind = QString());
    // Shows a modal form and answers its result code (QDialog::Accepted or Rejected).
    virtual int Exec(QDialog& dialog) = 0;

    TFileFolders Folders;

  protected:
    // The dialogs themselves: `folder` is where an open dialog starts (empty: anywhere), and
    // `startPath` the proposed name, in the kind's folder when there is one.
    virtual QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                    const QString& folder) = 0;
    virtual QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                    const QString& startPath) = 0;
};

// The real dialogs of the desktop.
class TQtUserDialogs : public IUserDialogs
{
  public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    std::optional<QString> InputQuery(QWidget* parent, const QString& caption, const QString& prompt,
                                      const QString& defaultText) override;
    int Exec(QDialog& dialog) override;

  protected:
    QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                            const QString& folder) override;
    QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                            const QString& startPath) override;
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
    // Where each file dialog would have started: the folder of an open dialog, the start path
    // of a save dialog.
    std::vector<QString> FileDialogStarts;

    void ShowMessage(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    std::optional<QString> InputQuery(QWidget* parent, const QString& caption, const QString& prompt,
                                      const QString& defaultText) override;
    int Exec(QDialog& dialog) override;

  protected:
    QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                            const QString& folder) override;
    QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                            const QString& startPath) override;

  private:
    QString NextFileAnswer(const QString& what);
};
