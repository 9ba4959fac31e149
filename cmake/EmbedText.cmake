# Run as a script: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=SYMBOL -P EmbedText.cmake
# Writes a C++ source that defines `const std::string_view NAME` in namespace
# ombrix holding the input file's bytes. A byte array, not a string literal,
# keeps clear of compilers' literal length limits and of escaping.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n\n"
  "namespace ombrix {\n"
  "namespace {\n"
  "const unsigned char DATA[] = {${bytes}0x00};\n"
  "}  // namespace\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}(reinterpret_cast<const char*>(DATA), ${size});\n"
  "}  // namespace ombrix\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
