# The capture: opening steps and reads against a fake, the length rules, and
# end-to-end runs in network namespaces (these skip unless run as root).
gavel_add_test(tst_capture SOURCES tst_capture.cpp FakeCaptureBackend.h LIBS gavel_capture LABELS capture)
gavel_add_test(tst_netinterface SOURCES tst_netinterface.cpp FakeCaptureBackend.h LIBS gavel_capture LABELS capture)
gavel_add_test(tst_datagramlength SOURCES tst_datagramlength.cpp LIBS gavel_capture LABELS capture)

if(NOT TARGET gavel_traffic_sender)
    add_executable(gavel_traffic_sender ${PROJECT_SOURCE_DIR}/bench/traffic_sender.cpp)
endif()
add_executable(gavel_capture_probe capture_probe.cpp)
target_link_libraries(gavel_capture_probe PRIVATE gavel_capture)

gavel_add_test(tst_privilege SOURCES tst_privilege.cpp LIBS gavel_capture LABELS capture)
target_compile_definitions(tst_privilege PRIVATE
    GAVEL_CAPTURE_PROBE="$<TARGET_FILE:gavel_capture_probe>")
add_dependencies(tst_privilege gavel_capture_probe)

gavel_add_test(tst_capturenamespace SOURCES tst_capturenamespace.cpp
    LIBS gavel_capture Qt6::Core ${LIBCAP_LIBRARY} LABELS capture)
target_compile_definitions(tst_capturenamespace PRIVATE
    GAVEL_TRAFFIC_SENDER="$<TARGET_FILE:gavel_traffic_sender>")
add_dependencies(tst_capturenamespace gavel_traffic_sender)
# Once on each backend, with the same expected figures.
set_tests_properties(tst_capturenamespace PROPERTIES TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;GAVEL_TEST_BACKEND=kernel")
add_test(NAME tst_capturenamespace_ring COMMAND tst_capturenamespace)
set_tests_properties(tst_capturenamespace_ring PROPERTIES TIMEOUT 180 LABELS capture
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;GAVEL_TEST_BACKEND=ring")

gavel_add_test(tst_kernelcounter SOURCES tst_kernelcounter.cpp
    LIBS gavel_capture ${LIBBPF_LIBRARY} LABELS capture)
target_include_directories(tst_kernelcounter PRIVATE ${LIBBPF_INCLUDE_DIR})

# Traffic by application: the flow table and its naming, end to end.
gavel_add_test(tst_appattribution SOURCES tst_appattribution.cpp LIBS gavel_capture Qt6::Core
    LABELS capture)
target_compile_definitions(tst_appattribution PRIVATE
    GAVEL_TRAFFIC_SENDER="$<TARGET_FILE:gavel_traffic_sender>")
# The usage by application kept in memory, as the model's tests keep it.
target_include_directories(tst_appattribution PRIVATE ${PROJECT_SOURCE_DIR}/tests/meter)
add_dependencies(tst_appattribution gavel_traffic_sender)
set_tests_properties(tst_appattribution PROPERTIES TIMEOUT 180)

# The growth of flows between reads of the flow table and its slots.
gavel_add_test(tst_flowledger SOURCES tst_flowledger.cpp LIBS gavel_capture LABELS capture)
