# JUCE's VST3 wrapper as the plug-in compiles it: the installed juce_VST3_Wrapper.cpp and the one
# header only it includes, juce_VST3Common.h, with juce-vst3-wrapper-realtime.patch,
# juce-vst3-wrapper-host-calls.patch, juce-vst3-wrapper-dense-blocks.patch and
# juce-vst3-wrapper-host-call-marks.patch applied in that order (their headers say why), written
# into the build folder at configure time. The rest of JUCE, and the JUCE build of the host and
# the tests, are used as installed. Needs the `patch` program.

get_target_property(orvek_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(orvek_wrapper_patches
  "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-wrapper-realtime.patch"
  "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-wrapper-host-calls.patch"
  "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-wrapper-dense-blocks.patch"
  "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-wrapper-host-call-marks.patch")
set(orvek_wrapper_files
  juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
  juce_audio_processors/format_types/juce_VST3Common.h)
set(orvek_patched_modules "${CMAKE_BINARY_DIR}/juce-patched")
set(orvek_patching "${CMAKE_BINARY_DIR}/juce-patching")

find_program(ORVEK_PATCH_PROGRAM patch REQUIRED)
file(REMOVE_RECURSE "${orvek_patching}")
foreach(file IN LISTS orvek_wrapper_files)
  get_filename_component(folder "${orvek_patching}/${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${orvek_juce_modules}/${file}" "${orvek_patching}/${file}")
endforeach()
foreach(orvek_wrapper_patch IN LISTS orvek_wrapper_patches)
  execute_process(
    COMMAND "${ORVEK_PATCH_PROGRAM}" --batch --silent --no-backup-if-mismatch -r - -p1 -d "${orvek_patching}"
            -i "${orvek_wrapper_patch}"
    RESULT_VARIABLE orvek_patch_result OUTPUT_VARIABLE orvek_patch_output ERROR_VARIABLE orvek_patch_output)
  if(NOT orvek_patch_result EQUAL 0)
    message(FATAL_ERROR "${orvek_wrapper_patch} does not apply to JUCE in ${orvek_juce_modules}:\n${orvek_patch_output}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orvek_wrapper_patch}")
endforeach()
# Each result is rewritten only when it differs, so configuring again does not rebuild the wrapper.
foreach(file IN LISTS orvek_wrapper_files)
  configure_file("${orvek_patching}/${file}" "${orvek_patched_modules}/${file}" COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orvek_juce_modules}/${file}")
endforeach()
file(REMOVE_RECURSE "${orvek_patching}")

# The VST3 client target hands its sources to the plug-in: the patched wrapper replaces the
# original's translation unit. It includes the patched header by a relative path; its other
# "../utility/..." includes resolve from the original's folder.
set(orvek_wrapper "${orvek_patched_modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
get_target_property(orvek_vst3_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM orvek_vst3_client_sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${orvek_wrapper}")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${orvek_vst3_client_sources})
set_source_files_properties("${orvek_wrapper}" PROPERTIES
  INCLUDE_DIRECTORIES "${orvek_juce_modules}/juce_audio_plugin_client/VST3")
