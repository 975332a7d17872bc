# One place for warnings: on and clean in our own code. JUCE's headers come in as system
# headers (see Plugin.cmake), so its own warnings stay out of our output.
add_library(vantor_warnings INTERFACE)
set(VANTOR_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
target_compile_options(vantor_warnings INTERFACE ${VANTOR_WARNING_FLAGS})

# For targets that also compile JUCE's module sources: warnings on our files only.
function(vantor_warn_sources)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES COMPILE_OPTIONS "${VANTOR_WARNING_FLAGS}")
endfunction()
