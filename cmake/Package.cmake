# What a user gets: the content of the ZIP file that scripts/package makes.

install(TARGETS meridel-vr RUNTIME DESTINATION .)
install(FILES ${MERIDEL_DEPS}/windows/bin/openxr_loader.dll DESTINATION .)
install(FILES ${MERIDEL_ASSET_FILES} DESTINATION assets) # the fonts' licence is among them

# The libraries that scripts/setup builds, then those that Debian's packages bring.
install(DIRECTORY ${MERIDEL_DEPS}/windows/licences DESTINATION .)
function(meridel_licence name file)
    file(REAL_PATH ${file} file)
    install(FILES ${file} DESTINATION licences RENAME ${name}.txt)
endfunction()
meridel_licence(zlib /usr/share/doc/libz-mingw-w64-dev/copyright)
meridel_licence(MinGW-w64-and-winpthreads /usr/share/doc/mingw-w64-common/copyright)
meridel_licence(GCC-runtime /usr/share/doc/gcc-mingw-w64-base/copyright)
meridel_licence(GCC-runtime-GPL-3 /usr/share/common-licenses/GPL-3)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME meridel-vr-${MERIDEL_VERSION_TEXT}-windows)
set(CPACK_STRIP_FILES ON)
include(CPack)
