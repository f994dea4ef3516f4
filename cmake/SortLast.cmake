# Sort-last parallel ray casting over MPI, composited by IceT
# (SoSortLastRenderer): built when ORVANE_MPI is on and MPI (OpenMPI,
# libopenmpi-dev) and IceT (ParaView's, paraview-dev) are found. Sets
# ORVANE_HAVE_MPI; without it the sources are dropped from
# ORVANE_SOURCES and the header is not installed.
# orvane_use_sort_last(target scope) links MPI and IceT.

option(ORVANE_MPI "Build SoSortLastRenderer and orvane-render --mpi (MPI and IceT), when found" ON)

set(ORVANE_SORT_LAST_SOURCES
  lib/DarezoZid/mpi/PyxCollectiveWatchdog.cpp
  lib/DarezoZid/mpi/PyxIceTCompositor.cpp
  lib/DarezoZid/mpi/PyxVisibilityOrder.cpp
  lib/DarezoZid/mpi/SoSortLastRenderer.cpp)
set(ORVANE_HAVE_MPI OFF)

if(ORVANE_MPI)
  find_package(MPI QUIET COMPONENTS C)
  find_path(ORVANE_ICET_INCLUDE_DIR IceTMPI.h
            PATHS /usr/include/paraview-5.11/vtkicet/src/include
            PATH_SUFFIXES paraview-5.11/vtkicet/src/include)
  find_library(ORVANE_ICET_CORE_LIBRARY NAMES vtkIceTCore-pv5.11 IceTCore)
  find_library(ORVANE_ICET_MPI_LIBRARY NAMES vtkIceTMPI-pv5.11 IceTMPI)
  if(MPI_C_FOUND AND ORVANE_ICET_INCLUDE_DIR AND ORVANE_ICET_CORE_LIBRARY
     AND ORVANE_ICET_MPI_LIBRARY)
    set(ORVANE_HAVE_MPI ON)
    add_library(OrvaneIceT INTERFACE)
    target_include_directories(OrvaneIceT INTERFACE ${ORVANE_ICET_INCLUDE_DIR})
    # MPI's C interface only: its C++ bindings need a library of their own.
    target_compile_definitions(OrvaneIceT INTERFACE OMPI_SKIP_MPICXX=1 MPICH_SKIP_MPICXX=1)
    target_link_libraries(OrvaneIceT INTERFACE ${ORVANE_ICET_MPI_LIBRARY}
                          ${ORVANE_ICET_CORE_LIBRARY} MPI::MPI_C)
    find_program(ORVANE_MPIEXEC NAMES mpirun mpiexec)
    message(STATUS "Sort-last MPI rendering: built (IceT in ${ORVANE_ICET_INCLUDE_DIR})")
  else()
    message(STATUS "Sort-last MPI rendering: MPI (libopenmpi-dev) or IceT (paraview-dev) "
                   "not found, not built")
  endif()
endif()

if(ORVANE_HAVE_MPI)
  list(APPEND ORVANE_SOURCES ${ORVANE_SORT_LAST_SOURCES})
else()
  list(APPEND ORVANE_UNBUILT_READER_HEADER_PATTERNS PATTERN "mpi" EXCLUDE)
endif()

function(orvane_use_sort_last target scope)
  if(ORVANE_HAVE_MPI)
    target_link_libraries(${target} ${scope} OrvaneIceT)
    target_compile_definitions(${target} ${scope} ORVANE_HAVE_MPI)
  endif()
endfunction()
