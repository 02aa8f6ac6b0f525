# What keeps the build's CPU time down, applied to every target once all folders are added.
#
#   Precompiled headers: each target parses the standard library and the Qt modules it links
#   (and GoogleTest, for the tests) once, in a header of its own, rather than in every source.
#   The headers a target gets are chosen by what it links, directly or through other targets;
#   VORNA_PCH=OFF turns them off.
#   Coverage for the fuzzers (VORNA_FUZZ): only the project's libraries, which the fuzzers run,
#   are instrumented; tests and programs are not.
#   Qt's meta-object compiler runs only for targets with a Qt meta-object class (or an include of
#   moc output) in their sources or the headers beside them: for the others it would make an
#   empty source to compile, after the target's libraries are built.
#   Test code in the sanitized build is not optimised: a test's own code runs little, and its
#   optimisation cost a third of the time its compilation took. The libraries under test keep -O1.
#   Unity builds of test code (VORNA_UNITY_TESTS, which the CI build turns on): the sources of a
#   test program or test support library are compiled as one, so the project's headers and
#   GoogleTest's templates are compiled once per target rather than once per source. Targets
#   whose sources define the same file-local names are left out (VORNA_UNITY_TESTS_LEFT_OUT)
#   until those names are told apart.

set(VORNA_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <set> <span> <string> <string_view> <unordered_map> <utility> <variant> <vector>)
set(VORNA_PCH_QT_CORE
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QString>
    <QStringList> <QVariant>)
set(VORNA_PCH_QT_WIDGETS
    <QAbstractItemModel> <QAction> <QBoxLayout> <QComboBox> <QDialog> <QGridLayout> <QLabel>
    <QLineEdit> <QMainWindow> <QMenu> <QPushButton> <QTableView> <QTreeView> <QWidget>)
set(VORNA_PCH_TESTS <gmock/gmock.h> <gtest/gtest.h>)

# Every target and imported target `target` links, directly or through the link interfaces of
# the targets it links.
function(vorna_link_closure target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue t)
        if(NOT TARGET ${t} OR t IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(type ${t} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${t} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(l IN LISTS links)
            # $<LINK_LIBRARY:WHOLE_ARCHIVE,x> and $<LINK_ONLY:x> name a target too.
            string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" l "${l}")
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
            if(TARGET ${l})
                list(APPEND queue ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(vorna_all_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        vorna_all_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(VORNA_PCH_MIN_SOURCES 4)

option(VORNA_UNITY_TESTS "Compile the sources of each test target as one (unity build)" OFF)
set(VORNA_UNITY_TESTS_PATTERN "_tests$|_test_support$|_journey_support$")
set(VORNA_UNITY_TESTS_LEFT_OUT
    adokit_test_support adokit_tests catalog_test_support catalogedit_htmldoc_tests
    catalogedit_ui_tests catalogui_ui_tests clientbind_ui_tests clientkit_ui_tests
    cockpit_units_tests cockpit_units_ui_tests corelib_tests ctrlkit_ui_tests
    dataclient_integration_tests dataclient_tests formkit_units_tests formrun_units_tests
    formrun_units_ui_tests formsvc_units_tests installer_units_ui_tests messenger_units_tests
    modkit_ui_tests pf_dataset_tests pf_office_tests pf_rpc_integration_tests pf_script_tests
    pf_sqldb_test_support pf_sqldb_tests pf_variant_tests pivotlib_ui_tests
    serverhost_units_integration_tests serverhost_units_test_support srvcore_tests
    syncserver_units_test_support viewdesign_ui_tests viewrun_ui_tests)

# Test code of one kind (executables, or libraries) shares one precompiled header with clang,
# which takes a header built with fewer macros than the source defines: most test targets have
# too few sources to pay for a header of their own. Only the PIE/PIC choice must match.
function(vorna_add_shared_test_pch)
    if(NOT VORNA_TESTS OR NOT VORNA_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    set(dir ${CMAKE_BINARY_DIR}/shared_test_pch)
    file(WRITE ${dir}/program.cpp "int main() { return 0; }\n")
    file(WRITE ${dir}/library.cpp "void vorna_shared_test_pch_anchor() {}\n")
    add_executable(vorna_test_pch_program ${dir}/program.cpp)
    add_library(vorna_test_pch_library STATIC ${dir}/library.cpp)
    foreach(t vorna_test_pch_program vorna_test_pch_library)
        target_link_libraries(${t} PRIVATE Qt6::Widgets GTest::gmock)
        target_precompile_headers(${t} PRIVATE
            ${VORNA_PCH_STD} ${VORNA_PCH_QT_CORE} ${VORNA_PCH_QT_WIDGETS} ${VORNA_PCH_TESTS})
    endforeach()
endfunction()

set(VORNA_TEST_TARGET_PATTERN "_tests$|_test_support$|_test_|^vorna_qt_test_main$|_testdb$")

# The project's libraries get the coverage the fuzzers steer by; tests and programs do not.
function(vorna_fuzz_coverage t type)
    if(NOT VORNA_FUZZ)
        return()
    endif()
    if(t MATCHES "${VORNA_TEST_TARGET_PATTERN}")
        return()
    endif()
    if(type MATCHES "LIBRARY$" OR t MATCHES "^fuzz_")
        target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# Whether AUTOMOC finds work in the target: a meta-object macro in one of its sources or listed
# headers, in a header beside one of its sources (which AUTOMOC reads too), or moc output
# included by a source.
function(vorna_needs_moc t out)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    get_target_property(macros ${t} AUTOMOC_MACRO_NAMES)
    list(JOIN macros "|" pattern)
    set(pattern "(${pattern})([ \t\r(]|$)|#[ \t]*include.*(moc_[^/]*\\.cpp|\\.moc)")
    set(files "")
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
        if(source MATCHES "\\.(cpp|cc|cxx|h|hpp|hh|hxx)$")
            list(APPEND files ${source})
        endif()
        if(source MATCHES "\\.(cpp|cc|cxx)$")
            string(REGEX REPLACE "\\.[a-z]+$" "" base "${source}")
            foreach(ext .h .hpp .hh .hxx _p.h)
                list(APPEND files ${base}${ext})
            endforeach()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES files)
    foreach(file IN LISTS files)
        if(EXISTS ${file})
            file(STRINGS ${file} hits REGEX "${pattern}" LIMIT_COUNT 1)
            if(hits)
                set(${out} ON PARENT_SCOPE)
                return()
            endif()
        elseif(NOT file MATCHES "\\.(h|hpp|hh|hxx)$")
            # A generated source, which only the build writes: leave AUTOMOC to it.
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} OFF PARENT_SCOPE)
endfunction()

function(vorna_speed_up_build)
    vorna_add_shared_test_pch()
    vorna_all_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(sources ${t} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(count EQUAL 0)
            continue()
        endif()
        vorna_fuzz_coverage(${t} ${type})
        get_target_property(automoc ${t} AUTOMOC)
        if(automoc)
            vorna_needs_moc(${t} automoc)
            set_target_properties(${t} PROPERTIES AUTOMOC ${automoc})
        endif()
        if(VORNA_UNITY_TESTS AND count GREATER 1 AND t MATCHES "${VORNA_UNITY_TESTS_PATTERN}"
           AND NOT t MATCHES "_plain_path_tests$" AND NOT t IN_LIST VORNA_UNITY_TESTS_LEFT_OUT)
            set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
        endif()
        if(VORNA_SANITIZE AND t MATCHES "${VORNA_TEST_TARGET_PATTERN}")
            # After the directory's -O1, so this one counts.
            target_compile_options(${t} PRIVATE -O0)
        endif()
        if(TARGET vorna_test_pch_program AND t MATCHES "${VORNA_TEST_TARGET_PATTERN}"
           AND NOT t MATCHES "^vorna_test_pch_")
            if(type STREQUAL "EXECUTABLE")
                target_precompile_headers(${t} REUSE_FROM vorna_test_pch_program)
            else()
                target_precompile_headers(${t} REUSE_FROM vorna_test_pch_library)
            endif()
            continue()
        endif()
        # A header of its own costs a target as much as three of its sources parse.
        if(NOT VORNA_PCH OR count LESS VORNA_PCH_MIN_SOURCES)
            continue()
        endif()
        vorna_link_closure(${t} closure)
        set(headers ${VORNA_PCH_STD})
        if(Qt6::Core IN_LIST closure)
            list(APPEND headers ${VORNA_PCH_QT_CORE})
        endif()
        if(Qt6::Widgets IN_LIST closure)
            list(APPEND headers ${VORNA_PCH_QT_WIDGETS})
        endif()
        if(GTest::gtest IN_LIST closure OR GTest::gmock IN_LIST closure)
            list(APPEND headers ${VORNA_PCH_TESTS})
        endif()
        target_precompile_headers(${t} PRIVATE ${headers})

    endforeach()
endfunction()
