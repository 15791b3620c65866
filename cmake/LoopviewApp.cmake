# loopview_add_app(<target> BUNDLE <folder> [SOURCES <file>...])
#
# Makes the executable <target>: loopview's process entry and platform, with
# the app's own plug-in sources compiled in (each registers its classes with
# LOOPVIEW_PLUGIN, so no entry code is needed). BUNDLE is the app's bundle
# folder (www/, config.json, ...); it is copied beside the executable as
# `resources`, where the program looks by default, on every build.
function(loopview_add_app target)
  cmake_parse_arguments(LV "" "BUNDLE" "SOURCES" ${ARGN})
  if(NOT LV_BUNDLE)
    message(FATAL_ERROR "loopview_add_app(${target}): BUNDLE <folder> is required")
  endif()
  get_filename_component(bundle "${LV_BUNDLE}" ABSOLUTE)
  if(NOT EXISTS "${bundle}/www")
    message(FATAL_ERROR "loopview_add_app(${target}): ${bundle} has no www/ folder")
  endif()
  # The entry (main) comes from loopview::main; an executable needs one source of its own.
  set(entry "${CMAKE_CURRENT_BINARY_DIR}/${target}-entry.cpp")
  if(NOT EXISTS "${entry}")
    file(WRITE "${entry}" "// The process entry is loopview's (loopview::main).\n")
  endif()
  add_executable(${target} "${entry}" ${LV_SOURCES})
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_link_libraries(${target} PRIVATE loopview::main)
  file(GLOB_RECURSE bundle_files CONFIGURE_DEPENDS "${bundle}/*")
  add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}-bundle.stamp"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:${target}>/resources"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${bundle}" "$<TARGET_FILE_DIR:${target}>/resources"
    COMMAND ${CMAKE_COMMAND} -E touch "${CMAKE_CURRENT_BINARY_DIR}/${target}-bundle.stamp"
    DEPENDS ${bundle_files}
    COMMENT "Copying the bundle of ${target}")
  add_custom_target(${target}-bundle ALL DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${target}-bundle.stamp")
  add_dependencies(${target} ${target}-bundle)
endfunction()
