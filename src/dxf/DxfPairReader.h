#pragma once

// Reading the group-code pairs of a DXF text, shared by the reader's parts.

#include <optional>
#include <string_view>

#include "common/TextFields.h"

namespace DxfText {

// An integer with an optional sign; nothing else may follow.
inline bool TryParseInt(std::string_view S, int& AValue)
{
    S = StripBlanksAndControls(S);
    if (!S.empty() && S[0] == '+') S.remove_prefix(1);
    if (S.empty() || S[0] == '+') return false;
    const std::optional<int> value = ReadWholeNumber<int>(S);
    if (!value) return false;
    AValue = *value;
    return true;
}

inline int StrToIntDef(std::string_view S, int ADefault)
{
    int value = ADefault;
    return TryParseInt(S, value) ? value : ADefault;
}

// Walks the lines of a text: LF, CR LF and a lone CR each end a line; a last line without
// an end counts, an end at the very end of the text makes no extra empty line.
class TLineReader
{
  public:
    explicit TLineReader(std::string_view AText) : FText(AText) {}

    bool Next(std::string_view& ALine)
    {
        if (FPosition >= FText.size()) return false;
        const char* begin = FText.data() + FPosition;
        const char* end = FText.data() + FText.size();
        const char* p = begin;
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        ALine = std::string_view(begin, size_t(p - begin));
        if (p < end) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        FPosition = size_t(p - FText.data());
        return true;
    }

  private:
    std::string_view FText;
    size_t FPosition = 0;
};

// The group code / value pairs of a DXF text. A code that is not an integer reads as -1;
// a last unpaired line is ignored.
class TPairReader
{
  public:
    explicit TPairReader(std::string_view AText) : FLines(AText) {}

    bool Next(int& ACode, std::string_view& AValue)
    {
        std::string_view codeLine;
        if (!FLines.Next(codeLine) || !FLines.Next(AValue)) return false;
        ACode = StrToIntDef(codeLine, -1);
        AValue = StripBlanksAndControls(AValue);
        return true;
    }

  private:
    TLineReader FLines;
};

// The section state shared by the loader and the entity report: "ENTITIES" after code 2 opens
// the section, "ENDSEC" after code 0 closes it.
enum class TSectionEvent { None, EntitiesStart, SectionEnd };

inline TSectionEvent SectionEvent(int ACode, std::string_view AValue)
{
    if (ACode == 2 && AValue == "ENTITIES") return TSectionEvent::EntitiesStart;
    if (ACode == 0 && AValue == "ENDSEC") return TSectionEvent::SectionEnd;
    return TSectionEvent::None;
}

} // namespace DxfText
