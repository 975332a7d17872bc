# The bundle declares the plug-in's parameters as LV2 patch parameters: counted in sordi's
# N-Triples of every Turtle file of the bundle, independently of lilv.
# -DSORDI -DBUNDLE -DURI -DPARAMETERS
cmake_minimum_required(VERSION 3.22)

set(rdf_type "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>")
set(parameter_class "<http://lv2plug.in/ns/lv2core#Parameter>")
set(writable "<http://lv2plug.in/ns/ext/patch#writable>")

set(triples "")
file(GLOB turtle_files "${BUNDLE}/*.ttl")
foreach(file IN LISTS turtle_files)
  execute_process(COMMAND "${SORDI}" -i turtle -o ntriples "${file}" "file://${file}"
                  OUTPUT_VARIABLE nt ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "sordi cannot parse ${file}: ${errors}")
  endif()
  string(APPEND triples "${nt}")
endforeach()

# N-Triples: one statement a line; ';' cannot appear outside literals here, so lines are list items.
string(REPLACE ";" "," triples "${triples}")
string(REPLACE "\n" ";" lines "${triples}")
set(parameters "")
set(writables "")
foreach(line IN LISTS lines)
  if(line MATCHES "^<${URI}:([^>]+)> ${rdf_type} ${parameter_class} \\.$")
    list(APPEND parameters "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^<${URI}> ${writable} <${URI}:([^>]+)> \\.$")
    list(APPEND writables "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(REMOVE_DUPLICATES parameters)
list(LENGTH parameters declared)
list(LENGTH writables writable_count)
if(NOT declared EQUAL PARAMETERS)
  message(FATAL_ERROR "${BUNDLE} declares ${declared} lv2:Parameters, expected ${PARAMETERS}: ${parameters}")
endif()
list(SORT parameters)
list(SORT writables)
if(NOT parameters STREQUAL writables)
  message(FATAL_ERROR "writable parameters differ from the declared ones:\n${writables}\n${parameters}")
endif()
message(STATUS "${URI}: ${declared} parameters, all patch:writable")
