#pragma once

#include <string>
#include <string_view>

// A look at a drawing file's structure before its contours are used: a file that is no DXF at
// all (a picture renamed to .dxf) reads as an empty drawing, and a file cut off in the middle
// reads as a drawing with contours missing. Both look like a good drawing unless told.
enum class TDrawingFileState {
    Whole,
    NotADrawing, // no DXF section in it
    CutShort     // ends inside a section
};

struct TDrawingFileCheck {
    TDrawingFileState State = TDrawingFileState::Whole;
    std::string SectionName; // the section it ends in, for CutShort
    // One English sentence saying what is wrong; empty for a whole file.
    std::string Description;
};

// Checks the group-code pairs of a DXF text: "0 SECTION" opens a section (named by the "2"
// pair after it), "0 ENDSEC" closes it.
TDrawingFileCheck CheckDrawingFile(std::string_view Bytes);
