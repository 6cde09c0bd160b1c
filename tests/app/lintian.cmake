# The Debian package of a release build, checked with lintian (a release
# build of its own, with the compiler launcher of this one).
add_test(NAME package_lintian
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scripts/package_lintian.sh ${CMAKE_SOURCE_DIR}
        ${CMAKE_BINARY_DIR}/package-lintian ${CMAKE_SOURCE_DIR}/packaging/lintian-allowed
        "${CMAKE_CXX_COMPILER_LAUNCHER}")
set_tests_properties(package_lintian PROPERTIES
    LABELS install SKIP_RETURN_CODE 77 TIMEOUT 1200 RUN_SERIAL TRUE)
