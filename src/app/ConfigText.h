#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The controller's configuration file as the editor holds it and as it is written: text in the
// editor, UTF-8 bytes with CR LF line ends on disk and on the wire.

// The lines of a text as a line list reads it: CR, LF and CR LF each end a line, and a line end
// at the very end starts no further line.
QStringList ConfigLines(const QString& text);

// The editor's text as a file: every line ended by CR LF, UTF-8 without byte-order mark.
QByteArray ConfigFileBytes(const QString& text);

// Text for the editor from the bytes of a file or a download: a byte-order mark decides the
// encoding, otherwise valid UTF-8 is UTF-8 and anything else Windows-1252; lines end with LF.
QString ConfigTextFromBytes(const QByteArray& bytes);

// The lines of a decoded text, joined with LF for the editor.
QString ConfigEditorText(const QString& text);

// True when the text holds nothing but blanks and control characters.
bool IsBlankConfigText(const QString& text);

// Reads a file for the editor. Throws std::runtime_error naming the file when it cannot be read
// or is too large for a configuration file.
QString ReadConfigFile(const QString& path);

// The largest file the editor takes, from the PC or from the controller.
inline constexpr qint64 MaxConfigFileBytes = 4 * 1024 * 1024;
