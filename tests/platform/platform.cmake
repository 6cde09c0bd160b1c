# Platform services: placement, window appearance, dragging, single instance,
# system version and the start-up services.
gavel_add_test(tst_placement SOURCES tst_placement.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_systemversion SOURCES tst_systemversion.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_windowappearance SOURCES tst_windowappearance.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_stripdragger SOURCES tst_stripdragger.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_storage SOURCES tst_storage.cpp LIBS gavel_platform LABELS platform)
target_compile_definitions(tst_storage PRIVATE
    GAVEL_LANDED_FILES="${CMAKE_CURRENT_LIST_DIR}/landed")
# A kept file that waits (a FIFO opened for reading) fails by this bound.
set_tests_properties(tst_storage PROPERTIES TIMEOUT 60)
gavel_add_test(tst_signalwatcher SOURCES tst_signalwatcher.cpp LIBS gavel_platform LABELS platform)

# A second process for the single-instance tests.
add_executable(marker_probe marker_probe.cpp)
target_link_libraries(marker_probe PRIVATE gavel_platform)
foreach(t tst_singleinstance tst_startupservices)
    gavel_add_test(${t} SOURCES ${t}.cpp LIBS gavel_platform LABELS platform)
    target_compile_definitions(${t} PRIVATE MARKER_PROBE="$<TARGET_FILE:marker_probe>")
    add_dependencies(${t} marker_probe)
endforeach()

# X11 window states and size hints, checked on a virtual X server. Without
# xvfb-run the test runs offscreen and skips itself. The size hints are checked
# again on screens scaled by each factor.
find_library(GAVEL_XCB_LIBRARY xcb REQUIRED)
add_executable(tst_x11strip tst_x11strip.cpp)
target_link_libraries(tst_x11strip PRIVATE Qt6::Test gavel_platform ${GAVEL_XCB_LIBRARY})
find_program(GAVEL_XVFB_RUN xvfb-run)
function(gavel_add_x11_test name)
    set(env ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=${GAVEL_LSAN_OPTIONS} ${ARGN})
    if(GAVEL_XVFB_RUN)
        add_test(NAME ${name} COMMAND ${GAVEL_XVFB_RUN} -a -s "-screen 0 1024x768x24"
            $<TARGET_FILE:tst_x11strip> ${TEST_ARGS})
        list(APPEND env QT_QPA_PLATFORM=xcb)
    else()
        add_test(NAME ${name} COMMAND tst_x11strip ${TEST_ARGS})
        list(APPEND env QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "platform;x11")
endfunction()
set(TEST_ARGS)
gavel_add_x11_test(tst_x11strip)
set(TEST_ARGS fixedSizeHints)
foreach(factor 1.25 1.5 2 3)
    gavel_add_x11_test(tst_x11strip_scale_${factor} QT_SCALE_FACTOR=${factor})
endforeach()

# Whether a font covers Korean: with the system's fonts, and with a font
# configuration that has none.
gavel_add_test(tst_koreanfont SOURCES tst_koreanfont.cpp LIBS gavel_platform LABELS platform)
set(NO_FONTS_CACHE ${CMAKE_CURRENT_BINARY_DIR}/no-fonts-cache)
configure_file(${CMAKE_CURRENT_LIST_DIR}/fonts/no-fonts.conf.in
    ${CMAKE_CURRENT_BINARY_DIR}/no-fonts.conf @ONLY)
add_test(NAME tst_koreanfont_none
    COMMAND sh ${GAVEL_RUN_ISOLATED} $<TARGET_FILE:tst_koreanfont>)
set_tests_properties(tst_koreanfont_none PROPERTIES LABELS platform ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=${GAVEL_LSAN_OPTIONS};FONTCONFIG_FILE=${CMAKE_CURRENT_BINARY_DIR}/no-fonts.conf")
