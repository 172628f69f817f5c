# nuvra_artgen draws every picture, icon and cursor of the dialog with Qt's painter (on the
# offscreen platform, so no display is needed) and writes their encoded bytes as a C++ source
# that is compiled into the plug-in. Qt is needed only by this host-side tool, not by the plug-in.
find_package(Qt6 REQUIRED COMPONENTS Gui)
file(GLOB NUVRA_ARTGEN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/artgen/*.cpp)
add_executable(nuvra_artgen ${NUVRA_ARTGEN_SOURCES})
target_link_libraries(nuvra_artgen PRIVATE Qt6::Gui PNG::PNG JPEG::JPEG)
# A build tool: built without the sanitizers of a sanitizer build (whose leak checker would fail
# the build over the font library's caches).
set_property(TARGET nuvra_artgen PROPERTY COMPILE_OPTIONS -Wall -Wextra)
set_property(TARGET nuvra_artgen PROPERTY LINK_OPTIONS "")

set(NUVRA_PICTURE_SOURCE ${CMAKE_BINARY_DIR}/generated/PictureData.cpp)
add_custom_command(OUTPUT ${NUVRA_PICTURE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:nuvra_artgen> ${NUVRA_PICTURE_SOURCE}
  DEPENDS nuvra_artgen
  COMMENT "Drawing the dialog's pictures"
  VERBATIM)
target_sources(nuvra_plugin PRIVATE ${NUVRA_PICTURE_SOURCE})

# `ninja pictures` writes every picture and a contact sheet into build/pictures for a look.
add_custom_target(pictures
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:nuvra_artgen>
          ${CMAKE_BINARY_DIR}/pictures/PictureData.cpp --dump ${CMAKE_BINARY_DIR}/pictures
  DEPENDS nuvra_artgen VERBATIM)
