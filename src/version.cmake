# The interface target pt_version: the header poem_tiles_version.h, written from VERSION
# (the top-level project's). The game compares versions as decimal numbers, so VERSION
# has two parts.
function(pt_version_target version)
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "version ${version}: the game's version is MAJOR.MINOR, a decimal number")
  endif()
  set(PT_VERSION ${version})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/poem_tiles_version.h
                 @ONLY)
  add_library(pt_version INTERFACE)
  target_include_directories(pt_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
endfunction()
