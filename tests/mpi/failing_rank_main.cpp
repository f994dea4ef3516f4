// orvane-render --mpi with one rank out of memory: the rank that
// ORVANE_TEST_FAILING_RANK names finds no memory for the texels of its
// part (through the library's seam), as a rank under a tighter limit
// than the others would. Run under mpirun as the tool is.

#include <cstdlib>

#include "DarezoZid/misc/PyxOutOfMemory.h"

#include "MpiRender.h"
#include "Options.h"

int
main(int argc, char ** argv)
{
  orvane_tools::Options options;
  int exitstatus = 0;
  if (!orvane_tools::startCommandLine(orvane_tools::TOOL_RENDER, "orvane-render", "test", "",
                                      argc, argv, options, exitstatus)) {
    return exitstatus;
  }
  const char * failing = getenv("ORVANE_TEST_FAILING_RANK");
  const char * rank = getenv("OMPI_COMM_WORLD_RANK");
  if (failing && rank && atoi(failing) == atoi(rank)) {
    PyxOutOfMemory::injectFailures(PyxOutOfMemory::TEXEL_ALLOCATION, 1);
  }
  return orvane_render::renderWithMpi(options, argc, argv);
}
