/*
 * Sends each recorded byte to standard error or to a file opened in append mode without buffering;
 * the constructor picks the target once, and Write only forwards bytes to it.
 */
#include "SimRecordFile.h"

#include <cstdio>
#include <stdexcept>

TSimRecordFile::TSimRecordFile(const QString& path, const std::string& messagePrefix)
{
    if (path == "-") {
        FToStderr = true;
    } else if (!path.isEmpty()) {
        FFile.setFileName(path);
        // Unbuffered, so a test reads every byte as soon as it has arrived.
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw std::runtime_error(messagePrefix + "cannot open the record file " + path.toStdString());
    }
}

void TSimRecordFile::Write(const QByteArray& bytes)
{
    if (FToStderr) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    } else if (FFile.isOpen()) {
        // When the path was empty, the file is never opened, so the bytes are dropped here.
        FFile.write(bytes);
    }
}
