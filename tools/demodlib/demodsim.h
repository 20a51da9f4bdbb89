/*
 * demodsim.h -- the driver's control interface by its old name: it is
 * demodlib.h, which callers that include demodsim.h get unchanged.
 */
#ifndef DEMODSIM_H
#define DEMODSIM_H

#include "demodlib.h"

#endif /* DEMODSIM_H */
