/*
 * Formats a finished MCI as a text table for reading. FormatTable drives it from top to bottom:
 * ensemble, services with their components, unlisted clusters, capacity, and a closing line on
 * what is missing. The writers append to one TableWriter, which aligns values at a fixed column,
 * while small text helpers turn codes into names and keep the code visible beside them. A
 * directory of sub-channels, built once from the whole MCI, supplies the organisation that a
 * component's line shows.
 */
#include "report_table.h"

#include <cstdio>
#include <algorithm>
#include <map>

#include "capacity.h"
#include "fig_census.h"
#include "dab_tables.h"
#include "dab_time.h"
#include "label_text.h"
#include "mci_summary.h"
#include "mci_view.h"
#include "protection.h"

namespace {

// Column, counted from 0 and with the indent included, at which values start.
constexpr size_t kValueColumn = 22;

// digits is a minimum: Hex(5, 2) gives "0x05", and a value that needs more digits is not cut. The
// buffer has room for "0x" and the 8 digits of a 32-bit value.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The name tables answer with a null pointer for a code they do not know, and a std::string must
// not be built from null.
std::string NameOr(const char *name, const std::string &fallback) { return name ? name : fallback; }

// "name (code)" with the code in the table's usual form, or the code alone.
std::string Named(const char *name, const std::string &code) { return name ? std::string(name) + " (" + code + ")" : code; }

// Collects the report as one string. Indents are given in steps of two spaces, and lines end with
// a newline as they are added.
class TableWriter {
public:
    void Heading(const std::string &text) { out_ += text + "\n"; }
    void Blank() { out_ += "\n"; }
    // Key and value, the value starting at a fixed column.
    void Field(unsigned indent, const std::string &key, const std::string &value) {
        std::string line(indent * 2, ' ');
        line += key;
        // "Component" at indent 1 takes 11 characters and is padded by 11 more. A key that reaches
        // the column still gets one space, so key and value never run together.
        line.append(line.size() < kValueColumn ? kValueColumn - line.size() : 1, ' ');
        out_ += line + value + "\n";
    }
    // Moves the text out, so it has to be the last call on the writer.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// The short label is left out when empty. A character set the decoder does not know is named by
// the upper half of its byte: 0x70 shows as "0x7".
std::string LabelAndShort(const uint8_t (&label)[16], uint16_t flags, uint8_t charset) {
    LabelText decoded = DecodeLabel(label, flags, charset);
    std::string text = decoded.text;
    if (!decoded.shortText.empty()) text += "  (short: " + decoded.shortText + ")";
    if (!decoded.knownCharset) text += "  [character set " + Hex(charset >> 4, 1) + "]";
    return text;
}

std::string LanguageText(unsigned code) { return Named(LanguageName(code), Hex(code, 2)); }

// Lists the set bits from the lowest up: 0x0003 gives the names for bits 0 and 1, then "(0x0003)".
// Bits without a name appear as "bit 12", and no bits at all as "none (0x0000)".
std::string FlagNames(uint16_t flags) {
    std::string names;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        names += names.empty() ? "" : ", ";
        names += NameOr(AnnouncementTypeName(bit), "bit " + std::to_string(bit));
    }
    return (names.empty() ? std::string("none") : names) + " (" + Hex(flags, 4) + ")";
}

unsigned ProgrammeTypeTable(const MCI &mci) {
    // Without FIG 0/9 the European table applies.
    return mci.CountryValid ? mci.InterTableId : 1;
}

// The heading and the ensemble's fields. Country, local time offset, regions and programme type
// table come from the same information and share CountryValid; without it only the country id can
// be shown, because that is part of EId.
void WriteEnsemble(TableWriter &w, const MCI &mci) {
    std::string heading = "Ensemble " + Hex(mci.EId, 4) + "  ";
    heading += mci.EnsLabelValid ? LabelAndShort(mci.EnsLabel, mci.EnsLabelCharFlags, mci.EnsLabelCharset) : "(no label)";
    w.Heading(heading);
    // The country id is the top four bits of the 16-bit EId: 0x4FFF gives 0x4.
    unsigned countryId = mci.EId >> 12;
    if (mci.CountryValid) {
        std::string codes = "ECC " + Hex(mci.EnsECC, 2) + ", country id " + Hex(countryId, 1);
        const char *country = CountryName(mci.EnsECC, countryId);
        w.Field(1, "Country", country ? std::string(country) + " (" + codes + ")" : codes);
        std::string lto = FormatLto(mci.EnsLTO);
        if (mci.LTOUnique) lto += " (several local time offsets in the ensemble area)";
        w.Field(1, "Local time offset", lto);
        for (const RegionLTO &region : mci.Regions) {
            if (!region.Valid) continue;
            std::string text = FormatLto(region.LTO);
            // A region's ECC is shown only with CountryPD clear. The same flag tells FormatSId
            // which form the region's service numbers have.
            if (!mci.CountryPD) text += ", ECC " + Hex(region.ECC, 2);
            // At most 3 numbers are read from the slot, even if NumServices says more.
            for (unsigned m = 0; m < region.NumServices && m < 3; ++m)
                text += (m == 0 ? ": " : ", ") + FormatSId({region.SIds[m], mci.CountryPD != 0});
            w.Field(2, "Region", text);
        }
        unsigned table = mci.InterTableId;
        std::string tableName = table == 1 ? "1, European (RDS)" : table == 2 ? "2, North American (RBDS)" : std::to_string(table);
        w.Field(1, "PTy table", tableName);
    } else {
        w.Field(1, "Country", "country id " + Hex(countryId, 1) + ", ECC not received");
    }
    if (mci.DateTimeValid) {
        DabDateTime moment{mci.MJD, mci.Hours, mci.Minutes, mci.Seconds, mci.Milliseconds, mci.UTCFlag != 0};
        // An offset of 0 leaves the received time as it is, in UTC. The local time is added only
        // when the ensemble's offset was received; otherwise EnsLTO would have no meaning here.
        std::string text = FormatDateTime(moment, 0) + " UTC";
        if (mci.CountryValid) text += ", local " + FormatDateTime(moment, LtoMinutes(mci.EnsLTO));
        if (mci.LSI) text += ", leap second pending";
        if (!mci.ConfInd) text += ", not confirmed";
        w.Field(1, "Date and time", text);
    } else {
        w.Field(1, "Date and time", "not received");
    }
}

// "DAB+ (ASCTy 63)", or "ASCTy 17" for a type without a name.
std::string TypeWithCode(const char *name, const char *field, unsigned code) {
    std::string codeText = std::string(field) + " " + std::to_string(code);
    return name ? std::string(name) + " (" + codeText + ")" : codeText;
}

// kind decides which record c.node points to, and static_cast does not check it, so a new kind
// needs its own case with the matching node type.
std::string ComponentType(const ComponentView &c) {
    std::string text;
    switch (c.kind) {
    case ComponentKind::StreamAudio: {
        unsigned ascty = static_cast<const StmAudNode *>(c.node)->ASCTy;
        text = "audio " + TypeWithCode(AudioComponentTypeName(ascty), "ASCTy", ascty);
        break;
    }
    case ComponentKind::StreamData: {
        unsigned dscty = static_cast<const StmDataNode *>(c.node)->DSCTy;
        text = "stream data " + TypeWithCode(DataComponentTypeName(dscty), "DSCTy", dscty);
        break;
    }
    case ComponentKind::Fidc: {
        const FIDCNode &n = *static_cast<const FIDCNode *>(c.node);
        text = "FIDC " + std::to_string(n.FIDCId) + " " + TypeWithCode(DataComponentTypeName(n.DSCTy), "DSCTy", n.DSCTy);
        break;
    }
    case ComponentKind::Packet: {
        const SCNode &n = *static_cast<const SCNode *>(c.node);
        text = "packet data";
        // The type of a packet component counts only once its packet-mode data has arrived; until
        // then the text stays at "packet data".
        if (c.hasPacketData) text += " " + TypeWithCode(DataComponentTypeName(n.DSCTy), "DSCTy", n.DSCTy);
        break;
    }
    }
    text += c.psFlag ? ", primary" : ", secondary";
    if (c.caFlag) text += ", access controlled";
    return text;
}

// One line on a sub-channel, with size, protection and rate worked out by DescribeProtection. The
// rate is optional there, and its absence is put into words rather than shown as 0.
std::string SubChannelText(uint8_t subChId, const SubChannelOrg &org) {
    ProtectionSummary p = DescribeProtection(org);
    std::string text = std::to_string(subChId) + ": start " + std::to_string(org.startAddr) + ", " +
                       std::to_string(p.sizeCu) + " CUs, " + p.protection + ", ";
    text += p.bitrateKbps ? std::to_string(*p.bitrateKbps) + " kbit/s" : "bit rate undefined";
    return text;
}

std::string UserAppsText(const ComponentView &c) {
    std::string text;
    // A record has room for 6 applications, while the count can be higher. With a count of 8, six
    // are listed and the text ends in "2 more not stored".
    unsigned stored = c.numUserApps < 6 ? c.numUserApps : 6;
    for (unsigned i = 0; i < stored; ++i) {
        const UserApp &app = c.userApps[i];
        text += i == 0 ? "" : "; ";
        text += NameOr(UserApplicationName(app.UAType), "type " + Hex(app.UAType, 3));
        unsigned length = app.UADataLen < sizeof app.UAData ? app.UADataLen : sizeof app.UAData;
        if (length > 0) {
            text += " (data";
            // substr(2) drops the "0x" that Hex puts in front, so the bytes 0x0A and 0xFF read "
            // 0A FF".
            for (unsigned b = 0; b < length; ++b) text += " " + Hex(app.UAData[b], 2).substr(2);
            text += ")";
        }
    }
    if (c.numUserApps > stored) text += "; " + std::to_string(c.numUserApps - stored) + " more not stored";
    return text;
}

// The component's type line, then its details one indent deeper. Details that were not received
// are either said to be so (packet-mode data, organisation) or left out (label, language).
void WriteComponent(TableWriter &w, const ComponentView &c, const std::map<uint8_t, SubChannelOrg> &directory) {
    w.Field(1, "Component", ComponentType(c));
    if (c.kind == ComponentKind::Packet) {
        const SCNode &n = *static_cast<const SCNode *>(c.node);
        if (c.hasPacketData) {
            // The flag works in reverse: DGFlag set means that data groups are not used.
            std::string text = "SCId " + std::to_string(n.SCId) + ", address " + std::to_string(n.PacketAddr) + ", " +
                               (n.DGFlag ? "no data groups" : "data groups") + ", sub-channel " + std::to_string(n.SubChId);
            if (n.SCCAFlag) text += ", SCCA " + Hex(n.SCCA, 4);
            w.Field(2, "Packet mode", text);
        } else {
            w.Field(2, "Packet mode", "SCId " + std::to_string(n.SCId) + ", packet-mode data not received");
        }
    }
    if (c.hasSubChannel) {
        // The component knows only the sub-channel's number; start, size and protection are looked
        // up in the directory. find is used because the map is const and a missing entry has to be
        // told apart.
        auto org = directory.find(c.subChId);
        std::string text = org != directory.end() ? SubChannelText(c.subChId, org->second)
                                                  : std::to_string(c.subChId) + ": organisation not received";
        // The FEC scheme is a matter of packet mode, and is added only behind a known
        // organisation.
        if (c.kind == ComponentKind::Packet && org != directory.end()) {
            unsigned fec = static_cast<const SCNode *>(c.node)->FECScheme;
            text += ", FEC " + NameOr(FecSchemeName(fec), "scheme " + std::to_string(fec));
        }
        w.Field(2, "Sub-channel", text);
    }
    w.Field(2, "SCIdS", std::to_string(c.scids));
    if (c.labelValid) w.Field(2, "Label", LabelAndShort(*c.label, c.labelCharFlags, c.labelCharset));
    // Code 0 counts as no language given, so it gets no line.
    if (c.language != 0) w.Field(2, "Language", LanguageText(c.language));
    if (c.numUserApps > 0) w.Field(2, "User applications", UserAppsText(c));
}

// Used for a service's slots and for unlisted clusters alike. Flags of 0 mean that no announcement
// is on, and the sub-channel and region are then left out.
std::string SwitchingText(uint16_t aswFlags, uint8_t subChId, bool newFlag, bool regionFlag, uint8_t regionId) {
    if (aswFlags == 0) return "no announcement";
    std::string line = FlagNames(aswFlags) + " on sub-channel " + std::to_string(subChId);
    if (newFlag) line += ", new";
    if (regionFlag) line += ", region " + std::to_string(regionId);
    return line;
}

void WriteAnnouncements(TableWriter &w, const ServiceNode &s) {
    // Caps the loops at 23 entries, for ClusterIds as well as for AnnSwitches, which share the
    // index.
    unsigned clusters = s.NumClusters < 23 ? s.NumClusters : 23;
    std::string text = FlagNames(s.ASuFlags);
    for (unsigned j = 0; j < clusters; ++j)
        text += (j == 0 ? (clusters == 1 ? ", cluster " : ", clusters ") : ", ") + std::to_string(s.ClusterIds[j]);
    w.Field(1, "Announcements", text);
    for (unsigned j = 0; j < clusters; ++j) {
        const AnnSwitch &sw = s.AnnSwitches[j];
        // A cluster the service supports but for which no switching was received gets no line,
        // which differs from a received switching with flags of 0, shown as "no announcement".
        if (!sw.Valid) continue;
        w.Field(2, "Switching", "cluster " + std::to_string(s.ClusterIds[j]) + ": " +
                                    SwitchingText(sw.ASwFlags, sw.SubChId, sw.NewFlag != 0, sw.RegionFlag != 0, sw.RegionId));
    }
}

// Switching that the records cannot hold: of clusters no service lists.
void WriteUnlistedClusters(TableWriter &w, const std::map<uint8_t, ClusterSwitch> &clusters) {
    // Returns before the blank line, so that an empty map leaves no heading and no gap in the
    // table.
    if (clusters.empty()) return;
    w.Blank();
    w.Heading("Announcement switching (FIG 0/19) of clusters no service lists");
    for (const auto &[id, sw] : clusters)
        w.Field(1, "Cluster " + std::to_string(id), SwitchingText(sw.aswFlags, sw.subChId, sw.newFlag, sw.regionFlag, sw.regionId));
}

// One service from heading to last component. Programme type, programme number and announcements
// appear only if their Valid flag is set; the table of programme types depends on the ensemble,
// which is why the MCI is passed as well.
void WriteService(TableWriter &w, const MCI &mci, const ServiceNode &s, const std::map<uint8_t, SubChannelOrg> &directory) {
    ServiceRef ref{s.SId, s.PDFlag != 0};
    std::string heading = "Service " + FormatSId(ref) + "  ";
    heading += s.LabelValid ? LabelAndShort(s.Label, s.LabelCharFlags, s.LabelCharset) : "(no label)";
    w.Heading(heading);
    std::vector<ComponentView> components = ComponentsOf(s);
    std::string kind = s.PDFlag ? "data service" : "programme service";
    kind += ", " + std::to_string(s.NumSCs) + (s.NumSCs == 1 ? " component" : " components");
    w.Field(1, "Kind", kind);
    if (s.ProgTypeValid) {
        unsigned table = ProgrammeTypeTable(mci);
        std::string text = Named(ProgrammeTypeName(table, s.IntCode), std::to_string(s.IntCode));
        text += s.SDFlag ? ", dynamic" : ", static";
        // The name is looked up by the lower five bits, but the full code is printed: 42 is looked
        // up as 42 & 0x1F = 10 and shown as "(42)".
        if (s.CCFlag) text += ", complementary " + Named(ProgrammeTypeName(table, s.CompCode & 0x1F), std::to_string(s.CompCode));
        w.Field(1, "Programme type", text);
        if (s.LFlag) w.Field(1, "Language", LanguageText(s.Language));
    }
    if (s.ProgNumValid) {
        char text[96];
        // PNum packs the day into the top 5 bits, the hour into the next 5 and the minute into the
        // lowest 6. 0x7B9E gives 15, 14 and 30, printed as "0x7B9E (day 15, 14:30)".
        std::snprintf(text, sizeof text, "%s (day %u, %02u:%02u)%s%s", Hex(s.PNum, 4).c_str(), s.PNum >> 11,
                      (s.PNum >> 6) & 0x1F, s.PNum & 0x3F, s.ContinuationFlag ? ", continues" : "",
                      s.UpdateFlag ? ", updated" : "");
        w.Field(1, "Programme number", text);
    }
    if (s.AnnSupportValid) WriteAnnouncements(w, s);
    for (const ComponentView &c : components) WriteComponent(w, c, directory);
}

std::string Cus(unsigned count) { return std::to_string(count) + (count == 1 ? " CU" : " CUs"); }

// "460-863", or "200" for a single CU.
std::string Span(const CuRange &range) {
    std::string text = std::to_string(range.first);
    if (range.last != range.first) text += "-" + std::to_string(range.last);
    return text;
}

std::string CuText(const CuRange &range) { return "CU " + Span(range); }

std::string OverlapText(const CuOverlap &o) {
    return "sub-channels " + std::to_string(o.first) + " and " + std::to_string(o.second) + " in " + CuText(o.range);
}

// Expects at least one id, which both callers check first; the wording is singular for exactly
// one.
std::string IdList(const std::vector<uint8_t> &ids) {
    std::string text = ids.size() == 1 ? "sub-channel " : "sub-channels ";
    for (size_t i = 0; i < ids.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    return text;
}

// "Capacity" with the CUs used and free, then one line per sub-channel and
// free range in address order.
void WriteCapacity(TableWriter &w, const CapacityMap &map) {
    // The summary line comes first and names overlaps and overruns at once; the map below repeats
    // them at the sub-channels concerned.
    std::string line = std::to_string(map.used) + " of " + std::to_string(map.total) + " CUs used, ";
    if (map.freeRanges.empty()) {
        line += "none free";
    } else {
        line += std::to_string(map.Free()) + " free (";
        for (size_t i = 0; i < map.freeRanges.size(); ++i)
            line += (i == 0 ? "CU " : ", ") + Span(map.freeRanges[i]);
        line += ")";
    }
    if (!map.overlaps.empty()) {
        line += ", overlapping: ";
        for (size_t i = 0; i < map.overlaps.size(); ++i) line += (i == 0 ? "" : "; ") + OverlapText(map.overlaps[i]);
    }
    std::vector<uint8_t> beyond;
    // Gathers the sub-channels that reach over the end. Addresses start at 0, so the last one is
    // total - 1: 863 for a total of 864.
    for (const PlacedSubChannel &s : map.subChannels)
        if (s.beyondEnd > 0) beyond.push_back(s.subChId);
    if (!beyond.empty()) line += ", past CU " + std::to_string(map.total - 1) + ": " + IdList(beyond);
    w.Field(0, "Capacity", line);

    // One line of the map before it is written. first and free serve only to sort; key and value
    // are the finished text.
    struct MapLine {
        unsigned first;
        bool free;
        std::string key, value;
    };
    std::vector<MapLine> lines;
    for (const PlacedSubChannel &s : map.subChannels) {
        std::string value = "sub-channel " + std::to_string(s.subChId) + ", " + Cus(s.size);
        // Only the second sub-channel of a pair carries the remark, so an overlap appears once in
        // the map.
        for (const CuOverlap &o : map.overlaps)
            if (o.second == s.subChId) value += ", overlaps sub-channel " + std::to_string(o.first) + " in " + CuText(o.range);
        if (s.beyondEnd > 0) value += ", " + Cus(s.beyondEnd) + " past CU " + std::to_string(map.total - 1);
        // A size of 0 would put the last unit before the first, and wrap below zero at start 0, so
        // the key then shows the start alone.
        std::string key = s.size == 0 ? CuText({s.start, s.start}) : CuText({s.start, s.start + s.size - 1});
        lines.push_back({s.start, false, key, value});
    }
    for (const CuRange &r : map.freeRanges) lines.push_back({r.first, true, CuText(r), "free, " + Cus(r.Size())});
    // Sub-channels and free ranges were added one group after the other and are merged here by
    // address. At the same address a sub-channel goes before a free range; lines that still tie
    // keep the order in which the map lists them.
    std::stable_sort(lines.begin(), lines.end(), [](const MapLine &a, const MapLine &b) {
        return a.first != b.first ? a.first < b.first : (!a.free && b.free);
    });
    for (const MapLine &l : lines) w.Field(1, l.key, l.value);
    // Written after the sorted lines, since these sub-channels have no address to sort by.
    if (!map.unplaced.empty()) w.Field(1, "Not placed", IdList(map.unplaced) + " (organisation not received)");
}

} // namespace

std::string FormatTable(const MCI &mci, const TableContext &context) {
    TableWriter w;
    w.Heading("MCI of " + context.recordingName + ", complete after " + std::to_string(context.countUsed) +
              " CRC-good FIBs");
    w.Blank();
    WriteEnsemble(w, mci);
    // Built once and handed to every service, as the organisation is kept per sub-channel and not
    // per component.
    std::map<uint8_t, SubChannelOrg> directory = SubChannelDirectory(mci);
    for (const ServiceNode *service : ServicesOf(mci)) {
        w.Blank();
        WriteService(w, mci, *service, directory);
    }
    // The census is optional; without it there is nothing to compare the services' clusters with.
    if (context.census) WriteUnlistedClusters(w, UnlistedClusters(mci, *context.census));
    w.Blank();
    WriteCapacity(w, MapCapacity(mci));
    w.Blank();
    // The table ends with the same summary of gaps that the JSON report has under "missing".
    w.Heading(DescribeGaps(FindGaps(mci), context.countUsed));
    return w.Take();
}
