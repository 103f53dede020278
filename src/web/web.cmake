# The page: the editor's core and the page's backend, built with Emscripten (emcmake) into one
# self-contained file, qxedit.html, the WebAssembly inlined. Included by the top CMakeLists.txt
# in place of the native build.
file(GLOB QX_WEB_CORE_SOURCES CONFIGURE_DEPENDS
  src/io/*.cpp src/console/*.cpp src/level/*.cpp src/files/*.cpp src/editor/*.cpp src/driver/*.cpp)
# The terminal and stream backends and the choice between them stay native, as does the driver's
# main.
list(FILTER QX_WEB_CORE_SOURCES EXCLUDE REGEX
  ".*/src/console/(console_start|terminal_backend|terminal_description|terminal_state|painter|stream_backend|key_decoder)\\.cpp$")
list(FILTER QX_WEB_CORE_SOURCES EXCLUDE REGEX ".*/src/driver/main\\.cpp$")
file(GLOB QX_WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)

set(QX_WEB_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/src/web/page.html)
add_executable(qxedit ${QX_WEB_CORE_SOURCES} ${QX_WEB_SOURCES})
target_include_directories(qxedit PRIVATE src)
target_compile_definitions(qxedit PRIVATE QX_VERSION="${PROJECT_VERSION}")
target_compile_options(qxedit PRIVATE -Os -fno-exceptions)
set_target_properties(qxedit PROPERTIES SUFFIX ".html" LINK_DEPENDS ${QX_WEB_PAGE})
target_link_options(qxedit PRIVATE
  -Os -fno-exceptions
  --shell-file ${QX_WEB_PAGE}
  -sSINGLE_FILE=1 -sMINIFY_HTML=0
  -sASYNCIFY=1
  -sMODULARIZE=1 -sEXPORT_NAME=createQxedit
  -sINVOKE_RUN=0
  -sENVIRONMENT=web
  -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=262144
  -sEXPORTED_FUNCTIONS=_main,_WebKeyText,_WebKeyEvent,_WebForgetAltNumber,_WebPackLevels,_WebOpenRefusal
  -sEXPORTED_RUNTIME_METHODS=FS,callMain,stringToUTF8,UTF8ToString)
