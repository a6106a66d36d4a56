#pragma once

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

// Waiting in tests that drive the window: the event loop keeps running, so the window receives
// and shows what the simulator sends meanwhile.

// Runs the event loop until the condition holds; false when it still does not after `seconds`.
inline bool WaitUntil(const std::function<bool()>& condition, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for the given time.
inline void Pause(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
