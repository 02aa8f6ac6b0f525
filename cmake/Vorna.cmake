# Build helpers shared by every folder of the project.
#
#   vorna_library(<target> [MODULE] [PLATFORM] [LINKS <targets>...] [PRIVATE_LINKS <targets>...])
#       A shared (or MODULE) library from src/**.cpp with public headers in include/<folder>/.
#       PLATFORM marks a stand-in under platform/ (target name pf_<folder>): it may link other
#       pf_ targets (only those of VORNA_PLATFORM_DEPS_<target>, where that is set) and outside
#       libraries, never the system's own targets.
#   vorna_program(<target> [LINKS ...] [PRIVATE_LINKS ...])
#       An executable from src/**.cpp of the folder.
#   vorna_units(<target> SHARED|STATIC ENTRY <regex> [MODULE [WHOLE_ARCHIVE] | PROGRAM <output name>]
#               [LINKS <targets>...] [PRIVATE_LINKS <targets>...])
#       A deliverable built as its units and a thin entry over them: <target>_units, a SHARED or
#       STATIC library of the folder's sources but those matching ENTRY, which its tests and the
#       folders above link; and <target> from the ENTRY files, the MODULE that is loaded by name
#       (libvorna_<target>.so; WHOLE_ARCHIVE keeps every unit of static units in it) or the
#       executable <output name>. Public headers are include/<folder>/, else src/.
#   vorna_part(<name> OF <deliverable> STATIC|MODULE|OBJECT|EXECUTABLE SOURCES <files>...
#              [OUTPUT_NAME <name>] [LINKS <targets>...] [PRIVATE_LINKS <targets>...])
#       A part of a deliverable built on its own (a package it loads, a piece its tests link, the
#       demo site's installer): its links are checked as the deliverable's, which it may link.
#
#   In each of them the links are checked by the dependency rule and linked, the same list. A
#   system target built as units and an entry (formrun, viewrun) is named as such and linked
#   through its units.
#   vorna_tests(<target> [LINKS <extra>...] [PLAIN_PATHS <test files>...])
#       tests/*.cpp -> <target>_tests (label unit), tests/integration/*.cpp (integration),
#       tests/pg/*.cpp (pg), tests/ui/*.cpp (ui, offscreen Qt). tests/support/*.cpp (fixtures,
#       fake services) are built once into the static library <target>_test_support, linked
#       whole into each of them; the tests of a folder above link it through LINKS to share its
#       fakes. tests/libs/<name>/*.cpp become small MODULE libraries that the tests load at run
#       time. tests/journeys/<Name>.cpp are journeys, programs of their own (label ui) over the
#       journeys' kit (platform/testing) with tests/journeys/support/*.cpp. PLAIN_PATHS names
#       the files of tests/ that test the byte-level code: with VORNA_VECTOR_PATHS=OFF they also
#       make <target>_plain_path_tests, so that the build that checks the plain paths compiles
#       those tests alone rather than the whole suite.
#   vorna_shared_objects(<target> <objects> [KEEP <regex>])
#       Moves the sources of <target>, all but those matching KEEP (a package's entry point), into
#       the object library <objects>, which <target> links. A package is loaded at run time, so
#       its tests and fuzzers cannot link it: they link <objects> instead, and the package's
#       classes are compiled once for all of them.
#   vorna_fuzzer(<name> SOURCES <files> LINKS <targets> [CORPUS <seed folder>])
#       (clang builds with VORNA_FUZZ). Every run starts from the seed inputs of CORPUS, else of
#       fuzz/corpus/<name>/ of the folder (read only: what a run finds goes to the build folder).
#   vorna_bench(<name> SOURCES <files> LINKS <targets>)
#
# The system's targets may link only what the dependency rule below allows; CMake stops
# the configuration when a folder links something it must not.

# Which system targets each system target may link directly ("and what it links" is
# expanded by vorna_allowed_closure).
set(VORNA_DEPS_corelib "")
set(VORNA_DEPS_coreui corelib)
set(VORNA_DEPS_catalog corelib)
set(VORNA_DEPS_srvcore corelib catalog)
set(VORNA_DEPS_adokit corelib catalog srvcore)
set(VORNA_DEPS_serverhost corelib coreui catalog srvcore)
set(VORNA_DEPS_dataclient corelib coreui catalog srvcore adokit)
set(VORNA_DEPS_clientkit corelib coreui catalog srvcore adokit dataclient)
set(VORNA_DEPS_ctrlkit clientkit)
set(VORNA_DEPS_catalogui corelib coreui catalog srvcore adokit dataclient clientkit ctrlkit)
set(VORNA_DEPS_modkit catalogui)
set(VORNA_DEPS_cockpit corelib coreui catalog srvcore adokit dataclient clientkit ctrlkit catalogui modkit)
set(VORNA_DEPS_formrun modkit)
set(VORNA_DEPS_formedit formrun pluginhost)
set(VORNA_DEPS_formkit formrun)
set(VORNA_DEPS_pivotlib coreui)
set(VORNA_DEPS_viewrun pivotlib modkit)
set(VORNA_DEPS_viewdesign viewrun pivotlib)
set(VORNA_DEPS_scenariorun modkit)
set(VORNA_DEPS_scenarioedit scenariorun)
set(VORNA_DEPS_pluginhost modkit)
set(VORNA_DEPS_catalogedit scenariorun modkit catalogui pluginhost)
set(VORNA_DEPS_messenger modkit catalogui pluginhost)
set(VORNA_DEPS_serveradmin modkit catalogui)
set(VORNA_DEPS_admintool corelib coreui catalog srvcore adokit dataclient clientkit ctrlkit catalogui modkit)
set(VORNA_DEPS_configtool corelib coreui catalog srvcore adokit dataclient clientkit catalogui)
set(VORNA_DEPS_installer corelib coreui catalog)
set(VORNA_DEPS_srvmonitor corelib coreui catalog srvcore)
set(VORNA_DEPS_syncserver corelib coreui catalog srvcore adokit dataclient clientkit)
set(VORNA_DEPS_doctempl corelib coreui catalog srvcore adokit dataclient)
set(VORNA_DEPS_corebind corelib coreui)
set(VORNA_DEPS_databind dataclient)
set(VORNA_DEPS_srvbind srvcore catalog corelib)
set(VORNA_DEPS_clientbind clientkit ctrlkit catalogui)
set(VORNA_DEPS_adobind adokit)
set(VORNA_DEPS_scriptdesign modkit pluginhost)
set(VORNA_DEPS_flashview modkit)
# Server modules (servermods/): ServerHost loads them by name; they run on the server's side of the
# wire, so they link what the server's libraries are made of and nothing of the console's.
set(VORNA_SERVER_MODULES formsvc)
set(VORNA_DEPS_formsvc corelib catalog srvcore adokit)
# The demo site's own module and installer (resources/demo): sample content, no deliverable.
set(VORNA_DEPS_demosite corelib catalog srvcore adokit)

# Platform stand-ins listed here may link only these other stand-ins (and outside libraries); the
# others may link any stand-in.
set(VORNA_PLATFORM_DEPS_pf_reports pf_variant pf_dataset pf_script pf_office)

# Targets below coreui are non-visual: Qt Widgets is not theirs to link.
set(VORNA_NON_VISUAL corelib catalog srvcore adokit ${VORNA_SERVER_MODULES})

function(vorna_allowed_closure target out)
    set(result "")
    set(queue ${VORNA_DEPS_${target}})
    while(queue)
        list(POP_FRONT queue dep)
        if(NOT dep IN_LIST result)
            list(APPEND result ${dep})
            list(APPEND queue ${VORNA_DEPS_${dep}})
        endif()
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(vorna_check_links target platform)
    if(NOT platform AND NOT DEFINED VORNA_DEPS_${target})
        message(FATAL_ERROR "${target}: not a deliverable of the layout (cmake/Vorna.cmake)")
    endif()
    vorna_allowed_closure(${target} allowed)
    foreach(lib IN LISTS ARGN)
        if(lib MATCHES "^(.+)_units$" AND DEFINED VORNA_DEPS_${CMAKE_MATCH_1})
            message(FATAL_ERROR "${target}: name ${CMAKE_MATCH_1}, not ${lib}, in its links (cmake/Vorna.cmake)")
        endif()
        if(lib MATCHES "^pf_")
            if(platform AND DEFINED VORNA_PLATFORM_DEPS_${target} AND NOT lib IN_LIST VORNA_PLATFORM_DEPS_${target})
                message(FATAL_ERROR "${target} may not link ${lib} (dependency rule of the layout)")
            endif()
            continue()
        endif()
        if(DEFINED VORNA_DEPS_${lib})
            if(platform)
                message(FATAL_ERROR "${target}: platform stand-ins never link the system's own target ${lib}")
            endif()
            if(NOT lib IN_LIST allowed)
                message(FATAL_ERROR "${target} may not link ${lib} (dependency rule of the layout)")
            endif()
        endif()
        if(lib STREQUAL "Qt6::Widgets" AND target IN_LIST VORNA_NON_VISUAL)
            message(FATAL_ERROR "${target} is non-visual and may not link Qt Widgets")
        endif()
    endforeach()
endfunction()

# A deliverable joins the build once it has sources: the system's targets that do not exist
# yet are dropped from a link list (folders are added in the order they stand on each other).
macro(vorna_existing_targets listvar)
    set(_kept "")
    foreach(_lib IN LISTS ${listvar})
        if(DEFINED VORNA_DEPS_${_lib} AND NOT TARGET ${_lib})
            continue()
        endif()
        list(APPEND _kept ${_lib})
    endforeach()
    set(${listvar} ${_kept})
endmacro()

# The system targets of a link list that are built as units and an entry are linked through their
# units; those that do not exist yet are dropped (vorna_existing_targets).
macro(vorna_link_list listvar)
    vorna_existing_targets(${listvar})
    set(_linked "")
    foreach(_lib IN LISTS ${listvar})
        if(DEFINED VORNA_DEPS_${_lib} AND TARGET ${_lib}_units)
            list(APPEND _linked ${_lib}_units)
        else()
            list(APPEND _linked ${_lib})
        endif()
    endforeach()
    set(${listvar} ${_linked})
endmacro()

function(vorna_sources out)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.qrc)
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(vorna_library target)
    cmake_parse_arguments(A "MODULE;PLATFORM" "" "LINKS;PRIVATE_LINKS" ${ARGN})
    vorna_check_links(${target} "${A_PLATFORM}" ${A_LINKS} ${A_PRIVATE_LINKS})
    vorna_sources(srcs)
    if(NOT srcs MATCHES "\\.cpp")
        message(STATUS "${target}: no sources yet")
        return()
    endif()
    if(A_MODULE)
        add_library(${target} MODULE ${srcs})
    else()
        add_library(${target} SHARED ${srcs})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    vorna_link_list(A_LINKS)
    vorna_link_list(A_PRIVATE_LINKS)
    target_link_libraries(${target} PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME vorna_${target})
endfunction()

function(vorna_units target kind)
    cmake_parse_arguments(A "MODULE;WHOLE_ARCHIVE" "ENTRY;PROGRAM" "LINKS;PRIVATE_LINKS" ${ARGN})
    vorna_check_links(${target} "" ${A_LINKS} ${A_PRIVATE_LINKS})
    vorna_sources(srcs)
    set(entries ${srcs})
    list(FILTER srcs EXCLUDE REGEX "${A_ENTRY}")
    list(FILTER entries INCLUDE REGEX "${A_ENTRY}")
    add_library(${target}_units ${kind} ${srcs})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${target}_units PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                   PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    else()
        target_include_directories(${target}_units PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
    endif()
    vorna_link_list(A_LINKS)
    vorna_link_list(A_PRIVATE_LINKS)
    target_link_libraries(${target}_units PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
    if(kind STREQUAL "SHARED")
        set_target_properties(${target}_units PROPERTIES OUTPUT_NAME vorna_${target}_units)
    endif()
    if(NOT entries)
        return()
    endif()
    set(units ${target}_units)
    if(A_WHOLE_ARCHIVE)
        set(units "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_units>")
    endif()
    if(A_PROGRAM)
        add_executable(${target} ${entries})
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_PROGRAM})
    else()
        add_library(${target} MODULE ${entries})
        set_target_properties(${target} PROPERTIES OUTPUT_NAME vorna_${target})
    endif()
    target_link_libraries(${target} PRIVATE ${units})
endfunction()

function(vorna_part name)
    cmake_parse_arguments(A "" "OF;OUTPUT_NAME" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
    list(POP_FRONT A_UNPARSED_ARGUMENTS kind)
    set(checked ${A_LINKS} ${A_PRIVATE_LINKS})
    list(REMOVE_ITEM checked ${A_OF})
    vorna_check_links(${A_OF} "" ${checked})
    if(kind STREQUAL "EXECUTABLE")
        add_executable(${name} ${A_SOURCES})
    else()
        add_library(${name} ${kind} ${A_SOURCES})
    endif()
    vorna_link_list(A_LINKS)
    vorna_link_list(A_PRIVATE_LINKS)
    target_link_libraries(${name} PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
    if(A_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
    endif()
endfunction()

function(vorna_program target)
    cmake_parse_arguments(A "" "OUTPUT_NAME" "LINKS;PRIVATE_LINKS" ${ARGN})
    vorna_check_links(${target} "" ${A_LINKS} ${A_PRIVATE_LINKS})
    vorna_sources(srcs)
    add_executable(${target} ${srcs})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    vorna_link_list(A_LINKS)
    vorna_link_list(A_PRIVATE_LINKS)
    target_link_libraries(${target} PRIVATE ${A_LINKS} ${A_PRIVATE_LINKS})
    if(A_OUTPUT_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
    endif()
endfunction()

function(vorna_shared_objects target objects)
    cmake_parse_arguments(A "" "KEEP" "" ${ARGN})
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(kept ${sources})
    set(moved ${sources})
    if(A_KEEP)
        list(FILTER kept INCLUDE REGEX "${A_KEEP}")
        list(FILTER moved EXCLUDE REGEX "${A_KEEP}")
    else()
        set(kept "")
    endif()
    add_library(${objects} OBJECT ${moved})
    foreach(property INCLUDE_DIRECTORIES LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
        get_target_property(values ${target} ${property})
        if(NOT values)
            continue()
        endif()
        if(property STREQUAL "INCLUDE_DIRECTORIES")
            target_include_directories(${objects} PUBLIC ${values})
        elseif(property STREQUAL "LINK_LIBRARIES")
            target_link_libraries(${objects} PUBLIC ${values})
        elseif(property STREQUAL "COMPILE_DEFINITIONS")
            target_compile_definitions(${objects} PRIVATE ${values})
        else()
            target_compile_options(${objects} PRIVATE ${values})
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
    target_link_libraries(${target} PRIVATE ${objects})
endfunction()

# Environment every test runs in: no window system, no user's own settings or folders.
set(VORNA_TEST_ENV "QT_QPA_PLATFORM=offscreen" "LANG=C.UTF-8"
    "VORNA_USER_HIVE=${CMAKE_BINARY_DIR}/test-hives/user.hive"
    "VORNA_MACHINE_HIVE=${CMAKE_BINARY_DIR}/test-hives/machine.hive"
    "VORNA_INSTALL_ROOT=${CMAKE_BINARY_DIR}/test-root"
    "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
    "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data")

set(VORNA_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VornaTestSuites.cmake)

# Registers the suites of the test program <exe> as ctest tests "<exe>.<Suite>", each running its
# suite's cases in one process, in the test environment. The suites are listed when ctest runs
# (and again whenever the program was rebuilt), so building never runs a test program.
function(vorna_test_suites exe label)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${exe})
    set(listed ${base}_suites.cmake)
    set(environment "")
    foreach(entry IN LISTS VORNA_TEST_ENV)
        string(APPEND environment " [==[${entry}]==]")
    endforeach()
    string(CONCAT content
        "set(vorna_exe [==[$<TARGET_FILE:${exe}>]==])\n"
        "set(vorna_listed [==[${listed}]==])\n"
        "if(EXISTS \"\${vorna_exe}\")\n"
        "  if(NOT EXISTS \"\${vorna_listed}\" OR NOT \"\${vorna_listed}\" IS_NEWER_THAN \"\${vorna_exe}\" OR\n"
        "     NOT \"\${vorna_listed}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
        "     NOT \"\${vorna_listed}\" IS_NEWER_THAN [==[${VORNA_TEST_SUITES_SCRIPT}]==])\n"
        "    include([==[${VORNA_TEST_SUITES_SCRIPT}]==])\n"
        "    vorna_register_suites(EXECUTABLE \"\${vorna_exe}\" PREFIX [==[${exe}.]==] LABEL ${label}\n"
        "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==] CTEST_FILE \"\${vorna_listed}\"\n"
        "      CMAKE_COMMAND [==[${CMAKE_COMMAND}]==] DISCOVERY_TIMEOUT 60 ENVIRONMENT${environment})\n"
        "  endif()\n"
        "  if(EXISTS \"\${vorna_listed}\")\n"
        "    include(\"\${vorna_listed}\")\n"
        "  endif()\n"
        "else()\n"
        "  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT ${base}_suites_include.cmake CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites_include.cmake)
endfunction()

# A test program. Its suites are ctest's tests (vorna_test_suites); with PER_CASE each case is a
# test of its own, in a process of its own, for programs whose cases may not share one (a
# journey's site and console are one per process).
function(vorna_test_executable exe label main)
    cmake_parse_arguments(A "PER_CASE" "" "" ${ARGN})
    add_executable(${exe} ${A_UNPARSED_ARGUMENTS})
    target_link_libraries(${exe} PRIVATE ${main} GTest::gmock vorna_test_helpers)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
    if(NOT A_PER_CASE)
        vorna_test_suites(${exe} ${label})
        return()
    endif()
    # Every case (and the listing that discovers them) runs in the test environment: the
    # properties of discovered tests travel as one flat list, which an environment of several
    # entries would not survive.
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${VORNA_TEST_ENV}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_PREFIX "${exe}."
        PROPERTIES LABELS ${label})
endfunction()

function(vorna_tests target)
    cmake_parse_arguments(A "" "" "LINKS;PLAIN_PATHS" ${ARGN})
    if(NOT VORNA_TESTS OR NOT TARGET ${target})
        return()
    endif()
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp ${dir}/support/*.h)
    set(supportlib "")
    if(support MATCHES "\\.cpp")
        add_library(${target}_test_support STATIC ${support})
        target_include_directories(${target}_test_support PUBLIC ${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
        target_link_libraries(${target}_test_support PUBLIC ${target} ${A_LINKS} GTest::gmock vorna_test_helpers)
        # Whole, so that suites written in support files keep their registered tests.
        set(supportlib "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_test_support>")
    endif()
    file(GLOB libdirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/libs/*)
    set(testlibs "")
    foreach(libdir IN LISTS libdirs)
        if(IS_DIRECTORY ${libdir})
            get_filename_component(libname ${libdir} NAME)
            file(GLOB libsrcs CONFIGURE_DEPENDS ${libdir}/*.cpp)
            add_library(${target}_test_${libname} MODULE ${libsrcs})
            target_link_libraries(${target}_test_${libname} PRIVATE ${target} ${A_LINKS})
            target_include_directories(${target}_test_${libname} PRIVATE ${dir})
            set_target_properties(${target}_test_${libname} PROPERTIES
                OUTPUT_NAME ${libname} PREFIX "lib"
                LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testlibs/${target})
            list(APPEND testlibs ${target}_test_${libname})
        endif()
    endforeach()
    set(definitions VORNA_TEST_LIBS_DIR="${CMAKE_BINARY_DIR}/testlibs/${target}"
        VORNA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    foreach(kind unit integration pg ui)
        if(kind STREQUAL "unit")
            file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
            set(exe ${target}_tests)
        else()
            file(GLOB srcs CONFIGURE_DEPENDS ${dir}/${kind}/*.cpp)
            set(exe ${target}_${kind}_tests)
        endif()
        if(NOT srcs)
            continue()
        endif()
        if(kind STREQUAL "ui")
            set(main vorna_qt_test_main)
        else()
            set(main GTest::gtest_main)
        endif()
        vorna_test_executable(${exe} ${kind} ${main} ${srcs})
        target_link_libraries(${exe} PRIVATE ${target} ${supportlib} ${A_LINKS})
        target_compile_definitions(${exe} PRIVATE ${definitions})
        if(testlibs)
            add_dependencies(${exe} ${testlibs})
        endif()
    endforeach()
    # Journeys: each tests/journeys/<Name>.cpp is a program of its own, <target>_journey_<Name>
    # (label ui), over the journeys' main and kit; tests/journeys/support/*.cpp is built once for
    # them.
    file(GLOB journeys CONFIGURE_DEPENDS ${dir}/journeys/*.cpp)
    if(journeys)
        file(GLOB journey_support CONFIGURE_DEPENDS ${dir}/journeys/support/*.cpp ${dir}/journeys/support/*.h)
        set(journey_support_lib "")
        if(journey_support MATCHES "\\.cpp")
            add_library(${target}_journey_support STATIC ${journey_support})
            target_include_directories(${target}_journey_support PUBLIC ${dir}/journeys ${dir}
                                                                 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
            target_link_libraries(${target}_journey_support PUBLIC ${target} ${A_LINKS} ${supportlib}
                vorna_journey_kit GTest::gmock vorna_test_helpers)
            target_compile_definitions(${target}_journey_support PRIVATE ${definitions})
            set(journey_support_lib ${target}_journey_support)
        endif()
        foreach(journey IN LISTS journeys)
            get_filename_component(name ${journey} NAME_WE)
            set(exe ${target}_journey_${name})
            vorna_test_executable(${exe} ui vorna_journey_main PER_CASE ${journey})
            target_include_directories(${exe} PRIVATE ${dir}/journeys)
            if(journey_support_lib)
                target_link_libraries(${exe} PRIVATE ${journey_support_lib})
            else()
                target_link_libraries(${exe} PRIVATE ${target} ${supportlib} ${A_LINKS})
            endif()
            target_compile_definitions(${exe} PRIVATE ${definitions})
        endforeach()
    endif()
    if(A_PLAIN_PATHS AND NOT VORNA_VECTOR_PATHS)
        set(exe ${target}_plain_path_tests)
        list(TRANSFORM A_PLAIN_PATHS PREPEND ${dir}/)
        vorna_test_executable(${exe} unit GTest::gtest_main ${A_PLAIN_PATHS})
        target_link_libraries(${exe} PRIVATE ${target} ${supportlib} ${A_LINKS})
        target_compile_definitions(${exe} PRIVATE ${definitions})
    endif()
endfunction()

function(vorna_fuzzer name)
    cmake_parse_arguments(A "" "CORPUS" "SOURCES;LINKS" ${ARGN})
    if(NOT VORNA_FUZZ)
        return()
    endif()
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    if(A_CORPUS)
        set(seeds ${A_CORPUS})
    endif()
    if(NOT IS_DIRECTORY ${seeds})
        message(FATAL_ERROR "fuzz_${name}: no seed inputs in ${seeds}")
    endif()
    add_executable(fuzz_${name} ${A_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${A_LINKS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    # The seeds are read from the source tree; what the run finds goes to the build folder.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}_corpus)
    file(MAKE_DIRECTORY ${found})
    add_test(NAME fuzz.${name}
        COMMAND fuzz_${name} -max_total_time=${VORNA_FUZZ_SECONDS} -rss_limit_mb=4096 -timeout=10
                ${found} ${seeds})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz ENVIRONMENT "${VORNA_TEST_ENV}")
endfunction()

function(vorna_bench name)
    cmake_parse_arguments(A "DEMO_SITE" "" "SOURCES;LINKS" ${ARGN})
    if(NOT VORNA_BENCH)
        return()
    endif()
    add_executable(bench_${name} ${A_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${A_LINKS} benchmark::benchmark)
    target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
    if(A_DEMO_SITE)
        vorna_use_demo_site(bench_${name})
    endif()
endfunction()

# For a program that starts the real ServerHost on a demo site of its own: the paths of the server
# and of the demo site's installer (VORNA_SERVERHOST_EXE, VORNA_DEMOSITE_EXE), both built first,
# and the reserved ports of tests (testing/TestPorts.h) for the server to listen on.
function(vorna_use_demo_site target)
    target_compile_definitions(${target} PRIVATE
        VORNA_SERVERHOST_EXE="$<TARGET_FILE:serverhost>"
        VORNA_DEMOSITE_EXE="$<TARGET_FILE:demosite>")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/include)
    add_dependencies(${target} serverhost demosite demoshop)
endfunction()
