# Writes a file's bytes into a C++ source as the body of a function that
# returns them. Called at build time with -DIN=<file> -DOUT=<file.cpp>
# -DFUNCTION=<qualified name> -DHEADER=<include>.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR bytes "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "((''|'[^']*',){32})" "\\1\n    " body "${body}")
set(text "// Generated at build time; do not edit.\n#include \"${HEADER}\"\n\nnamespace ulvek::peer {\n\nstd::string ${FUNCTION}() {\n  static const char bytes[] = {\n    ${body}0};\n  return std::string(bytes, ${bytes});\n}\n\n}  // namespace ulvek::peer\n")
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
