/*
 * Writes the whole report of a run as one JSON object through a single JsonWriter. FormatJson
 * opens the object, writes the run's figures and then adds the MCI, its gaps, its capacity map,
 * the unlisted clusters and the FIG census as sections that may be null. The helpers write in
 * document order straight into the writer, so each Begin needs its End and a key must come right
 * before its value. Some helpers write a complete value, others only add fields to an object their
 * caller has opened.
 */
#include "report_json.h"

#include <cstdio>
#include <map>
#include <type_traits>

#include <demodsim.h>
#include <member_list.h>

#include "capacity.h"
#include "fig_census.h"
#include "hex_text.h"
#include "report_figs.h"
#include "json_writer.h"
#include "label_text.h"
#include "mci_summary.h"
#include "mci_view.h"

namespace {

// One member: an integer as a number, a measured value to three decimals,
// bytes as hex, other arrays (the SIds of a region) as arrays of numbers.
template <typename T>
void Member(JsonWriter &w, std::string_view key, const T &value) {
    // The order of the tests matters: a byte array also satisfies the general array test, so it
    // has to be caught first to come out as hex. With if constexpr only the chosen branch is
    // instantiated for T, which lets one template serve types that the other branches could not
    // compile.
    if constexpr (std::is_floating_point_v<T>) {
        w.RealField(key, value);
    } else if constexpr (std::is_array_v<T> && sizeof(std::remove_extent_t<T>) == 1) {
        w.Field(key, HexBytes(value));
    } else if constexpr (std::is_array_v<T>) {
        w.Key(key);
        w.BeginArray();
        for (const auto &element : value) w.Number(element);
        w.EndArray();
    } else {
        // The member must not be negative here, as the cast would wrap it: -1 would become
        // 18446744073709551615.
        w.Field(key, static_cast<uint64_t>(value));
    }
}

// "framesUsed" -> "frames_used": the keys of the tool's own figures.
std::string SnakeCase(std::string_view name) {
    // Each capital gets its own underscore, so "afBadCrc" becomes "af_bad_crc" but "ASCTy" would
    // become "_a_s_c_ty". This suits names in camel case only; the library's records therefore go
    // through JSON_MEMBERS, which keeps their spelling.
    std::string key;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            key += '_';
            c = static_cast<char>(c - 'A' + 'a');
        }
        key += c;
    }
    return key;
}

// The members of a record in the order given: a library record's under
// its own names (JSON_MEMBERS), the tool's figures in snake case.
#define JSON_MEMBER_(name) Member(member_list_writer_, #name, member_list_record_.name);
#define JSON_SNAKE_MEMBER_(name) Member(member_list_writer_, SnakeCase(#name), member_list_record_.name);
// The lambda gives the record and the writer the fixed names that JSON_MEMBER_ refers to, and
// evaluates both arguments once. Member names are turned into keys by the preprocessor, so
// renaming a field in a record also renames its JSON key. The object must already be open.
#define JSON_MEMBERS(writer, record, ...)                                                                              \
    [](JsonWriter &member_list_writer_, const auto &member_list_record_) {                                             \
        FOR_EACH_MEMBER(JSON_MEMBER_, __VA_ARGS__)                                                                     \
    }(writer, record)
#define JSON_SNAKE_MEMBERS(writer, record, ...)                                                                        \
    [](JsonWriter &member_list_writer_, const auto &member_list_record_) {                                             \
        FOR_EACH_MEMBER(JSON_SNAKE_MEMBER_, __VA_ARGS__)                                                               \
    }(writer, record)

// The label field as bytes, then its decoded text and short label, then
// the flags and the character set.
void LabelFields(JsonWriter &w, const std::string &prefix, const uint8_t (&label)[16], uint16_t flags, uint8_t charset) {
    // The prefix keeps the keys apart where they differ by record: "EnsLabel" gives EnsLabel,
    // EnsLabelText, EnsLabelShort and so on, while services and components use "Label".
    LabelText decoded = DecodeLabel(label, flags, charset);
    w.Field(prefix, HexBytes(label));
    w.Field(prefix + "Text", decoded.text);
    w.Field(prefix + "Short", decoded.shortText);
    w.Field(prefix + "CharFlags", flags);
    w.Field(prefix + "Charset", charset);
    // The note appears only for a set that the decoder does not know. The set's number is the
    // upper half of the byte, so 0x70 is reported as 7.
    if (!decoded.knownCharset)
        w.Field(prefix + "CharsetNote",
                "character set " + std::to_string(charset >> 4) + " is not assigned: read as EBU Latin");
}

// NumUserApps is written as received, but the array stops at the 6 entries a record can hold. With
// a count of 8 the reader sees 8 beside 6 objects.
void UserApps(JsonWriter &w, uint8_t numUserApps, const UserApp (&apps)[6]) {
    w.Field("NumUserApps", numUserApps);
    w.Key("UserApps");
    w.BeginArray();
    for (unsigned i = 0; i < numUserApps && i < 6; ++i) {
        const UserApp &app = apps[i];
        w.BeginObject();
        JSON_MEMBERS(w, app, UAType, UADataLen);
        // The length is capped at the 23 bytes read at most from UAData, while UADataLen above
        // keeps the value of the record.
        w.Field("UAData", HexBytes(app.UAData, app.UADataLen < 23 ? app.UADataLen : 23));
        w.EndObject();
    }
    w.EndArray();
}

// Fields that the stream, FIDC and packet nodes all have under the same names. The nodes are
// separate types, hence the template; it adds to an object the caller has opened, and sets the
// order of the first keys.
template <typename Node>
void ComponentHead(JsonWriter &w, const Node &n) {
    JSON_MEMBERS(w, n, LabelValid);
    LabelFields(w, "Label", n.Label, n.LabelCharFlags, n.LabelCharset);
    JSON_MEMBERS(w, n, Language, SCIdS);
}

// The sub-channel organisation as the node stores it, for stream and packet components. Fidc does
// not call it, and writes no sub-channel keys.
template <typename Node>
void SubChannelFields(JsonWriter &w, const Node &n) {
    JSON_MEMBERS(w, n, StartAddr, SubChForm, OptProtLevel, TableIndex, SubChSize);
}

// The two stream nodes share one layout; only the name of byte 0x1A differs.
template <typename Node> void StreamComponent(JsonWriter &w, const Node &n, const char *typeName, uint8_t type) {
    w.BeginObject();
    ComponentHead(w, n);
    w.Field(typeName, type);
    JSON_MEMBERS(w, n, SubChId, PSFlag, CAFlag);
    SubChannelFields(w, n);
    UserApps(w, n.NumUserApps, n.UserApps);
    w.EndObject();
}

// These wrappers give both stream types the signature that List expects and name the type field
// that differs.
void StreamAudio(JsonWriter &w, const StmAudNode &n) { StreamComponent(w, n, "ASCTy", n.ASCTy); }
void StreamData(JsonWriter &w, const StmDataNode &n) { StreamComponent(w, n, "DSCTy", n.DSCTy); }

void Fidc(JsonWriter &w, const FIDCNode &n) {
    w.BeginObject();
    ComponentHead(w, n);
    JSON_MEMBERS(w, n, FIDCId, DSCTy, PSFlag, CAFlag);
    UserApps(w, n.NumUserApps, n.UserApps);
    w.EndObject();
}

// The sub-channel fields are written even if the packet-mode data never arrived; what is missing
// then shows up in the "missing" section, not here.
void Packet(JsonWriter &w, const SCNode &n) {
    w.BeginObject();
    ComponentHead(w, n);
    JSON_MEMBERS(w, n, SCId, SubChId, DSCTy, PSFlag, CAFlag, PacketAddr);
    SubChannelFields(w, n);
    JSON_MEMBERS(w, n, FECScheme, SCCAFlag, DGFlag, SCCA);
    UserApps(w, n.NumUserApps, n.UserApps);
    w.EndObject();
}

// Follows the Next pointers until null, so an empty list gives an empty array and not null. The
// nodes are only read and remain owned by the MCI.
template <typename Node, typename Writer>
void List(JsonWriter &w, const char *key, const Node *first, Writer writeNode) {
    w.Key(key);
    w.BeginArray();
    for (const Node *n = first; n != nullptr; n = n->Next) writeNode(w, *n);
    w.EndArray();
}

// The switching of one cluster: a service's slot (FIG 0/19 stored in the
// MCI) and a cluster that no service lists (seen in the FIGs only).
void SwitchFields(JsonWriter &w, uint16_t aswFlags, uint8_t newFlag, uint8_t regionFlag, uint8_t subChId,
                  uint8_t regionId) {
    // Opens no object itself, because the two callers put a different first field ahead of these:
    // Valid for a service's slot, the cluster number for an unlisted cluster.
    w.Field("ASwFlags", aswFlags);
    w.Field("NewFlag", newFlag);
    w.Field("RegionFlag", regionFlag);
    w.Field("SubChId", subChId);
    w.Field("RegionId", regionId);
}

// One service with its components nested below it. Values are written whether or not their Valid
// flag is set, so a reader has to look at LabelValid, ProgNumValid, ProgTypeValid or
// AnnSupportValid before using the fields that follow it.
void Service(JsonWriter &w, const ServiceNode &s) {
    w.BeginObject();
    JSON_MEMBERS(w, s, PDFlag, SId, NumSCs, LabelValid);
    LabelFields(w, "Label", s.Label, s.LabelCharFlags, s.LabelCharset);
    JSON_MEMBERS(w, s, ProgNumValid, PNSId, PNum, ContinuationFlag, UpdateFlag, NewSId, NewPNum, ProgNumFigHeader,
                 ProgNumRaw);
    JSON_MEMBERS(w, s, ProgTypeValid, PTySId, SDFlag, PTyPSFlag, LFlag, CCFlag, Language, IntCode, CompCode,
                 ProgTypeFigHeader, ProgTypeRaw);

    // Bounds both loops below to 23 entries, whatever the record claims. NumClusters itself is
    // written without the cap.
    unsigned clusters = s.NumClusters < 23 ? s.NumClusters : 23;
    JSON_MEMBERS(w, s, AnnSupportValid, ASuSId, ASuFlags, NumClusters);
    w.Key("ClusterIds");
    w.BeginArray();
    for (unsigned j = 0; j < clusters; ++j) w.Number(s.ClusterIds[j]);
    w.EndArray();
    JSON_MEMBERS(w, s, AnnSupportFigHeader, AnnSupportRaw);
    w.Key("AnnSwitches");
    w.BeginArray();
    // AnnSwitches runs parallel to ClusterIds: entry j is the switching of cluster j of that
    // array. Slots without valid switching are written too, since leaving them out would shift the
    // later ones.
    for (unsigned j = 0; j < clusters; ++j) {
        const AnnSwitch &sw = s.AnnSwitches[j];
        w.BeginObject();
        JSON_MEMBERS(w, sw, Valid);
        SwitchFields(w, sw.ASwFlags, sw.NewFlag, sw.RegionFlag, sw.SubChId, sw.RegionId);
        w.EndObject();
    }
    w.EndArray();

    List(w, "StmAudList", s.StmAudList, StreamAudio);
    List(w, "StmDataList", s.StmDataList, StreamData);
    List(w, "FIDCList", s.FIDCList, Fidc);
    List(w, "SCList", s.SCList, Packet);
    w.EndObject();
}

// The ensemble's own fields first, then the regions, then the services. Region slots are written
// even when not valid, so the array keeps a fixed length and the reader goes by each slot's Valid.
void Mci(JsonWriter &w, const MCI &mci) {
    w.BeginObject();
    JSON_MEMBERS(w, mci, EId, EnsLabelValid);
    LabelFields(w, "EnsLabel", mci.EnsLabel, mci.EnsLabelCharFlags, mci.EnsLabelCharset);
    JSON_MEMBERS(w, mci, DateTimeValid, MJD, LSI, ConfInd, UTCFlag, Hours, Minutes, Seconds, Milliseconds);
    JSON_MEMBERS(w, mci, CountryValid, CountryPD, ExtFlag, LTOUnique, EnsLTO, EnsECC, InterTableId);
    w.Key("Regions");
    w.BeginArray();
    for (const RegionLTO &region : mci.Regions) {
        w.BeginObject();
        JSON_MEMBERS(w, region, Valid, NumServices, LTO, ECC, SIds);
        w.EndObject();
    }
    w.EndArray();

    w.Key("ServiceList");
    w.BeginArray();
    for (const ServiceNode *s : ServicesOf(mci)) Service(w, *s);
    w.EndArray();
    w.EndObject();
}

void ServiceRefs(JsonWriter &w, const char *key, const std::vector<ServiceRef> &services) {
    w.Key(key);
    w.BeginArray();
    for (const ServiceRef &s : services) w.Number(s.sid);
    w.EndArray();
}

// The key of each entry tells which number it holds: a packet component is named by its SCId,
// another by its SubChId. The service's SId goes with it to show where the component belongs.
void ComponentRefs(JsonWriter &w, const char *key, const std::vector<ComponentRef> &components) {
    w.Key(key);
    w.BeginArray();
    for (const ComponentRef &c : components) {
        w.BeginObject();
        w.Field("SId", c.service.sid);
        w.Field(c.packet ? "SCId" : "SubChId", c.key);
        w.EndObject();
    }
    w.EndArray();
}

// Puts the result of FindGaps into keys. The flag under "ensemble_label" is true when the label is
// missing, the opposite sense of "complete".
void Missing(JsonWriter &w, const MCI &mci, unsigned countUsed) {
    MciGaps gaps = FindGaps(mci);
    w.BeginObject();
    w.Key("complete");
    w.Bool(gaps.Complete());
    w.Key("ensemble_label");
    w.Bool(gaps.ensembleLabelMissing);
    ServiceRefs(w, "services_without_label", gaps.servicesWithoutLabel);
    ComponentRefs(w, "components_without_subchannel", gaps.componentsWithoutSubChannel);
    ComponentRefs(w, "packet_components_without_packet_data", gaps.packetComponentsWithoutPacketData);
    w.Key("suggested_count");
    // A suggestion is given only if it can help: null when nothing is missing, and also when the
    // suggested count is not above the one just used.
    if (gaps.Complete() || SuggestedCount(countUsed) <= countUsed)
        w.Null();
    else
        w.Number(SuggestedCount(countUsed));
    w.Field("summary", DescribeGaps(gaps, countUsed));
    w.EndObject();
}

// Adds start, end and size to an open object. The end is inclusive, so start 460 with size 404
// ends at 863. A size of 0 has no last unit, and 0 + 0 - 1 would wrap to the largest unsigned
// value, hence the null.
void Range(JsonWriter &w, unsigned first, unsigned size) {
    w.Field("start", first);
    w.Key("end");
    if (size == 0)
        w.Null();
    else
        w.Number(first + size - 1);
    w.Field("size", size);
}

// The capacity map in units, with ranges written by Range in the three places that have one.
// Sub-channels that could not be placed appear only as numbers under "unplaced", because they have
// no start or size to report.
void Capacity(JsonWriter &w, const MCI &mci) {
    CapacityMap map = MapCapacity(mci);
    w.BeginObject();
    w.Field("total", map.total);
    w.Field("used", map.used);
    w.Field("free", map.Free());
    w.Key("subchannels");
    w.BeginArray();
    for (const PlacedSubChannel &s : map.subChannels) {
        w.BeginObject();
        w.Field("SubChId", s.subChId);
        Range(w, s.start, s.size);
        w.Field("beyond_end", s.beyondEnd);
        w.Field("protection", s.protection);
        w.Key("bitrate_kbps");
        // The rate is optional, and null keeps "none given" apart from a rate of 0.
        if (s.bitrateKbps)
            w.Number(*s.bitrateKbps);
        else
            w.Null();
        w.EndObject();
    }
    w.EndArray();
    w.Key("free_ranges");
    w.BeginArray();
    for (const CuRange &r : map.freeRanges) {
        w.BeginObject();
        Range(w, r.first, r.Size());
        w.EndObject();
    }
    w.EndArray();
    w.Key("overlaps");
    w.BeginArray();
    for (const CuOverlap &o : map.overlaps) {
        w.BeginObject();
        w.Key("SubChIds");
        w.BeginArray();
        // The pair holds the numbers of the two sub-channels; the range after it is the stretch
        // they share.
        w.Number(o.first);
        w.Number(o.second);
        w.EndArray();
        Range(w, o.range.first, o.range.Size());
        w.EndObject();
    }
    w.EndArray();
    w.Key("unplaced");
    w.BeginArray();
    for (uint8_t id : map.unplaced) w.Number(id);
    w.EndArray();
    w.EndObject();
}

void UnlistedClustersJson(JsonWriter &w, const std::map<uint8_t, ClusterSwitch> &clusters) {
    w.BeginArray();
    // The map iterates by ascending cluster number, so the array is sorted without further work.
    for (const auto &[id, sw] : clusters) {
        w.BeginObject();
        w.Field("cluster", id);
        SwitchFields(w, sw.aswFlags, sw.newFlag, sw.regionFlag, sw.subChId, sw.regionId);
        w.EndObject();
    }
    w.EndArray();
}

// A part of the report that a run may not have: null then.
template <typename Write>
void Section(JsonWriter &w, const char *key, bool present, Write write) {
    // The key is written in any case, so the report keeps its shape. write runs only if the part
    // is present, which is what allows the callers' lambdas to dereference mci and the census
    // without a test; it has to write exactly one value.
    w.Key(key);
    if (present) {
        write();
    } else {
        w.Null();
    }
}

// The switch has no default, so a compiler can warn when an outcome is added without a name. The
// return after it serves a value outside the enumerators.
const char *OutcomeName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Complete: return "complete";
    case RunOutcome::TimedOut: return "timed_out";
    case RunOutcome::InputEnded: return "recording_ended";
    }
    return "unknown";
}

const char *FormatName(int format) {
    switch (format) {
    case DEMODSIM_FORMAT_FIC: return "fic";
    case DEMODSIM_FORMAT_ETI: return "eti";
    case DEMODSIM_FORMAT_EDI: return "edi";
    case DEMODSIM_FORMAT_PCAP: return "pcap";
    case DEMODSIM_FORMAT_IQ: return "iq";
    default: return "none";
    }
}

} // namespace

// mci may be null, in which case the run's figures are still written and the sections that depend
// on it become null. The order of the calls is the order of the keys.
std::string FormatJson(const MCI *mci, const ReportContext &context, JsonLayout layout) {
    const RunResult &run = context.run;
    JsonWriter w;
    w.BeginObject();
    w.Field("format_version", kJsonFormatVersion);
    w.Field("library_version", ENSCAN_VERSION_STRING);
    w.Field("recording", context.recordingName);
    w.Key("run");
    w.BeginObject();
    w.Field("get_mci_result", static_cast<uint64_t>(run.getMciResult));
    w.Field("outcome", OutcomeName(run.outcome));
    w.Field("count", run.countUsed);
    w.Field("timeout_ms", run.timeoutMs);
    w.Field("pace", context.pace);
    w.Field("fibs_delivered", run.counters.fibsDelivered);
    w.Field("bit_errors_injected", run.counters.bitErrorsInjected);
    w.Field("recording_format", FormatName(run.counters.recordingFormat));
    w.Field("transmission_mode", static_cast<uint64_t>(run.counters.transmissionMode));
    w.Field("fibs_in_recording", run.counters.fibsInRecording);
    const InputCounters &input = run.counters.input;
    w.Key("input");
    w.BeginObject();
    JSON_SNAKE_MEMBERS(w, input, framesUsed, fibsUsed, damagedSkipped, bytesSkipped);
    // Written by hand since the key differs from the member's name: the snake case macro would
    // give "resyncs". The macro calls around it are split to keep this key in its place.
    w.Field("resynchronisations", input.resyncs);
    JSON_SNAKE_MEMBERS(w, input, tailBytes);
    w.Field("fibs_crc_good", run.counters.goodFibsDelivered);
    JSON_SNAKE_MEMBERS(w, input, afBadCrc, pftFragments, pftFragmentsLost, pftFragmentsDropped, packetsRebuilt,
                       packetsLost);
    // Unlike the sections below, this key is left out altogether when the run has no radio
    // figures.
    if (const RadioFigures &radio = run.counters.radio; radio.present) {
        w.Key("radio");
        w.BeginObject();
        JSON_SNAKE_MEMBERS(w, radio, mode, frequencyOffsetHz, frequencyOffsetPpm, sampleRateOffsetPpm, snrDb,
                           secondsOfSamples, frames, syncLosses, fibs, fibsCrcGood);
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    Section(w, "mci", mci, [&] { Mci(w, *mci); });
    Section(w, "missing", mci, [&] { Missing(w, *mci, run.countUsed); });
    Section(w, "capacity", mci, [&] { Capacity(w, *mci); });
    // Needs both the MCI, to know which clusters the services list, and the census that saw the
    // switching.
    Section(w, "unlisted_clusters", mci && context.census,
            [&] { UnlistedClustersJson(w, UnlistedClusters(*mci, *context.census)); });
    // Depends on the census and the option, not on the MCI, so a run that ended without an MCI can
    // still show its FIGs.
    Section(w, "figs", context.showFigs && context.census,
            [&] { WriteFigCensusJson(w, *context.census, run.counters.transmissionMode); });
    w.EndObject();
    return layout == JsonLayout::Indented ? w.Take() : w.TakeLine();
}
