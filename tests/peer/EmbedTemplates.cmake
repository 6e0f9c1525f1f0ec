# Writes the report templates of templates/ into a C++ source: their list
# (templates.json) as text and every file's bytes by its path below the
# folder. Called at build time with -DOUT=<file.cpp> -DROOT=<templates folder>
# -DFILES=<a|b|c>.
string(REPLACE "|" ";" files "${FILES}")
list(SORT files)
file(READ "${ROOT}/templates.json" list)
set(text "// Generated from tests/peer/templates/; do not edit.\n#include \"tests/peer/PeerSampleFiles.h\"\n\nnamespace ulvek::peer {\n\nconst char* SampleTemplateList() {\n  return R\"ulvekjson(${list})ulvekjson\";\n}\n\nnamespace {\n")
set(entries "")
set(index 0)
foreach(f IN LISTS files)
  file(RELATIVE_PATH name "${ROOT}" "${f}")
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR bytes "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
  string(REGEX REPLACE "((''|'[^']*',){32})" "\\1\n    " body "${body}")
  string(APPEND text "const char file${index}[] = {\n    ${body}0};\n")
  string(APPEND entries "      {\"${name}\", std::string(file${index}, ${bytes})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "}  // namespace\n\nconst std::vector<TSampleTemplateFile>& SampleTemplateFiles() {\n  static const std::vector<TSampleTemplateFile> files = {\n${entries}  };\n  return files;\n}\n\n}  // namespace ulvek::peer\n")
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
