# One library per subsystem folder: every .cpp/.h below the folder belongs to it.
function(station_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# One test program per tests/ folder, registered with CTest suite by suite (the cases of a suite
# run in one process; a failing case is named in the output). EXCLUDE: a regex of sources that
# belong to another test program; FIXTURES: CTest fixtures every suite requires (such as mariadb);
# ISOLATED: each case in a process of its own, for programs whose cases each start a whole
# station, which runs once per process. ON_MARIADB: a regex of the suites (the cases, with
# ISOLATED) that speak SQL to the shared database; each runs a second time as "<name>@mariadb"
# with its test database on the tests' MariaDB server (STATION_TEST_DATABASE=mariadb).
function(station_tests name)
    cmake_parse_arguments(ARG "ISOLATED" "EXCLUDE;ON_MARIADB" "DEPENDS;FIXTURES" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} station_test_support GTest::gtest GTest::gmock)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(PROGRAM \"$<TARGET_FILE:${name}>\")
set(LIST_FILE \"${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt\")
set(ISOLATED ${ARG_ISOLATED})
set(FIXTURES \"${ARG_FIXTURES}\")
set(ON_MARIADB \"${ARG_ON_MARIADB}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
