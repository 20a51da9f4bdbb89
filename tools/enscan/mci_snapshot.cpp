#include "mci_snapshot.h"

namespace {

template <typename Node>
void CopyList(const Node *first, ServiceNode &service, MciStorage &records) {
    for (const Node *node = first; node != nullptr; node = node->Next) records.Append(service, *node);
}

} // namespace

MciSnapshot::MciSnapshot(const MCI &mci) {
    records_.SetRoot(mci);
    const ServiceNode *first = mci.ServiceList ? mci.ServiceList->Next : nullptr;
    for (const ServiceNode *service = first; service != nullptr; service = service->Next) {
        ServiceNode &copy = records_.AppendService(*service);
        CopyList(service->StmAudList, copy, records_);
        CopyList(service->StmDataList, copy, records_);
        CopyList(service->FIDCList, copy, records_);
        CopyList(service->SCList, copy, records_);
    }
}
