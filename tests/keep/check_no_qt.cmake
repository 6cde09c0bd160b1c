# The same check as the model's tests: the program links nothing of Qt.
include(${CMAKE_CURRENT_LIST_DIR}/../meter/check_no_qt.cmake)
