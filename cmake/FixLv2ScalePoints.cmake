# Run as `cmake -DBUNDLE=<bundle dir> -P FixLv2ScalePoints.cmake` after JUCE writes the bundle's
# Turtle. JUCE 7.0.5 gives a choice parameter the range 0..n-1 but writes its scale points
# normalised (0, 0.2, ... 1), while the plug-in reads a patch:Set value as the index, so a host
# offering the list would select the wrong entry. JUCE writes the scale points in index order:
# each one's rdf:value becomes its position. Booleans (0, 1) come out unchanged, and so does a
# file that was already fixed.
#
# The Turtle is full of ';', CMake's list separator, so it is handled as one string with
# FIND/SUBSTRING only, never as a list.

cmake_minimum_required(VERSION 3.22)

if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl")
  message(FATAL_ERROR "FixLv2ScalePoints: no dsp.ttl in BUNDLE='${BUNDLE}'")
endif()
set(ttl_file "${BUNDLE}/dsp.ttl")
file(READ "${ttl_file}" text)

set(list_start "lv2:scalePoint [")
set(list_end "] .\n")
set(value_key "rdf:value ")

# The last "<key> <number>" before position `end` in `text`, as an integer (fails otherwise).
function(last_integer_before text end key out)
  string(SUBSTRING "${text}" 0 ${end} head)
  string(FIND "${head}" "${key}" at REVERSE)
  if(at EQUAL -1)
    message(FATAL_ERROR "FixLv2ScalePoints: no ${key} before a scale point list in ${ttl_file}")
  endif()
  string(SUBSTRING "${head}" ${at} -1 tail)
  if(NOT tail MATCHES "^${key} (-?[0-9]+)(\\.0*)?[ \t]")
    message(FATAL_ERROR "FixLv2ScalePoints: ${key} of a choice parameter is not an integer in ${ttl_file}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# Rewrites the rdf:value of each scale point in `points` to its position.
function(index_scale_points points out count_out)
  set(result "")
  set(index 0)
  string(LENGTH "${value_key}" key_length)
  while(TRUE)
    string(FIND "${points}" "${value_key}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR value_start "${at} + ${key_length}")
    string(SUBSTRING "${points}" 0 ${value_start} before)
    string(SUBSTRING "${points}" ${value_start} -1 points)
    string(FIND "${points}" " ;" value_end)
    string(SUBSTRING "${points}" ${value_end} -1 points)
    string(APPEND result "${before}${index}")
    math(EXPR index "${index} + 1")
  endwhile()
  set(${out} "${result}${points}" PARENT_SCOPE)
  set(${count_out} ${index} PARENT_SCOPE)
endfunction()

set(fixed "")
set(rest "${text}")
while(TRUE)
  string(FIND "${rest}" "${list_start}" start)
  if(start EQUAL -1)
    break()
  endif()
  # The bounds of this parameter: min 0, max n-1, or the index would not be its value.
  last_integer_before("${rest}" ${start} "lv2:minimum" minimum)
  last_integer_before("${rest}" ${start} "lv2:maximum" maximum)

  string(SUBSTRING "${rest}" 0 ${start} before)
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "${list_end}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "FixLv2ScalePoints: unterminated scale point list in ${ttl_file}")
  endif()
  string(SUBSTRING "${rest}" 0 ${end} points)
  string(SUBSTRING "${rest}" ${end} -1 rest)

  index_scale_points("${points}" points count)
  math(EXPR last "${count} - 1")
  if(NOT minimum EQUAL 0 OR NOT maximum EQUAL last)
    message(FATAL_ERROR "FixLv2ScalePoints: ${count} scale points for the range ${minimum}..${maximum} in ${ttl_file}")
  endif()
  string(APPEND fixed "${before}${points}")
endwhile()
string(APPEND fixed "${rest}")

if(NOT fixed STREQUAL text)
  file(WRITE "${ttl_file}" "${fixed}")
endif()
