/*
 * Flattens the MCI of one run into a list of items that can be matched with those of another run.
 * ItemsOf calls the builders for the ensemble, the services with their components, the
 * announcements and the sub-channels in turn, and all of them append to one ItemList. Each item
 * gets a key to match it by and, through SetValue, three forms of its value: one to compare, one
 * as JSON and one as text. Parts not marked as valid add no item, so a gap is not taken for a new
 * value. The tracker reports changes in the order of this list.
 */
#include "mci_items.h"

#include <cstdio>
#include <map>

#include "dab_tables.h"
#include "dab_time.h"
#include "hex_text.h"
#include "json_writer.h"
#include "label_text.h"
#include "mci_summary.h"
#include "mci_view.h"
#include "protection.h"

namespace {

// An object with its members in the order given.
Json Object(std::initializer_list<std::pair<const char *, Json>> members) {
    // Starting from an explicit object makes an empty member list give {} and not null.
    Json object = Json::object();
    for (const auto &[key, value] : members) object[key] = value;
    return object;
}

// A name from one of the tables, or null when it has none.
Json NameOrNull(const char *name) { return name ? Json(name) : Json(); }

// Collects the items while the builders run. Add returns a reference into the vector, which the
// next Add may invalidate by growing it, so a builder has to finish one item before it adds
// another.
class ItemList {
public:
    WatchItem &Add(ItemKind kind, std::string key, std::string parent, Json ids, std::string subject) {
        WatchItem item;
        item.kind = kind;
        item.key = std::move(key);
        item.parent = std::move(parent);
        item.ids = std::move(ids);
        item.subject = std::move(subject);
        items_.push_back(std::move(item));
        return items_.back();
    }
    // Moves the items out, so the list is spent afterwards.
    std::vector<WatchItem> Take() { return std::move(items_); }

private:
    std::vector<WatchItem> items_;
};

// Only compare decides whether an item has changed; json and text are what gets shown. A detail
// that appears in those two alone can therefore differ between runs without causing a change.
void SetValue(WatchItem &item, Json compare, Json json, std::string text) {
    item.compare = std::move(compare);
    item.json = std::move(json);
    item.text = std::move(text);
}

// A label as two items: its text (with the bytes and the character set)
// and its short form (the character flags).
void AddLabel(ItemList &list, ItemKind textKind, ItemKind shortKind, const std::string &owner, const Json &ids,
              const std::string &subject, const uint8_t (&label)[16], uint16_t flags, uint8_t charset) {
    LabelText decoded = DecodeLabel(label, flags, charset);
    std::string bytes = HexBytes(label, 16);
    WatchItem &text = list.Add(textKind, owner + "/label", owner, ids, subject);
    // The raw bytes are compared, not the decoded text: a label that switches from space padding
    // to zero padding reads the same but counts as changed.
    SetValue(text, Object({{"bytes", bytes}, {"charset", charset}}),
             Object({{"text", decoded.text}, {"bytes", bytes}, {"charset", charset}}),
             "\"" + decoded.text + "\"");
    // A caller that wants no item for the short form passes the same kind twice.
    if (shortKind == textKind) return;
    WatchItem &shortItem = list.Add(shortKind, owner + "/short", owner, ids, subject);
    // The short form as people read it: a new label whose flags pick the
    // same characters is no change of the short label.
    SetValue(shortItem, decoded.shortText,
             Object({{"short", decoded.shortText}, {"char_flags", flags}}), "\"" + decoded.shortText + "\"");
}

void AddEnsemble(ItemList &list, const MCI &mci) {
    const std::string owner = "ensemble";
    // An EId of zero counts as not received, so it cannot show up as a change to zero.
    if (mci.EId != 0) {
        WatchItem &item = list.Add(ItemKind::EnsembleEId, "ensemble/eid", "", Json::object(), "ensemble");
        SetValue(item, mci.EId, Object({{"eid", Hex(mci.EId, 4)}}), Hex(mci.EId, 4));
    }
    if (mci.EnsLabelValid)
        AddLabel(list, ItemKind::EnsembleLabel, ItemKind::EnsembleShortLabel, owner, Json::object(), "ensemble", mci.EnsLabel,
                 mci.EnsLabelCharFlags, mci.EnsLabelCharset);
    if (mci.CountryValid && mci.EId != 0) {
        // The country id is the top four bits of the EId, which is why this item needs the EId as
        // well as the ECC: 0xC181 gives 12. The name follows from these two numbers and is left
        // out of the compared value.
        unsigned countryId = mci.EId >> 12;
        const char *name = CountryName(mci.EnsECC, countryId);
        WatchItem &item = list.Add(ItemKind::EnsembleCountry, "ensemble/country", "", Json::object(), "ensemble");
        Json json = Object({{"ecc", Hex(mci.EnsECC, 2)}, {"country_id", countryId}, {"name", NameOrNull(name)},
                            {"pty_table", mci.InterTableId}});
        std::string text = NameOr(name, "unknown country") + " (ECC " + Hex(mci.EnsECC, 2) + ", country id " +
                           Hex(countryId, 1) + "), PTy table " + std::to_string(mci.InterTableId);
        SetValue(item, Object({{"ecc", mci.EnsECC}, {"country_id", countryId}, {"pty_table", mci.InterTableId}}),
                 json, text);
    }
    // The time offset is an item of its own, so a switch to summer time is not reported as a
    // change of country. Unlike the country it does not need the EId.
    if (mci.CountryValid) {
        WatchItem &item = list.Add(ItemKind::EnsembleLto, "ensemble/lto", "", Json::object(), "ensemble");
        std::string lto = FormatLto(mci.EnsLTO);
        SetValue(item, Object({{"lto", mci.EnsLTO}, {"unique", mci.LTOUnique}}),
                 Object({{"lto", lto}, {"lto_raw", mci.EnsLTO}, {"lto_unique", mci.LTOUnique != 0}}),
                 lto + (mci.LTOUnique ? " (several offsets)" : ""));
    }
}

// The kind tells which record c.node points to, so each case must cast to the type that belongs to
// its kind. The numeric code goes back through type, and a code without a name in the tables is
// still shown by number, for example "audio ASCTy 5".
std::string ComponentTypeText(const ComponentView &c, unsigned *type) {
    switch (c.kind) {
    case ComponentKind::StreamAudio: {
        *type = static_cast<const StmAudNode *>(c.node)->ASCTy;
        return "audio " + NameOr(AudioComponentTypeName(*type), "ASCTy " + std::to_string(*type));
    }
    case ComponentKind::StreamData:
        *type = static_cast<const StmDataNode *>(c.node)->DSCTy;
        return "stream data " + NameOr(DataComponentTypeName(*type), "DSCTy " + std::to_string(*type));
    case ComponentKind::Fidc:
        *type = static_cast<const FIDCNode *>(c.node)->DSCTy;
        return "FIDC " + NameOr(DataComponentTypeName(*type), "DSCTy " + std::to_string(*type));
    // A packet component has no type code at this level; its data type comes with the packet-mode
    // item. The caller leaves type_code out for this kind, so the 0 is not shown.
    case ComponentKind::Packet:
        *type = 0;
        return "packet data";
    }
    return {};
}

// The component's own name within its service: a stream component by its
// place in its list (its sub-channel is what may move), FIDC and packet
// components by their identifiers.
std::string ComponentName(const ComponentView &c, unsigned ordinal) {
    // The result becomes part of the item's key and must therefore be the same in every run. The
    // ordinal counts from 0 within a kind, so the second audio component of a service is "audio
    // 1".
    switch (c.kind) {
    case ComponentKind::StreamAudio: return "audio " + std::to_string(ordinal);
    case ComponentKind::StreamData: return "data " + std::to_string(ordinal);
    case ComponentKind::Fidc: return "fidc " + std::to_string(static_cast<const FIDCNode *>(c.node)->FIDCId);
    case ComponentKind::Packet: return "scid " + std::to_string(static_cast<const SCNode *>(c.node)->SCId);
    }
    return {};
}

// Adds the component under its service, then its attributes with the component's key as their
// parent, so that they are forgotten together with it. The attributes share the ids and the
// subject of the component.
void AddComponent(ItemList &list, const std::string &serviceKey, const Json &serviceIds,
                  const std::string &sidText, const ComponentView &c, unsigned ordinal) {
    const std::string name = ComponentName(c, ordinal);
    const std::string key = serviceKey + "/" + name;
    Json ids = serviceIds;
    ids["component"] = name;
    const std::string subject = "component " + sidText + " " + name;

    unsigned type = 0;
    std::string typeText = ComponentTypeText(c, &type);
    WatchItem &item = list.Add(ItemKind::Component, key, serviceKey, ids, subject);
    Json json = Object({{"type", typeText}});
    // The flags are compared as received, while the JSON below shows them as true or false.
    Json compare = Object({{"type", typeText}, {"primary", c.psFlag}, {"access_control", c.caFlag}});
    std::string text = typeText;
    if (c.kind != ComponentKind::Packet) {
        json["type_code"] = type;
        compare["type_code"] = type;
    }
    // Only stream components carry their sub-channel here; a packet component has it in its
    // packet-mode item. The compared value must use kSubChannelField, because the tracker removes
    // the member of that name to tell a move from another change.
    if (c.kind == ComponentKind::StreamAudio || c.kind == ComponentKind::StreamData) {
        json["subchid"] = c.subChId;
        compare[kSubChannelField] = c.subChId;
        text += " on sub-channel " + std::to_string(c.subChId);
    }
    json["primary"] = c.psFlag != 0;
    json["access_control"] = c.caFlag != 0;
    text += c.psFlag ? ", primary" : ", secondary";
    SetValue(item, compare, json, text);

    // The packet details are a separate item because they may not have been received yet. When
    // they turn up in a later run, the compared value of the component itself stays as it was.
    if (c.kind == ComponentKind::Packet && c.hasPacketData) {
        const SCNode &n = *static_cast<const SCNode *>(c.node);
        WatchItem &packet = list.Add(ItemKind::PacketMode, key + "/packet", key, ids, subject);
        // DGFlag works the other way round: 0 means that data groups are used, so it is shown as
        // true.
        Json pj = Object({{"subchid", n.SubChId}, {"dscty", n.DSCTy}, {"address", n.PacketAddr}, {"data_groups", n.DGFlag == 0}});
        if (n.SCCAFlag) pj["scca"] = n.SCCA;
        std::string ptext = NameOr(DataComponentTypeName(n.DSCTy), "DSCTy " + std::to_string(n.DSCTy)) + " on sub-channel " +
                            std::to_string(n.SubChId) + ", address " + std::to_string(n.PacketAddr);
        SetValue(packet,
                 Object({{kSubChannelField, n.SubChId},
                         {"dscty", n.DSCTy},
                         {"address", n.PacketAddr},
                         {"dg_flag", n.DGFlag},
                         {"scca_flag", n.SCCAFlag},
                         {"scca", n.SCCA}}),
                 pj, ptext);
    }
    // The label pointer is followed only when the label is valid. Giving ComponentLabel for both
    // kinds leaves the short label without an item.
    if (c.labelValid)
        AddLabel(list, ItemKind::ComponentLabel, ItemKind::ComponentLabel, key, ids, subject, *c.label, c.labelCharFlags,
                 c.labelCharset);
    // Language 0 adds no item, so a component whose language falls back to 0 misses the item in
    // that run and does not change to a new value.
    if (c.language != 0) {
        WatchItem &lang = list.Add(ItemKind::ComponentLanguage, key + "/language", key, ids, subject);
        const char *langName = LanguageName(c.language);
        SetValue(lang, c.language,
                 Object({{"code", c.language}, {"name", NameOrNull(langName)}}),
                 NameOr(langName, "language") + " (" + Hex(c.language, 2) + ")");
    }
    if (c.numUserApps > 0) {
        WatchItem &apps = list.Add(ItemKind::UserApplications, key + "/user-apps", key, ids, subject);
        // At most six entries are read from userApps, while count keeps the signalled number: 8
        // applications give a count of 8 and six entries. A change in the number is thus noticed
        // even when the listed entries stay the same.
        unsigned stored = c.numUserApps < 6 ? c.numUserApps : 6;
        Json array = Json::array();
        Json compareApps = Object({{"count", c.numUserApps}, {"apps", Json::array()}});
        std::string textApps;
        for (unsigned i = 0; i < stored; ++i) {
            const UserApp &app = c.userApps[i];
            // The length is limited to the size of UAData, so a larger signalled length does not
            // read past the array.
            unsigned length = app.UADataLen < sizeof app.UAData ? app.UADataLen : sizeof app.UAData;
            std::string data = HexBytes(app.UAData, length);
            const char *appName = UserApplicationName(app.UAType);
            array.push_back(Object({{"type", app.UAType}, {"name", NameOrNull(appName)}, {"data", data}}));
            // JSON arrays compare element by element, so the same applications in another order
            // count as a change.
            compareApps["apps"].push_back(Object({{"type", app.UAType}, {"data", data}}));
            textApps += (i ? "; " : "") + NameOr(appName, "type " + Hex(app.UAType, 3));
        }
        SetValue(apps, compareApps, Object({{"count", c.numUserApps}, {"apps", array}}), textApps);
    }
}

// Adds the service itself first and then what hangs on it, with the service's key as parent:
// label, programme type, language, programme number, announcement support and components.
void AddService(ItemList &list, const MCI &mci, const ServiceNode &s) {
    ServiceRef ref{s.SId, s.PDFlag != 0};
    const std::string sid = FormatSId(ref);
    const std::string key = "service " + sid;
    const Json ids = Object({{"sid", sid}});
    const std::string subject = "service " + sid;

    WatchItem &service = list.Add(ItemKind::Service, key, "", ids, subject);
    Json sj = Object({{"data_service", s.PDFlag != 0}, {"components", s.NumSCs}});
    // The label is included so that a line about the service can name it. It stays out of the
    // compared value below, so a new label is reported by the label item alone and not as a
    // changed service too.
    if (s.LabelValid) sj["label"] = DecodeLabel(s.Label, s.LabelCharFlags, s.LabelCharset).text;
    std::string stext = std::string(s.PDFlag ? "data service" : "programme service") + ", " + std::to_string(s.NumSCs) +
                        (s.NumSCs == 1 ? " component" : " components");
    if (s.LabelValid) stext = "\"" + DecodeLabel(s.Label, s.LabelCharFlags, s.LabelCharset).text + "\", " + stext;
    SetValue(service, Object({{"data_service", s.PDFlag}, {"components", s.NumSCs}}), sj, stext);

    if (s.LabelValid)
        AddLabel(list, ItemKind::ServiceLabel, ItemKind::ServiceShortLabel, key, ids, subject, s.Label, s.LabelCharFlags,
                 s.LabelCharset);
    if (s.ProgTypeValid) {
        // Without country information the table is not known and table 1 supplies the names. The
        // table is not part of the compared value, so a new table alone does not make every
        // programme type change; the country item carries it.
        unsigned table = mci.CountryValid ? mci.InterTableId : 1;
        const char *name = ProgrammeTypeName(table, s.IntCode);
        WatchItem &pty = list.Add(ItemKind::ProgrammeType, key + "/pty", key, ids, subject);
        Json pj = Object({{"code", s.IntCode}, {"name", NameOrNull(name)}, {"dynamic", s.SDFlag != 0}});
        Json compare = Object({{"code", s.IntCode}, {"dynamic", s.SDFlag}});
        // The complementary code is a member only when CCFlag is set, so gaining or losing it
        // makes the compared objects differ.
        if (s.CCFlag) {
            pj["complementary"] = s.CompCode;
            compare["complementary"] = s.CompCode;
        }
        SetValue(pty, compare, pj,
                 NameOr(name, "code") + " (" + std::to_string(s.IntCode) + "), " + (s.SDFlag ? "dynamic" : "static"));
        // The language is looked at only inside a valid programme type, so without one the service
        // gets no language item.
        if (s.LFlag) {
            WatchItem &lang = list.Add(ItemKind::ServiceLanguage, key + "/language", key, ids, subject);
            const char *langName = LanguageName(s.Language);
            SetValue(lang, s.Language,
                     Object({{"code", s.Language}, {"name", NameOrNull(langName)}}),
                     NameOr(langName, "language") + " (" + Hex(s.Language, 2) + ")");
        }
    }
    if (s.ProgNumValid) {
        WatchItem &pn = list.Add(ItemKind::ProgrammeNumber, key + "/pnum", key, ids, subject);
        char text[64];
        // PNum packs the day into bits 15-11, the hour into bits 10-6 and the minute into bits
        // 5-0: 0x6D5E is shown as day 13, 21:30.
        std::snprintf(text, sizeof text, "%s (day %u, %02u:%02u)%s", Hex(s.PNum, 4).c_str(), s.PNum >> 11,
                      (s.PNum >> 6) & 0x1F, s.PNum & 0x3F, s.ContinuationFlag ? ", continues" : "");
        // Each field shown stands for one value of its own (the flags are
        // single bits), so what is shown is what is compared.
        Json json = Object({{"pnum", Hex(s.PNum, 4)},
                            {"continuation", s.ContinuationFlag != 0},
                            {"update", s.UpdateFlag != 0},
                            {"new_sid", Hex(s.NewSId, 4)},
                            {"new_pnum", Hex(s.NewPNum, 4)}});
        SetValue(pn, json, json, text);
    }
    if (s.AnnSupportValid) {
        WatchItem &asu = list.Add(ItemKind::AnnouncementSupport, key + "/asu", key, ids, subject);
        // No more than 23 cluster ids are read, whatever NumClusters says; AddAnnouncements keeps
        // to the same limit.
        unsigned clusters = s.NumClusters < 23 ? s.NumClusters : 23;
        Json array = Json::array();
        Json compare = Object({{"flags", s.ASuFlags}, {"clusters", Json::array()}});
        std::string text = AnnouncementFlagNames(s.ASuFlags);
        for (unsigned j = 0; j < clusters; ++j) {
            array.push_back(s.ClusterIds[j]);
            compare["clusters"].push_back(s.ClusterIds[j]);
            // One cluster reads ", cluster 4", two read ", clusters 4, 7".
            text += (j == 0 ? (clusters == 1 ? ", cluster " : ", clusters ") : ", ") + std::to_string(s.ClusterIds[j]);
        }
        SetValue(asu, compare, Object({{"flags", Hex(s.ASuFlags, 4)}, {"clusters", array}}), text);
    }
    // One counter for each of the four component kinds, indexed by the value of the enum; a
    // further kind would need a larger array. The counters start afresh for each service and
    // follow the order of ComponentsOf, which thereby settles the names of the stream components.
    unsigned ordinals[4] = {0, 0, 0, 0};
    for (const ComponentView &c : ComponentsOf(s)) {
        unsigned &ordinal = ordinals[static_cast<int>(c.kind)];
        AddComponent(list, key, ids, sid, c, ordinal++);
    }
}

// The switching on each cluster, as the first service that supports the
// cluster holds it.
void AddAnnouncements(ItemList &list, const MCI &mci) {
    // Services can share a cluster, so the map reduces them to one entry per cluster: emplace
    // leaves an existing entry alone. The pointers lead into mci and are used only within this
    // call. Iterating the map also lists the clusters in ascending order.
    std::map<unsigned, const AnnSwitch *> clusters;
    for (const ServiceNode *s : ServicesOf(mci)) {
        if (!s->AnnSupportValid) continue;
        unsigned count = s->NumClusters < 23 ? s->NumClusters : 23;
        for (unsigned j = 0; j < count; ++j)
            if (s->AnnSwitches[j].Valid) clusters.emplace(s->ClusterIds[j], &s->AnnSwitches[j]);
    }
    for (const auto &[cluster, sw] : clusters) {
        const std::string id = std::to_string(cluster);
        // The item has no parent because a cluster is not tied to one service, so it gets a line
        // of its own even when a service disappears in the same run.
        WatchItem &item = list.Add(ItemKind::Announcement, "cluster " + id, "", Object({{"cluster", cluster}}), "cluster " + id);
        Json json = Object({{"flags", Hex(sw->ASwFlags, 4)},
                            {"types", AnnouncementFlagNames(sw->ASwFlags)},
                            {"subchid", sw->SubChId},
                            {"new", sw->NewFlag != 0},
                            {"region", sw->RegionFlag ? Json(sw->RegionId) : Json()}});
        std::string text = AnnouncementFlagNames(sw->ASwFlags) + " on sub-channel " + std::to_string(sw->SubChId);
        if (sw->NewFlag) text += ", new";
        if (sw->RegionFlag) text += ", region " + std::to_string(sw->RegionId);
        SetValue(item,
                 Object({{"flags", sw->ASwFlags},
                         {"subchid", sw->SubChId},
                         {"new", sw->NewFlag},
                         {"region_flag", sw->RegionFlag},
                         {"region", sw->RegionId}}),
                 json, text);
        // The tracker names the change by this flag. Flags going from set to zero leave the item
        // in the list but inactive, which is logged as announcement-ended.
        item.active = sw->ASwFlags != 0;
    }
}

void AddSubChannels(ItemList &list, const MCI &mci) {
    for (const auto &[subChId, org] : SubChannelDirectory(mci)) {
        // A sub-channel named by a component whose FIG 0/1 the run did not
        // decode reads as all zero (a run that began just before a
        // reconfiguration): that is a gap, not an organisation to compare.
        if (!org.AnyFieldSet()) continue;
        const std::string id = std::to_string(subChId);
        // Without a parent the sub-channel is judged by itself: if a service and its sub-channel
        // are both gone, each has its own line.
        WatchItem &item = list.Add(ItemKind::SubChannel, "subchannel " + id, "", Object({{"subchid", subChId}}), "sub-channel " + id);
        ProtectionSummary p = DescribeProtection(org);
        // The bit rate is optional in the summary and becomes null when there is none; the text
        // then leaves it out.
        Json json = Object({{"start", org.startAddr},
                            {"size_cu", p.sizeCu},
                            {"protection", p.protection},
                            {"bitrate_kbps", p.bitrateKbps ? Json(*p.bitrateKbps) : Json()}});
        std::string text = "start " + std::to_string(org.startAddr) + ", " + std::to_string(p.sizeCu) + " CUs, " + p.protection;
        if (p.bitrateKbps) text += ", " + std::to_string(*p.bitrateKbps) + " kbit/s";
        // The fields are compared as signalled and not in the derived form that is shown, so a new
        // table index or level counts even if the description reads the same.
        SetValue(item,
                 Object({{"start", org.startAddr},
                         {"form", org.subChForm},
                         {"level", org.optProtLevel},
                         {"table_index", org.tableIndex},
                         {"size", org.subChSize}}),
                 json, text);
    }
}

} // namespace

// These names are the base of the kinds in the log: the tracker uses them as they are for
// attributes and adds endings such as -added to those of services, components and sub-channels.
// Changing one changes the output.
const char *ItemKindName(ItemKind kind) {
    switch (kind) {
    case ItemKind::EnsembleEId: return "ensemble-eid";
    case ItemKind::EnsembleLabel: return "ensemble-label";
    case ItemKind::EnsembleShortLabel: return "ensemble-short-label";
    case ItemKind::EnsembleCountry: return "ensemble-country";
    case ItemKind::EnsembleLto: return "ensemble-lto";
    case ItemKind::Service: return "service";
    case ItemKind::ServiceLabel: return "service-label";
    case ItemKind::ServiceShortLabel: return "service-short-label";
    case ItemKind::ProgrammeType: return "programme-type";
    case ItemKind::ServiceLanguage: return "service-language";
    case ItemKind::ProgrammeNumber: return "programme-number";
    case ItemKind::AnnouncementSupport: return "announcement-support";
    case ItemKind::Announcement: return "announcement";
    case ItemKind::Component: return "component";
    case ItemKind::PacketMode: return "packet-mode";
    case ItemKind::ComponentLabel: return "component-label";
    case ItemKind::ComponentLanguage: return "component-language";
    case ItemKind::UserApplications: return "user-applications";
    case ItemKind::SubChannel: return "subchannel";
    }
    return "unknown";
}

// mci is only read, and the items hold their own strings and JSON values, so the list can be kept
// after the MCI is replaced by that of the next run.
std::vector<WatchItem> ItemsOf(const MCI &mci) {
    ItemList list;
    AddEnsemble(list, mci);
    for (const ServiceNode *s : ServicesOf(mci)) AddService(list, mci, *s);
    AddAnnouncements(list, mci);
    AddSubChannels(list, mci);
    return list.Take();
}
