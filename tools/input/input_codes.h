// The codes every part of the input side shares: the format an input was
// found to be in, and why opening or reading one failed. The driver
// translates them into the DEMODSIM_FORMAT_... and DEMODSIM_E_... values it
// exports; the input side knows nothing of those.
#pragma once

// What an input turned out to be. Values are stable: the driver's exported
// formats carry the same numbers.
enum InputFormat : int {
    kInputFormatNone = 0, // not known yet, or nothing recognisable
    kInputFormatFic = 1,  // raw FIC: 32-byte FIBs aligned by their CRC
    kInputFormatEti = 2,  // ETI-NI frames (EN 300 799)
    kInputFormatEdi = 3,  // EDI AF packets back to back, or datagrams of AF packets or PF fragments
    kInputFormatPcap = 4, // a pcap or pcapng capture of EDI over UDP
    kInputFormatIq = 5,   // complex samples through the radio front end
};

// The outcome of opening or reading an input: 0 or a negative code.
enum InputStatus : int {
    kInputOk = 0,
    kInputErrorArgument = -1,  // a malformed argument or address
    kInputErrorOpen = -2,      // the file cannot be opened or read
    kInputErrorEmpty = -3,     // the input holds no bytes
    kInputErrorFormat = -4,    // nothing recognisable in it
    kInputErrorTruncated = -5, // not one whole frame, packet or FIB
    kInputErrorMemory = -8,
    kInputErrorDirectory = -9, // the path names a directory
    kInputErrorConnect = -10,  // a network source cannot be reached or listened on
    kInputErrorNoData = -11,   // a network source gave no FIC within the time allowed
};
