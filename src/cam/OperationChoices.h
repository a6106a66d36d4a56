#pragma once

#include <string>
#include <string_view>

#include "toolpath/ShapedCutEmitter.h"

// The choices an operation is made of. Inside the program they are these enumerations; the
// words below are what the project file, the parameter grid and the operation names hold, and
// they are mapped only there.

enum class TOperationKind { Milling, Drilling };
enum class TMillingMethod { Pocket, Inside, Outside, OnPath };
enum class TCutDirection { Climb, Conventional };
enum class TTabMode { Automatic, Manual };

// The stored words: "Fraesen", "Bohren"; "Pocket", "Inside", "Outside", "On path"; "Climb",
// "Conventional"; "Automatic", "Manual".
std::string_view OperationKindWord(TOperationKind Kind);
std::string_view MillingMethodWord(TMillingMethod Method);
std::string_view CutDirectionWord(TCutDirection Direction);
std::string_view TabModeWord(TTabMode Mode);

// The choice a word stands for, compared exactly. A word the program does not know (a typo, an
// empty value, another letter case) means what it has always meant: milling, a pocket, climb
// milling and automatic tabs.
TOperationKind OperationKindFromWord(std::string_view Word);
TMillingMethod MillingMethodFromWord(std::string_view Word);
TCutDirection CutDirectionFromWord(std::string_view Word);
TTabMode TabModeFromWord(std::string_view Word);

// True when Word is the word of one of the choices.
bool IsOperationKindWord(std::string_view Word);
bool IsTabModeWord(std::string_view Word);
bool IsMillingMethodWord(std::string_view Word);

// How a pass enters the material: "Plunge", "Ramp", "Helix"; an unknown word means a plunge.
std::string_view EntryMoveWord(TEntryMove Entry);
TEntryMove EntryMoveFromWord(std::string_view Word);
