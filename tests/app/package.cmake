# The Debian package, built, installed into a throwaway overlay and run.
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/strip_counts_traffic.sh)
    set(_sender "")
    if(GAVEL_BUILD_BENCH)
        set(_sender $<TARGET_FILE:gavel_traffic_sender>)
    endif()
    add_test(NAME package_deb
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scripts/package_deb.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR}/tests/e2e/strip_counts_traffic.sh
            $<TARGET_FILE:gavel_e2e_expected_strip> "${_sender}"
            ${CMAKE_BINARY_DIR}/tests/e2e/screenshots/package)
    set_tests_properties(package_deb PROPERTIES
        LABELS "install;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
endif()
