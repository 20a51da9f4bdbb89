/*
 * Turns numeric codes of DAB signalling into names, sub-channel properties and bit rates by
 * reading constant tables. Dense code ranges use the code as the array index, through Indexed(),
 * while sparse ones are lists of code and name searched by FindNamed(); countries need a pair of
 * codes and have their own search. The results are pointers to constants that last as long as the
 * program, so callers don't free them, except the EEP bit rate, which is calculated. No lookup
 * changes any state, so they can be called in any order.
 */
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

// International table 1: the European (RDS) programme types.
constexpr const char *kProgrammeTypesEurope[32] = {
    "No programme type", "News", "Current Affairs", "Information",
    "Sport", "Education", "Drama", "Culture",
    "Science", "Varied", "Pop Music", "Rock Music",
    "Easy Listening Music", "Light Classical", "Serious Classical", "Other Music",
    "Weather/meteorology", "Finance/Business", "Children's programmes", "Social Affairs",
    "Religion", "Phone In", "Travel", "Leisure",
    "Jazz Music", "Country Music", "National Music", "Oldies Music",
    "Folk Music", "Documentary", "Alarm Test", "Alarm",
};

// International table 2: the North American (RBDS) programme types.
constexpr const char *kProgrammeTypesNorthAmerica[32] = {
    "No program type", "News", "Information", "Sports",
    "Talk", "Rock", "Classic Rock", "Adult Hits",
    "Soft Rock", "Top 40", "Country", "Oldies",
    "Soft", "Nostalgia", "Jazz", "Classical",
    "Rhythm and Blues", "Soft Rhythm and Blues", "Foreign Language", "Religious Music",
    "Religious Talk", "Personality", "Public", "College",
    "Spanish Talk", "Spanish Music", "Hip Hop", nullptr,
    nullptr, "Weather", "Emergency Test", "Emergency",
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

// Neither code identifies a country alone: id 0x1 is Germany under 0xE0 but Greece under 0xE1. Ids
// can also share a name, as 0x1 and 0xD under 0xE0 do, so a name can't be turned back into one id.
struct Country {
    uint8_t ecc;
    uint8_t countryId;
    const char *name;
};

// Extended country codes E0-E4 (Europe and the Mediterranean) in full as
// far as assigned, and the larger countries of other regions.
constexpr Country kCountries[] = {
    {0xE0, 0x1, "Germany"},      {0xE0, 0x2, "Algeria"},     {0xE0, 0x3, "Andorra"},
    {0xE0, 0x4, "Israel"},       {0xE0, 0x5, "Italy"},       {0xE0, 0x6, "Belgium"},
    {0xE0, 0x7, "Russia"},       {0xE0, 0x8, "Palestine"},   {0xE0, 0x9, "Albania"},
    {0xE0, 0xA, "Austria"},      {0xE0, 0xB, "Hungary"},     {0xE0, 0xC, "Malta"},
    {0xE0, 0xD, "Germany"},      {0xE0, 0xF, "Egypt"},
    {0xE1, 0x1, "Greece"},       {0xE1, 0x2, "Cyprus"},      {0xE1, 0x3, "San Marino"},
    {0xE1, 0x4, "Switzerland"},  {0xE1, 0x5, "Jordan"},      {0xE1, 0x6, "Finland"},
    {0xE1, 0x7, "Luxembourg"},   {0xE1, 0x8, "Bulgaria"},    {0xE1, 0x9, "Denmark"},
    {0xE1, 0xA, "Gibraltar"},    {0xE1, 0xB, "Iraq"},        {0xE1, 0xC, "United Kingdom"},
    {0xE1, 0xD, "Libya"},        {0xE1, 0xE, "Romania"},     {0xE1, 0xF, "France"},
    {0xE2, 0x1, "Morocco"},      {0xE2, 0x2, "Czechia"},     {0xE2, 0x3, "Poland"},
    {0xE2, 0x4, "Vatican City"}, {0xE2, 0x5, "Slovakia"},    {0xE2, 0x6, "Syria"},
    {0xE2, 0x7, "Tunisia"},      {0xE2, 0x9, "Liechtenstein"}, {0xE2, 0xA, "Iceland"},
    {0xE2, 0xB, "Monaco"},       {0xE2, 0xC, "Lithuania"},   {0xE2, 0xD, "Serbia"},
    {0xE2, 0xE, "Spain"},        {0xE2, 0xF, "Norway"},
    {0xE3, 0x1, "Montenegro"},   {0xE3, 0x2, "Ireland"},     {0xE3, 0x3, "Turkey"},
    {0xE3, 0x4, "North Macedonia"}, {0xE3, 0x8, "Netherlands"}, {0xE3, 0x9, "Latvia"},
    {0xE3, 0xA, "Lebanon"},      {0xE3, 0xB, "Azerbaijan"},  {0xE3, 0xC, "Croatia"},
    {0xE3, 0xD, "Kazakhstan"},   {0xE3, 0xE, "Sweden"},      {0xE3, 0xF, "Belarus"},
    {0xE4, 0x1, "Moldova"},      {0xE4, 0x2, "Estonia"},     {0xE4, 0x3, "Kyrgyzstan"},
    {0xE4, 0x6, "Ukraine"},      {0xE4, 0x7, "Kosovo"},      {0xE4, 0x8, "Portugal"},
    {0xE4, 0x9, "Slovenia"},     {0xE4, 0xA, "Armenia"},     {0xE4, 0xC, "Georgia"},
    {0xE4, 0xF, "Bosnia and Herzegovina"},
    {0xA0, 0x1, "United States"}, {0xA0, 0x2, "United States"}, {0xA0, 0x3, "United States"},
    {0xA0, 0x4, "United States"}, {0xA0, 0x5, "United States"}, {0xA0, 0x6, "United States"},
    {0xA0, 0x7, "United States"}, {0xA0, 0x8, "United States"}, {0xA0, 0x9, "United States"},
    {0xA0, 0xA, "United States"}, {0xA0, 0xB, "United States"}, {0xA0, 0xD, "United States"},
    {0xA0, 0xE, "United States"},
    {0xA1, 0xB, "Canada"},       {0xA1, 0xC, "Canada"},      {0xA1, 0xD, "Canada"},
    {0xA1, 0xE, "Canada"},
    {0xA5, 0xB, "Mexico"},       {0xA5, 0xD, "Mexico"},      {0xA5, 0xE, "Mexico"},
    {0xA5, 0xF, "Mexico"},
    {0xF0, 0x1, "Australia"},    {0xF0, 0x2, "Australia"},   {0xF0, 0x3, "Australia"},
    {0xF0, 0x4, "Australia"},    {0xF0, 0x5, "Australia"},   {0xF0, 0x6, "Australia"},
    {0xF0, 0x7, "Australia"},    {0xF0, 0x8, "Australia"},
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

// The same code means different things in the two tables: 10 is "Pop Music" in table 1 and
// "Country" in table 2. With another table id no code has a name.
const char *ProgrammeTypeName(unsigned interTableId, unsigned code) {
    switch (interTableId) {
    case 1: return Indexed(kProgrammeTypesEurope, code);
    case 2: return Indexed(kProgrammeTypesNorthAmerica, code);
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

// The parameters are compared at full width with the stored bytes, so an ecc of 0x1E0 matches
// nothing instead of being cut to 0xE0. A pair without a row, such as 0xE0 with 0xE, gives
// nullptr.
const char *CountryName(unsigned ecc, unsigned countryId) {
    for (const Country &country : kCountries)
        if (country.ecc == ecc && country.countryId == countryId) return country.name;
    return nullptr;
}
