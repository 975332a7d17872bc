# One place for warnings: on and clean in our own code. JUCE's headers come in as system
# headers (see Plugin.cmake), so its own warnings stay out of our output.
add_library(vantor_warnings INTERFACE)
target_compile_options(vantor_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wshadow -Wnon-virtual-dtor>)
