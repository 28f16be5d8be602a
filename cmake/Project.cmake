# Compiler settings, and the functions that every folder declares its targets with.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -ftree-vectorize -DNDEBUG")
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

# Vulkan and OpenXR records are written with designated initialisers that leave the rest zero.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Werror;-fno-math-errno>"
                    $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)

if(WIN32)
    add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
endif()

if(MERIDEL_SANITIZE)
    add_compile_options(-fsanitize=${MERIDEL_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${MERIDEL_SANITIZE})
endif()

# meridel_library(<name> SOURCES ... [USES ...]) declares mrd_<name>.
function(meridel_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
    add_library(mrd_${name} STATIC ${arg_SOURCES})
    target_include_directories(mrd_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(mrd_${name} PUBLIC ${arg_USES})
endfunction()

# meridel_test(<name> SOURCES ... [USES ...] [NEEDS_SERVICES]) declares the GoogleTest program
# test_<name>. CTest runs it, unless it needs a server: tests/e2e then starts both.
function(meridel_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NEEDS_SERVICES" "" "SOURCES;USES")
    add_executable(test_${name} ${arg_SOURCES})
    target_link_libraries(test_${name} PRIVATE ${arg_USES} mrd_test_support GTest::gmock_main)
    # Test bodies are long and run once: optimising them costs more than it saves.
    target_compile_options(test_${name} PRIVATE -O0)
    if(NOT arg_NEEDS_SERVICES)
        gtest_discover_tests(test_${name} TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
            PROPERTIES TIMEOUT 300 LABELS ${name})
    endif()
endfunction()
