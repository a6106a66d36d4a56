#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cam/OperationData.h"
#include "common/MavlekTypes.h"

// The CAM project file (".mavlek"): the workspace's operations with the DXF path, the two
// numbering counters and the stock texts, one "Key=value" entry per line. The reader goes
// by line position only, never by key, so files written by older versions keep loading.

// Numbers in the project file and its array codecs: the shortest text with at most 15
// significant digits, a point decimal whatever the locale, trailing zeros dropped
// (1.0 -> "1", 1.5 -> "1.5"). Magnitudes below 1E-4 or from 1E+15 on are written as a
// mantissa, "E", a sign and the exponent without leading zeros ("1E-5", "1.5E+20").
// Negative zero is written "0"; NaN and infinities as "NAN", "INF", "-INF", which the
// reader does not take as numbers.
std::string FormatProjectNumber(double Value);

// Reads a number written as above; blanks around it and a leading "+" are allowed, an
// exponent is accepted. False (Value unchanged) when the text is not a finite number.
bool ParseProjectNumber(std::string_view Text, double& Value);

// Points as "X,Y" joined with ";"; an empty array is an empty text. Single-precision
// coordinates are widened before formatting, so 0.1f is written 0.100000001490116.
std::string EncodePointArray(const std::vector<TPointF>& Points);
// Splits at every ";" (n separators give n + 1 points); a piece with fewer than two fields,
// or a coordinate that is not a number or does not fit a float, gives 0. Empty or blank
// text gives no points.
std::vector<TPointF> DecodePointArray(std::string_view Text);

// Contours through EncodePointArray joined with "|"; an empty contour is an empty piece.
std::string EncodeToolpaths(const TToolpathSet& Toolpaths);
std::vector<TContour> DecodeToolpaths(std::string_view Text);

// Numbers joined with ";"; a piece that is not a number reads as 0.
std::string EncodeDoubleArray(const std::vector<double>& Values);
std::vector<double> DecodeDoubleArray(std::string_view Text);

inline constexpr const char* OperationEndMarker = "---ENDOP---";
// The spindle speed of an operation whose file does not give one (older versions did not
// save it): the default of the milling grid.
inline constexpr int32_t DefaultSpindleSpeed = 10000;

inline constexpr const char* ProjectFileSignature = "MAVLEKCAM_PROJECT_V1";
inline constexpr const char* NotAProjectFileMessage = "This is not a valid MavlekCAM project file.";

// A file larger than this is refused before it is read.
inline constexpr uint64_t MaximumProjectFileBytes = 256ull * 1024 * 1024;

// Everything the project file holds. The defaults are what a file without the values gives.
struct TCamProject {
    std::string DXFPath;
    uint32_t NextGroupID = TOOLPATH_GROUP_BASE;
    int32_t NextPartNumber = 1;
    std::string StockWidth; // the stock fields' texts as typed, numbers or not
    std::string StockHeight;
    std::string StockThickness;
    std::vector<TOperationData> Operations;
};

struct TProjectReadResult {
    bool IsProjectFile = false; // false: empty, or the first line is not the signature
    TCamProject Project;
    // What was wrong with the file and how the reader dealt with it, one English sentence
    // each; empty for a file as the program writes it.
    std::vector<std::string> Notes;
};

// The file text: 8 header lines and 23 lines per operation, every line ending CR LF.
// Line breaks inside texts (names, paths) become blanks, since they would shift every
// following line. Values added to the format later (spindle speed, tool name, milling
// method and direction, the contours an operation was made from) ride on the operation's
// end marker line, which older readers skip; each is written only when it differs from what
// a file without it means.
std::string FormatProject(const TCamProject& Project);

// Writes the file through a temporary file renamed into place (UTF-8, no byte-order mark).
// Throws std::runtime_error naming the file; an existing file is then left as it was.
void SaveProjectFile(const std::string& Path, const TCamProject& Project);

// Reads project text (lines end CR LF, LF or CR). Missing values and values that are not
// numbers take the defaults of their place. Operations read have no valid G-code cache; an
// operation without a saved spindle speed gets DefaultSpindleSpeed.
TProjectReadResult ParseProject(std::string_view Text);

// Reads a project file: a byte-order mark decides the encoding, otherwise valid UTF-8 stays
// and anything else is read as Windows-1252. Throws std::runtime_error naming the file when
// it cannot be read or is larger than MaximumProjectFileBytes.
TProjectReadResult ReadProjectFile(const std::string& Path);
