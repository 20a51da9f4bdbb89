// Labels of the ensemble, services and components. Results: kLabelNotFound,
// kLabelStored, kLabelAlreadyStored.
#include <cstring>

#include "database/node_search.h"
#include "database/update.h"

namespace {

// Services and components name their label fields alike.
template <typename Record, typename Entry>
void StoreLabel(Record &record, const Entry &entry) {
    static_assert(sizeof(record.Label) == sizeof(entry.Label));
    DbStore(record.LabelValid, 1);
    DbStoreBytes(record.Label, entry.Label, sizeof(record.Label));
    DbStore(record.LabelCharFlags, entry.CharFlags);
    DbStore(record.LabelCharset, entry.Charset);
}

} // namespace

// Once stored, the label stays whatever EId later labels carry.
uint8_t SetEnsembleLabel(MCI *mci, const EnsLabelEntry *entry) {
    if (!mci || !entry) return kLabelNotFound;
    if (mci->EnsLabelValid == 1) return kLabelAlreadyStored;
    if (mci->EId != entry->EId) return kLabelNotFound;
    static_assert(sizeof(mci->EnsLabel) == sizeof(entry->Label));
    DbStore(mci->EnsLabelValid, 1);
    DbStoreBytes(mci->EnsLabel, entry->Label, sizeof(mci->EnsLabel));
    DbStore(mci->EnsLabelCharFlags, entry->CharFlags);
    DbStore(mci->EnsLabelCharset, entry->Charset);
    return kLabelStored;
}

// The first label stored for the service is kept.
uint8_t SetServiceLabel(ServiceNode *head, const ServiceLabelEntry *entry) {
    if (!entry) return kLabelNotFound;
    ServiceNode *service = FindService(head, entry->SId);
    if (!service) return kLabelNotFound;
    if (service->LabelValid == 1) return kLabelAlreadyStored;
    StoreLabel(*service, *entry);
    return kLabelStored;
}

// The first service with the SId whose component with the SCIdS is found
// in the order packet, FIDC, stream data, stream audio.
uint8_t SetComponentLabel(ServiceNode *head, const CompLabelEntry *entry) {
    if (!entry) return kLabelNotFound;
    uint8_t result = kLabelNotFound;
    auto store = [&](auto &node) {
        if (node.LabelValid == 1) {
            result = kLabelAlreadyStored;
            return;
        }
        StoreLabel(node, *entry);
        result = kLabelStored;
    };
    const bool only = FirstWithSIdIsOnly(head);
    for (ServiceNode *service = FindService(head, entry->SId); service;
         service = only ? nullptr : NextServiceWithSId(service, entry->SId)) {
        if (FirstWithSCIdS(entry->SCIdS, store, service->SCList, service->FIDCList,
                           service->StmDataList, service->StmAudList))
            break;
    }
    return result;
}

// Always replaces, also a label stored from FIG 1/1.
uint8_t SetDataServiceLabel(ServiceNode *head, const DataServiceLabelEntry *entry) {
    if (!entry) return kLabelNotFound;
    ServiceNode *service = FindService(head, entry->SId);
    if (!service) return kLabelNotFound;
    StoreLabel(*service, *entry);
    return kLabelStored;
}
