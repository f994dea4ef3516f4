# Installs the build tree into a scratch prefix and builds the example
# consumer against it, through find_package(Orvane2) and through
# pkg-config, then runs it. Invoked by CTest with -D BUILD_DIR, SOURCE_DIR,
# WORK_DIR and BUILD_TYPE.

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib ${WORK_DIR}/consumer/orvane-consumer)
if(NOT run_output MATCHES "SoVolumeRendering" OR NOT run_output MATCHES "PyxVoxelBlockElement")
  message(FATAL_ERROR "the consumer did not list the library's types:\n${run_output}")
endif()
message(STATUS "find_package consumer lists:\n${run_output}")

# pkg-config.
file(GLOB pcdirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
list(JOIN pcdirs ":" pcpath)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcpath}
                pkg-config --cflags --libs Orvane2
                RESULT_VARIABLE result OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know Orvane2 (PKG_CONFIG_PATH=${pcpath})")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(c++ -std=c++17 ${SOURCE_DIR}/examples/consumer/main.cpp -o ${WORK_DIR}/pc-consumer ${flags})
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib ${WORK_DIR}/pc-consumer)
if(NOT run_output MATCHES "SoVolumeRendering")
  message(FATAL_ERROR "the pkg-config consumer did not list the library's types:\n${run_output}")
endif()

# The README's headless example, with pkg-config: it starts without
# LD_LIBRARY_PATH (the run path from Orvane2.pc) and renders with no
# display.
run(c++ -std=c++17 ${SOURCE_DIR}/examples/headless/main.cpp -o ${WORK_DIR}/pc-headless ${flags})
run(${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=LD_LIBRARY_PATH ${WORK_DIR}/pc-headless
    ${WORK_DIR}/ball.ppm)
file(READ ${WORK_DIR}/ball.ppm header LIMIT 15)
if(NOT header STREQUAL "P6\n256 256\n255\n")
  message(FATAL_ERROR "the headless example wrote no picture: '${header}'")
endif()

# And through the CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/headless -B ${WORK_DIR}/headless
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/headless)
run(${CMAKE_COMMAND} -E env --unset=DISPLAY ${WORK_DIR}/headless/orvane-headless-example
    ${WORK_DIR}/ball-cmake.ppm)

# The installed Python package finds the installed library by itself (no
# semicolons in the code: run() passes its arguments on as a list).
if(PYTHON_PACKAGE_DIR)
  run(${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=LD_LIBRARY_PATH
      PYTHONPATH=${prefix}/${PYTHON_PACKAGE_DIR}
      /usr/bin/python3 -c "import orvane, numpy\nprint(orvane.render(numpy.zeros((8,8,8), numpy.uint8)).shape, orvane.__file__)")
  if(NOT run_output MATCHES "\\(512, 512, 4\\) ${prefix}")
    message(FATAL_ERROR "the installed orvane package did not render: ${run_output}")
  endif()
endif()
