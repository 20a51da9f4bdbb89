// Whole runs over the corpus recordings through the exported functions and
// the simulated driver: the MCI must hold what each recording's description
// says, wherever our storage rules agree with plain DAB meaning.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "demodsim.h"
#include "enscan.h"
#include "support/mini_json.h"
#include "support/run_helpers.h"

namespace {

using mini_json::Value;

struct Recording {
    const char *file;
    const char *description;
};

// Takes all 16 bytes of the label field, so padding is compared too and no terminator is looked
// for.
std::vector<uint8_t> LabelBytes(const uint8_t *label) { return std::vector<uint8_t>(label, label + 16); }

// The 6-bit LTO code as broadcast: bit 5 the sense, bits 4-0 half hours.
uint8_t LtoCode(long long halfHours) {
    // The code is sign and magnitude, not two's complement: -3 half hours gives 0x20 | 3 = 0x23,
    // +2 gives 0x02, and 0 gives 0x00. A magnitude above 31 would run into the sense bit.
    return static_cast<uint8_t>(halfHours < 0 ? 0x20 | (-halfHours) : halfHours);
}

// Serves services and components alike, since their nodes name the label fields the same way. A
// null label in the description requires only a cleared LabelValid; the other label fields are
// then not looked at.
template <typename Node> void ExpectLabel(const Node *node, const Value &label, const std::string &what) {
    if (label.IsNull()) {
        EXPECT_EQ(node->LabelValid, 0) << what;
        return;
    }
    EXPECT_EQ(node->LabelValid, 1) << what;
    EXPECT_EQ(LabelBytes(node->Label), label["bytes"].Bytes()) << what;
    EXPECT_EQ(node->LabelCharFlags, label["char_flags"].Hex()) << what;
    // The node keeps the character set in the upper four bits with the lower four zero, so a
    // described charset of 15 is expected as 0xF0.
    EXPECT_EQ(node->LabelCharset, static_cast<uint8_t>(label["charset"].Int() << 4)) << what;
}

// Long-form protection: option in bits 4-2, protection level 1-4 coded 0-3.
template <typename Node> void ExpectSubChannel(const Node *node, const Value &sub, const std::string &what) {
    EXPECT_EQ(node->StartAddr, sub["start"].Int()) << what;
    if (sub["form"].text == "long") {
        EXPECT_EQ(node->SubChForm, 1) << what;
        EXPECT_EQ(node->SubChSize, sub["size_cu"].Int()) << what;
        // Option 1 at protection level 3 is expected as (1 << 2) | (3 - 1) = 6.
        EXPECT_EQ(node->OptProtLevel, (sub["option"].Int() << 2) | (sub["protection_level"].Int() - 1)) << what;
        EXPECT_EQ(node->TableIndex, 0) << what;
    } else {
        // In the short form the table index stands for both size and protection, so the two
        // long-form fields must stay 0, just as TableIndex must in the long form.
        EXPECT_EQ(node->SubChForm, 0) << what;
        EXPECT_EQ(node->TableIndex, sub["table_index"].Int()) << what;
        EXPECT_EQ(node->SubChSize, 0) << what;
        EXPECT_EQ(node->OptProtLevel, 0) << what;
    }
}

template <typename Node> void ExpectUserApps(const Node *node, const Value &apps, const std::string &what) {
    // Applications are paired with the description by position, so the counts must agree first. A
    // failed ASSERT leaves only this helper; the calling test carries on with its next check.
    ASSERT_EQ(node->NumUserApps, apps.size()) << what;
    for (size_t i = 0; i < apps.size() && i < 6; ++i) {
        EXPECT_EQ(node->UserApps[i].UAType, apps[i]["ua_type"].Int()) << what << " app " << i;
        std::vector<uint8_t> data = apps[i]["data"].Bytes();
        // The lengths must agree before the next check reads data.size() bytes out of UAData.
        ASSERT_EQ(node->UserApps[i].UADataLen, data.size()) << what << " app " << i;
        EXPECT_EQ(std::vector<uint8_t>(node->UserApps[i].UAData, node->UserApps[i].UAData + data.size()), data)
            << what;
    }
}

class CorpusRun : public ::testing::TestWithParam<Recording> {
protected:
    void SetUp() override {
        // The exported functions take no handle, so library and simulator state is shared by the
        // tests of one process. Each run therefore starts by clearing it and putting the
        // simulator's defaults back.
        StartFromNothing();
        DemodSimConfig config;
        DEMODSIM_DefaultConfig(&config);
        DEMODSIM_Configure(&config);
    }
    void TearDown() override {
        // GoogleTest calls this after a failed ASSERT as well, so a run may be torn down at
        // whatever step it reached. Deliveries are stopped before the library that receives them
        // is shut down.
        DEMODSIM_Stop();
        DEMODSIM_Close();
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
    }
    // A default run (480 good FIBs) over the recording; the MCI or null.
    const MCI *Run(const char *file) {
        // The order matters: an opened recording keeps ENSCAN_Initialize from consulting the
        // environment, and the simulator is started last so that the parser is ready for the first
        // FIBs. A failure at any step gives null.
        if (DEMODSIM_Open(CorpusPath(file).c_str()) != DEMODSIM_OK) return nullptr;
        if (ENSCAN_Initialize() != 1 || ENSCAN_StartFICParse() != 1) return nullptr;
        if (DEMODSIM_Start() != DEMODSIM_OK) return nullptr;
        MCI *mci = nullptr;
        // Only a complete MCI is handed out; an error or a wait that reaches the limit gives null.
        // The test reads the result before TearDown shuts the library down, and does not free it.
        if (PollMCI(&mci, 30000) != ENSCAN_MCI_COMPLETE) return nullptr;
        return mci;
    }
};

} // namespace

TEST_P(CorpusRun, EnsembleServicesComponentsAndServiceInformation) {
    const Recording &rec = GetParam();
    Value json = mini_json::ParseFile(CorpusPath(rec.description));
    // Everything below looks values up by key, so a description that is not an object ends the
    // test here.
    ASSERT_EQ(json.kind, Value::Object);
    const MCI *mci = Run(rec.file);
    ASSERT_NE(mci, nullptr) << "the run completes";

    // Ensemble.
    const Value &ens = json["ensemble"];
    EXPECT_EQ(mci->EId, ens["eid"].Hex());
    EXPECT_EQ(mci->EnsLabelValid, 1);
    EXPECT_EQ(LabelBytes(mci->EnsLabel), ens["label"]["bytes"].Bytes());
    EXPECT_EQ(mci->EnsLabelCharFlags, ens["label"]["char_flags"].Hex());
    EXPECT_EQ(mci->Reserved13, 0);
    EXPECT_EQ(mci->CountryValid, 1);
    EXPECT_EQ(mci->EnsECC, ens["ecc"].Hex());
    EXPECT_EQ(mci->EnsLTO, LtoCode(ens["lto_half_hours"].Int()));
    EXPECT_EQ(mci->InterTableId, ens["international_table_id"].Int());
    // The country id is the top four bits of the EId: 0xE1C0 >> 12 gives 14.
    EXPECT_EQ(mci->EId >> 12, ens["country_id"].Int());

    const Value &dt = json["date_time"];
    // When the recording sends no date and time, nothing is required of these fields, not even
    // that DateTimeValid is 0.
    if (dt["sent"].boolean) {
        EXPECT_EQ(mci->DateTimeValid, 1);
        EXPECT_EQ(mci->MJD, dt["first"]["mjd"].Int());
        EXPECT_EQ(mci->UTCFlag, dt["first"]["utc_flag"].Int());
        EXPECT_EQ(mci->ConfInd, dt["first"]["conf_ind"].Int());
        // The date must be the first one sent, but the time of day is only held to its range, not
        // to a described value.
        EXPECT_LT(mci->Hours, 24);
        EXPECT_LT(mci->Milliseconds, 1000u);
    }

    // Services: exactly those of the recording, each once.
    const Value &services = json["services"];
    size_t count = 0;
    std::set<uint32_t> seen;
    // The walk begins at Next because the first node is a list head that stands for no service. No
    // SId twice, an equal count here and a description found for each SId below together prove
    // that both sets of services are the same.
    for (const ServiceNode *s = mci->ServiceList->Next; s; s = s->Next, ++count)
        EXPECT_TRUE(seen.insert(s->SId).second) << "SId " << std::hex << s->SId << " listed twice";
    EXPECT_EQ(count, services.size());

    // Which service got the organisation of a shared sub-channel: the first
    // in list order that has a component in it (later ones keep zeros).
    std::set<long long> organised;
    for (const ServiceNode *s = mci->ServiceList->Next; s; s = s->Next) {
        const Value *desc = nullptr;
        // Services are matched by SId, because the order of the MCI's list need not be that of the
        // description.
        for (const Value &v : services.items)
            if (v["sid"].Hex() == s->SId) desc = &v;
        ASSERT_NE(desc, nullptr) << "service " << std::hex << s->SId << " is in the recording";
        const std::string what = "service " + (*desc)["sid"].text;

        EXPECT_EQ(s->PDFlag, (*desc)["pd"].Int()) << what;
        EXPECT_EQ(s->NumSCs, (*desc)["num_components"].Int()) << what;
        ExpectLabel(s, (*desc)["label"], what);

        const Value &pty = (*desc)["pty"];
        if (!pty.IsNull()) {
            EXPECT_EQ(s->ProgTypeValid, 1) << what;
            EXPECT_EQ(s->IntCode, pty["int_code"].Int()) << what;
            EXPECT_EQ(s->SDFlag, pty["sd"].Int()) << what;
            // An absent programme type language or complementary code is expected as 0xFF, unlike
            // the language of an audio component below, where absent means 0.
            EXPECT_EQ(s->Language, pty["language"].IsNull() ? 0xFF : pty["language"].Int()) << what;
            EXPECT_EQ(s->CompCode, pty["complementary_code"].IsNull() ? 0xFF : pty["complementary_code"].Int())
                << what;
        } else {
            EXPECT_EQ(s->ProgTypeValid, 0) << what;
        }
        const Value &asu = (*desc)["announcement_support"];
        if (!asu.IsNull()) {
            EXPECT_EQ(s->AnnSupportValid, 1) << what;
            EXPECT_EQ(s->ASuFlags, asu["asu"].Hex()) << what;
            // The sizes must agree before ClusterIds is indexed by the description's count.
            ASSERT_EQ(s->NumClusters, asu["clusters"].size()) << what;
            for (size_t j = 0; j < asu["clusters"].size(); ++j)
                EXPECT_EQ(s->ClusterIds[j], asu["clusters"][j].Int()) << what;
        } else {
            EXPECT_EQ(s->AnnSupportValid, 0) << what;
        }

        // Kept apart from organised until the service is done. If two packet components of one
        // service share sub-channel 5, both must carry its organisation; merging after the first
        // would wrongly expect zeros in the second.
        std::set<long long> subChannelsOfThisService;
        for (const Value &c : (*desc)["components"].items) {
            const std::string cwhat = what + " component tmid " + std::to_string(c["tmid"].Int());
            const Value &sub = c["subchannel"];
            long long tmid = c["tmid"].Int();
            // The transport mechanism picks the list to search: 0 is stream audio, 1 stream data
            // and 3 packet data. A stream component is found by its sub-channel.
            if (tmid == 0) {
                const StmAudNode *n = s->StmAudList;
                while (n && n->SubChId != c["subchid"].Int()) n = n->Next;
                ASSERT_NE(n, nullptr) << cwhat;
                EXPECT_EQ(n->ASCTy, c["ascty"].Int()) << cwhat;
                EXPECT_EQ(n->PSFlag, c["primary"].boolean ? 1 : 0) << cwhat;
                EXPECT_EQ(n->CAFlag, c["ca_flag"].Int()) << cwhat;
                EXPECT_EQ(n->SCIdS, c["scids"].Int()) << cwhat;
                ExpectLabel(n, c["label"], cwhat);
                EXPECT_EQ(n->Language, c["language"].IsNull() ? 0 : c["language"].Int()) << cwhat;
                ExpectUserApps(n, c["user_applications"], cwhat);
                // Stream components must carry the organisation whatever earlier services used;
                // the first-service rule is applied to packet components only. The sub-channel is
                // still noted, so a packet component of a later service counts it as taken.
                ExpectSubChannel(n, sub, cwhat);
                subChannelsOfThisService.insert(c["subchid"].Int());
            } else if (tmid == 1) {
                const StmDataNode *n = s->StmDataList;
                while (n && n->SubChId != c["subchid"].Int()) n = n->Next;
                ASSERT_NE(n, nullptr) << cwhat;
                EXPECT_EQ(n->DSCTy, c["dscty"].Int()) << cwhat;
                EXPECT_EQ(n->SCIdS, c["scids"].Int()) << cwhat;
                ExpectLabel(n, c["label"], cwhat);
                ExpectUserApps(n, c["user_applications"], cwhat);
                ExpectSubChannel(n, sub, cwhat);
                subChannelsOfThisService.insert(c["subchid"].Int());
            } else if (tmid == 3) {
                // Packet components are found by SCId, since several of them can share one
                // sub-channel.
                const SCNode *n = s->SCList;
                while (n && n->SCId != c["scid"].Int()) n = n->Next;
                ASSERT_NE(n, nullptr) << cwhat;
                const Value &pkt = c["packet"];
                EXPECT_EQ(n->SubChId, pkt["subchid"].Int()) << cwhat;
                EXPECT_EQ(n->DSCTy, pkt["dscty"].Int()) << cwhat;
                EXPECT_EQ(n->PacketAddr, pkt["packet_address"].Int()) << cwhat;
                EXPECT_EQ(n->DGFlag, pkt["dg_flag"].Int()) << cwhat;
                EXPECT_EQ(n->SCCAFlag, pkt["scca_flag"].Int()) << cwhat;
                EXPECT_EQ(n->PSFlag, c["primary"].boolean ? 1 : 0) << cwhat;
                EXPECT_EQ(n->SCIdS, c["scids"].Int()) << cwhat;
                ExpectLabel(n, c["label"], cwhat);
                ExpectUserApps(n, c["user_applications"], cwhat);
                if (!sub["fec_scheme"].IsNull()) {
                    EXPECT_EQ(n->FECScheme, sub["fec_scheme"].Int()) << cwhat;
                }
                // Our rule: a sub-channel's organisation goes to the first
                // service in list order that uses it; later services keep 0.
                if (organised.count(pkt["subchid"].Int()) == 0) {
                    ExpectSubChannel(n, sub, cwhat);
                } else {
                    EXPECT_EQ(n->StartAddr, 0) << cwhat << " (sub-channel organised in an earlier service)";
                    EXPECT_EQ(n->SubChForm, 0) << cwhat;
                }
                subChannelsOfThisService.insert(pkt["subchid"].Int());
            }
        }
        // From here on, the sub-channels of this service count as taken for the services after it
        // in the list.
        organised.insert(subChannelsOfThisService.begin(), subChannelsOfThisService.end());
    }

    // Announcement switching: the slot of each cluster that is switched on,
    // in the first service listing it.
    for (const Value &sw : json["announcement_switching"].items) {
        // A switching that the recording does not send in FIG 0/19 cannot reach the MCI, so it is
        // passed over.
        if (!sw["emitted_in_fig0_19"].boolean) continue;
        const ServiceNode *owner = nullptr;
        int slot = -1;
        // The break leaves only the inner loop; the test of owner ends the outer one, so the first
        // listing service is kept. ClusterIds is read only where AnnSupportValid is set.
        for (const ServiceNode *s = mci->ServiceList->Next; s && !owner; s = s->Next)
            for (int j = 0; j < s->NumClusters && s->AnnSupportValid; ++j)
                if (s->ClusterIds[j] == sw["cluster_id"].Int()) {
                    owner = s;
                    slot = j;
                    break;
                }
        // Our rule files a switching entry only under a service whose
        // announcement support lists the cluster; the alarm cluster 255 is
        // listed by none, so it is kept nowhere.
        if (!owner) {
            EXPECT_EQ(sw["cluster_id"].Int(), 255) << "only the alarm cluster has no service";
            continue;
        }
        // AnnSwitches runs parallel to ClusterIds: a cluster found at ClusterIds[1] has its
        // switching state in AnnSwitches[1].
        const AnnSwitch &a = owner->AnnSwitches[slot];
        EXPECT_EQ(a.Valid, 1);
        EXPECT_EQ(a.ASwFlags, sw["asw"].Hex());
        EXPECT_EQ(a.SubChId, sw["subchid"].Int());
        EXPECT_EQ(a.NewFlag, sw["new_flag"].Int());
        EXPECT_EQ(a.RegionFlag, sw["region_flag"].Int());
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, CorpusRun,
                         ::testing::Values(Recording{"basic.fic", "basic.json"}, Recording{"basic.eti", "basic.json"},
                                           Recording{"data.fic", "data.json"},
                                           Recording{"announce.fic", "announce.json"}),
                         [](const ::testing::TestParamInfo<Recording> &param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique. Keeping the extension tells
                             // basic_fic from basic_eti.
                             std::string n = param.param.file;
                             for (char &c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });
