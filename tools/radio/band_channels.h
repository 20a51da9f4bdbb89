// The DAB channel raster: the Band III blocks 5A-13F and the L-band blocks
// LA-LW with their centre frequencies, looked up by name, in ranges and lists
// (--channel, --channels), and the frequencies a user writes (--frequency).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

struct BandChannel {
    const char *name;     // "12C", "LA": upper case, as the raster names them
    uint32_t frequencyHz; // centre frequency
};

// Every channel in raster order: the 38 Band III blocks 5A to 13F, then the
// 23 L-band blocks LA to LW. Ranges run in this order.
std::span<const BandChannel> BandChannels();

// The Band III blocks offset for some countries (10N, 11N, 12N): found by
// name, never part of a range.
std::span<const BandChannel> OffsetBandChannels();

// The channel of that name (any case, surrounding blanks ignored); nullptr
// when there is none.
const BandChannel *FindBandChannel(std::string_view name);

// As FindBandChannel; an unknown name gives false and one line in *problem
// that lists the valid names.
bool LookupBandChannel(std::string_view name, BandChannel *channel, std::string *problem);

// "5A 5B ... 13F LA ... LW", and the offset blocks: for messages and help.
std::string BandChannelNames();

// A --channels value: names and ranges ("5A-13F") separated by commas
// ("11D,12C", "5A-5D,LA"), in the order written, each channel once. False
// with one line in *problem for an unknown name, an empty item, or a range
// that runs backwards.
bool ParseBandChannelList(std::string_view text, std::vector<BandChannel> *channels, std::string *problem);

// A --frequency value in Hz, as "227360000", "227.360M", "227.36MHz",
// "227360k", "1.45296G" (suffixes in any case, "Hz" optional, a blank before the unit allowed), rounded to the
// nearest Hz. False with one line in *problem when it is not a number with
// such a suffix or lies outside 1 Hz .. 4294967295 Hz (what a tuner command
// carries).
bool ParseFrequency(std::string_view text, uint32_t *hz, std::string *problem);

// "227.360 MHz": a frequency as the reports show it (kHz resolution).
std::string FormatFrequency(uint32_t hz);

} // namespace radio
