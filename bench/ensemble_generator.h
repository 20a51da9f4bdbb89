// A synthetic FIC stream for ensembles of a chosen size, to show how the
// decoding cost grows with the number of services.
//
// Every service is a programme service (16-bit SId) with a stream audio
// component in a sub-channel of its own; one service in five also has a
// secondary stream data component in a further sub-channel, as long as
// sub-channel identifiers (6 bits) remain. The stream carries:
//   FIG 0/0   ensemble information, in every twelfth FIB (every 96 ms)
//   FIG 0/1   sub-channel organisation, short form, all sub-channels in turn
//   FIG 0/2   services and their components, all services in turn
//   FIG 0/8   global definition of every component (SCIdS)
//   FIG 0/17  programme type of every service
//   FIG 1/0   ensemble label
//   FIG 1/1   programme service labels
//   FIG 1/4   labels of the secondary components
// The multiplex configuration (0/1, 0/2) fills most FIBs and comes round
// fastest; service information (0/8, 0/17) fills one FIB in four and the
// labels one FIB in six, as a multiplexer schedules them. Every FIB carries
// a correct CRC.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct GeneratedEnsemble {
    unsigned services;
    unsigned components;   // stream audio and stream data components
    unsigned subChannels;
    unsigned fibsPerCycle; // FIBs until every FIG of the ensemble had gone out once
    std::vector<uint8_t> fic; // whole FIBs of 32 bytes
};

// An ensemble of services (1 to 64) as a stream of at least minFibs FIBs,
// a multiple of twelve, in which every FIG of the ensemble has gone out at
// least once.
GeneratedEnsemble GenerateEnsemble(unsigned services, unsigned minFibs);

// Counts of FIG type/extension in a stream (for the reports): index
// type * 32 + extension, type 0 and 1 only.
std::vector<unsigned> CountFigs(const std::vector<uint8_t> &fic);

} // namespace bench
