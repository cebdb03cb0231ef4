# Web fonts: npm's @fontsource packages ship woff2 subsets; convert the Latin
# and Bengali ones to TrueType in ${CMAKE_BINARY_DIR}/fonts, where
# Fonts::registerAll() finds them. Debian's faces are read from /usr/share.
#
# A build folder may be configured before scripts/setup-deps.sh installs the
# npm packages or the converter: the globs below are checked again on every
# build (CONFIGURE_DEPENDS), so files that appear later re-run the configure
# and get their rules, and `cmake --build` alone is enough.
find_program(WOFF2_DECOMPRESS woff2_decompress)
set(VELISTO_FONTS_DIR ${CMAKE_BINARY_DIR}/fonts)
set(VELISTO_FONTSOURCE_DIR ${CMAKE_SOURCE_DIR}/third_party/fonts/node_modules/@fontsource)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/third_party/fonts/package.json)

# package;weights;subsets
set(VELISTO_WEB_FONTS
  "atma|300 400 500 600 700|latin bengali"
  "galada|400|latin bengali"
  "hind-siliguri|300 400 500 600 700|latin bengali"
  "poppins|300 400 500 600 700|latin")

set(VELISTO_FONT_OUTPUTS)
if(NOT WOFF2_DECOMPRESS)
  message(WARNING "woff2_decompress not found (package woff2): web fonts are not built")
  file(GLOB VELISTO_WOFF2_PROBE CONFIGURE_DEPENDS /usr/bin/woff2_decompress /usr/local/bin/woff2_decompress)
else()
  foreach(entry ${VELISTO_WEB_FONTS})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 package)
    list(GET parts 1 weights)
    list(GET parts 2 subsets)
    separate_arguments(weights)
    separate_arguments(subsets)
    file(GLOB present CONFIGURE_DEPENDS ${VELISTO_FONTSOURCE_DIR}/${package}/files/${package}-*-normal.woff2)
    foreach(subset ${subsets})
      foreach(weight ${weights})
        set(stem ${package}-${subset}-${weight}-normal)
        set(source ${VELISTO_FONTSOURCE_DIR}/${package}/files/${stem}.woff2)
        if(NOT source IN_LIST present)
          message(WARNING "missing ${source} (run scripts/setup-deps.sh)")
          continue()
        endif()
        # woff2_decompress writes beside its input, so convert a copy.
        add_custom_command(
          OUTPUT ${VELISTO_FONTS_DIR}/${stem}.ttf
          COMMAND ${CMAKE_COMMAND} -E make_directory ${VELISTO_FONTS_DIR}
          COMMAND ${CMAKE_COMMAND} -E copy ${source} ${VELISTO_FONTS_DIR}/${stem}.woff2
          COMMAND ${WOFF2_DECOMPRESS} ${VELISTO_FONTS_DIR}/${stem}.woff2
          COMMAND ${CMAKE_COMMAND} -E remove ${VELISTO_FONTS_DIR}/${stem}.woff2
          DEPENDS ${source}
          COMMENT "Converting ${stem}.woff2"
          VERBATIM)
        list(APPEND VELISTO_FONT_OUTPUTS ${VELISTO_FONTS_DIR}/${stem}.ttf)
      endforeach()
    endforeach()
  endforeach()
endif()

add_custom_target(velisto_fonts ALL DEPENDS ${VELISTO_FONT_OUTPUTS})
add_dependencies(velisto_shell velisto_fonts)
target_compile_definitions(velisto_shell PRIVATE VELISTO_BUILD_FONTS_DIR="${VELISTO_FONTS_DIR}")
