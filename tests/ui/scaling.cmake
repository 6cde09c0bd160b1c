# The strip at every scale factor: the scaling alone, then the real window once
# for each factor.
add_executable(tst_stripscale tst_stripscale.cpp)
target_link_libraries(tst_stripscale PRIVATE Qt6::Test gavel_ui)
foreach(ratio 1 1.25 1.5 2 3)
    add_test(NAME tst_stripscale_${ratio} COMMAND tst_stripscale)
    set_tests_properties(tst_stripscale_${ratio} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${ratio};GAVEL_EXPECTED_RATIO=${ratio};ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=${GAVEL_LSAN_OPTIONS}"
        LABELS ui)
endforeach()
