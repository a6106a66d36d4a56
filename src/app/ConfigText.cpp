/*
 * Converts the controller configuration between editor text, file bytes and downloaded bytes.
 * ConfigLines is the only line splitter. ConfigFileBytes joins its lines with CR LF and
 * ConfigEditorText with LF, so text with mixed line ends always comes out uniform. ReadConfigFile
 * checks the size before reading and then decodes through the same path as a download.
 */
#include "app/ConfigText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <string>

#include "common/AtomicFile.h"
#include "common/TextDecoding.h"

QStringList ConfigLines(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            // CR LF ends one line, not two: "a\r\nb" gives ["a", "b"], not ["a", "", "b"].
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else {
            line += c;
        }
    }
    // A last line without an end is kept; "a\n" gives ["a"], while "a\n\n" gives ["a", ""].
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

QByteArray ConfigFileBytes(const QString& text)
{
    QByteArray bytes;
    for (const QString& line : ConfigLines(text)) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

QString ConfigEditorText(const QString& text)
{
    return ConfigLines(text).join(u'\n');
}

QString ConfigTextFromBytes(const QByteArray& bytes)
{
    const std::string utf8 =
        DecodeTextToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return ConfigEditorText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

bool IsBlankConfigText(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > u' ') return false;
    return true;
}

QString ReadConfigFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw std::runtime_error(
            QCoreApplication::translate("ConfigText", "%1 ist keine lesbare Datei").arg(path).toStdString());
    // The size is checked before any byte is read, so an oversized file is never loaded into
    // memory.
    if (info.size() > MaxConfigFileBytes)
        throw std::runtime_error(
            QCoreApplication::translate("ConfigText",
                                        "Die Datei %1 ist zu groß für eine Konfiguration (mehr als %2 MiB)")
                .arg(path)
                .arg(MaxConfigFileBytes / (1024 * 1024))
                .toStdString());
    const std::string bytes = ReadFileBytes(QFile::encodeName(path).toStdString());
    // fromRawData does not copy; the std::string lives until the call returns, which covers the
    // decoding.
    return ConfigTextFromBytes(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
