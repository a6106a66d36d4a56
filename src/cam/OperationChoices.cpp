/*
 * Maps each operation choice to its stored word and back through small constant tables of
 * choice-word pairs, searched in order by three shared templates. WordOf looks up a choice,
 * ChoiceOf looks up a word by exact comparison, and IsWordOf tells whether a word appears at all;
 * the public functions only pick the table. Both lookups fall back to the first entry of the
 * table, so the order of entries decides the defaults: Milling, Pocket, Climb, Plunge and
 * Automatic.
 */
#include "cam/OperationChoices.h"

#include <array>
#include <utility>

namespace {

// A fixed array of pairs; Count is deduced from each table, so the templates below work with
// tables of any size.
template <typename TChoice, std::size_t Count>
using TWordTable = std::array<std::pair<TChoice, std::string_view>, Count>;

constexpr TWordTable<TOperationKind, 2> KindWords = {{
    {TOperationKind::Milling, "Fraesen"},
    {TOperationKind::Drilling, "Bohren"},
}};
constexpr TWordTable<TMillingMethod, 4> MethodWords = {{
    {TMillingMethod::Pocket, "Pocket"},
    {TMillingMethod::Inside, "Inside"},
    {TMillingMethod::Outside, "Outside"},
    {TMillingMethod::OnPath, "On path"},
}};
constexpr TWordTable<TCutDirection, 2> DirectionWords = {{
    {TCutDirection::Climb, "Climb"},
    {TCutDirection::Conventional, "Conventional"},
}};
constexpr TWordTable<TEntryMove, 3> EntryWords = {{
    {TEntryMove::Plunge, "Plunge"},
    {TEntryMove::Ramp, "Ramp"},
    {TEntryMove::Helix, "Helix"},
}};
constexpr TWordTable<TTabMode, 2> TabModeWords = {{
    {TTabMode::Automatic, "Automatic"},
    {TTabMode::Manual, "Manual"},
}};

// A choice value missing from the table, such as one cast from an integer, gives the first entry's
// word rather than an empty text.
template <typename TChoice, std::size_t Count>
std::string_view WordOf(const TWordTable<TChoice, Count>& Table, TChoice Choice)
{
    for (const auto& [choice, word] : Table)
        if (choice == Choice) return word;
    return Table.front().second;
}

// The first entry of each table is what an unknown word means.
template <typename TChoice, std::size_t Count>
TChoice ChoiceOf(const TWordTable<TChoice, Count>& Table, std::string_view Word)
{
    for (const auto& [choice, word] : Table)
        if (word == Word) return choice;
    return Table.front().first;
}

// Needed beside ChoiceOf, which gives the first choice both for that choice's own word and for an
// unknown word and so cannot tell them apart.
template <typename TChoice, std::size_t Count>
bool IsWordOf(const TWordTable<TChoice, Count>& Table, std::string_view Word)
{
    for (const auto& entry : Table)
        if (entry.second == Word) return true;
    return false;
}

} // namespace

std::string_view OperationKindWord(TOperationKind Kind)
{
    return WordOf(KindWords, Kind);
}
std::string_view MillingMethodWord(TMillingMethod Method)
{
    return WordOf(MethodWords, Method);
}
std::string_view CutDirectionWord(TCutDirection Direction)
{
    return WordOf(DirectionWords, Direction);
}
std::string_view TabModeWord(TTabMode Mode)
{
    return WordOf(TabModeWords, Mode);
}

TOperationKind OperationKindFromWord(std::string_view Word)
{
    return ChoiceOf(KindWords, Word);
}
TMillingMethod MillingMethodFromWord(std::string_view Word)
{
    return ChoiceOf(MethodWords, Word);
}
TCutDirection CutDirectionFromWord(std::string_view Word)
{
    return ChoiceOf(DirectionWords, Word);
}
TTabMode TabModeFromWord(std::string_view Word)
{
    return ChoiceOf(TabModeWords, Word);
}

bool IsOperationKindWord(std::string_view Word)
{
    return IsWordOf(KindWords, Word);
}
bool IsTabModeWord(std::string_view Word)
{
    return IsWordOf(TabModeWords, Word);
}
bool IsMillingMethodWord(std::string_view Word)
{
    return IsWordOf(MethodWords, Word);
}

std::string_view EntryMoveWord(TEntryMove Entry)
{
    return WordOf(EntryWords, Entry);
}

TEntryMove EntryMoveFromWord(std::string_view Word)
{
    return ChoiceOf(EntryWords, Word);
}
