#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// Where a service of the simulator records every byte it receives: a file it appends to, or
// standard error for "-", or nowhere for an empty path.
class TSimRecordFile
{
  public:
    // Opens the file at once; throws std::runtime_error when it cannot, the message starting
    // with `messagePrefix` (the service's name and a colon, or nothing).
    TSimRecordFile(const QString& path, const std::string& messagePrefix);

    void Write(const QByteArray& bytes);

  private:
    QFile FFile;
    bool FToStderr = false;
};
