# The scale point rewrite ran after the build; running it again on a copy changes nothing.
# -DBUNDLE -DTMP_ROOT -DFIX_SCRIPT
cmake_minimum_required(VERSION 3.22)

string(RANDOM LENGTH 8 suffix)
set(copy "${TMP_ROOT}/scale-points-${suffix}")
file(MAKE_DIRECTORY "${copy}")
file(COPY "${BUNDLE}/dsp.ttl" DESTINATION "${copy}")

execute_process(COMMAND "${CMAKE_COMMAND}" -DBUNDLE=${copy} -P "${FIX_SCRIPT}" RESULT_VARIABLE status)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${BUNDLE}/dsp.ttl" "${copy}/dsp.ttl" RESULT_VARIABLE differs)
file(REMOVE_RECURSE "${copy}")

if(NOT status EQUAL 0)
  message(FATAL_ERROR "the scale point rewrite failed on the built Turtle")
endif()
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "a second scale point rewrite changed ${BUNDLE}/dsp.ttl")
endif()
