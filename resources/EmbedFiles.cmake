# cmake -DOUTPUT=file.cpp -DINPUTS="a.png;b.png" -P EmbedFiles.cmake
# Writes the bytes of each input as an array and lists them in kAppIcons, in
# the order given.
set(body "// Generated from the icon PNGs by EmbedFiles.cmake; do not edit.\n#include \"AppIcons.h\"\n\nnamespace {\n")
set(table "")
set(n 0)
foreach(input IN LISTS INPUTS)
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char image${n}[] = {\n${bytes}\n};\n")
  string(APPEND table "    {image${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
string(APPEND body "}\n\nconst EmbeddedImage kAppIcons[] = {\n${table}};\nconst int kAppIconCount = ${n};\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
