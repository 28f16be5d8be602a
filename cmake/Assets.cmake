# The folder that the viewer expects beside itself: its pictures, and the fonts with their licence.

file(GLOB MERIDEL_ASSET_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
foreach(font Medium.ttf Bold.ttf ExtraBold.ttf OFL.txt)
    list(APPEND MERIDEL_ASSET_FILES ${MERIDEL_DEPS}/fonts/PlusJakartaSans-${font})
endforeach()

set(MERIDEL_ASSETS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets)
file(MAKE_DIRECTORY ${MERIDEL_ASSETS})
foreach(asset ${MERIDEL_ASSET_FILES})
    configure_file(${asset} ${MERIDEL_ASSETS} COPYONLY)
endforeach()
