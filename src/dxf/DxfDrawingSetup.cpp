/*
 * Scans a DXF text once as code and value pairs, tracking the current section, to read the drawing
 * unit from HEADER and the block definitions from BLOCKS. Inside BLOCKS, each block's non-zero
 * header codes give its name and base point. Every later pair up to ENDBLK is kept as a view into
 * AText, so AText must outlive ABlocks.
 */
#include "dxf/DxfDrawingSetup.h"

#include "dxf/DxfPairReader.h"

using DxfText::StrToIntDef;
using DxfText::TPairReader;

std::string UpperCase(std::string_view AText)
{
    std::string out(AText);
    // Only ASCII a to z change; all other bytes, including those of UTF-8 characters, stay as they
    // are.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

void ReadHeaderAndBlocks(std::string_view AText, TDXFReadReport& AReport, TBlockTable& ABlocks)
{
    TPairReader pairs(AText);
    int code;
    std::string_view value;
    std::string_view section;
    bool sectionNameNext = false;
    bool unitNext = false;
    TBlockDefinition* block = nullptr;
    bool inBlockHeader = false;
    while (pairs.Next(code, value)) {
        if (code == 0 && value == "SECTION") {
            sectionNameNext = true;
            section = {};
            continue;
        }
        if (sectionNameNext && code == 2) {
            section = value;
            sectionNameNext = false;
            continue;
        }
        // Any other pair ends the wait for a name, so a SECTION not directly followed by code 2
        // has no section name and its pairs are skipped.
        sectionNameNext = false;
        if (code == 0 && value == "ENDSEC") {
            section = {};
            block = nullptr;
            continue;
        }
        if (section == "HEADER") {
            if (code == 9) {
                unitNext = value == "$INSUNITS";
            } else if (unitNext && code == 70) {
                AReport.UnitGiven = true;
                AReport.UnitCode = StrToIntDef(value, 0);
                DXFUnitOfCode(AReport.UnitCode, AReport.UnitName, AReport.UnitScale);
                unitNext = false;
            }
        } else if (section == "BLOCKS") {
            if (code == 0 && value == "BLOCK") {
                block = nullptr;
                inBlockHeader = true;
                continue;
            }
            if (code == 0 && value == "ENDBLK") {
                block = nullptr;
                inBlockHeader = false;
                continue;
            }
            if (inBlockHeader && code != 0) {
                // The first name of a block record counts; a name met again replaces the old block.
                if (code == 2 && !block) {
                    block = &ABlocks[UpperCase(value)];
                    *block = TBlockDefinition{};
                } else if (block && code == 10) {
                    block->BaseX = StrToFloatDXF(value);
                } else if (block && code == 20) {
                    block->BaseY = StrToFloatDXF(value);
                }
                continue;
            }
            // The first code 0 after the header starts the block's entities, and that pair and
            // every later one up to ENDBLK is stored. A block whose header had no code 2 name
            // stores nothing.
            inBlockHeader = false;
            if (block) block->Pairs.emplace_back(code, value);
        }
    }
}
