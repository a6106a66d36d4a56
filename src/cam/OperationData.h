#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cam/OperationChoices.h"
#include "common/MavlekTypes.h"
#include "toolpath/ShapedCutEmitter.h"

// A generated program text held once however many copies of an operation (and views of
// it) there are: copies share the same unchanging text, and a new text replaces it whole.
class TSharedText
{
  public:
    TSharedText() = default;
    TSharedText(std::string text)
        : FText(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text)))
    {
    }
    TSharedText(const char* text) : TSharedText(std::string(text)) {}
    explicit TSharedText(std::shared_ptr<const std::string> text) : FText(std::move(text)) {}

    const std::string& Text() const
    {
        static const std::string empty;
        return FText ? *FText : empty;
    }
    operator const std::string&() const { return Text(); }
    std::shared_ptr<const std::string> Shared() const { return FText; }
    bool starts_with(std::string_view prefix) const { return Text().starts_with(prefix); }
    void clear() { FText.reset(); }

    friend bool operator==(const TSharedText& a, std::string_view b) { return a.Text() == b; }
    friend std::ostream& operator<<(std::ostream& out, const TSharedText& text) { return out << text.Text(); }

  private:
    std::shared_ptr<const std::string> FText;
};

// One CAM operation: a milling operation (toolpaths cut in depth passes with holding
// tabs) or a drilling operation (hole centres). A new operation is all zero, a milling one
// with automatic tabs; the fields of the other kind stay zero or empty.
struct TOperationData {
    std::string Name;
    uint32_t GroupID = 0;
    TToolpathSet Toolpaths; // already in cutting direction
    double Depth = 0.0;     // mm, magnitude used; not above 0 means no G-code
    double DepthPerPass = 0.0;
    double FeedRate = 0.0;   // mm/min
    double PlungeRate = 0.0; // mm/min
    double ToolDiameter = 0.0;
    double StepOverPct = 0.0; // percent of the tool diameter
    int32_t TabCount = 0;
    double TabWidth = 0.0;
    double TabHeight = 0.0;
    TTabMode TabMode = TTabMode::Automatic; // Manual selects the hand-placed fractions
    std::vector<double> TabFractions;       // fractions of the path length
    int32_t SpindleSpeed = 0;               // rpm
    TOperationKind Kind = TOperationKind::Milling;
    std::vector<TPointF> DrillPositions;
    double DrillDepth = 0.0; // mm, magnitude used; not above 0 means no G-code
    double DrillFeed = 0.0;
    double DrillDwell = 0.0; // s
    double DrillPeckStep = 0.0;
    double DrillRetract = 0.0;
    TSharedText CachedGCodeText;
    bool CachedGCodeValid = false;
    // What shapes a milling operation's toolpaths: the contours it was made from and the way
    // they are cut. The toolpaths are recalculated from these whenever one of the shaping values
    // changes. An operation read from a file of an older version knows none of them.
    std::optional<TMillingMethod> Method;
    TCutDirection Direction = TCutDirection::Climb;
    TToolpathSet SourceContours;
    // Cut the contours inside-out and nearest first (holes before the outline that frees the
    // part) instead of in the order they were made; a pocket keeps the order of its rings.
    bool OrderCuts = false;
    // Above 0: tab height is measured from the bottom of stock this thick (the stock thickness
    // when the operation was made or last edited), so a tab is that much material however far
    // below the stock the cut goes. 0: measured from the bottom of the cut.
    double TabStockThickness = 0.0;
    // The tool picked in the grid when the operation was made or last edited (empty: unknown).
    std::string ToolName;
    // The word a project file held for the kind or the tab mode when it is none of the choices'
    // words (empty, or a word the program does not know). The operation behaves as Kind and
    // TabMode say; the word is saved back as it was, so loading and saving keeps the file.
    std::optional<std::string> UnknownKindWord;
    std::optional<std::string> UnknownTabModeWord;
    // Curves cut as G2/G3 arcs, with finer offsets so that they follow the true curve; off,
    // curves are cut with the chords the drawing was flattened into.
    bool ArcsAsArcs = false;
    // How every pass enters the material: straight down, on a ramp along the path, or on a
    // helix (pockets and inside contours; a ramp where none fits). Ramps and helices descend at
    // RampAngle degrees; the helix diameter is a share of the tool diameter.
    TEntryMove Entry = TEntryMove::Plunge;
    double RampAngle = DefaultRampAngle;
    double HelixDiameterPct = DefaultHelixDiameterPct;
};

// How far the tabs stand above the bottom of the cut. Measured from the stock bottom, a cut
// deeper than the stock raises them by the difference; a cut that ends inside the stock leaves
// no tab at all (the tabs would be below its bottom).
inline double EffectiveTabHeight(const TOperationData& Operation)
{
    if (!(Operation.TabStockThickness > 0.0)) return Operation.TabHeight;
    const double height =
        std::fabs(Operation.Depth) - Operation.TabStockThickness + std::fabs(Operation.TabHeight);
    return height > 0.0 ? height : 0.0;
}

inline bool IsDrillingOperation(const TOperationData& Operation)
{
    return Operation.Kind == TOperationKind::Drilling;
}

// The words saved for the kind and the tab mode: the unknown word kept, else the choice's word.
inline std::string StoredKindWord(const TOperationData& Operation)
{
    return Operation.UnknownKindWord ? *Operation.UnknownKindWord
                                     : std::string(OperationKindWord(Operation.Kind));
}
inline std::string StoredTabModeWord(const TOperationData& Operation)
{
    return Operation.UnknownTabModeWord ? *Operation.UnknownTabModeWord
                                        : std::string(TabModeWord(Operation.TabMode));
}

// Takes a stored word: the choice it stands for, and the word itself when it is unknown.
inline void TakeKindWord(TOperationData& Operation, std::string_view Word)
{
    Operation.Kind = OperationKindFromWord(Word);
    Operation.UnknownKindWord.reset();
    if (!IsOperationKindWord(Word)) Operation.UnknownKindWord = std::string(Word);
}
inline void TakeTabModeWord(TOperationData& Operation, std::string_view Word)
{
    Operation.TabMode = TabModeFromWord(Word);
    Operation.UnknownTabModeWord.reset();
    if (!IsTabModeWord(Word)) Operation.UnknownTabModeWord = std::string(Word);
}
