/*
 * Turns a core TMessage, a code plus arguments, into text for the user. GermanWording maps each
 * code to its German source text, marked with QT_TRANSLATE_NOOP under the context "TCoreMessage"
 * so translation tools collect it. WordMessage translates that text under the same context and
 * fills in the arguments, and WordMessageAt adds where the message arose. German is the source
 * language, so without a translation the texts appear as written here.
 */
#include "controls/CoreMessageText.h"

#include <QCoreApplication>

namespace {

// The German wording of each code. A code added to the core without a wording here is a
// compiler warning (the switch has no default).
const char* GermanWording(TMessageCode code)
{
    switch (code) {
    // "%1" alone passes the first argument through as the whole text. It is not marked for
    // translation, and translate hands an unknown text back unchanged.
    case TMessageCode::AsGiven:
        return "%1";
    case TMessageCode::LinkLost:
        return QT_TRANSLATE_NOOP("TCoreMessage", "Verbindung verloren");
    // Also unmarked, so "STOP" reads the same in every language.
    case TMessageCode::Stopped:
        return "STOP";
    case TMessageCode::ProbeAlreadyTouching:
        // The alarm number stays in the text as the controller reports it, and the whole string
        // including it forms one translation entry.
        return QT_TRANSLATE_NOOP("TCoreMessage", "ALARM:4 (Taster war schon ausgelöst)");
    case TMessageCode::ProbeAlarmNoContact:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ALARM:5 (keine Berührung)");
    case TMessageCode::ProbeNoReport:
        return QT_TRANSLATE_NOOP("TCoreMessage", "keine Meldung [PRB:] vom Taster");
    // The bracketed "[PRB:...:0]" is the controller's report form, quoted as it appears on the
    // link.
    case TMessageCode::ProbeReportNoContact:
        return QT_TRANSLATE_NOOP("TCoreMessage", "keine Berührung ([PRB:...:0])");
    case TMessageCode::WorkOffsetUnknown:
        return QT_TRANSLATE_NOOP("TCoreMessage", "Arbeitsversatz (WCO) der Steuerung noch nicht bekannt");
    case TMessageCode::MachinePositionUnknown:
        return QT_TRANSLATE_NOOP("TCoreMessage", "Maschinenposition der Steuerung nicht bekannt");
    case TMessageCode::ProbeNoProbingMove:
        return QT_TRANSLATE_NOOP("TCoreMessage", "Keine Antastbewegung (G38.2) im Feld \"Probe + Zero\"");
    case TMessageCode::ProbePlateSizeInvalid:
        // Adjacent literals are joined into one string before marking, so the whole sentence is a
        // single translation entry.
        return QT_TRANSLATE_NOOP("TCoreMessage", "Plattendicke, -breite und -tiefe müssen größer als 0 sein, "
                                                 "der Werkzeugdurchmesser mindestens 0");
    case TMessageCode::ToolSetterInvalid:
        return QT_TRANSLATE_NOOP("TCoreMessage",
                                 "Antastweg und Vorschub des Längentasters müssen größer als 0 sein");
    case TMessageCode::StartSkippedG92:
        return QT_TRANSLATE_NOOP("TCoreMessage", "G92 in den übersprungenen Zeilen wird nicht wiederholt");
    case TMessageCode::StartXYUnknown:
        return QT_TRANSLATE_NOOP("TCoreMessage", "Die X/Y-Position vor der Startzeile ist unbekannt");
    case TMessageCode::StartZUnknown:
        return QT_TRANSLATE_NOOP("TCoreMessage",
                                 "Die Z-Höhe vor der Startzeile ist unbekannt; es wird nicht eingetaucht");
    case TMessageCode::StartContinuesArc:
        // %1 receives the message's first argument, so a translation has to keep the placeholder
        // for the value to appear.
        return QT_TRANSLATE_NOOP("TCoreMessage",
                                 "Die Startzeile setzt einen Kreisbogen (%1) fort; bitte eine "
                                 "Zeile mit eigenem Bewegungsbefehl wählen");
    case TMessageCode::StartToolMustBeClamped:
        return QT_TRANSLATE_NOOP("TCoreMessage", "Werkzeug T%1 muss eingespannt sein");
    // The content kinds are bare noun phrases without a full stop, each naming one kind of
    // content.
    case TMessageCode::ContentExecutableElf:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ein ausführbares Programm (ELF)");
    case TMessageCode::ContentExecutableExe:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ein ausführbares Programm (EXE)");
    case TMessageCode::ContentPngImage:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ein PNG-Bild");
    case TMessageCode::ContentJpegImage:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ein JPEG-Bild");
    case TMessageCode::ContentGifImage:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ein GIF-Bild");
    case TMessageCode::ContentPdfDocument:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ein PDF-Dokument");
    case TMessageCode::ContentZipArchive:
        return QT_TRANSLATE_NOOP("TCoreMessage", "ein ZIP-Archiv");
    case TMessageCode::ContentDxfDrawing:
        return QT_TRANSLATE_NOOP("TCoreMessage", "eine DXF-Zeichnung");
    case TMessageCode::ContentSvgDrawing:
        return QT_TRANSLATE_NOOP("TCoreMessage", "eine SVG-Zeichnung");
    case TMessageCode::ContentHtmlPage:
        return QT_TRANSLATE_NOOP("TCoreMessage", "eine HTML-Seite");
    case TMessageCode::ContentBinary:
        return QT_TRANSLATE_NOOP("TCoreMessage", "eine Binärdatei");
    case TMessageCode::ContentNotGCode:
        // %1 and %2 take the first and second argument in that order, and a translation may swap
        // their places in the sentence.
        return QT_TRANSLATE_NOOP("TCoreMessage", "Text, der kein G-Code ist (%1 von %2 Zeilen)");
    case TMessageCode::ZeroKeptControllerInAlarm:
        // The five ZeroKept texts share their opening clause, yet each is one full entry and is
        // translated as a whole.
        return QT_TRANSLATE_NOOP("TCoreMessage", "Nullpunkt und Sperre bleiben wie in der Steuerung: die "
                                                 "Steuerung meldet Alarm (entsperren mit Home oder $X)");
    case TMessageCode::ZeroKeptJobInterrupted:
        return QT_TRANSLATE_NOOP(
            "TCoreMessage",
            "Nullpunkt und Sperre bleiben wie in der Steuerung: ein Auftrag wurde unterbrochen");
    case TMessageCode::ZeroKeptLinkWasLost:
        return QT_TRANSLATE_NOOP(
            "TCoreMessage", "Nullpunkt und Sperre bleiben wie in der Steuerung: die Verbindung war verloren");
    case TMessageCode::ZeroKeptReconnect:
        return QT_TRANSLATE_NOOP("TCoreMessage",
                                 "Nullpunkt und Sperre bleiben wie in der Steuerung: erneute Verbindung");
    case TMessageCode::ZeroKeptBySetting:
        return QT_TRANSLATE_NOOP(
            "TCoreMessage",
            "Nullpunkt und Sperre bleiben wie in der Steuerung: beim Verbinden nicht nullen (Einstellung)");
    }
    // Reached only for a value outside the listed codes, for example one cast from a number. It
    // then shows the first argument as given.
    return "%1";
}

} // namespace

QString WordMessage(const TMessage& message)
{
    // The context must match the one used with QT_TRANSLATE_NOOP above, or no translation is found
    // and the German text is shown.
    const QString wording = QCoreApplication::translate("TCoreMessage", GermanWording(message.Code));
    // The arguments go in as the core fills them: in one pass, each taken as it is.
    return QString::fromStdString(FillMessageArguments(wording.toStdString(), message.Args));
}

QString WordMessageAt(const TMessage& message, std::string_view where)
{
    // Without a place, the message is worded alone, with no trailing " bei".
    if (where.empty()) return WordMessage(message);
    // The frame "%1 bei %2" is translated too, so a language can put the place before the message.
    // The two-argument arg fills both in one pass, so a "%2" inside the message text is left
    // alone.
    return QCoreApplication::translate("TCoreMessage", "%1 bei %2")
        .arg(WordMessage(message), QString::fromUtf8(where.data(), qsizetype(where.size())));
}
