#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Runs long work (a pocket, a large G-code text) on a thread of its own while the window keeps
// painting. User input waits meanwhile; after a moment a progress dialog appears whose
// "Abbrechen" drops the result and gives the window back at once (the work ends on its own
// thread; it touches nothing but what it was given). An error of the work is raised here.
// Without a cancel the result is the work's own, exactly as if it had run here.
template <typename T>
std::optional<T> RunWithProgress(QWidget* parent, const QString& label, std::function<T()> work,
                                 int showAfterMs = 400)
{
    struct TState {
        std::optional<T> Result;
        std::exception_ptr Error;
        std::atomic<bool> Done{false};
    };
    auto state = std::make_shared<TState>();
    std::thread([state, work = std::move(work)] {
        try {
            state->Result = work();
        } catch (...) {
            state->Error = std::current_exception();
        }
        state->Done.store(true, std::memory_order_release);
    }).detach();

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    while (!state->Done.load(std::memory_order_acquire)) {
        if (!dialog && clock.elapsed() >= showAfterMs) {
            dialog = std::make_unique<QProgressDialog>(
                label, QCoreApplication::translate("TCamPage", "Abbrechen"), 0, 0, parent);
            dialog->setObjectName(QStringLiteral("WorkProgress"));
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(0);
            dialog->show();
        }
        // Before the dialog stands, clicks wait; with it, only the dialog takes input.
        QCoreApplication::processEvents(dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (dialog && dialog->wasCanceled()) return std::nullopt;
        QThread::msleep(2);
    }
    if (state->Error) std::rethrow_exception(state->Error);
    return std::move(state->Result);
}
