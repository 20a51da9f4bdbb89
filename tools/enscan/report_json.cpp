#include "report_json.h"

#include <cstdio>
#include <map>

#include <demodsim.h>

#include "capacity.h"
#include "fig_census.h"
#include "hex_text.h"
#include "report_figs.h"
#include "json_writer.h"
#include "label_text.h"
#include "mci_summary.h"
#include "mci_view.h"

namespace {

// The label field as bytes, then its decoded text and short label, then
// the flags and the character set.
void LabelFields(JsonWriter &w, const std::string &prefix, const uint8_t (&label)[16], uint16_t flags, uint8_t charset) {
    LabelText decoded = DecodeLabel(label, flags, charset);
    w.Field(prefix, HexBytes(label));
    w.Field(prefix + "Text", decoded.text);
    w.Field(prefix + "Short", decoded.shortText);
    w.Field(prefix + "CharFlags", flags);
    w.Field(prefix + "Charset", charset);
    if (!decoded.knownCharset)
        w.Field(prefix + "CharsetNote",
                "character set " + std::to_string(charset >> 4) + " is not assigned: read as EBU Latin");
}

void UserApps(JsonWriter &w, uint8_t numUserApps, const UserApp (&apps)[6]) {
    w.Field("NumUserApps", numUserApps);
    w.Key("UserApps");
    w.BeginArray();
    for (unsigned i = 0; i < numUserApps && i < 6; ++i) {
        const UserApp &app = apps[i];
        w.BeginObject();
        w.Field("UAType", app.UAType);
        w.Field("UADataLen", app.UADataLen);
        w.Field("UAData", HexBytes(app.UAData, app.UADataLen < 23 ? app.UADataLen : 23));
        w.EndObject();
    }
    w.EndArray();
}

template <typename Node>
void ComponentHead(JsonWriter &w, const Node &n) {
    w.Field("LabelValid", n.LabelValid);
    LabelFields(w, "Label", n.Label, n.LabelCharFlags, n.LabelCharset);
    w.Field("Language", n.Language);
    w.Field("SCIdS", n.SCIdS);
}

template <typename Node>
void SubChannelFields(JsonWriter &w, const Node &n) {
    w.Field("StartAddr", n.StartAddr);
    w.Field("SubChForm", n.SubChForm);
    w.Field("OptProtLevel", n.OptProtLevel);
    w.Field("TableIndex", n.TableIndex);
    w.Field("SubChSize", n.SubChSize);
}

// The two stream nodes share one layout; only the name of byte 0x1A differs.
template <typename Node> void StreamComponent(JsonWriter &w, const Node &n, const char *typeName, uint8_t type) {
    w.BeginObject();
    ComponentHead(w, n);
    w.Field(typeName, type);
    w.Field("SubChId", n.SubChId);
    w.Field("PSFlag", n.PSFlag);
    w.Field("CAFlag", n.CAFlag);
    SubChannelFields(w, n);
    UserApps(w, n.NumUserApps, n.UserApps);
    w.EndObject();
}

void StreamAudio(JsonWriter &w, const StmAudNode &n) { StreamComponent(w, n, "ASCTy", n.ASCTy); }
void StreamData(JsonWriter &w, const StmDataNode &n) { StreamComponent(w, n, "DSCTy", n.DSCTy); }

void Fidc(JsonWriter &w, const FIDCNode &n) {
    w.BeginObject();
    ComponentHead(w, n);
    w.Field("FIDCId", n.FIDCId);
    w.Field("DSCTy", n.DSCTy);
    w.Field("PSFlag", n.PSFlag);
    w.Field("CAFlag", n.CAFlag);
    UserApps(w, n.NumUserApps, n.UserApps);
    w.EndObject();
}

void Packet(JsonWriter &w, const SCNode &n) {
    w.BeginObject();
    ComponentHead(w, n);
    w.Field("SCId", n.SCId);
    w.Field("SubChId", n.SubChId);
    w.Field("DSCTy", n.DSCTy);
    w.Field("PSFlag", n.PSFlag);
    w.Field("CAFlag", n.CAFlag);
    w.Field("PacketAddr", n.PacketAddr);
    SubChannelFields(w, n);
    w.Field("FECScheme", n.FECScheme);
    w.Field("SCCAFlag", n.SCCAFlag);
    w.Field("DGFlag", n.DGFlag);
    w.Field("SCCA", n.SCCA);
    UserApps(w, n.NumUserApps, n.UserApps);
    w.EndObject();
}

template <typename Node, typename Writer>
void List(JsonWriter &w, const char *key, const Node *first, Writer writeNode) {
    w.Key(key);
    w.BeginArray();
    for (const Node *n = first; n != nullptr; n = n->Next) writeNode(w, *n);
    w.EndArray();
}

void Service(JsonWriter &w, const ServiceNode &s) {
    w.BeginObject();
    w.Field("PDFlag", s.PDFlag);
    w.Field("SId", s.SId);
    w.Field("NumSCs", s.NumSCs);
    w.Field("LabelValid", s.LabelValid);
    LabelFields(w, "Label", s.Label, s.LabelCharFlags, s.LabelCharset);

    w.Field("ProgNumValid", s.ProgNumValid);
    w.Field("PNSId", s.PNSId);
    w.Field("PNum", s.PNum);
    w.Field("ContinuationFlag", s.ContinuationFlag);
    w.Field("UpdateFlag", s.UpdateFlag);
    w.Field("NewSId", s.NewSId);
    w.Field("NewPNum", s.NewPNum);
    w.Field("ProgNumFigHeader", s.ProgNumFigHeader);
    w.Field("ProgNumRaw", HexBytes(s.ProgNumRaw));

    w.Field("ProgTypeValid", s.ProgTypeValid);
    w.Field("PTySId", s.PTySId);
    w.Field("SDFlag", s.SDFlag);
    w.Field("PTyPSFlag", s.PTyPSFlag);
    w.Field("LFlag", s.LFlag);
    w.Field("CCFlag", s.CCFlag);
    w.Field("Language", s.Language);
    w.Field("IntCode", s.IntCode);
    w.Field("CompCode", s.CompCode);
    w.Field("ProgTypeFigHeader", s.ProgTypeFigHeader);
    w.Field("ProgTypeRaw", HexBytes(s.ProgTypeRaw));

    unsigned clusters = s.NumClusters < 23 ? s.NumClusters : 23;
    w.Field("AnnSupportValid", s.AnnSupportValid);
    w.Field("ASuSId", s.ASuSId);
    w.Field("ASuFlags", s.ASuFlags);
    w.Field("NumClusters", s.NumClusters);
    w.Key("ClusterIds");
    w.BeginArray();
    for (unsigned j = 0; j < clusters; ++j) w.Number(s.ClusterIds[j]);
    w.EndArray();
    w.Field("AnnSupportFigHeader", s.AnnSupportFigHeader);
    w.Field("AnnSupportRaw", HexBytes(s.AnnSupportRaw));
    w.Key("AnnSwitches");
    w.BeginArray();
    for (unsigned j = 0; j < clusters; ++j) {
        const AnnSwitch &sw = s.AnnSwitches[j];
        w.BeginObject();
        w.Field("Valid", sw.Valid);
        w.Field("ASwFlags", sw.ASwFlags);
        w.Field("NewFlag", sw.NewFlag);
        w.Field("RegionFlag", sw.RegionFlag);
        w.Field("SubChId", sw.SubChId);
        w.Field("RegionId", sw.RegionId);
        w.EndObject();
    }
    w.EndArray();

    List(w, "StmAudList", s.StmAudList, StreamAudio);
    List(w, "StmDataList", s.StmDataList, StreamData);
    List(w, "FIDCList", s.FIDCList, Fidc);
    List(w, "SCList", s.SCList, Packet);
    w.EndObject();
}

void Mci(JsonWriter &w, const MCI &mci) {
    w.BeginObject();
    w.Field("EId", mci.EId);
    w.Field("EnsLabelValid", mci.EnsLabelValid);
    LabelFields(w, "EnsLabel", mci.EnsLabel, mci.EnsLabelCharFlags, mci.EnsLabelCharset);

    w.Field("DateTimeValid", mci.DateTimeValid);
    w.Field("MJD", mci.MJD);
    w.Field("LSI", mci.LSI);
    w.Field("ConfInd", mci.ConfInd);
    w.Field("UTCFlag", mci.UTCFlag);
    w.Field("Hours", mci.Hours);
    w.Field("Minutes", mci.Minutes);
    w.Field("Seconds", mci.Seconds);
    w.Field("Milliseconds", mci.Milliseconds);

    w.Field("CountryValid", mci.CountryValid);
    w.Field("CountryPD", mci.CountryPD);
    w.Field("ExtFlag", mci.ExtFlag);
    w.Field("LTOUnique", mci.LTOUnique);
    w.Field("EnsLTO", mci.EnsLTO);
    w.Field("EnsECC", mci.EnsECC);
    w.Field("InterTableId", mci.InterTableId);
    w.Key("Regions");
    w.BeginArray();
    for (const RegionLTO &region : mci.Regions) {
        w.BeginObject();
        w.Field("Valid", region.Valid);
        w.Field("NumServices", region.NumServices);
        w.Field("LTO", region.LTO);
        w.Field("ECC", region.ECC);
        w.Key("SIds");
        w.BeginArray();
        for (uint32_t sid : region.SIds) w.Number(sid);
        w.EndArray();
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
    if (gaps.Complete() || SuggestedCount(countUsed) <= countUsed)
        w.Null();
    else
        w.Number(SuggestedCount(countUsed));
    w.Field("summary", DescribeGaps(gaps, countUsed));
    w.EndObject();
}

void Range(JsonWriter &w, unsigned first, unsigned size) {
    w.Field("start", first);
    w.Key("end");
    if (size == 0)
        w.Null();
    else
        w.Number(first + size - 1);
    w.Field("size", size);
}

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
    for (const auto &[id, sw] : clusters) {
        w.BeginObject();
        w.Field("cluster", id);
        w.Field("ASwFlags", sw.aswFlags);
        w.Field("NewFlag", sw.newFlag ? 1 : 0);
        w.Field("RegionFlag", sw.regionFlag ? 1 : 0);
        w.Field("SubChId", sw.subChId);
        w.Field("RegionId", sw.regionId);
        w.EndObject();
    }
    w.EndArray();
}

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
    w.Field("frames_used", input.framesUsed);
    w.Field("fibs_used", input.fibsUsed);
    w.Field("damaged_skipped", input.damagedSkipped);
    w.Field("bytes_skipped", input.bytesSkipped);
    w.Field("resynchronisations", input.resyncs);
    w.Field("tail_bytes", input.tailBytes);
    w.Field("fibs_crc_good", run.counters.goodFibsDelivered);
    w.Field("af_bad_crc", input.afBadCrc);
    w.Field("pft_fragments", input.pftFragments);
    w.Field("pft_fragments_lost", input.pftFragmentsLost);
    w.Field("pft_fragments_dropped", input.pftFragmentsDropped);
    w.Field("packets_rebuilt", input.packetsRebuilt);
    w.Field("packets_lost", input.packetsLost);
    if (const RadioFigures &radio = run.counters.radio; radio.present) {
        w.Key("radio");
        w.BeginObject();
        w.Field("mode", static_cast<uint64_t>(radio.mode));
        w.RealField("frequency_offset_hz", radio.frequencyOffsetHz);
        w.RealField("frequency_offset_ppm", radio.frequencyOffsetPpm);
        w.RealField("sample_rate_offset_ppm", radio.sampleRateOffsetPpm);
        w.RealField("snr_db", radio.snrDb);
        w.RealField("seconds_of_samples", radio.secondsOfSamples);
        w.Field("frames", radio.frames);
        w.Field("sync_losses", radio.syncLosses);
        w.Field("fibs", radio.fibs);
        w.Field("fibs_crc_good", radio.fibsCrcGood);
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    w.Key("mci");
    if (mci) {
        Mci(w, *mci);
    } else {
        w.Null();
    }
    w.Key("missing");
    if (mci) {
        Missing(w, *mci, run.countUsed);
    } else {
        w.Null();
    }
    w.Key("capacity");
    if (mci) {
        Capacity(w, *mci);
    } else {
        w.Null();
    }
    w.Key("unlisted_clusters");
    if (mci && context.census) {
        UnlistedClustersJson(w, UnlistedClusters(*mci, *context.census));
    } else {
        w.Null();
    }
    w.Key("figs");
    if (context.showFigs && context.census) {
        WriteFigCensusJson(w, *context.census, run.counters.transmissionMode);
    } else {
        w.Null();
    }
    w.EndObject();
    return layout == JsonLayout::Indented ? w.Take() : w.TakeLine();
}
