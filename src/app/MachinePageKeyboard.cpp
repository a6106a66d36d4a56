// Keyboard jogging on the machine page: the arrow keys and Page Up/Down press and release the
// jog buttons while the 3D view or the jog panel has the focus.
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "app/MachinePage.h"
#include "controls/FlatButton.h"
#include "views/View3D.h"

void TMachinePage::SetUpKeyboardJog()
{
    // The view and the jog panel take the focus on a click, so the keys work after one; the
    // position boxes are text boxes and never jog.
    JogPanel->setFocusPolicy(Qt::ClickFocus);
    FKeyReleaseTimer = new QTimer(this);
    FKeyReleaseTimer->setSingleShot(true);
    FKeyReleaseTimer->setInterval(KeyRepeatGraceMs);
    connect(FKeyReleaseTimer, &QTimer::timeout, this, &TMachinePage::EndKeyboardJog);
    View3D->installEventFilter(this);
    JogPanel->installEventFilter(this);
    for (QWidget* child : JogPanel->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(child)) continue;
        child->setFocusPolicy(Qt::ClickFocus);
        child->installEventFilter(this);
    }
}

TFlatButton* TMachinePage::JogButtonForKey(int key) const
{
    switch (key) {
    case Qt::Key_Left:
        return JogXMinusButton;
    case Qt::Key_Right:
        return JogXPlusButton;
    case Qt::Key_Up:
        return JogYPlusButton;
    case Qt::Key_Down:
        return JogYMinusButton;
    case Qt::Key_PageUp:
        return JogZPlusButton;
    case Qt::Key_PageDown:
        return JogZMinusButton;
    default:
        return nullptr;
    }
}

void TMachinePage::EndKeyboardJog()
{
    FKeyReleaseTimer->stop();
    TFlatButton* button = FKeyJogButton;
    if (!button) return;
    FKeyJogButton = nullptr;
    FKeyJogKey = 0;
    button->SetPressed(false);
    emit button->OnMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
}

bool TMachinePage::eventFilter(QObject* watched, QEvent* event)
{
    // A key released elsewhere is never seen here, so losing the focus ends the jog at once
    // instead of leaving the machine moving.
    if (event->type() == QEvent::FocusOut) {
        EndKeyboardJog();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    TFlatButton* button = JogButtonForKey(key->key());
    if (!button) return QWidget::eventFilter(watched, event);
    // Only the widget holding the focus jogs: a key a text box passed on to its panel does not.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window()->focusWidget() != widget) return QWidget::eventFilter(watched, event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    // A held key repeats press and release; only the first press and the real release count.
    // The repeats are marked only when the press has already arrived as the release is read,
    // which a busy machine does not promise: a release followed at once by a press of the same
    // key is a repeat too, so the stop waits a moment for that press.
    if (key->isAutoRepeat()) return true;
    if (event->type() == QEvent::KeyRelease) {
        if (key->key() == FKeyJogKey) FKeyReleaseTimer->start();
        return true;
    }
    if (FKeyReleaseTimer->isActive()) {
        if (key->key() == FKeyJogKey) {
            FKeyReleaseTimer->stop();
            return true;
        }
        EndKeyboardJog(); // the key was let go: another key jogs now
    }
    if (FKeyJogButton) return true; // one jog at a time
    if (!KeyboardJogAllowed || !KeyboardJogAllowed()) return true;
    FKeyJogButton = button;
    FKeyJogKey = key->key();
    button->SetPressed(true);
    emit button->OnMouseDown(Qt::LeftButton, Qt::NoModifier, 0, 0);
    return true;
}
