#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// The language of the window's texts. The program is written in German; English comes from a
// translation built into the program.
enum class TUiLanguage { German, English };

// The language a settings value asks for ("de" or "en"); any other value, or none, follows the
// system's preferred languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): German when the first of
// them is German, English otherwise.
TUiLanguage ChooseUiLanguage(const QString& setting, const QStringList& systemLanguages);
// "de" or "en", as the settings file stores it.
QString UiLanguageCode(TUiLanguage language);
// Loads the language's texts into the translator and installs it on the application. German
// needs no translation. False when the translation cannot be loaded (the texts stay German).
bool InstallUiLanguage(TUiLanguage language, QTranslator& translator);
// The language installed last; German until one is installed.
TUiLanguage CurrentUiLanguage();
