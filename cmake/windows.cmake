# The Windows build (cross-built): the headers it borrows from the build machine, GoogleTest built
# from source, and tests registered one per test binary.

# Debian's nlohmann-json and libpcap headers are plain headers and libpcap's carry the Windows
# branches; they are linked into a folder of their own so that /usr/include itself, with the
# build machine's C library, never comes on the include path.
set(QLR_CROSS_INCLUDE_DIR ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${QLR_CROSS_INCLUDE_DIR})
foreach(folder IN ITEMS nlohmann pcap)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${QLR_CROSS_INCLUDE_DIR}/${folder} SYMBOLIC)
endforeach()
set(QLR_PCAP_INCLUDE_DIR ${QLR_CROSS_INCLUDE_DIR})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${QLR_CROSS_INCLUDE_DIR})

# windows.h without its min/max macros and the rarely used parts.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

if(QLR_BUILD_TESTS)
    # GoogleTest defines GTest::gtest and GTest::gtest_main itself.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

    # Wine keeps its Windows folders in a prefix of the build's own, and nothing under the
    # user's home. Its server ends when the tests have run.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/wine-home)
    set(QLR_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
        HOME=${CMAKE_BINARY_DIR}/wine-home)
    find_program(QLR_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine
        NO_CMAKE_FIND_ROOT_PATH)
    if(QLR_WINESERVER)
        add_test(NAME wine_server_stop COMMAND ${QLR_WINESERVER} -k)
        set_tests_properties(wine_server_stop PROPERTIES
            ENVIRONMENT "${QLR_WINE_ENVIRONMENT}" FIXTURES_CLEANUP wine LABELS windows
            # Nothing to end when the server has already gone.
            SKIP_RETURN_CODE 1)
    endif()

    # One test per test binary, run through the emulator: Wine takes seconds to start a process,
    # and discovering the cases would start every binary at build time.
    function(gtest_discover_tests target)
        cmake_parse_arguments(PARSE_ARGV 1 discover "NO_PRETTY_VALUES" "" "PROPERTIES")
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${QLR_WINE_ENVIRONMENT}"
            ${discover_PROPERTIES})
        set_property(TEST ${target} APPEND PROPERTY LABELS windows)
        set_property(TEST ${target} APPEND PROPERTY FIXTURES_REQUIRED wine)
    endfunction()
endif()
