// Ensemble, service and component labels: where each lands and which
// label is kept once one is stored.
#include <gtest/gtest.h>

#include <cstring>

#include "database/update.h"
#include "support/db_fixture.h"

namespace {

// The copy takes the full size of the Label field whatever the text's length, so each literal is
// padded with spaces to 16 characters; a shorter one would be read past its end. The remaining
// fields start at zero, and the caller sets the ids.
template <typename Entry>
Entry LabelEntry(const char *text, uint16_t charFlags = 0xFF00, uint8_t charset = 0x10) {
    Entry entry{};
    std::memcpy(entry.Label, text, sizeof entry.Label); // no terminator inside
    entry.CharFlags = charFlags;
    entry.Charset = charset;
    return entry;
}

// Takes the length from the field because the stored label has no terminator. Padding spaces stay
// in the string, so expected texts need them too.
template <typename Record>
std::string LabelOf(const Record &record) {
    return std::string(reinterpret_cast<const char *>(record.Label), sizeof record.Label);
}

TEST(EnsembleLabel, NeedsTheRootEIdUntilOneIsStored) {
    struct Case {
        uint16_t rootEId;
        uint8_t alreadyStored;
        uint16_t entryEId;
        uint8_t result;
    };
    // A stored label decides first; only without one are the EIds compared. Zero gets no special
    // treatment: root 0 rejects entry 0x1234 because they differ, and accepts entry 0 because they
    // match.
    const Case cases[] = {
        {0x0000, 0, 0x1234, kLabelNotFound}, // before any FIG 0/0
        {0x0000, 0, 0x0000, kLabelStored},
        {0x1234, 0, 0x1234, kLabelStored},
        {0x1234, 0, 0x4321, kLabelNotFound},
        {0x1234, 1, 0x1234, kLabelAlreadyStored},
        {0x1234, 1, 0x4321, kLabelAlreadyStored}, // whatever the EId
    };
    for (const Case &c : cases) {
        MCI root;
        std::memset(&root, 0, sizeof root);
        root.EId = c.rootEId;
        if (c.alreadyStored) {
            root.EnsLabelValid = 1;
            std::memcpy(root.EnsLabel, "first label     ", 16);
        }
        // Flags and charset differ from LabelEntry's defaults and from the zeroed root, so the
        // checks below can only pass if the entry's own values were copied.
        auto entry = LabelEntry<EnsLabelEntry>("Ensemble 16 char", 0xFFF0, 0x20);
        entry.EId = c.entryEId;
        EXPECT_EQ(SetEnsembleLabel(&root, &entry), c.result)
            << std::hex << c.rootEId << " " << c.entryEId << " stored " << int(c.alreadyStored);

        // The valid flag ends up set in two ways, by this call or by the earlier label. It stays 0
        // only where the EIds differ and nothing was stored.
        const bool stored = c.result == kLabelStored;
        EXPECT_EQ(root.EnsLabelValid, stored || c.alreadyStored);
        if (stored) {
            EXPECT_EQ(std::memcmp(root.EnsLabel, "Ensemble 16 char", 16), 0);
            EXPECT_EQ(root.EnsLabelCharFlags, 0xFFF0);
            EXPECT_EQ(root.EnsLabelCharset, 0x20);
        } else if (c.alreadyStored) {
            EXPECT_EQ(std::memcmp(root.EnsLabel, "first label     ", 16), 0);
        }
        // Still zero from the memset, which shows that storing a label did not spill into this
        // field. The root's EId must not be taken from the entry either.
        EXPECT_EQ(root.Reserved13, 0);
        EXPECT_EQ(root.EId, c.rootEId);
    }
}

using ServiceLabels = DbFixture;

// FIG 1/1 keeps its first label; FIG 1/5 always replaces, a FIG 1/1 label
// too, and a FIG 1/1 after it finds a label stored.
TEST_F(ServiceLabels, ProgrammeLabelIsKeptDataLabelReplaces) {
    enum Op { kFig1_1, kFig1_5 };
    struct Step {
        Op op;
        const char *label;
        uint8_t result;
        const char *kept;
    };
    // The steps share one service, so each row depends on those before it. The last row is refused
    // because of a FIG 1/5 label, not a FIG 1/1 one.
    const Step steps[] = {
        {kFig1_1, "first           ", kLabelStored, "first           "},
        {kFig1_1, "second          ", kLabelAlreadyStored, "first           "},
        {kFig1_5, "data one        ", kLabelStored, "data one        "},
        {kFig1_5, "data two        ", kLabelStored, "data two        "},
        {kFig1_1, "third           ", kLabelAlreadyStored, "data two        "},
    };
    ServiceNode *service = Service(0x1234);
    uint16_t charFlags = 0x8000;
    for (const Step &s : steps) {
        // Gives each step its own flags, 0x8001 to 0x8005, so values left over from an earlier
        // step cannot pass for the new ones.
        ++charFlags;
        uint8_t result;
        if (s.op == kFig1_1) {
            auto entry = LabelEntry<ServiceLabelEntry>(s.label, charFlags, 0x10);
            entry.SId = 0x1234;
            result = SetServiceLabel(&head, &entry);
        } else {
            auto entry = LabelEntry<DataServiceLabelEntry>(s.label, charFlags, 0x20);
            entry.SId = 0x1234;
            result = SetDataServiceLabel(&head, &entry);
        }
        EXPECT_EQ(result, s.result) << s.label;
        EXPECT_EQ(LabelOf(*service), s.kept) << s.label;
        EXPECT_EQ(service->LabelValid, 1);
        // A refused label leaves the earlier flags in place: after the second step the service
        // should still have 0x8001 while charFlags is 0x8002, so the comparison holds only after a
        // store.
        if (result == kLabelStored) {
            EXPECT_EQ(service->LabelCharFlags, charFlags);
            // The two kinds of entry carry different charsets, which shows whose label was written
            // last.
            EXPECT_EQ(service->LabelCharset, s.op == kFig1_1 ? 0x10 : 0x20);
        }
    }
}

TEST_F(ServiceLabels, OnlyTheFirstServiceWithTheSIdGetsIt) {
    ServiceNode *first = Service(0x1234);
    ServiceNode *second = Service(0x1234);
    auto programme = LabelEntry<ServiceLabelEntry>("programme       ");
    programme.SId = 0x1234;
    EXPECT_EQ(SetServiceLabel(&head, &programme), kLabelStored);
    EXPECT_EQ(first->LabelValid, 1);
    EXPECT_EQ(second->LabelValid, 0);
    programme.SId = 0x9999;
    EXPECT_EQ(SetServiceLabel(&head, &programme), kLabelNotFound);

    auto data = LabelEntry<DataServiceLabelEntry>("data            ");
    data.SId = 0x1234;
    // The first service already has a label and the second has none, yet the data label replaces
    // the first's instead of moving on to the free one.
    EXPECT_EQ(SetDataServiceLabel(&head, &data), kLabelStored);
    EXPECT_EQ(LabelOf(*first), "data            ");
    EXPECT_EQ(second->LabelValid, 0);
    data.SId = 0x9999;
    EXPECT_EQ(SetDataServiceLabel(&head, &data), kLabelNotFound);
}

class ComponentLabels : public DbFixture {
protected:
    uint8_t Label(uint32_t sid, uint8_t scIdS, const char *text) {
        auto entry = LabelEntry<CompLabelEntry>(text, 0xF00F, 0x30);
        entry.SId = sid;
        entry.SCIdS = scIdS;
        return SetComponentLabel(&head, &entry);
    }
};

TEST_F(ComponentLabels, FirstLabelIsKept) {
    // kNoNode leaves a kind out, so the audio node is the service's only component and both calls
    // below must end at it.
    OneOfEachKind(Service(0x1234), 0, kNoNode, kNoNode, kNoNode);
    // head is a sentinel, so its Next is the service just added.
    StmAudNode *audio = head.Next->StmAudList;
    EXPECT_EQ(Label(0x1234, 0, "first           "), kLabelStored);
    EXPECT_EQ(LabelOf(*audio), "first           ");
    EXPECT_EQ(audio->LabelCharFlags, 0xF00F);
    EXPECT_EQ(audio->LabelCharset, 0x30);
    // A copy longer than the label field would show up here as a nonzero language.
    EXPECT_EQ(audio->Language, 0); // the byte after the label
    // The result alone would not prove that the label was kept, so the text is read back as well.
    EXPECT_EQ(Label(0x1234, 0, "second          "), kLabelAlreadyStored);
    EXPECT_EQ(LabelOf(*audio), "first           ");
}

} // namespace
