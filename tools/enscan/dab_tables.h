// Lookup tables of DAB (EN 300 401 and the code tables of TS 101 756):
// sub-channel protection, programme types, languages, component and
// application types, announcement types and countries.
// A name lookup answers nullptr for a code that has no name.
#pragma once

#include <cstdint>
#include <optional>

// One entry of the UEP sub-channel table (short form of FIG 0/1).
struct UepEntry {
    uint16_t sizeCu;
    uint8_t protectionLevel; // 1 (strongest) to 5
    uint16_t bitrateKbps;
};

constexpr unsigned kUepTableSize = 64;

// nullptr for an index of 64 or more.
const UepEntry *UepTableEntry(unsigned tableIndex);

// EEP protection of the long form of FIG 0/1: option 0 is set A, 1 set B;
// level is the protection level 1 to 4 (the field value plus one).
// The bit rate of a sub-channel of sizeCu CUs, or none when the option or
// level is not defined or the size is not a whole number of units.
std::optional<unsigned> EepBitrateKbps(unsigned option, unsigned level, unsigned sizeCu);

// International programme type code (0-31) in the table chosen by the
// international table id: 1 is the European (RDS) list, 2 the North
// American (RBDS) list.
const char *ProgrammeTypeName(unsigned interTableId, unsigned code);

// Language code of FIG 0/5 and FIG 0/17 (0x00-0x7F).
const char *LanguageName(unsigned code);

// Audio service component type (ASCTy, 6 bits).
const char *AudioComponentTypeName(unsigned ascty);

// Data service component type (DSCTy, 6 bits).
const char *DataComponentTypeName(unsigned dscty);

// User application type of FIG 0/13 (11 bits).
const char *UserApplicationName(unsigned uaType);

// Announcement type of bit b (0-15) of the ASu and ASw flags.
const char *AnnouncementTypeName(unsigned bit);

// FEC scheme of FIG 0/14 (2 bits).
const char *FecSchemeName(unsigned scheme);

// Country of an extended country code and the country id (the first
// nibble of an EId or SId).
const char *CountryName(unsigned ecc, unsigned countryId);
