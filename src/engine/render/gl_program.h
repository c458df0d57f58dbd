#pragma once
// Building a GL shader program from vertex and fragment source (a current GL context needed).
// The sources carry no version line: kShaderHeader (gl_api.h) goes before each.
#include <string>

namespace kostka {

// The linked program, or 0 with `error` set to the compiler's or linker's words, prefixed by
// `label`.
unsigned buildProgram(const char* vertexSource, const char* fragmentSource, const char* label,
                      std::string* error);

}  // namespace kostka
