/*
 * Scans a DXF text line by line as group-code pairs to decide whether it holds any section and
 * whether the last opened section is closed. TLines yields each line stripped. CheckDrawingFile
 * keeps only the previous line, which is the code of the value being read.
 */
#include "cam/DrawingCheck.h"

#include "common/TextFields.h"

namespace {

// The lines of the text without their ends and blanks around them.
class TLines
{
  public:
    explicit TLines(std::string_view Text) : FText(Text) {}

    bool Next(std::string_view& Line)
    {
        if (FPosition >= FText.size()) return false;
        size_t end = FText.find('\n', FPosition);
        if (end == std::string_view::npos) end = FText.size();
        Line = StripBlanksAndControls(FText.substr(FPosition, end - FPosition));
        // The position moves past the newline. After the last line it passes the end, and the next
        // call returns false.
        FPosition = end + 1;
        return true;
    }

  private:
    std::string_view FText;
    size_t FPosition = 0;
};

} // namespace

TDrawingFileCheck CheckDrawingFile(std::string_view Bytes)
{
    TDrawingFileCheck check;
    bool anySection = false;
    bool open = false;
    std::string openName;
    std::string_view previous1, line; // the line before and the line read
    TLines lines(Bytes);
    bool nameExpected = false;
    while (lines.Next(line)) {
        // The pair after a SECTION opener names it when its code is 2; the name is cut to 40
        // characters.
        if (nameExpected && previous1 == "2") {
            openName = std::string(line.substr(0, 40));
            nameExpected = false;
        } else if (previous1 == "0" && line == "SECTION") {
            anySection = true;
            open = true;
            openName.clear();
            nameExpected = true;
        } else if (previous1 == "0" && line == "ENDSEC") {
            open = false;
            nameExpected = false;
        }
        previous1 = line;
    }
    // No SECTION at all means the text is not a drawing. A section still open at the end means the
    // file is cut short. SectionName stays empty when no 2 pair followed the opener.
    if (!anySection) {
        check.State = TDrawingFileState::NotADrawing;
        check.Description = "It is not a DXF drawing: it holds no DXF section.";
    } else if (open) {
        check.State = TDrawingFileState::CutShort;
        check.SectionName = openName;
        check.Description = "It is cut short: the file ends inside its " +
                            (openName.empty() ? std::string("last") : openName) +
                            " section, so what came after is missing.";
    }
    return check;
}
