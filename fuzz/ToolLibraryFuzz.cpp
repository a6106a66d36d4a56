// Fuzz target of the tool-library reader: any bytes as a library, every tool read from it, and
// the notes and number codecs on the values found.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "cam/ToolLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A library holds a few hundred short sections at most.
    if (size > 64 * 1024) return 0;
    const std::string_view text = FuzzSupport::AsText(data, size);
    double number = 0;
    int32_t integer = 0;
    (void)ParseToolNumber(text, number);
    (void)ParseToolInteger(text, integer);
    try {
        for (const TToolRecord& tool : ParseToolLibrary(text)) {
            const std::string stored = EncodeNotes(tool.Notizen);
            FuzzSupport::Require(stored.find_first_of("\r\n") == std::string::npos,
                                 "stored notes are one line");
            FuzzSupport::Require(DecodeNotes(stored) == tool.Notizen ||
                                     tool.Notizen.find_first_of("\r\n") != std::string::npos,
                                 "notes without line breaks read back unchanged");
            (void)IsValidToolName(tool.Name);
            (void)FormatToolNumber(tool.Durchmesser);
        }
    } catch (const std::runtime_error&) {
        // Bytes that are no INI text are refused with a message.
    }
    return 0;
}
