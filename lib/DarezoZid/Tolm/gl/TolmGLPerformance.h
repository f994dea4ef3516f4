#ifndef ORVANE_TOLMGLPERFORMANCE_H
#define ORVANE_TOLMGLPERFORMANCE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbTime.h>
#include <Inventor/lists/SbList.h>
#include <DarezoZid/Basic.h>

// A draw, set-up or tear-down step of a timing test.
typedef void TolmGLRenderCB(const cc_glglue * glue, void * userdata);

// Times the draw callbacks in turns, each call up to glFinish, until
// maxruns runs are made or budget is spent (checked after each complete
// run), and stores each callback's trimmed average in seconds in
// averages. The context must be current. The colour buffer inside the
// viewport, the GL state and the client pixel state are as before the
// call when it returns. Returns the time spent in the call.
SbTime gl_performance_timer(const cc_glglue * glue,
                                       unsigned int nrcallbacks,
                                       TolmGLRenderCB * const callbacks[],
                                       double averages[],
                                       TolmGLRenderCB * setup,
                                       TolmGLRenderCB * teardown,
                                       unsigned int maxruns,
                                       const SbTime & budget,
                                       void * userdata);

// The sum of the samples without the smallest and the largest one (from
// four samples on), divided by the number of all samples.
double get_average_performance_time(const SbList<double> & samples);

#endif /* !ORVANE_TOLMGLPERFORMANCE_H */
