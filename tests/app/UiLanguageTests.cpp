// The window's languages: which one is chosen, that the English texts are built into the
// program, and that every text the window shows has its English translation.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "app/UiLanguage.h"

namespace {

// Only the first system language counts when the setting is empty or unknown. A first entry of
// "de", "de-DE" or "de-AT" gives German. Anything else gives English: "fr-FR" before "de-DE", "C",
// an empty list, or "dex", which is not "de" followed by a region. A setting of "de" or "en" wins
// over the system list, with case and surrounding spaces ignored, as " EN " shows.
TEST(UiLanguage, TheSettingWinsElseTheSystemsFirstLanguage)
{
    // Each row holds the setting's text, the system's language list in order, and the language
    // that must come out.
    const struct {
        const char* Setting;
        QStringList System;
        TUiLanguage Expected;
    } cases[] = {
        {"de", {"en-US", "en"}, TUiLanguage::German},
        {"en", {"de-DE", "de"}, TUiLanguage::English},
        {" EN ", {"de-DE"}, TUiLanguage::English},
        {"", {"de-DE", "de"}, TUiLanguage::German},
        {"", {"de-AT"}, TUiLanguage::German},
        {"", {"de"}, TUiLanguage::German},
        {"", {"en-GB", "de-DE"}, TUiLanguage::English},
        {"", {"fr-FR", "de-DE"}, TUiLanguage::English}, // neither: English, read by more users
        {"", {"C"}, TUiLanguage::English},
        {"", {}, TUiLanguage::English},
        {"fr", {"de-DE"}, TUiLanguage::German}, // an unknown setting follows the system
        {"", {"dex"}, TUiLanguage::English},
    };
    // The failure message names the setting and the joined system list, so a failing row can be
    // told apart from the other eleven.
    for (const auto& c : cases)
        EXPECT_EQ(ChooseUiLanguage(QString::fromLatin1(c.Setting), c.System), c.Expected)
            << c.Setting << " / " << c.System.join(u',').toStdString();
    EXPECT_EQ(UiLanguageCode(TUiLanguage::German), QStringLiteral("de"));
    EXPECT_EQ(UiLanguageCode(TUiLanguage::English), QStringLiteral("en"));
}

// The German source texts are the lookup keys, so German needs no translation while English has to
// load. ASSERT_TRUE stops the test if loading fails, because every translate call would then just
// return the German source.
TEST(UiLanguage, EnglishIsBuiltInAndGermanIsTheTextsAsWritten)
{
    QTranslator translator;
    ASSERT_TRUE(InstallUiLanguage(TUiLanguage::English, translator));
    EXPECT_EQ(CurrentUiLanguage(), TUiLanguage::English);
    EXPECT_EQ(QCoreApplication::translate("TConfigPage", "Danach ESP32 neu starten"),
              QStringLiteral("Then restart the ESP32"));
    EXPECT_EQ(QCoreApplication::translate("TMainWindow", "Keine Datei im Memo!"),
              QStringLiteral("No file in the editor!"));
    // The same translator object is reinstalled to switch back, and with German the source text
    // comes back unchanged.
    ASSERT_TRUE(InstallUiLanguage(TUiLanguage::German, translator));
    EXPECT_EQ(CurrentUiLanguage(), TUiLanguage::German);
    EXPECT_EQ(QCoreApplication::translate("TConfigPage", "Danach ESP32 neu starten"),
              QStringLiteral("Danach ESP32 neu starten"));
}

// The texts of a translation file: context and source of every message, and whether each has
// a translation.
struct TTsFile {
    // Each message is keyed as "context|source", and the set collapses a message that appears
    // twice.
    QSet<QString> Messages;
    // Holds the key of each message whose translation is marked unfinished or is empty, in file
    // order.
    QStringList Untranslated;
};

// Reads the .ts XML in one pass. A <name> element sets the current context, each <source> records
// a key under it, and the <translation> that follows is judged against that same source. A file
// that cannot be opened adds a test failure and yields an empty result.
TTsFile ReadTsFile(const QString& path)
{
    TTsFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return result;
    }
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        // Only start elements are looked at; readElementText then consumes everything up to the
        // matching end element.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
            // For example, context "TMainWindow" and source "Keine Datei im Memo!" give the key
            // "TMainWindow|Keine Datei im Memo!".
            result.Messages.insert(context + u'|' + source);
        } else if (xml.name() == u"translation") {
            // The type attribute must be read while the reader still stands on the start element,
            // before readElementText moves it on.
            const bool unfinished =
                xml.attributes().value(QStringLiteral("type")) == QStringLiteral("unfinished");
            if (unfinished || xml.readElementText().isEmpty())
                result.Untranslated.push_back(context + u'|' + source);
        }
    }
    // A malformed file still returns what was read before the error, but the test is marked
    // failed.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return result;
}

// lupdate over the window's sources finds no text that the English file lacks, and every text
// of the file is translated.
TEST(UiLanguage, EveryTextOfTheWindowHasItsEnglishTranslation)
{
    const QString committed = QStringLiteral(MAVLEK_SOURCE_DIR "/translations/MavlekCNC_en.ts");
    const TTsFile english = ReadTsFile(committed);
    EXPECT_TRUE(english.Untranslated.isEmpty()) << english.Untranslated.join(u'\n').toStdString();
    // A file that yields no messages at all is caught here.
    EXPECT_FALSE(english.Messages.isEmpty());

    // lupdate writes into a temporary folder that is removed after the test, so the committed file
    // stays untouched.
    QTemporaryDir dir;
    const QString fresh = QDir(dir.path()).filePath(QStringLiteral("fresh_en.ts"));
    QStringList arguments;
    for (const char* folder : {"src/app", "src/cam_page", "src/controls", "src/views"})
        arguments << QStringLiteral(MAVLEK_SOURCE_DIR "/") + QString::fromLatin1(folder);
    // With "-locations none" no line numbers are written, and German source with English target
    // matches the committed file's settings.
    arguments << QStringLiteral("-locations") << QStringLiteral("none") << QStringLiteral("-source-language")
              << QStringLiteral("de") << QStringLiteral("-target-language") << QStringLiteral("en")
              << QStringLiteral("-ts") << fresh;
    QProcess lupdate;
    lupdate.start(QStringLiteral(MAVLEK_LUPDATE), arguments);
    // lupdate gets up to 120 s; a timeout or a nonzero exit stops the test and prints lupdate's
    // error output.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    const TTsFile found = ReadTsFile(fresh);
    QStringList missing;
    // Collects the keys lupdate found in the sources that the committed file lacks; the fresh
    // file's Untranslated list is not used.
    for (const QString& message : found.Messages)
        if (!english.Messages.contains(message)) missing.push_back(message);
    // Sorting is needed because QSet iteration order is not fixed, and it keeps the failure text
    // stable.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "texts without an English translation (build the target "
                                      "update_translations and translate them):\n"
                                   << missing.join(u'\n').toStdString();
    // If nothing is missing, every found key is in the English set, so equal sizes mean both sets
    // are the same. A larger English set means it keeps texts that no source still uses.
    EXPECT_EQ(found.Messages.size(), english.Messages.size()) << "the English file holds texts no source has";
}

} // namespace
