# The browser build (emcmake cmake -S . -B build-web, which `make web` runs): the same app folders,
# engine core and host loop, with engine/web/ as backend, linked into one page script and its wasm.
# The package is the native build's package folder (BZ_WEB_PACKAGE), preloaded beside the page.
set(BZ_WEB_PACKAGE "${CMAKE_SOURCE_DIR}/build/package" CACHE PATH "The baked app package folder")
set(BZ_WEB_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Where DejaVu Sans is")

set(srcs "")
foreach(d engine/core engine/headless engine/host engine/web core tools audio assets shop ui services content/scenes)
  file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
  list(APPEND srcs ${s})
endforeach()
# libpng and libjpeg stay native; stb decodes in the browser (engine/web/web_decode.cpp).
list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/engine/core/decode.cpp)
list(APPEND srcs ${CMAKE_SOURCE_DIR}/engine/desktop/ads.cpp ${CMAKE_SOURCE_DIR}/engine/desktop/stand_ins.cpp)

add_executable(buzzbox ${srcs})
set_target_properties(buzzbox PROPERTIES SUFFIX ".js")
target_include_directories(buzzbox PRIVATE ${CMAKE_SOURCE_DIR})
# Emscripten's sysroot leaves /usr/include out; only Debian's stb headers are taken from there.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/stb_include)
file(CREATE_LINK /usr/include/stb ${CMAKE_BINARY_DIR}/stb_include/stb SYMBOLIC)
target_include_directories(buzzbox SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/stb_include)
# The app catches what the standard library throws on bad data, as natively.
target_compile_options(buzzbox PRIVATE -Wall -Wextra -Werror -Wno-deprecated-experimental-coroutine -fexceptions)
target_link_options(buzzbox PRIVATE
  -fexceptions -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -lopenal -lidbfs.js
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sENVIRONMENT=web -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=FS,ccall
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_bz_web_start,_bz_web_resume_audio,_bz_web_dump
  "SHELL:--preload-file ${BZ_WEB_PACKAGE}@/package"
  "SHELL:--preload-file ${BZ_WEB_FONT_DIR}/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "SHELL:--preload-file ${BZ_WEB_FONT_DIR}/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
