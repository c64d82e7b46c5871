# Installing and packaging: the program in bin/, its package in share/buzzbox/ (where the program
# looks for it from its own folder), a menu entry, AppStream metainfo, icons and a man page.
set(BZ_APP_ID org.buzzbox.Buzzbox)
set(BZ_DIST_DIR ${CMAKE_SOURCE_DIR}/dist/linux)
set(BZ_HOMEPAGE "https://buzzbox.example.org" CACHE STRING "Home page of the metainfo; screenshots are under its docs/")
# The link the app's share texts carry.
target_compile_definitions(bz_scenes PRIVATE BZ_HOMEPAGE="${BZ_HOMEPAGE}")

configure_file(${BZ_DIST_DIR}/${BZ_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.metainfo.xml @ONLY)

# The 256 px icon is drawn from the scalable one by the art's own rasteriser (a 128 px design at 2x).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png
  COMMAND bz_rasterize ${CMAKE_BINARY_DIR}/dist/icon ${BZ_DIST_DIR}/${BZ_APP_ID}.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/dist/icon/${BZ_APP_ID}.bytes
    ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png
  DEPENDS bz_rasterize ${BZ_DIST_DIR}/${BZ_APP_ID}.svg
  COMMENT "Rasterising the icon")

# The man page is the program's own --help, so the two cannot disagree.
find_program(BZ_HELP2MAN help2man)
set(BZ_MAN_PAGE ${CMAKE_BINARY_DIR}/dist/buzzbox.6)
if(BZ_HELP2MAN)
  # With the default preference path as a reader's, not the builder's.
  add_custom_command(OUTPUT ${BZ_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME HOME=~
      ${BZ_HELP2MAN} --no-info --section=6 --version-string=${PROJECT_VERSION}
      "--name=a make-believe electric razor and power tools" --output=${BZ_MAN_PAGE} $<TARGET_FILE:buzzbox>
    DEPENDS buzzbox
    COMMENT "Writing the man page from --help"
    VERBATIM)
else()
  message(STATUS "help2man not found: no man page (apt-get install help2man)")
  set(BZ_MAN_PAGE "")
endif()
add_custom_target(bz_dist ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png ${BZ_MAN_PAGE})

install(TARGETS buzzbox RUNTIME DESTINATION bin)
install(DIRECTORY ${BZ_PACKAGE_DIR}/ DESTINATION share/buzzbox)
install(FILES ${BZ_DIST_DIR}/${BZ_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${BZ_DIST_DIR}/${BZ_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png DESTINATION share/icons/hicolor/256x256/apps)
if(BZ_MAN_PAGE)
  install(FILES ${BZ_MAN_PAGE} DESTINATION share/man/man6)
endif()

# make deb: a DEB whose dependencies dpkg-shlibdeps reads off the libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME buzzbox)
set(CPACK_PACKAGE_VENDOR "The Buzzbox developers")
set(CPACK_PACKAGE_CONTACT "The Buzzbox developers <buzzbox@buzzbox.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make-believe electric razor and power tools")
set(CPACK_PACKAGE_DESCRIPTION "Buzzbox turns the screen into a make-believe electric razor or power tool: \
switch it on and hold Space to make it work, with its sound and a shake.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${BZ_HOMEPAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menu's text rendering needs a font; the program looks for DejaVu Sans. libzip and SDL_ttf
# are opened at run time, so dpkg-shlibdeps cannot see them. Debian names a library's package
# after its soname, lowercased: libzip.so.4 is in libzip4, libSDL2_ttf-2.0.so.0 in
# libsdl2-ttf-2.0-0 (a dash where the name ends in a digit).
function(bz_debian_package var soname)
  string(REGEX MATCH "^(.+)\\.so\\.([0-9]+)$" _ "${soname}")
  set(version "${CMAKE_MATCH_2}")
  string(TOLOWER "${CMAKE_MATCH_1}" name)
  string(REPLACE "_" "-" name "${name}")
  if(name MATCHES "[0-9]$")
    set(${var} "${name}-${version}" PARENT_SCOPE)
  else()
    set(${var} "${name}${version}" PARENT_SCOPE)
  endif()
endfunction()
bz_debian_package(BZ_LIBZIP_PACKAGE ${BZ_LIBZIP_SONAME})
bz_debian_package(BZ_SDL2_TTF_PACKAGE ${BZ_SDL2_TTF_SONAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, ${BZ_LIBZIP_PACKAGE}, ${BZ_SDL2_TTF_PACKAGE}")
set(CPACK_STRIP_FILES ON)
include(CPack)
