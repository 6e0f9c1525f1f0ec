# Writes the sample data files into a C++ source: an array of (file name, text).
# Called at build time with -DOUT=<file.cpp> -DFILES=<a|b|c>.
string(REPLACE "|" ";" files "${FILES}")
list(SORT files)
set(text "// Generated from tests/peer/sample/*.json; do not edit.\n#include \"tests/peer/PeerSampleFiles.h\"\n\nnamespace ulvek::peer {\n\nconst std::vector<TSampleFile>& SampleFiles() {\n  static const std::vector<TSampleFile> files = {\n")
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME)
  file(READ "${f}" content)
  string(APPEND text "      {\"${name}\", R\"ulvekjson(${content})ulvekjson\"},\n")
endforeach()
string(APPEND text "  };\n  return files;\n}\n\n}  // namespace ulvek::peer\n")
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
