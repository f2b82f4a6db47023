# The Windows test programs run under wine (see wine-run.sh), their cases listed when the tests
# run rather than at each link, where every listing would start wine. ./build.sh windows-test
# prepares the wine prefix for a parallel run; see run_windows_tests there.
file(WRITE ${PROJECT_BINARY_DIR}/windows-deps-prefix "${VORNIK_WINDOWS_PREFIX}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/windows/wine-run.sh ${PROJECT_BINARY_DIR})
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# The tests set and clear environment variables the POSIX way.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/cmake/windows/PosixEnvironment.h)

# vornik_windows_display(TARGET...): the target's runs get a private X display.
function(vornik_windows_display)
    foreach(target ${ARGN})
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
            "${PROJECT_SOURCE_DIR}/cmake/windows/wine-run.sh;${PROJECT_BINARY_DIR};--display")
    endforeach()
endfunction()

# vornik_windows_skip(NAME REASON): a test that cannot run under wine, listed as skipped with
# its reason, so that it never drops out of the suite unseen.
function(vornik_windows_skip name reason)
    add_test(NAME ${name} COMMAND sh -c "echo \"not run under wine: $1\"; exit 77" sh "${reason}")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS windows-skipped)
endfunction()
