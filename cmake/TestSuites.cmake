# Run by CTest: registers one test per GoogleTest suite of a test program, so a suite's cases
# share one process. The program's list of tests is read again only when the program changed.
# Expects PROGRAM, LIST_FILE and FIXTURES.
if(NOT EXISTS "${PROGRAM}")
    add_test("${PROGRAM}_NOT_BUILT" "${PROGRAM}")
    return()
endif()
if(NOT EXISTS "${LIST_FILE}" OR "${PROGRAM}" IS_NEWER_THAN "${LIST_FILE}")
    execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
    if(NOT result EQUAL 0)
        message(WARNING "${PROGRAM} --gtest_list_tests failed (${result}): ${listing}${errors}")
        add_test("${PROGRAM}_LIST_FAILED" "${PROGRAM}" --gtest_list_tests)
        return()
    endif()
    # Suite lines start in the first column and end with a dot; cases are indented.
    string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suites "${listing}")
    list(TRANSFORM suites REPLACE "^\n" "")
    list(TRANSFORM suites REPLACE "\\.$" "")
    file(WRITE "${LIST_FILE}" "${suites}")
endif()
file(READ "${LIST_FILE}" suites)
foreach(suite IN LISTS suites)
    add_test("${suite}" "${PROGRAM}" "--gtest_filter=${suite}.*" --gtest_brief=1)
    if(FIXTURES)
        set_tests_properties("${suite}" PROPERTIES FIXTURES_REQUIRED "${FIXTURES}")
    endif()
endforeach()
