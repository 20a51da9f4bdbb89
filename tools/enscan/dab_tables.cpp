#include "dab_tables.h"

#include <iterator>

namespace {

// UEP sub-channel sizes, protection levels and bit rates, by table index.
constexpr UepEntry kUepTable[kUepTableSize] = {
    {16, 5, 32},   {21, 4, 32},   {24, 3, 32},   {29, 2, 32},   {35, 1, 32},   // 0-4
    {24, 5, 48},   {29, 4, 48},   {35, 3, 48},   {42, 2, 48},   {52, 1, 48},   // 5-9
    {29, 5, 56},   {35, 4, 56},   {42, 3, 56},   {52, 2, 56},                  // 10-13
    {32, 5, 64},   {42, 4, 64},   {48, 3, 64},   {58, 2, 64},   {70, 1, 64},   // 14-18
    {40, 5, 80},   {52, 4, 80},   {58, 3, 80},   {70, 2, 80},   {84, 1, 80},   // 19-23
    {48, 5, 96},   {58, 4, 96},   {70, 3, 96},   {84, 2, 96},   {104, 1, 96},  // 24-28
    {58, 5, 112},  {70, 4, 112},  {84, 3, 112},  {104, 2, 112},                // 29-32
    {64, 5, 128},  {84, 4, 128},  {96, 3, 128},  {116, 2, 128}, {140, 1, 128}, // 33-37
    {80, 5, 160},  {104, 4, 160}, {116, 3, 160}, {140, 2, 160}, {168, 1, 160}, // 38-42
    {96, 5, 192},  {116, 4, 192}, {140, 3, 192}, {168, 2, 192}, {208, 1, 192}, // 43-47
    {116, 5, 224}, {140, 4, 224}, {168, 3, 224}, {208, 2, 224}, {232, 1, 224}, // 48-52
    {128, 5, 256}, {168, 4, 256}, {192, 3, 256}, {232, 2, 256}, {280, 1, 256}, // 53-57
    {160, 5, 320}, {208, 4, 320}, {280, 2, 320},                               // 58-60
    {192, 5, 384}, {280, 3, 384}, {416, 1, 384},                               // 61-63
};

// EEP: CUs per bit-rate unit for protection levels 1 to 4, and the unit.
struct EepSet {
    // Indexed by level minus one, so {12, 8, 6, 4} reads as level 1 taking 12 CUs per unit and
    // level 4 taking 4. More CUs for the same bit rate leave more room for error protection. An
    // entry must not be 0, since EepBitrateKbps() divides by it.
    unsigned cuPerUnit[4];
    unsigned unitKbps;
};
// The row position is the option number given to EepBitrateKbps(), so the two rows can't change
// places.
constexpr EepSet kEepSets[2] = {
    {{12, 8, 6, 4}, 8},    // set A: n x 8 kbit/s
    {{27, 21, 18, 15}, 32}, // set B: n x 32 kbit/s
};

// Programme type names by code, in international table 1 (Europe, RDS)
// and table 2 (North America, RBDS).
struct ProgrammeType {
    const char *europe;
    const char *northAmerica;
};
constexpr ProgrammeType kProgrammeTypes[32] = {
    {"No programme type", "No program type"},      // 0
    {"News", "News"},                              // 1
    {"Current Affairs", "Information"},            // 2
    {"Information", "Sports"},                     // 3
    {"Sport", "Talk"},                             // 4
    {"Education", "Rock"},                         // 5
    {"Drama", "Classic Rock"},                     // 6
    {"Culture", "Adult Hits"},                     // 7
    {"Science", "Soft Rock"},                      // 8
    {"Varied", "Top 40"},                          // 9
    {"Pop Music", "Country"},                      // 10
    {"Rock Music", "Oldies"},                      // 11
    {"Easy Listening Music", "Soft"},              // 12
    {"Light Classical", "Nostalgia"},              // 13
    {"Serious Classical", "Jazz"},                 // 14
    {"Other Music", "Classical"},                  // 15
    {"Weather/meteorology", "Rhythm and Blues"},   // 16
    {"Finance/Business", "Soft Rhythm and Blues"}, // 17
    {"Children's programmes", "Foreign Language"}, // 18
    {"Social Affairs", "Religious Music"},         // 19
    {"Religion", "Religious Talk"},                // 20
    {"Phone In", "Personality"},                   // 21
    {"Travel", "Public"},                          // 22
    {"Leisure", "College"},                        // 23
    {"Jazz Music", "Spanish Talk"},                // 24
    {"Country Music", "Spanish Music"},            // 25
    {"National Music", "Hip Hop"},                 // 26
    {"Oldies Music", nullptr},                     // 27
    {"Folk Music", nullptr},                       // 28
    {"Documentary", "Weather"},                    // 29
    {"Alarm Test", "Emergency Test"},              // 30
    {"Alarm", "Emergency"},                        // 31
};

// Languages 0x00-0x7F; nullptr marks reserved codes.
constexpr const char *kLanguages[128] = {
    // 0x00
    "unknown", "Albanian", "Breton", "Catalan", "Croatian", "Welsh", "Czech", "Danish",
    "German", "English", "Spanish", "Esperanto", "Estonian", "Basque", "Faroese", "French",
    // 0x10
    "Frisian", "Irish", "Gaelic", "Galician", "Icelandic", "Italian", "Sami", "Latin",
    "Latvian", "Luxembourgish", "Lithuanian", "Hungarian", "Maltese", "Dutch", "Norwegian", "Occitan",
    // 0x20
    "Polish", "Portuguese", "Romanian", "Romansh", "Serbian", "Slovak", "Slovene", "Finnish",
    "Swedish", "Turkish", "Flemish", "Walloon", nullptr, nullptr, nullptr, nullptr,
    // 0x30
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 0x40
    "background sound/clean feed", nullptr, nullptr, nullptr, nullptr, "Zulu", "Vietnamese", "Uzbek",
    "Urdu", "Ukrainian", "Thai", "Telugu", "Tatar", "Tamil", "Tajik", "Swahili",
    // 0x50
    "Sranan Tongo", "Somali", "Sinhala", "Shona", "Serbo-Croat", "Rusyn", "Russian", "Quechua",
    "Pashto", "Punjabi", "Persian", "Papiamento", "Oriya", "Nepali", "Ndebele", "Marathi",
    // 0x60
    "Moldavian", "Malay", "Malagasy", "Macedonian", "Lao", "Korean", "Khmer", "Kazakh",
    "Kannada", "Japanese", "Indonesian", "Hindi", "Hebrew", "Hausa", "Guarani", "Gujarati",
    // 0x70
    "Greek", "Georgian", "Fulani", "Dari", "Chuvash", "Chinese", "Burmese", "Bulgarian",
    "Bengali", "Belarusian", "Bambara", "Azerbaijani", "Assamese", "Armenian", "Arabic", "Amharic",
};

// A row of a sparse table. The code is stored beside its name, so rows can stand in any order; if
// a code appeared twice, the first row would win.
struct NamedCode {
    unsigned code;
    const char *name;
};

constexpr NamedCode kAudioComponentTypes[] = {
    {0, "DAB"},
    {1, "DAB background sound"},
    {2, "DAB multi-channel extension"},
    {63, "DAB+"},
};

// Codes without a row, such as 6 to 23, get nullptr from the search rather than a placeholder
// text.
constexpr NamedCode kDataComponentTypes[] = {
    {0, "unspecified data"},
    {1, "Traffic Message Channel (TMC)"},
    {2, "Emergency Warning System (EWS)"},
    {3, "Interactive Text Transmission System (ITTS)"},
    {4, "Paging"},
    {5, "Transparent Data Channel (TDC)"},
    {24, "MPEG-2 Transport Stream"},
    {59, "Embedded IP packets"},
    {60, "Multimedia Object Transfer (MOT)"},
    {61, "proprietary service"},
};

// The highest code, 0x44A, is 1098 in decimal, so a table indexed by code would need 1099 slots
// for these 13 names.
constexpr NamedCode kUserApplications[] = {
    {0x002, "MOT Slideshow"},
    {0x003, "MOT Broadcast Website"},
    {0x004, "TPEG"},
    {0x005, "DGPS"},
    {0x006, "TMC"},
    {0x007, "SPI (EPG)"},
    {0x008, "DAB Java"},
    {0x009, "DMB"},
    {0x00A, "IPDC services"},
    {0x00B, "Voice applications"},
    {0x00C, "Middleware"},
    {0x00D, "Filecasting"},
    {0x44A, "Journaline"},
};

// Bits 0-10 of the announcement flags; 11-15 are reserved.
constexpr const char *kAnnouncementTypes[16] = {
    "Alarm", "Road Traffic flash", "Transport flash", "Warning/Service",
    "News flash", "Area weather flash", "Event announcement", "Special event",
    "Programme Information", "Sport report", "Financial report", nullptr,
    nullptr, nullptr, nullptr, nullptr,
};

// Covers the four values of a 2-bit field; 2 and 3 have no name and give nullptr, just like a
// value outside the array.
constexpr const char *kFecSchemes[4] = {"none", "Reed-Solomon RS(204,188)", nullptr, nullptr};

// Country names by extended country code and country id: Europe and the
// Mediterranean (E0-E4) in full as far as assigned, and the larger
// countries of other regions.
struct EccCountries {
    uint8_t ecc;
    const char *names[15]; // country ids 1 to F; nullptr where none is assigned
};

constexpr EccCountries kCountries[] = {
    {0xE0, {"Germany", "Algeria", "Andorra", "Israel", "Italy",      // 1-5
            "Belgium", "Russia", "Palestine", "Albania", "Austria",  // 6-A
            "Hungary", "Malta", "Germany", nullptr, "Egypt"}},       // B-F
    {0xE1, {"Greece", "Cyprus", "San Marino", "Switzerland", "Jordan",    // 1-5
            "Finland", "Luxembourg", "Bulgaria", "Denmark", "Gibraltar",  // 6-A
            "Iraq", "United Kingdom", "Libya", "Romania", "France"}},     // B-F
    {0xE2, {"Morocco", "Czechia", "Poland", "Vatican City", "Slovakia",  // 1-5
            "Syria", "Tunisia", nullptr, "Liechtenstein", "Iceland",     // 6-A
            "Monaco", "Lithuania", "Serbia", "Spain", "Norway"}},        // B-F
    {0xE3, {"Montenegro", "Ireland", "Turkey", "North Macedonia", nullptr,  // 1-5
            nullptr, nullptr, "Netherlands", "Latvia", "Lebanon",           // 6-A
            "Azerbaijan", "Croatia", "Kazakhstan", "Sweden", "Belarus"}},   // B-F
    {0xE4, {"Moldova", "Estonia", "Kyrgyzstan", nullptr, nullptr,              // 1-5
            "Ukraine", "Kosovo", "Portugal", "Slovenia", "Armenia",            // 6-A
            nullptr, "Georgia", nullptr, nullptr, "Bosnia and Herzegovina"}},  // B-F
    {0xA0, {"United States", "United States", "United States", "United States", "United States",  // 1-5
            "United States", "United States", "United States", "United States", "United States",  // 6-A
            "United States", nullptr, "United States", "United States", nullptr}},                // B-F
    {0xA1, {nullptr, nullptr, nullptr, nullptr, nullptr,        // 1-5
            nullptr, nullptr, nullptr, nullptr, nullptr,        // 6-A
            "Canada", "Canada", "Canada", "Canada", nullptr}},  // B-F
    {0xA5, {nullptr, nullptr, nullptr, nullptr, nullptr,        // 1-5
            nullptr, nullptr, nullptr, nullptr, nullptr,        // 6-A
            "Mexico", nullptr, "Mexico", "Mexico", "Mexico"}},  // B-F
    {0xF0, {"Australia", "Australia", "Australia", "Australia", "Australia",  // 1-5
            "Australia", "Australia", "Australia", nullptr, nullptr,          // 6-A
            nullptr, nullptr, nullptr, nullptr, nullptr}},                    // B-F
};

// Linear search over a table whose length N is deduced from the array itself, so a new row needs
// no count to be updated.
template <size_t N>
const char *FindNamed(const NamedCode (&table)[N], unsigned code) {
    for (const NamedCode &entry : table)
        if (entry.code == code) return entry.name;
    return nullptr;
}

// Two cases give nullptr and callers can't tell them apart: a code past the end, such as 32 in a
// programme type table, and an empty slot, such as 27 in the North American one. The position is
// the code, so inserting or removing a name in the middle of a table would shift the meaning of
// those after it.
template <size_t N>
const char *Indexed(const char *const (&table)[N], unsigned code) {
    return code < N ? table[code] : nullptr;
}

} // namespace

// The index is the position in the table, so 35 gives 96 CUs, level 3 and 128 kbit/s.
const UepEntry *UepTableEntry(unsigned tableIndex) {
    return tableIndex < kUepTableSize ? &kUepTable[tableIndex] : nullptr;
}

// Counts how many units fit the size, then multiplies by the bit rate of one unit. Set A at level
// 3 takes 6 CUs per 8 kbit/s, so 72 CUs are 12 units, or 96 kbit/s; set B at level 1 turns 54 CUs
// into 2 units, or 64 kbit/s.
std::optional<unsigned> EepBitrateKbps(unsigned option, unsigned level, unsigned sizeCu) {
    // These tests must come before the table access: option selects the row, and level 0 would
    // make the unsigned level - 1 wrap round to a huge index.
    if (option >= std::size(kEepSets) || level < 1 || level > 4) return std::nullopt;
    const EepSet &set = kEepSets[option];
    unsigned perUnit = set.cuPerUnit[level - 1];
    // Zero needs its own test, as 0 % perUnit is 0 and would pass as a bit rate of 0. A remainder
    // means the size doesn't fit the level: 70 CUs at 6 per unit leave 4.
    if (sizeCu == 0 || sizeCu % perUnit != 0) return std::nullopt;
    return sizeCu / perUnit * set.unitKbps;
}

const char *ProgrammeTypeName(unsigned interTableId, unsigned code) {
    if (code >= std::size(kProgrammeTypes)) return nullptr;
    switch (interTableId) {
    case 1: return kProgrammeTypes[code].europe;
    case 2: return kProgrammeTypes[code].northAmerica;
    default: return nullptr;
    }
}

// Code 0 gives the text "unknown", not nullptr; nullptr is for reserved codes such as 0x2C and for
// codes from 0x80 up.
const char *LanguageName(unsigned code) { return Indexed(kLanguages, code); }

const char *AudioComponentTypeName(unsigned ascty) { return FindNamed(kAudioComponentTypes, ascty); }

const char *DataComponentTypeName(unsigned dscty) { return FindNamed(kDataComponentTypes, dscty); }

const char *UserApplicationName(unsigned uaType) { return FindNamed(kUserApplications, uaType); }

// Takes a bit number, not a mask: the flag value 0x0002 is bit 1, "Road Traffic flash", while
// passing 2 would name bit 2, "Transport flash".
const char *AnnouncementTypeName(unsigned bit) { return Indexed(kAnnouncementTypes, bit); }

const char *FecSchemeName(unsigned scheme) { return Indexed(kFecSchemes, scheme); }

const char *CountryName(unsigned ecc, unsigned countryId) {
    if (countryId < 1 || countryId > 15) return nullptr;
    for (const EccCountries &row : kCountries)
        if (row.ecc == ecc) return row.names[countryId - 1];
    return nullptr;
}
