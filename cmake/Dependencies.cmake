# The libraries that more than one folder uses, under the same target names on both platforms.

set(MERIDEL_DEPS ${PROJECT_SOURCE_DIR}/build/deps)

find_package(Threads REQUIRED)

if(WIN32)
    set(ZLIB_USE_STATIC_LIBS ON)
    function(meridel_import target library)
        add_library(${target} UNKNOWN IMPORTED)
        set_target_properties(${target} PROPERTIES
            IMPORTED_LOCATION ${MERIDEL_DEPS}/windows/lib/${library}
            INTERFACE_INCLUDE_DIRECTORIES ${MERIDEL_DEPS}/windows/include)
    endfunction()
    meridel_import(Vulkan::Vulkan libvulkan-1.dll.a)
    meridel_import(OpenXR::openxr_loader libopenxr_loader.dll.a)
    meridel_import(WebP::webp libwebp.a)
    file(COPY ${MERIDEL_DEPS}/windows/bin/openxr_loader.dll
         DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
else()
    find_package(PkgConfig REQUIRED)
    find_package(Vulkan REQUIRED)
    find_package(OpenXR REQUIRED)
    pkg_check_modules(webp REQUIRED IMPORTED_TARGET libwebp)
    add_library(WebP::webp ALIAS PkgConfig::webp)
endif()

find_package(ZLIB REQUIRED)

if(MERIDEL_TESTS)
    find_package(GTest CONFIG REQUIRED)
    include(GoogleTest)
endif()
