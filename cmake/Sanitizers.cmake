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
