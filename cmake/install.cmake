# Installing and packaging: the program in games/ (Debian's place for games and toys), its
# package in share/buzzbox/ (where the program looks for it from its own folder, ../share/buzzbox),
# a menu entry, AppStream metainfo, icons, a man page and the Debian copyright and changelog.
set(BZ_APP_ID org.buzzbox.Buzzbox)
set(BZ_DIST_DIR ${CMAKE_SOURCE_DIR}/dist/linux)
set(BZ_INSTALL_BINDIR games CACHE STRING "Where the program goes under the install prefix")
# The project owns no mail host: a packager names themselves here. A .invalid domain never
# resolves (RFC 6761), so no mail reaches anyone by accident.
set(BZ_MAINTAINER "The Buzzbox developers <buzzbox@buzzbox.invalid>" CACHE STRING "Maintainer of the DEB")

configure_file(${BZ_DIST_DIR}/${BZ_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.metainfo.xml @ONLY)

# The 256 px icon is drawn from the scalable one by the art's own rasteriser (a 128 px design at 2x).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png
  COMMAND bz_rasterize ${CMAKE_BINARY_DIR}/dist/icon ${BZ_DIST_DIR}/${BZ_APP_ID}.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/dist/icon/${BZ_APP_ID}.bytes
    ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png
  DEPENDS bz_rasterize ${BZ_DIST_DIR}/${BZ_APP_ID}.svg
  COMMENT "Rasterising the icon")

# What the package is, for the DEB's description and the man page. Lines under 80
# characters; CPack indents each as a control file wants.
set(BZ_DESCRIPTION "Buzzbox turns the screen into a make-believe electric razor or power
tool: pick one of five razors or a jackhammer, a circular saw, a welding
machine or a gas torch, switch it on and hold Space (or the right mouse
button) to make it work, with its sound and a shake of the view. House ads
for its own tools are drawn by the app itself; nothing is sent anywhere.")
string(REPLACE "\n" " " BZ_DESCRIPTION_LINE "${BZ_DESCRIPTION}")

# The man page is written from the program's own --help and --version, so they cannot disagree;
# with the default preference path as a reader's, not the builder's.
# `make run` builds without Python: then there is no man page (nor a DEB, which needs one).
find_package(Python3 COMPONENTS Interpreter)
set(BZ_MAN_PAGE "")
if(Python3_Interpreter_FOUND)
  set(BZ_MAN_PAGE ${CMAKE_BINARY_DIR}/dist/buzzbox.6.gz)
  add_custom_command(OUTPUT ${BZ_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME HOME=~
      ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/man_page.py $<TARGET_FILE:buzzbox> ${BZ_MAN_PAGE}
      "a make-believe electric razor and power tools" "${BZ_DESCRIPTION_LINE}" /usr/share/buzzbox
    DEPENDS buzzbox ${CMAKE_SOURCE_DIR}/cmake/man_page.py
    COMMENT "Writing the man page from --help"
    VERBATIM)
else()
  message(STATUS "python3 not found: no man page (apt-get install python3)")
endif()

# Debian's changelog, compressed as policy asks (no name, no time stamp: the same bytes each build).
configure_file(${CMAKE_SOURCE_DIR}/dist/debian/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/dist/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/dist/changelog
  COMMENT "Compressing the changelog")
add_custom_target(bz_dist ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png ${BZ_MAN_PAGE}
  ${CMAKE_BINARY_DIR}/dist/changelog.gz)

install(TARGETS buzzbox RUNTIME DESTINATION ${BZ_INSTALL_BINDIR})
# The package: exactly the files the content build makes, never whatever else sits in the folder.
foreach(svg IN LISTS BZ_SVG)
  get_filename_component(name ${svg} NAME_WE)
  install(FILES ${BZ_PACKAGE_DIR}/assets/Sprites/${name}.bytes DESTINATION share/buzzbox/assets/Sprites)
endforeach()
foreach(page IN LISTS BZ_PAGES)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/content/pages ${page})
  get_filename_component(dir ${rel} DIRECTORY)
  install(FILES ${BZ_PACKAGE_DIR}/pages/${rel} DESTINATION share/buzzbox/pages/${dir})
endforeach()
# The synthesiser names its sounds when it writes them (sounds.list).
install(CODE "
  file(STRINGS \"${CMAKE_BINARY_DIR}/sounds.list\" bz_sounds)
  list(TRANSFORM bz_sounds PREPEND \"${BZ_PACKAGE_DIR}/assets/\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/buzzbox/assets\" TYPE FILE FILES \${bz_sounds})
")
install(FILES ${BZ_DIST_DIR}/${BZ_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${BZ_DIST_DIR}/${BZ_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/dist/${BZ_APP_ID}.png DESTINATION share/icons/hicolor/256x256/apps)
if(BZ_MAN_PAGE)
  install(FILES ${BZ_MAN_PAGE} DESTINATION share/man/man6)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/dist/debian/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
  DESTINATION share/doc/buzzbox)

# make deb: a DEB whose dependencies dpkg-shlibdeps reads off the libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME buzzbox)
set(CPACK_PACKAGE_VENDOR "The Buzzbox developers")
set(CPACK_PACKAGE_CONTACT ${BZ_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make-believe electric razor and power tools")
set(CPACK_PACKAGE_DESCRIPTION "${BZ_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menu's text rendering needs a font; the program looks for DejaVu Sans. libzip, libpng and
# libjpeg are opened at run time, so dpkg-shlibdeps cannot see them. Debian names a library's
# package after its soname, lowercased: libzip.so.4 is in libzip4 (with a dash where the name ends
# in a digit, as in libsdl2-2.0-0).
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
# Some are not (libjpeg.so.62 is in libjpeg62-turbo): where dpkg knows the library, its own package
# names it, for each library opened at run time.
function(bz_debian_package_of var soname library_file)
  get_filename_component(dir "${library_file}" DIRECTORY)
  string(REGEX REPLACE "^/usr/" "/" unmerged "${dir}")
  foreach(path "${dir}/${soname}" "${unmerged}/${soname}")
    execute_process(COMMAND dpkg-query -S "${path}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND owner MATCHES "^([^:,]+)[:,]")
      set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  bz_debian_package(by_name ${soname})
  set(${var} "${by_name}" PARENT_SCOPE)
endfunction()
bz_debian_package_of(BZ_LIBZIP_PACKAGE ${BZ_LIBZIP_SONAME} ${BZ_LIBZIP_FILE})
bz_debian_package_of(BZ_LIBPNG_PACKAGE ${BZ_LIBPNG_SONAME} ${BZ_LIBPNG_FILE})
bz_debian_package_of(BZ_LIBJPEG_PACKAGE ${BZ_LIBJPEG_SONAME} ${BZ_LIBJPEG_FILE})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-dejavu-core, ${BZ_LIBZIP_PACKAGE}, ${BZ_LIBPNG_PACKAGE}, ${BZ_LIBJPEG_PACKAGE}")
# The link buttons open the package's pages with xdg-open; without it the app says where they are.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
