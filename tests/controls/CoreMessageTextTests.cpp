// The core's messages as the window words them: the German texts the window has always shown,
// and English once the program's translation is installed.
#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

#include "controls/CoreMessageText.h"

namespace {

// One wording check: a message code with its arguments, the command it arose at, and the two
// expected texts.
struct TWordingCase {
    // TMessage pairs a code with string arguments, built here in brace form.
    TMessage Message;
    // When non-empty, the command is appended after " bei " or " at ", as the first seven cases
    // show; when empty, the text stands alone.
    const char* Where;
    // Arguments fill their places in order: "error:9" is the whole text of AsGiven, "G2" goes in
    // the parentheses, "4" follows the T, and "3", "4" become "3 von 4 Zeilen".
    const char* German;
    const char* English;
};

// The German texts are the ones the window showed before the core reported codes.
const TWordingCase WordingCases[] = {
    {{TMessageCode::AsGiven, {"error:9"}},
     "G38.2 Z-20 F100",
     "error:9 bei G38.2 Z-20 F100",
     "error:9 at G38.2 Z-20 F100"},
    {{TMessageCode::LinkLost, {}},
     "G38.2 Z-20 F100",
     "Verbindung verloren bei G38.2 Z-20 F100",
     "link lost at G38.2 Z-20 F100"},
    {{TMessageCode::Stopped, {}}, "G38.2 Z-20 F100", "STOP bei G38.2 Z-20 F100", "STOP at G38.2 Z-20 F100"},
    {{TMessageCode::ProbeAlreadyTouching, {}},
     "G38.2 Z-20 F100",
     "ALARM:4 (Taster war schon ausgelöst) bei G38.2 Z-20 F100",
     "ALARM:4 (the probe was already touching) at G38.2 Z-20 F100"},
    {{TMessageCode::ProbeAlarmNoContact, {}},
     "G38.2 X25 F80",
     "ALARM:5 (keine Berührung) bei G38.2 X25 F80",
     "ALARM:5 (no contact) at G38.2 X25 F80"},
    {{TMessageCode::ProbeNoReport, {}},
     "G38.2 Z-20 F100",
     "keine Meldung [PRB:] vom Taster bei G38.2 Z-20 F100",
     "no [PRB:] report from the probe at G38.2 Z-20 F100"},
    {{TMessageCode::ProbeReportNoContact, {}},
     "G38.2 Z-20 F100",
     "keine Berührung ([PRB:...:0]) bei G38.2 Z-20 F100",
     "no contact ([PRB:...:0]) at G38.2 Z-20 F100"},
    {{TMessageCode::WorkOffsetUnknown, {}},
     "",
     "Arbeitsversatz (WCO) der Steuerung noch nicht bekannt",
     "the controller's work offset (WCO) is not known yet"},
    {{TMessageCode::MachinePositionUnknown, {}},
     "",
     "Maschinenposition der Steuerung nicht bekannt",
     "the controller's machine position is not known"},
    {{TMessageCode::ProbeNoProbingMove, {}},
     "",
     "Keine Antastbewegung (G38.2) im Feld \"Probe + Zero\"",
     "No probing move (G38.2) in the field \"Probe + Zero\""},
    {{TMessageCode::ProbePlateSizeInvalid, {}},
     "",
     "Plattendicke, -breite und -tiefe müssen größer als 0 sein, der Werkzeugdurchmesser mindestens 0",
     "The plate's thickness, width and depth must be greater than 0, the tool diameter at least 0"},
    {{TMessageCode::ToolSetterInvalid, {}},
     "",
     "Antastweg und Vorschub des Längentasters müssen größer als 0 sein",
     "The tool setter's travel and feed must be greater than 0"},
    {{TMessageCode::StartSkippedG92, {}},
     "",
     "G92 in den übersprungenen Zeilen wird nicht wiederholt",
     "G92 in the skipped lines is not repeated"},
    {{TMessageCode::StartXYUnknown, {}},
     "",
     "Die X/Y-Position vor der Startzeile ist unbekannt",
     "The X/Y position before the start line is unknown"},
    {{TMessageCode::StartZUnknown, {}},
     "",
     "Die Z-Höhe vor der Startzeile ist unbekannt; es wird nicht eingetaucht",
     "The Z height before the start line is unknown; the tool is not plunged"},
    {{TMessageCode::StartContinuesArc, {"G2"}},
     "",
     "Die Startzeile setzt einen Kreisbogen (G2) fort; bitte eine Zeile mit eigenem Bewegungsbefehl wählen",
     "The start line continues an arc (G2); please pick a line with a motion command of its own"},
    {{TMessageCode::StartToolMustBeClamped, {"4"}},
     "",
     "Werkzeug T4 muss eingespannt sein",
     "Tool T4 must be clamped"},
    {{TMessageCode::ContentExecutableElf, {}},
     "",
     "ein ausführbares Programm (ELF)",
     "an executable program (ELF)"},
    {{TMessageCode::ContentExecutableExe, {}},
     "",
     "ein ausführbares Programm (EXE)",
     "an executable program (EXE)"},
    {{TMessageCode::ContentPngImage, {}}, "", "ein PNG-Bild", "a PNG image"},
    {{TMessageCode::ContentJpegImage, {}}, "", "ein JPEG-Bild", "a JPEG image"},
    {{TMessageCode::ContentGifImage, {}}, "", "ein GIF-Bild", "a GIF image"},
    {{TMessageCode::ContentPdfDocument, {}}, "", "ein PDF-Dokument", "a PDF document"},
    {{TMessageCode::ContentZipArchive, {}}, "", "ein ZIP-Archiv", "a ZIP archive"},
    {{TMessageCode::ContentDxfDrawing, {}}, "", "eine DXF-Zeichnung", "a DXF drawing"},
    {{TMessageCode::ContentSvgDrawing, {}}, "", "eine SVG-Zeichnung", "an SVG drawing"},
    {{TMessageCode::ContentHtmlPage, {}}, "", "eine HTML-Seite", "an HTML page"},
    {{TMessageCode::ContentBinary, {}}, "", "eine Binärdatei", "a binary file"},
    {{TMessageCode::ContentNotGCode, {"3", "4"}},
     "",
     "Text, der kein G-Code ist (3 von 4 Zeilen)",
     "text that is not G-code (3 of 4 lines)"},
    {{TMessageCode::ZeroKeptControllerInAlarm, {}},
     "",
     "Nullpunkt und Sperre bleiben wie in der Steuerung: die Steuerung meldet Alarm (entsperren mit Home "
     "oder $X)",
     "Zero and lock stay as they are in the controller: the controller reports an alarm (unlock with Home or "
     "$X)"},
    {{TMessageCode::ZeroKeptJobInterrupted, {}},
     "",
     "Nullpunkt und Sperre bleiben wie in der Steuerung: ein Auftrag wurde unterbrochen",
     "Zero and lock stay as they are in the controller: a job was interrupted"},
    {{TMessageCode::ZeroKeptLinkWasLost, {}},
     "",
     "Nullpunkt und Sperre bleiben wie in der Steuerung: die Verbindung war verloren",
     "Zero and lock stay as they are in the controller: the link was lost"},
    {{TMessageCode::ZeroKeptReconnect, {}},
     "",
     "Nullpunkt und Sperre bleiben wie in der Steuerung: erneute Verbindung",
     "Zero and lock stay as they are in the controller: connected again"},
    {{TMessageCode::ZeroKeptBySetting, {}},
     "",
     "Nullpunkt und Sperre bleiben wie in der Steuerung: beim Verbinden nicht nullen (Einstellung)",
     "Zero and lock stay as they are in the controller: no zeroing on connect (setting)"},
};

// No translator is installed here, so WordMessageAt yields the German wording. This holds only
// while no other test leaves a translator installed.
TEST(CoreMessageText, GermanIsTheWindowsTextAsItWas)
{
    // Streaming MessageCodeName names the failing code, since many cases share the same command.
    for (const TWordingCase& c : WordingCases)
        EXPECT_EQ(WordMessageAt(c.Message, c.Where).toStdString(), c.German)
            << MessageCodeName(c.Message.Code);
    // An argument is taken as it is, even where it looks like a placeholder.
    EXPECT_EQ(WordMessage(TMessage{TMessageCode::StartToolMustBeClamped, {"%2"}}),
              QStringLiteral("Werkzeug T%2 muss eingespannt sein"));
}

TEST(CoreMessageText, EnglishWithTheProgramsTranslation)
{
    // The translator must outlive its installation, so it stays on the stack until after
    // removeTranslator.
    QTranslator english;
    // The compiled English catalogue is read from the Qt resource system; when it is missing,
    // ASSERT ends the test here, before anything is installed.
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/MavlekCNC_en.qm")));
    // Once installed, WordMessageAt's lookups return the English wording for every case in the
    // table.
    ASSERT_TRUE(QCoreApplication::installTranslator(&english));
    for (const TWordingCase& c : WordingCases)
        EXPECT_EQ(WordMessageAt(c.Message, c.Where).toStdString(), c.English)
            << MessageCodeName(c.Message.Code);
    // Removed again so that other tests in the same process see the German wording. A failed
    // EXPECT above does not stop the test, so this line is still reached.
    QCoreApplication::removeTranslator(&english);
}

} // namespace
