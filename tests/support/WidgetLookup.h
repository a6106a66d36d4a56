#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

// A widget of a window or page found by its objectName. Pages keep their widgets private, so
// tests reach them by name, with the type they are known to have. A missing or differently typed
// widget ends the test with its name instead of a null pointer: the result is never null.
template <class T> T* Control(const QObject& root, const char* name)
{
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (!found) throw std::logic_error(std::string("no widget named ") + name);
    return found;
}
