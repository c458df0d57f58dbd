/*
 * Compiles a vertex and a fragment shader and links them into one program. Each step hands back 0
 * on failure, after deleting what it had made and passing on the driver's log, so a caller only
 * has to test the result.
 */
#include "engine/render/gl_program.h"

#include "engine/render/gl_api.h"

namespace kostka {
namespace {

GLuint compile(GLenum kind, const char* source, const char* label, std::string* error) {
  GLuint s = glCreateShader(kind);
  // GL joins the two strings into one source. The header comes first because a #version line must
  // precede all other code.
  const char* parts[] = {kShaderHeader, source};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[2048] = {};
    glGetShaderInfoLog(s, sizeof text, nullptr, text);
    if (error) *error = std::string(label) + " shader: " + text;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

unsigned buildProgram(const char* vertexSource, const char* fragmentSource, const char* label,
                      std::string* error) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, label, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, label, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Deleting an attached shader only marks it, so both live on until the program itself is
  // deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[2048] = {};
    glGetProgramInfoLog(p, sizeof text, nullptr, text);
    if (error) *error = std::string(label) + " shader program: " + text;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace kostka
