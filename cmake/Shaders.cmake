# meridel_shaders(<target> HEADER <path> SOURCES ...) compiles GLSL to SPIR-V for Vulkan 1.1 and
# gives the target a private header in which "Splat.vert" is the array mrd::spirv::kSplatVert.
find_program(GLSLC glslc REQUIRED)

function(meridel_shaders target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER" "SOURCES")
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/spirv)
    set(arrays "")
    foreach(source ${arg_SOURCES})
        cmake_path(GET source FILENAME file)
        set(words ${folder}/${file}.inc)
        add_custom_command(OUTPUT ${words}
            COMMAND ${GLSLC} --target-env=vulkan1.1 -O -Werror -mfmt=num -MD -MF ${words}.d
                    -o ${words} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
            DEPENDS ${source}
            DEPFILE ${words}.d
            COMMENT "Compiling shader ${file}"
            VERBATIM)
        target_sources(${target} PRIVATE ${words})

        string(REPLACE ".comp" "Comp" name ${file})
        string(REPLACE ".vert" "Vert" name ${name})
        string(REPLACE ".frag" "Frag" name ${name})
        string(APPEND arrays "inline constexpr uint32_t k${name}[] = {\n#include <${file}.inc>\n};\n")
    endforeach()

    file(CONFIGURE OUTPUT ${folder}/${arg_HEADER} @ONLY CONTENT
         "#pragma once\n\n#include <cstdint>\n\nnamespace mrd::spirv {\n@arrays@}\n")
    target_include_directories(${target} PRIVATE ${folder})
endfunction()
