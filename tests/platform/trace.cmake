# Message boxes written to stderr, and the capture capability hint.
gavel_add_test(tst_messagetrace SOURCES tst_messagetrace.cpp LIBS gavel_platform LABELS platform)
