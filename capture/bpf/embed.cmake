# Writes the compiled program as a C++ byte array: cmake -DINPUT=... -DOUTPUT=... -P embed.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from the socket filter program; do not edit.\n#pragma once\n\n"
    "alignas(8) inline constexpr unsigned char kWireCounterObject[] = {\n    ${bytes}\n};\n")
