# Writes OUTPUT, a C++ source holding the files FILES (a ;-list) of the folder DIR as
# byte arrays, with a table of their names: builtin::embeddedProjectFiles.
set(source "#include \"builtin/embedded_project.h\"\n\nnamespace builtin {\n\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(name ${FILES})
  file(READ "${DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR byteCount "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND source "const unsigned char file${index}[] = {\n${bytes}0};\n\n")
  string(APPEND table "    {\"${name}\", file${index}, ${byteCount}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND source "}  // namespace\n\nconst EmbeddedFile embeddedProjectFiles[] = {\n${table}};\n"
  "const size_t embeddedProjectFileCount = ${index};\n\n}  // namespace builtin\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
