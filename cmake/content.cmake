# Sounds are synthesised and art is rasterised by our own tools, into one package folder.
set(BZ_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(BZ_CONTENT_STAMPS "")

file(GLOB BZ_SYNTH_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/sounds/*.cpp)
if(BZ_SYNTH_SRC)
  add_executable(bz_synth ${BZ_SYNTH_SRC})
  target_link_libraries(bz_synth PRIVATE bz_warnings)
  # The synthesiser sees its own folder only.
  bz_stage_folder(${BZ_LAYER_DIR}/bz_synth content/sounds)
  target_include_directories(bz_synth PRIVATE ${BZ_LAYER_DIR}/bz_synth)
  # The level of every sound, printed at build time (BZ_SOUND_REPORT=1 in the environment does it too).
  option(BZ_SOUND_REPORT "Print the synthesiser's level report for every sound" OFF)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sounds.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BZ_PACKAGE_DIR}/assets
    COMMAND bz_synth $<$<BOOL:${BZ_SOUND_REPORT}>:--report> ${BZ_PACKAGE_DIR}/assets
    COMMAND bz_synth --names > ${CMAKE_BINARY_DIR}/sounds.list
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/sounds.stamp
    DEPENDS bz_synth
    COMMENT "Synthesising sounds")
  list(APPEND BZ_CONTENT_STAMPS ${CMAKE_BINARY_DIR}/sounds.stamp)
endif()

file(GLOB BZ_RASTER_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/art/*.cpp)
file(GLOB BZ_SVG CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/art/*.svg)
if(BZ_RASTER_SRC AND BZ_SVG)
  add_executable(bz_rasterize ${BZ_RASTER_SRC})
  target_link_libraries(bz_rasterize PRIVATE bz_warnings PkgConfig::SDL2 PkgConfig::SDL2_IMAGE PkgConfig::LIBPNG)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/art.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BZ_PACKAGE_DIR}/assets/Sprites
    COMMAND bz_rasterize ${BZ_PACKAGE_DIR}/assets/Sprites ${BZ_SVG}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/art.stamp
    DEPENDS bz_rasterize ${BZ_SVG}
    COMMENT "Rasterising art")
  list(APPEND BZ_CONTENT_STAMPS ${CMAKE_BINARY_DIR}/art.stamp)
endif()

# The local site the app opens in the browser (the privacy policy, the other-apps page, the
# maker's social pages), copied as it is.
file(GLOB_RECURSE BZ_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/pages/*)
if(BZ_PAGES)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/pages.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BZ_PACKAGE_DIR}/pages
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/content/pages ${BZ_PACKAGE_DIR}/pages
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/pages.stamp
    DEPENDS ${BZ_PAGES}
    COMMENT "Copying pages")
  list(APPEND BZ_CONTENT_STAMPS ${CMAKE_BINARY_DIR}/pages.stamp)
endif()

# The local store page lists the tool table's rows; the generator compiles the table itself.
add_executable(bz_store_page ${CMAKE_SOURCE_DIR}/content/site/store_page.cpp
  ${CMAKE_SOURCE_DIR}/core/ToolDef.cpp ${CMAKE_SOURCE_DIR}/core/AppProduct.cpp)
target_include_directories(bz_store_page PRIVATE ${BZ_LAYER_DIR}/bz_app ${BZ_LAYER_DIR}/bz_platform)
target_link_libraries(bz_store_page PRIVATE bz_warnings)
set(BZ_STORE_PAGE ${BZ_PACKAGE_DIR}/pages/games/appStore/buzzbox/index.html)
add_custom_command(OUTPUT ${BZ_STORE_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BZ_PACKAGE_DIR}/pages/games/appStore/buzzbox
  COMMAND bz_store_page ${CMAKE_SOURCE_DIR}/content/site/store.html ${BZ_STORE_PAGE}
  DEPENDS bz_store_page ${CMAKE_SOURCE_DIR}/content/site/store.html
  COMMENT "Writing the store page")
list(APPEND BZ_CONTENT_STAMPS ${BZ_STORE_PAGE})

add_custom_target(bz_package ALL DEPENDS ${BZ_CONTENT_STAMPS})
