# The page: the editor's libraries and the page's backend, built with Emscripten (emcmake) into one
# self-contained file, qxedit.html, the WebAssembly inlined. Included by the top CMakeLists.txt
# once the libraries every build shares are defined, in place of the native rest: the terminal
# backend, the choice of backend and the driver's main stay native (the stream backend, in
# qxconsole, is never linked in).
# The page's own sources; its key map and pointer are the library qxwebkeys.
set(QX_WEB_SOURCES src/web/web_main.cpp src/web/web_backend.cpp src/web/web_screen.cpp)

# Small and without exceptions, the libraries as much as the page's own code.
set(QX_WEB_OPTIONS -Os -fno-exceptions)
foreach(library qxio qxlevel qxfiles qxconsole qxeditor qxdriver qxwebkeys)
  target_compile_options(${library} PRIVATE ${QX_WEB_OPTIONS})
endforeach()

# The program waits in the key read and, once a run has ended, for good. Asyncify finds the
# functions on the way to either by itself, through calls by pointer and virtual calls too, and
# instruments them to suspend and resume there: no list by hand of the functions that wait, which
# the optimizer's inlining made unreadable and a new waiting function could miss without a sign.
# Only the C library's formatting and the C++ runtime's allocation and casts are left out, 20 KB
# of the page: each calls through a pointer, so it looks as if it might wait, but none ever does
# (formatting only fills a buffer). A name left off this list costs bytes, never a run.
set(QX_WEB_NEVER_WAIT "vsnprintf,snprintf,printf_core,fmt_fp,pad,out,pop_arg,operator new*,__cxxabiv1::*")
set(QX_WEB_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/src/web/page.html)
add_executable(qxedit ${QX_WEB_SOURCES})
target_link_libraries(qxedit PRIVATE qxdriver qxwebkeys)
target_compile_options(qxedit PRIVATE ${QX_WEB_OPTIONS})
set_target_properties(qxedit PROPERTIES SUFFIX ".html" LINK_DEPENDS "${QX_WEB_PAGE}")
target_link_options(qxedit PRIVATE
  ${QX_WEB_OPTIONS}
  --shell-file ${QX_WEB_PAGE}
  -sSINGLE_FILE=1 -sMINIFY_HTML=0
  -sASYNCIFY=1 "-sASYNCIFY_REMOVE=[${QX_WEB_NEVER_WAIT}]"
  -sMODULARIZE=1 -sEXPORT_NAME=createQxedit
  -sINVOKE_RUN=0
  -sENVIRONMENT=web
  -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=262144
  -sEXPORTED_FUNCTIONS=_main,_WebKeyText,_WebKeyEvent,_WebForgetAltNumber,_WebPackLevels,_WebOpenRefusal,_WebBrickAt,_WebPointerTap,_WebPointerStroke,_WebLevelShown,_WebPadRead,_WebPadBrick
  -sEXPORTED_RUNTIME_METHODS=FS,callMain,stringToUTF8,UTF8ToString)
