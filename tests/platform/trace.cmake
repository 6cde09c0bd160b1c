# Message boxes written to stderr, and the capture capability hint.
gavel_add_test(tst_messagetrace SOURCES tst_messagetrace.cpp LIBS gavel_platform LABELS platform)
# The real boxes: non-blocking, once per message, beside the strip, held back during start-up.
gavel_add_test(tst_messageboxes SOURCES tst_messageboxes.cpp LIBS gavel_platform LABELS platform)
