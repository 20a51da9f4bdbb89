// One entry point per decoded FIG type and extension. Each receives the
// FIG data field (byte 0 is the type 0 or type 1 field) and the number of
// its bytes that lie inside the FIB, never more; a decoder reads nothing
// beyond data[len - 1]. len is at least 1. The dispatch calls them only
// while the database exists (DataBaseReady), so they take every record as
// present.
#pragma once

#include <cstdint>

struct FigView {
    const uint8_t *data;
    uint8_t len;
};

// FIG 0, multiplex configuration. pd: the P/D flag, 0 or 1.
void DecodeFIG0_0(FigView fig, uint8_t pd);  // ensemble information
void DecodeFIG0_1(FigView fig, uint8_t pd);  // sub-channel organisation
void DecodeFIG0_2(FigView fig, uint8_t pd);  // basic service and component definition
void DecodeFIG0_3(FigView fig, uint8_t pd);  // service component in packet mode
void DecodeFIG0_5(FigView fig, uint8_t pd);  // service component language
void DecodeFIG0_8(FigView fig, uint8_t pd);  // service component global definition
void DecodeFIG0_14(FigView fig, uint8_t pd); // FEC sub-channel organisation
// The lines of FIG 0/14 repeated while no record has changed; found: bit i
// set when entry i found a component, as DecodeFIG0_14 reported it.
void TraceFIG0_14Repeat(FigView fig, uint32_t found);

// FIG 0, service information.
void DecodeFIG0_9(FigView fig, uint8_t pd);  // country, LTO and international table
void DecodeFIG0_10(FigView fig, uint8_t pd); // date and time
void DecodeFIG0_13(FigView fig, uint8_t pd); // user application information
void DecodeFIG0_16(FigView fig, uint8_t pd); // programme number
void DecodeFIG0_17(FigView fig, uint8_t pd); // programme type
void DecodeFIG0_18(FigView fig, uint8_t pd); // announcement support
void DecodeFIG0_19(FigView fig, uint8_t pd); // announcement switching
void DecodeFIG0_31(FigView fig, uint8_t pd); // FIC re-direction

// FIG 1 labels. charset: byte 0 AND 0xF0 (character set 1 arrives as 0x10).
void DecodeFIG1_0(FigView fig, uint8_t charset); // ensemble label
void DecodeFIG1_1(FigView fig, uint8_t charset); // programme service label
void DecodeFIG1_4(FigView fig, uint8_t charset); // service component label
void DecodeFIG1_5(FigView fig, uint8_t charset); // data service label
