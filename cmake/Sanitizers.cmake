# One place for sanitizer switches: VANTOR_SANITIZE=address,undefined or thread.
# Sanitized builds compile JUCE too: -O1 with line tables only (-g1) keeps the reports' stack
# traces readable at about half the compile time of -O2 -g.
add_library(vantor_sanitizers INTERFACE)
# The build directory maps to "." in the line tables, which also lets ccache (given a base
# directory) share the objects between build trees and checkouts at other paths.
if(VANTOR_SANITIZE)
  set(_flags -fsanitize=${VANTOR_SANITIZE} -fno-omit-frame-pointer -O1 -g1 -fdebug-prefix-map=${CMAKE_BINARY_DIR}=.)
  if(VANTOR_SANITIZE MATCHES "undefined")
    list(APPEND _flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(vantor_sanitizers INTERFACE ${_flags})
  target_link_options(vantor_sanitizers INTERFACE -fsanitize=${VANTOR_SANITIZE})
endif()

# JUCE 7.0.5's GIF reader reads the two bytes before its buffer when it starts (inside its own
# object; harmless), and on Linux JUCE decodes the dragging-hand mouse cursor with it. Its
# module is built without the array bounds check, so that a sanitized run stops on our faults
# and not on that one; every other check stays on.
function(vantor_exempt_juce_gif_reader)
  if(NOT VANTOR_SANITIZE MATCHES "undefined")
    return()
  endif()
  set(targets)
  foreach(target ${ARGN})
    if(TARGET ${target})
      list(APPEND targets ${target})
    endif()
  endforeach()
  set_source_files_properties(${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp TARGET_DIRECTORY ${targets}
    PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endfunction()
