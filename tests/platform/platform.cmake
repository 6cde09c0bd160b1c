# Platform services: placement, window appearance, dragging, single instance,
# system version and the start-up services.
gavel_add_test(tst_placement SOURCES tst_placement.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_systemversion SOURCES tst_systemversion.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_windowappearance SOURCES tst_windowappearance.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_stripdragger SOURCES tst_stripdragger.cpp LIBS gavel_platform LABELS platform)
gavel_add_test(tst_storage SOURCES tst_storage.cpp LIBS gavel_platform LABELS platform)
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

# X11 window states, checked on a virtual X server. Without xvfb-run the test
# runs offscreen and skips itself.
add_executable(tst_x11strip tst_x11strip.cpp)
target_link_libraries(tst_x11strip PRIVATE Qt6::Test gavel_platform)
find_program(GAVEL_XVFB_RUN xvfb-run)
if(GAVEL_XVFB_RUN)
    add_test(NAME tst_x11strip
        COMMAND ${GAVEL_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:tst_x11strip>)
    set(_x11_platform xcb)
else()
    add_test(NAME tst_x11strip COMMAND tst_x11strip)
    set(_x11_platform offscreen)
endif()
set_tests_properties(tst_x11strip PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${_x11_platform};ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=${GAVEL_LSAN_OPTIONS}"
    LABELS "platform;x11")
