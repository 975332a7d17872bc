# One place for the JUCE modules and compile definitions every JUCE target here uses, and the
# function that declares a plug-in: Vantor Map and Vantor Send differ only in identity.

set(VANTOR_COMPANY "Qor")
set(VANTOR_LV2_URI_BASE "https://qor.audio/plugins")

# Module options shared by the plug-ins and the JUCE-based tests. Debian's JUCE drops its
# bundled FLAC/Vorbis, so those readers stay off; no web view, no curl, no splash screen.
add_library(vantor_juce_options INTERFACE)
target_compile_definitions(vantor_juce_options INTERFACE
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_MODAL_LOOPS_PERMITTED=0)
# JUCE's module sources are compiled into each target that links them, so in a sanitized build
# JUCE runs instrumented too.
target_link_libraries(vantor_juce_options INTERFACE juce::juce_recommended_config_flags vantor_sanitizers)

# JUCE's headers are system headers here: its own warnings stay out of our output, while
# our sources compile with vantor_warnings.
set(VANTOR_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
  juce_dsp juce_audio_plugin_client)
set_target_properties(${VANTOR_JUCE_MODULES} PROPERTIES SYSTEM TRUE)

# JUCE's headers without its module sources, for code compiled once and linked into targets
# that compile the modules themselves (the shared library, test support).
add_library(vantor_juce_headers INTERFACE)
set(header_modules ${VANTOR_JUCE_MODULES})
list(REMOVE_ITEM header_modules juce_audio_plugin_client)
list(TRANSFORM header_modules PREPEND JUCE_MODULE_AVAILABLE_ OUTPUT_VARIABLE module_flags)
list(TRANSFORM module_flags APPEND =1)
target_include_directories(vantor_juce_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(vantor_juce_headers INTERFACE
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 ${module_flags}
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
target_link_libraries(vantor_juce_headers INTERFACE vantor_juce_options)

if(APPLE)
  set(VANTOR_FORMATS AU VST3)
else()
  set(VANTOR_FORMATS VST3 LV2 Standalone)
endif()

# vantor_add_plugin(<target> NAME <product name> CODE <4 chars> LV2_NAME <uri tail>
#                   SOURCES <files...>)
function(vantor_add_plugin target)
  cmake_parse_arguments(ARG "" "NAME;CODE;LV2_NAME" "SOURCES" ${ARGN})
  set(lv2_uri "${VANTOR_LV2_URI_BASE}/${ARG_LV2_NAME}")

  juce_add_plugin(${target}
    PRODUCT_NAME "${ARG_NAME}"
    COMPANY_NAME "${VANTOR_COMPANY}"
    BUNDLE_ID "audio.qor.${ARG_LV2_NAME}"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Qorv
    PLUGIN_CODE ${ARG_CODE}
    FORMATS ${VANTOR_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Spatial EQ
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${lv2_uri}"
    COPY_PLUGIN_AFTER_BUILD FALSE)

  # The LV2 build step loads the plug-in into JUCE's helper program: in a sanitized build the
  # helper must start the sanitizer's runtime itself.
  if(VANTOR_SANITIZE AND TARGET juce_lv2_helper)
    target_link_libraries(juce_lv2_helper PRIVATE vantor_sanitizers)
  endif()

  target_sources(${target} PRIVATE ${ARG_SOURCES})
  # Debian's JUCE ignores LV2URI and writes a relative URI; the define is what the client reads.
  target_compile_definitions(${target} PUBLIC JucePlugin_LV2URI="${lv2_uri}")
  target_link_libraries(${target}
    PRIVATE vantor_ui juce::juce_audio_utils juce::juce_dsp
    PUBLIC vantor_juce_options)
  vantor_warn_sources(${ARG_SOURCES})

  set_target_properties(${target} PROPERTIES VANTOR_LV2_URI "${lv2_uri}")

  # Without its wrappers the shared code is still compiled for every format, as it ships.
  if(NOT VANTOR_PLUGIN_WRAPPERS)
    list(TRANSFORM VANTOR_FORMATS PREPEND ${target}_ OUTPUT_VARIABLE wrappers)
    set_target_properties(${wrappers} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()

  if(TARGET ${target}_LV2)
    # JUCE writes choice parameters' scale points normalised while the plug-in takes the index;
    # rewrite them to the index after the Turtle is generated.
    add_custom_command(TARGET ${target}_LV2 POST_BUILD
      COMMAND ${CMAKE_COMMAND}
              -DBUNDLE=$<TARGET_FILE_DIR:${target}_LV2>
              -P ${PROJECT_SOURCE_DIR}/cmake/FixLv2ScalePoints.cmake
      VERBATIM)
  endif()
endfunction()
