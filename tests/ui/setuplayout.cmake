# The settings dialog's texts fit their controls at every scale factor, with
# each installed font that writes Hangul.
add_executable(tst_setuplayout tst_setuplayout.cpp)
target_link_libraries(tst_setuplayout PRIVATE Qt6::Test gavel_ui)
foreach(ratio 1 1.25 1.5 2)
    add_test(NAME tst_setuplayout_${ratio} COMMAND tst_setuplayout)
    set_tests_properties(tst_setuplayout_${ratio} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${ratio};GAVEL_EXPECTED_RATIO=${ratio};ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=${GAVEL_LSAN_OPTIONS}"
        LABELS ui)
endforeach()
