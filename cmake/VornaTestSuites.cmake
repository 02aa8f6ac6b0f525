# Run by ctest (through the include file vorna_test_suites writes): lists the test cases of one
# GoogleTest program and registers one ctest test per suite, "<program>.<Suite>", which runs
# the suite's cases in one process (--gtest_filter=<Suite>.*). A sanitized program costs up to
# a second of start and leak check, paid once per suite rather than once per case.
#
# A suite with no enabled case is registered disabled. A suite is not given the skip pattern of
# a single case: one skipped case would then hide its suite-mates' failures.

function(vorna_bracket out text)
    set(eq "=")
    while(text MATCHES "]${eq}]")
        string(APPEND eq "=")
    endwhile()
    set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

function(vorna_register_suites)
    cmake_parse_arguments(A "" "EXECUTABLE;PREFIX;LABEL;WORKING_DIR;CTEST_FILE;CMAKE_COMMAND;DISCOVERY_TIMEOUT"
        "ENVIRONMENT" ${ARGN})
    vorna_bracket(environment "${A_ENVIRONMENT}")
    execute_process(
        COMMAND "${A_CMAKE_COMMAND}" -E env ${A_ENVIRONMENT} "${A_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${A_WORKING_DIR}"
        TIMEOUT ${A_DISCOVERY_TIMEOUT}
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        # Not cached: the next run lists again. The program's own run shows why it failed.
        file(REMOVE "${A_CTEST_FILE}")
        message(WARNING "${A_EXECUTABLE} --gtest_list_tests: ${result}\n${errors}")
        add_test("${A_PREFIX}listing" "${A_EXECUTABLE}" --gtest_list_tests)
        set_tests_properties("${A_PREFIX}listing" PROPERTIES LABELS "${A_LABEL}"
            ENVIRONMENT "${A_ENVIRONMENT}" WORKING_DIRECTORY "${A_WORKING_DIR}")
        return()
    endif()

    # Suite lines end in "." (a typed suite adds "  # TypeParam = ..."); case lines are indented
    # (a parameterised case adds "  # GetParam() = ..."); whatever else the program printed is not
    # the listing's.
    string(REPLACE ";" "" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(enabled_${suite} 0)
        elseif(suite AND line MATCHES "^  ([A-Za-z_0-9/]+)( +#.*)?$")
            if(NOT suite MATCHES "^DISABLED_|/DISABLED_" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
                math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
            endif()
        else()
            set(suite "")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES suites)

    set(script "")
    foreach(suite IN LISTS suites)
        vorna_bracket(name "${A_PREFIX}${suite}")
        set(cases ${enabled_${suite}})
        # A case had 600 seconds of its own; a suite gets a minute more for each further case,
        # up to the half hour a whole run may take.
        math(EXPR timeout "600 + 60 * (${cases} - 1)")
        if(timeout LESS 600)
            set(timeout 600)
        elseif(timeout GREATER 1800)
            set(timeout 1800)
        endif()
        string(APPEND script
            "add_test(${name} [==[${A_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties(${name} PROPERTIES LABELS [==[${A_LABEL}]==] ENVIRONMENT ${environment}"
            " WORKING_DIRECTORY [==[${A_WORKING_DIR}]==] TIMEOUT ${timeout} COST ${cases})\n")
        if(cases EQUAL 0)
            string(APPEND script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
        endif()
    endforeach()
    file(WRITE "${A_CTEST_FILE}" "${script}")
endfunction()
