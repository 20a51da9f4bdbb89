#include "mci_view.h"

bool SubChannelOrg::AnyFieldSet() const {
    return startAddr != 0 || subChForm != 0 || optProtLevel != 0 || tableIndex != 0 || subChSize != 0;
}

namespace {

template <typename Node>
void FillCommon(ComponentView &view, const Node &node) {
    // node, label and userApps point into the record, while the other fields are copied.
    view.node = &node;
    view.scids = node.SCIdS;
    view.psFlag = node.PSFlag;
    view.caFlag = node.CAFlag;
    view.language = node.Language;
    view.labelValid = node.LabelValid;
    view.label = &node.Label;
    view.labelCharFlags = node.LabelCharFlags;
    view.labelCharset = node.LabelCharset;
    view.numUserApps = node.NumUserApps;
    view.userApps = node.UserApps;
    // These defaults are what a FIDC component keeps. The other kinds overwrite them, so
    // FillCommon has to run before their own assignments.
    view.hasSubChannel = false;
    view.subChId = 0;
    view.org = {};
    view.hasPacketData = false;
}

template <typename Node>
SubChannelOrg OrgOf(const Node &node) {
    return SubChannelOrg{node.StartAddr, node.SubChForm, node.OptProtLevel, node.TableIndex, node.SubChSize};
}

// The stream components of one list, each on its own sub-channel.
template <typename Node>
void AddStreams(std::vector<ComponentView> &components, ComponentKind kind, const Node *first) {
    for (const Node *n = first; n != nullptr; n = n->Next) {
        ComponentView view{kind};
        FillCommon(view, *n);
        view.hasSubChannel = true;
        view.subChId = n->SubChId;
        view.org = OrgOf(*n);
        components.push_back(view);
    }
}

} // namespace

std::vector<const ServiceNode *> ServicesOf(const MCI &mci) {
    std::vector<const ServiceNode *> services;
    // A missing list gives no services, and so does a head without a successor.
    if (mci.ServiceList == nullptr) return services;
    for (const ServiceNode *s = mci.ServiceList->Next; s != nullptr; s = s->Next) services.push_back(s);
    return services;
}

bool HasPacketModeData(const SCNode &node) {
    return node.PacketAddr != 0 || node.SubChId != 0 || node.DSCTy != 0 || node.DGFlag != 0 || node.SCCAFlag != 0 ||
           node.SCCA != 0;
}

std::vector<ComponentView> ComponentsOf(const ServiceNode &service) {
    std::vector<ComponentView> components;
    AddStreams(components, ComponentKind::StreamAudio, service.StmAudList);
    AddStreams(components, ComponentKind::StreamData, service.StmDataList);
    for (const FIDCNode *n = service.FIDCList; n != nullptr; n = n->Next) {
        ComponentView view{ComponentKind::Fidc};
        FillCommon(view, *n);
        components.push_back(view);
    }
    for (const SCNode *n = service.SCList; n != nullptr; n = n->Next) {
        ComponentView view{ComponentKind::Packet};
        FillCommon(view, *n);
        view.hasPacketData = HasPacketModeData(*n);
        view.hasSubChannel = view.hasPacketData;
        view.subChId = n->SubChId;
        view.org = OrgOf(*n);
        components.push_back(view);
    }
    return components;
}

std::map<uint8_t, SubChannelOrg> SubChannelDirectory(const MCI &mci) {
    std::map<uint8_t, SubChannelOrg> organised;
    for (const ServiceNode *service : ServicesOf(mci)) {
        for (const ComponentView &c : ComponentsOf(*service)) {
            if (!c.hasSubChannel) continue;
            if (c.org.AnyFieldSet() && organised.count(c.subChId) == 0) organised[c.subChId] = c.org;
        }
    }
    return organised;
}
