# The browser build (included by the top-level CMakeLists under emscripten): the game is
# linked to poem-tiles.js + poem-tiles.wasm, its files packed into poem-tiles.data, and the
# page with its manifest, icons and service worker laid out beside them in web-site/.
# Headers the cross compiler does not see by itself: a <coroutine> for its older libc++,
# and Debian's header-only UTF-8 library.
find_path(PT_UTF8CPP_DIR utf8.h PATHS /usr/include/utf8cpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
target_include_directories(pt_text SYSTEM BEFORE PUBLIC ${PT_UTF8CPP_DIR})
target_include_directories(pt_engine SYSTEM BEFORE PUBLIC ${CMAKE_SOURCE_DIR}/src/platform/web/compat)
target_compile_options(pt_engine PUBLIC -Wno-deprecated-experimental-coroutine)

# The browser's services, used by the app; the loop that drives them is the program's
# (src/app/web_main.cpp).
file(GLOB PT_WEB_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/*.cpp)
add_library(pt_web STATIC ${PT_WEB_SRC})
target_link_libraries(pt_web PUBLIC pt_engine)
target_link_libraries(pt_app PUBLIC pt_web)
target_sources(poem-tiles PRIVATE ${CMAKE_SOURCE_DIR}/src/app/web_main.cpp)

# Debian's Python, which has the fonttools the font tool reads the fonts with.
find_program(PT_WEB_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PT_WEB_PYTHON)
  find_program(PT_WEB_PYTHON NAMES python3 REQUIRED)
endif()
set(PT_WEB_STAGE ${CMAKE_BINARY_DIR}/web-stage)
set(PT_WEB_SITE ${CMAKE_BINARY_DIR}/web-site)

# The game's files as the browser gets them: the assets (big pictures as their window-sized
# copies) and the fonts cut down to the characters the game shows.
file(GLOB_RECURSE PT_WEB_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
file(GLOB_RECURSE PT_WEB_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
add_custom_command(
  OUTPUT ${PT_WEB_STAGE}/stamp
  COMMAND ${PT_WEB_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/web/stage.py --source ${CMAKE_SOURCE_DIR} --out ${PT_WEB_STAGE}
  COMMAND ${CMAKE_COMMAND} -E touch ${PT_WEB_STAGE}/stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/web/stage.py ${CMAKE_SOURCE_DIR}/tools/assets/make_fonts.py
    ${PT_WEB_ASSET_FILES} ${PT_WEB_TEXT_SOURCES}
  COMMENT "Staging the browser build's files (fonts subset)"
  VERBATIM)
add_custom_target(pt_web_stage DEPENDS ${PT_WEB_STAGE}/stamp)
add_dependencies(poem-tiles pt_web_stage)

set(PT_WEB_PRE_JS ${CMAKE_SOURCE_DIR}/src/platform/web/pre.js)
# WebGL's framebuffer checks answered once per target (see the file).
set(PT_WEB_GL_JS ${CMAKE_SOURCE_DIR}/src/platform/web/gl_status.js)
# The game's calls into the browser (declared in browser_calls.h).
set(PT_WEB_JS_LIBRARY ${CMAKE_SOURCE_DIR}/src/platform/web/library_browser.js)
target_link_options(poem-tiles PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  -sFETCH=1
  # SDL's audio calls these JavaScript helpers; a file keeps their '$' away from the shell.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/src/platform/web/library_funcs.json
  "-sEXPORTED_RUNTIME_METHODS=['ccall','cwrap','UTF8ToString','FS','addRunDependency','removeRunDependency']"
  "SHELL:--pre-js ${PT_WEB_PRE_JS}"
  "SHELL:--pre-js ${PT_WEB_GL_JS}"
  "SHELL:--js-library ${PT_WEB_JS_LIBRARY}"
  "SHELL:--preload-file ${PT_WEB_STAGE}/assets@/assets"
  "SHELL:--preload-file ${PT_WEB_STAGE}/fonts@/fonts")
set_property(TARGET poem-tiles APPEND PROPERTY LINK_DEPENDS ${PT_WEB_PRE_JS} ${PT_WEB_GL_JS} ${PT_WEB_JS_LIBRARY} ${PT_WEB_STAGE}/stamp)
set_target_properties(poem-tiles PROPERTIES SUFFIX ".js")

# The site: the build's output with the page, manifest, icons and a service worker whose
# file list and version come from the files' contents; gzip copies for servers that send them.
file(GLOB PT_WEB_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
add_custom_command(
  OUTPUT ${PT_WEB_SITE}/stamp
  COMMAND ${PT_WEB_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/web/make_site.py --page ${CMAKE_SOURCE_DIR}/web
    --build $<TARGET_FILE_DIR:poem-tiles> --stage ${PT_WEB_STAGE} --out ${PT_WEB_SITE}
  COMMAND ${CMAKE_COMMAND} -E touch ${PT_WEB_SITE}/stamp
  DEPENDS poem-tiles ${PT_WEB_PAGE_FILES} ${CMAKE_SOURCE_DIR}/scripts/web/make_site.py
  COMMENT "Laying out the site in ${PT_WEB_SITE}"
  VERBATIM)
add_custom_target(web-site ALL DEPENDS ${PT_WEB_SITE}/stamp)
