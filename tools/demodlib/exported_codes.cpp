#include "exported_codes.h"

#include "demodlib.h"
#include "input_codes.h"

int32_t ExportedFormat(int inputFormat) {
    switch (inputFormat) {
    case kInputFormatFic: return DEMODSIM_FORMAT_FIC;
    case kInputFormatEti: return DEMODSIM_FORMAT_ETI;
    case kInputFormatEdi: return DEMODSIM_FORMAT_EDI;
    case kInputFormatPcap: return DEMODSIM_FORMAT_PCAP;
    case kInputFormatIq: return DEMODSIM_FORMAT_IQ;
    default: return DEMODSIM_FORMAT_NONE;
    }
}

int ExportedStatus(int inputStatus) {
    switch (inputStatus) {
    case kInputOk: return DEMODSIM_OK;
    case kInputErrorArgument: return DEMODSIM_E_ARGUMENT;
    case kInputErrorOpen: return DEMODSIM_E_OPEN;
    case kInputErrorEmpty: return DEMODSIM_E_EMPTY;
    case kInputErrorFormat: return DEMODSIM_E_FORMAT;
    case kInputErrorTruncated: return DEMODSIM_E_TRUNCATED;
    case kInputErrorMemory: return DEMODSIM_E_MEMORY;
    case kInputErrorDirectory: return DEMODSIM_E_DIRECTORY;
    case kInputErrorConnect: return DEMODSIM_E_CONNECT;
    case kInputErrorNoData: return DEMODSIM_E_NODATA;
    default: return DEMODSIM_E_OPEN;
    }
}
