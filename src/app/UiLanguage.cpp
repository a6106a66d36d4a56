/*
 * Chooses, names and installs the language of the window's texts. A settings value of "de" or "en"
 * wins; otherwise the first system language decides. Installing swaps one application-wide
 * translator, and a file-level variable keeps the result for CurrentUiLanguage.
 */
#include "app/UiLanguage.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {
TUiLanguage Installed = TUiLanguage::German;
}

TUiLanguage ChooseUiLanguage(const QString& setting, const QStringList& systemLanguages)
{
    // Case and surrounding spaces are ignored, so " EN " picks English.
    const QString chosen = setting.trimmed().toLower();
    if (chosen == QLatin1String("de")) return TUiLanguage::German;
    if (chosen == QLatin1String("en")) return TUiLanguage::English;
    if (systemLanguages.isEmpty()) return TUiLanguage::English;
    const QString first = systemLanguages.front().toLower();
    return first == QLatin1String("de") || first.startsWith(QLatin1String("de-")) ||
                   first.startsWith(QLatin1String("de_"))
               ? TUiLanguage::German
               : TUiLanguage::English;
}

QString UiLanguageCode(TUiLanguage language)
{
    return language == TUiLanguage::German ? QStringLiteral("de") : QStringLiteral("en");
}

bool InstallUiLanguage(TUiLanguage language, QTranslator& translator)
{
    QCoreApplication::removeTranslator(&translator);
    // Reset before loading, so a failed load reports German, which matches the texts left once the
    // translator is removed.
    Installed = TUiLanguage::German;
    if (language == TUiLanguage::German) return true;
    if (!translator.load(QStringLiteral(":/i18n/MavlekCNC_en.qm"))) return false;
    QCoreApplication::installTranslator(&translator);
    Installed = language;
    return true;
}

TUiLanguage CurrentUiLanguage()
{
    return Installed;
}
