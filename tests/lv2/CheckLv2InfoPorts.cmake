# lv2info (lilv's own tool) must list the plug-in from its bundle with the expected audio ports.
# -DLV2INFO -DBUNDLE -DURI -DAUDIO_INPUTS -DAUDIO_OUTPUTS
cmake_minimum_required(VERSION 3.22)

# LV2_PATH holds only the bundle's parent, so an installed copy cannot answer instead.
get_filename_component(search_dir "${BUNDLE}" DIRECTORY)
set(ENV{LV2_PATH} "${search_dir}")
execute_process(COMMAND "${LV2INFO}" "${URI}" OUTPUT_VARIABLE info ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lv2info ${URI} failed (${status}): ${errors}")
endif()
if(NOT info MATCHES "^${URI}\n")
  message(FATAL_ERROR "lv2info did not list ${URI}:\n${info}")
endif()

# Each port's block starts "Port N:" followed by its types, one per line.
set(inputs 0)
set(outputs 0)
string(REGEX MATCHALL "Port [0-9]+:\n[^\n]*\n[^\n]*\n" ports "${info}")
foreach(port IN LISTS ports)
  if(port MATCHES "lv2core#AudioPort" AND port MATCHES "lv2core#InputPort")
    math(EXPR inputs "${inputs} + 1")
  elseif(port MATCHES "lv2core#AudioPort" AND port MATCHES "lv2core#OutputPort")
    math(EXPR outputs "${outputs} + 1")
  endif()
endforeach()

if(NOT inputs EQUAL AUDIO_INPUTS OR NOT outputs EQUAL AUDIO_OUTPUTS)
  message(FATAL_ERROR "lv2info shows ${inputs} audio inputs and ${outputs} audio outputs, "
                      "expected ${AUDIO_INPUTS} and ${AUDIO_OUTPUTS}:\n${info}")
endif()
message(STATUS "${URI}: ${inputs} audio inputs, ${outputs} audio outputs")
