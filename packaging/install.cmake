# Install layout (cmake --install, and the Debian packages built from it):
#   bin/                          poem-tiles-server; the game and poem-tiles-themes
#                                 (games/ in Debian's packages: PT_GAME_BINDIR)
#   share/poem-tiles/             the game's assets (found from the program's folder)
#   share/poem-tiles-server/      the theme files the service reads its known titles from
#   etc/poem-tiles/server.conf    the service's settings (/etc/poem-tiles with prefix /usr)
#   lib/systemd/system, lib/sysusers.d, lib/tmpfiles.d   the service's unit, user and folder
#   share/applications, share/metainfo, share/icons/hicolor   desktop integration
#   share/man/man{1,6,8}          manual pages made from each program's --help
include(GNUInstallDirs)

set(PT_APP_ID "invalid.poemtiles.PoemTiles")
set(PT_INSTALL_ASSETS "${CMAKE_INSTALL_DATADIR}/poem-tiles")
set(PT_INSTALL_SERVER_THEMES "${CMAKE_INSTALL_DATADIR}/poem-tiles-server")
set(PT_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where the service's unit is installed (relative: under the prefix)")
set(PT_SYSUSERS_DIR "lib/sysusers.d" CACHE STRING "Where the service's sysusers.d file is installed")
set(PT_TMPFILES_DIR "lib/tmpfiles.d" CACHE STRING "Where the service's tmpfiles.d file is installed")
set(PT_GAME_BINDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING "Where the game is installed (Debian: games)")
option(PT_INSTALL_LICENSE "Install the copyright file under share/doc (a Debian build installs its own)" ON)

# The game looks beside itself first (assets/ in a build folder, ../share/poem-tiles when
# installed); the configured install folder is the last resort.
target_compile_definitions(pt_app PRIVATE PT_INSTALL_ASSETS_DIR="${CMAKE_INSTALL_FULL_DATADIR}/poem-tiles")
add_custom_command(TARGET poem-tiles POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${PROJECT_SOURCE_DIR}/assets $<TARGET_FILE_DIR:poem-tiles>/assets
  VERBATIM)

install(TARGETS poem-tiles RUNTIME DESTINATION ${PT_GAME_BINDIR})
if(TARGET poem-tiles-themes)
  install(TARGETS poem-tiles-themes RUNTIME DESTINATION ${PT_GAME_BINDIR})
endif()
if(TARGET poem-tiles-server)
  install(TARGETS poem-tiles-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The game's assets. The installed settings name the service program from the game's
# folder as installed, instead of the build folder's server/ subfolder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${PT_INSTALL_ASSETS} PATTERN settings.ini EXCLUDE)
file(READ ${PROJECT_SOURCE_DIR}/assets/settings.ini PT_SETTINGS_TEXT)
cmake_path(ABSOLUTE_PATH PT_GAME_BINDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE pt_game_dir)
file(RELATIVE_PATH pt_local_server ${pt_game_dir} ${CMAKE_INSTALL_FULL_BINDIR}/poem-tiles-server)
string(REGEX REPLACE "(\nlocal_server[ \t]*=[ \t]*)[^ \t\n#]+" "\\1${pt_local_server}" PT_INSTALLED_SETTINGS
       "${PT_SETTINGS_TEXT}")
if(PT_INSTALLED_SETTINGS STREQUAL PT_SETTINGS_TEXT)
  message(FATAL_ERROR "assets/settings.ini has no local_server line to point at the installed service")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/settings.ini CONTENT "${PT_INSTALLED_SETTINGS}")
install(FILES ${CMAKE_BINARY_DIR}/packaging/settings.ini DESTINATION ${PT_INSTALL_ASSETS})

# Desktop integration: launcher, AppStream description, the seal as hicolor icons.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${PT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${PT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
find_program(PT_CONVERT convert)
if(PT_CONVERT)
  set(PT_ICON_SIZES 16 22 24 32 48 64 128 256 512)
  set(PT_ICON_FILES)
  foreach(size ${PT_ICON_SIZES})
    set(icon ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/${PT_APP_ID}.png)
    # The seal alone: the paper round it made transparent, trimmed, then centred on a
    # square a little larger than the seal.
    math(EXPR inner "${size} * 15 / 16")
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}
      COMMAND ${PT_CONVERT} ${PROJECT_SOURCE_DIR}/web/icons/icon-512.png -alpha set -fuzz 12% -fill none
              -draw "color 0,0 floodfill" -trim +repage -resize ${inner}x${inner} -background none -gravity center
              -extent ${size}x${size} -strip -define png:exclude-chunks=date,time PNG32:${icon}
      DEPENDS ${PROJECT_SOURCE_DIR}/web/icons/icon-512.png VERBATIM)
    list(APPEND PT_ICON_FILES ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(pt_icons ALL DEPENDS ${PT_ICON_FILES})
else()
  message(WARNING "ImageMagick's convert was not found: the hicolor icons are not made or installed")
endif()

# Manual pages, formatted by help2man from each program's --help (its option table), so
# that they say what the program says.
find_program(PT_HELP2MAN help2man)
if(PT_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  set(PT_MAN_PAGES)
  function(pt_man_page target section summary)
    if(NOT TARGET ${target})
      return()
    endif()
    set(page ${CMAKE_BINARY_DIR}/packaging/man/${target}.${section})
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man
      COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
              ${PT_HELP2MAN} --no-info --no-discard-stderr --section=${section} --name=${summary}
              --version-string=${PROJECT_VERSION} --include=${CMAKE_CURRENT_LIST_DIR}/man/${target}.h2m
              --output=${page} $<TARGET_FILE:${target}>
      DEPENDS ${target} ${CMAKE_CURRENT_LIST_DIR}/man/${target}.h2m VERBATIM)
    set(PT_MAN_PAGES ${PT_MAN_PAGES} ${page} PARENT_SCOPE)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endfunction()
  pt_man_page(poem-tiles 6 "put the lines of classical Chinese poems back in order")
  pt_man_page(poem-tiles-server 8 "leaderboard service of Poem Tiles")
  pt_man_page(poem-tiles-themes 1 "check and dump the theme files of Poem Tiles")
  add_custom_target(pt_man_pages ALL DEPENDS ${PT_MAN_PAGES})
else()
  message(WARNING "help2man was not found: the manual pages are not made or installed")
endif()

if(PT_INSTALL_LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/poem-tiles)
endif()

# The service: its settings, the theme files it reads titles from, and its systemd files.
if(TARGET poem-tiles-server)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/Data1_1.txt ${PROJECT_SOURCE_DIR}/assets/Data2_1.txt
                ${PROJECT_SOURCE_DIR}/assets/Data3_1.txt ${PROJECT_SOURCE_DIR}/assets/Data4_1.txt
                ${PROJECT_SOURCE_DIR}/assets/Data5_1.txt ${PROJECT_SOURCE_DIR}/assets/Data6_1.txt
                ${PROJECT_SOURCE_DIR}/assets/Data7_1.txt ${PROJECT_SOURCE_DIR}/assets/Data8_1.txt
          DESTINATION ${PT_INSTALL_SERVER_THEMES})
  set(PT_SERVER_CONF ${CMAKE_INSTALL_FULL_SYSCONFDIR}/poem-tiles/server.conf)
  set(PT_SERVER_BIN ${CMAKE_INSTALL_FULL_BINDIR}/poem-tiles-server)
  set(PT_SERVER_THEMES ${CMAKE_INSTALL_FULL_DATADIR}/poem-tiles-server)
  set(PT_STATE_DIR ${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/poem-tiles)  # /var/lib/poem-tiles with prefix /usr
  foreach(file server.conf poem-tiles-server.service poem-tiles-server.sysusers poem-tiles-server.tmpfiles)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${file}.in ${CMAKE_BINARY_DIR}/packaging/${file} @ONLY)
  endforeach()
  # Relative (under the prefix) unless configured absolute, as Debian's build does (/etc).
  install(FILES ${CMAKE_BINARY_DIR}/packaging/server.conf DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/poem-tiles)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/poem-tiles-server.service DESTINATION ${PT_SYSTEMD_UNIT_DIR})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/poem-tiles-server.sysusers DESTINATION ${PT_SYSUSERS_DIR}
          RENAME poem-tiles-server.conf)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/poem-tiles-server.tmpfiles DESTINATION ${PT_TMPFILES_DIR}
          RENAME poem-tiles-server.conf)
endif()
