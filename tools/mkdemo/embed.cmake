# Writes the demo source into a C++ file as bytes: cmake -DSOURCE=... -DOUTPUT=... -P embed.cmake
file(READ ${SOURCE} content HEX)
string(LENGTH "${content}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "// Generated from the demo source by embed.cmake; do not edit.\n#include \"tools/mkdemo/demo.h\"\n\nnamespace mkdemo {\n\nnamespace {\nconst unsigned char kText[] = {\n${bytes}0};\n}  // namespace\n\nstd::string_view demoSourceText() { return std::string_view(reinterpret_cast<const char*>(kText), ${size}); }\n\n}  // namespace mkdemo\n")
configure_file(${OUTPUT}.tmp ${OUTPUT} COPYONLY)
file(REMOVE ${OUTPUT}.tmp)
