// The 3-D device on OpenGL 3.3 core profile, through libepoxy.
//
// The context is an EGL context without a surface (Mesa's surfaceless
// platform, else the default display), so the same device runs on a GPU, on
// Mesa's llvmpipe (LIBGL_ALWAYS_SOFTWARE=1) and headless, without X. It draws
// into its own framebuffer of the render target's size; the display service
// keeps presenting the window, and the render target reaches it through
// read-back into the display's render surface. Framebuffer rows are kept top
// row first (y is not flipped), so read-back and write-back copy rows as they
// are. One context serves every thread: calls are serialised, the context is
// made current on the calling thread for the call and released after it,
// except inside a scene, which holds the device for its thread until its end.
#include "plat_gl3d.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// A picture kept in one of two places: system-memory textures hold their texels in pixels and can
// be locked, device-memory ones hold only a GL name and can be drawn with. Texels move from the
// first kind to the second through plat3DTextureLoad.
struct Plat3DTexture {
  Plat3DDevice* device = nullptr;
  int width = 0, height = 0;
  Plat3DTextureFormat format = PLAT_TEX_565;
  Plat3DTextureMemory memory = PLAT_TEXMEM_SYSTEM;
  std::vector<uint16_t> pixels;   // system memory
  bool locked = false;
  GLuint name = 0;                // device memory
};

// One render target with its GL objects and the states its caller has set. Setters only record
// values here and raise dirty; GL learns of them in Apply, when the next draw needs them.
struct Plat3DDevice {
  int width = 0, height = 0;
  GLuint fbo = 0, color = 0, depth = 0;
  GLuint program = 0, vao = 0, vbo = 0, sampler = 0;
  GLint uSize = -1, uFlat = -1, uTextured = -1, uTexBlend = -1, uTexAlpha = -1, uFog = -1, uFogColor = -1,
        uBlend = -1, uSpecular = -1;
  uint32_t states[PLAT_RS_COUNT] = {};
  float light[3] = {};
  // Not owned: plat3DTextureRelease clears this pointer in the live devices before it frees the
  // texture.
  Plat3DTexture* texture = nullptr;
  bool inScene = false;
  bool dirty = true;              // render states not yet sent to GL
  std::vector<uint32_t> readBack;
  // Polygons drawn with the same state wait here and go to GL in one call.
  std::vector<Plat3DVertex> batch;
  GLenum batchMode = GL_TRIANGLES;
  // Must match the size MakeVertexInput allocates, since FlushPending compares against it to
  // decide whether the buffer has to grow.
  size_t bufferVertices = 64;     // the vertex buffer's room
  Plat3DCounts counts;
};

namespace {

// Recursive because a scene keeps one level locked from begin to end while the calls inside it
// lock again on the same thread.
std::recursive_mutex s_lock;
EGLDisplay s_display = EGL_NO_DISPLAY;
EGLContext s_context = EGL_NO_CONTEXT;
std::vector<Plat3DDevice*> s_live;  // textures may outlive their device
Plat3DDevice* s_pending = nullptr;  // the device whose batch waits, drawn with the state applied for it
Plat3DDevice* s_applied = nullptr;  // the device whose state GL holds
Plat3DTraceFn s_trace = nullptr;
void* s_traceUser = nullptr;

void Trace(Plat3DCall::Kind kind, int state, uint32_t value, float number = 0.0f,
           const Plat3DVertex* vertices = nullptr, const Plat3DTexture* texture = nullptr) {
  if (s_trace) s_trace(s_traceUser, Plat3DCall{kind, state, value, number, vertices, texture});
}

// Positions arrive already in pixels, with the reciprocal of w in aPos.w. Multiplying by w here
// cancels the divide GL does later, so the pixel stays put while colours and texture coordinates
// interpolate with perspective. The half pixel puts whole numbers on pixel centres: x = 0 on a
// target 640 wide gives 0.5 / 640 * 2 - 1 = -0.9984, which the viewport maps back to 0.5.
const char kVertexShader[] = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aUV;
uniform vec2 uSize;
out vec4 vColor;
flat out vec4 vFlatColor;
out vec3 vSpecular;
out float vFog;
out vec2 vUV;
void main() {
  float w = aPos.w > 1e-7 ? 1.0 / aPos.w : 1e7;
  vec2 ndc = vec2((aPos.x + 0.5) / uSize.x, (aPos.y + 0.5) / uSize.y) * 2.0 - 1.0;
  gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
  gl_PointSize = 1.0;
  vColor = aColor;
  vFlatColor = aColor;
  vSpecular = aSpecular.rgb;
  vFog = aSpecular.a;
  vUV = aUV;
}
)";

// Texture blends: 1 decal, 2 modulate, 4 modulate-alpha, 5 decal-mask (the
// texel's alpha bit keys it out). With blending off a texel whose alpha is
// below one half is not drawn, as keyed pixels are not on the CPU path.
const char kFragmentShader[] = R"(#version 330 core
uniform bool uFlat;
uniform bool uTextured;
uniform int uTexBlend;
uniform bool uTexAlpha;
uniform bool uFog;
uniform vec3 uFogColor;
uniform bool uBlend;
uniform bool uSpecular;
uniform sampler2D uTexture;
in vec4 vColor;
flat in vec4 vFlatColor;
in vec3 vSpecular;
in float vFog;
in vec2 vUV;
out vec4 fragColor;
void main() {
  vec4 c = uFlat ? vFlatColor : vColor;
  if (uTextured) {
    vec4 t = texture(uTexture, vUV);
    if (uTexBlend == 1) c = t;
    else if (uTexBlend == 2) c = vec4(t.rgb * c.rgb, uTexAlpha ? t.a : c.a);
    else if (uTexBlend == 4) c = t * c;
    else if (uTexBlend == 5) { if (t.a < 0.5) discard; c = vec4(t.rgb, c.a); }
  }
  if (!uBlend && c.a < 0.5) discard;
  if (uSpecular) c.rgb = min(c.rgb + vSpecular, vec3(1.0));
  if (uFog) c.rgb = mix(uFogColor, c.rgb, clamp(vFog, 0.0, 1.0));
  fragColor = c;
}
)";

// Opens the display and the one shared context, once per process; later calls return at the first
// test. The two globals are set only after every step has worked, so a failed attempt leaves
// nothing behind and can be repeated.
bool InitDisplay(std::string* why) {
  if (s_display != EGL_NO_DISPLAY) return true;
  EGLDisplay d = EGL_NO_DISPLAY;
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
    *why = "no EGL display";
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *why = "EGL offers no OpenGL";
    eglTerminate(d);
    return false;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // No framebuffer configuration is chosen, as the context is never given a surface and draws only
  // into framebuffer objects.
  EGLContext c = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (c == EGL_NO_CONTEXT) {
    *why = "no OpenGL 3.3 core context";
    eglTerminate(d);
    return false;
  }
  // Tried here, so a driver that insists on a surface is reported with a reason instead of failing
  // at the first draw.
  if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
    *why = "the OpenGL context cannot draw without a window";
    eglDestroyContext(d, c);
    eglTerminate(d);
    return false;
  }
  // Let go again, because a context can be current on only one thread at a time and the next call
  // may come from another.
  eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  s_display = d;
  s_context = c;
  return true;
}

// Makes the context current on this thread for one call.
class Bind {
 public:
  // The lock is taken before the context is touched and, as a member, released after the
  // destructor's body, so no other thread can try to take the context while it is still current
  // here. Outside a scene two of these must not nest: the inner one would take the context away
  // from the outer one.
  Bind() : m_guard(s_lock) {
    if (eglGetCurrentContext() != s_context) eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_context);
  }
  ~Bind() {
    // Inside a scene the context stays current, which saves a switch for each draw.
    if (!s_scene) eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  Bind(const Bind&) = delete;
  Bind& operator=(const Bind&) = delete;
  // The number of open scenes over all devices, as one thread may have scenes open on several
  // devices at once.
  static inline int s_scene = 0;

 private:
  std::lock_guard<std::recursive_mutex> m_guard;
};

// Reports the first GL error and drains the rest, so that they are not blamed on a later call. GL
// keeps errors until asked, so one raised by an earlier draw, which does not ask, also shows up
// here.
PlatResult GlResult() {
  GLenum e = glGetError();
  if (e == GL_NO_ERROR) return PLAT_DD_OK;
  while (glGetError() != GL_NO_ERROR) {
  }
  return e == GL_OUT_OF_MEMORY ? PLAT_DDERR_OUTOFMEMORY : PLAT_DDERR_GENERIC;
}

// Returns 0 on failure after printing the driver's log; Link treats 0 as no shader.
GLuint Compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    std::fprintf(stderr, "3-D device: shader: %s\n", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link() {
  // Both shaders are compiled even if the first fails, so the log shows the errors of both.
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  GLuint p = 0;
  if (vs && fs) {
    p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(p);
      p = 0;
    }
  }
  // A shader still attached to a program is only marked for deletion and goes away with that
  // program, so this is right after a good link as well as after a failure.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  return p;
}

// How 16-bit texels are handed to GL, and the format it is asked to keep them in.
struct UploadFormat {
  GLenum internal, format, type;
  bool opaque;  // alpha reads 1
};

// 555 and 1555 upload alike and differ only in opaque: the top bit of a 555 texel carries no
// meaning, so its alpha must be read as 1 instead of from that bit.
UploadFormat FormatOf(Plat3DTextureFormat f) {
  switch (f) {
    case PLAT_TEX_565: return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true};
    case PLAT_TEX_555: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true};
    case PLAT_TEX_4444: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
    case PLAT_TEX_1555: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
  }
  return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true};
}

// A green mask of 0x03E0 covers bits 5 to 9, five bits of green, and so means 555; any other mask
// is taken as 565.
UploadFormat ScreenFormat(uint32_t greenMask) {
  return FormatOf(greenMask == 0x03E0 ? PLAT_TEX_555 : PLAT_TEX_565);
}

// Values other than clamp fall back to repeating, just as filters other than nearest fall back to
// linear below.
GLenum Wrap(uint32_t address) { return address == PLAT_TADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT; }
GLenum Filter(uint32_t f) { return f == PLAT_FILTER_NEAREST ? GL_NEAREST : GL_LINEAR; }

// Splits a 0x00RRGGBB colour into floats from 0 to 1: 0xFF8000 becomes 1.0, 0.502, 0.0. The top
// byte is ignored.
void Unit(float* rgb, uint32_t c) {
  rgb[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
  rgb[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
  rgb[2] = static_cast<float>(c & 255) / 255.0f;
}

// Sends the render states to GL before a draw.
// Sends the waiting batch to GL with the state it was gathered under; called
// before anything else touches GL state.
void FlushPending() {
  // Relies on the program, vertex array and buffer bound by Apply for this device still being in
  // place; it binds nothing itself. With no batch waiting it makes no GL call.
  Plat3DDevice* d = s_pending;
  s_pending = nullptr;
  if (!d || d->batch.empty()) return;
  const size_t n = d->batch.size();
  // The buffer only grows. Its old contents may be dropped, because the whole batch is written
  // right after.
  if (n > d->bufferVertices) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(Plat3DVertex)), nullptr, GL_STREAM_DRAW);
    d->bufferVertices = n;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(Plat3DVertex)), d->batch.data());
  glDrawArrays(d->batchMode, 0, static_cast<GLsizei>(n));
  ++d->counts.drawCalls;
  // Clearing keeps the vector's memory, so later batches of similar size need no allocation.
  d->batch.clear();
}

// Sends the whole state, not just what changed, so it is correct whatever GL held before. A
// waiting batch must be flushed first, or it would be drawn with the new state.
void Apply(Plat3DDevice* d) {
  const uint32_t* s = d->states;
  glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  glViewport(0, 0, d->width, d->height);
  glUseProgram(d->program);
  glBindVertexArray(d->vao);
  glBindBuffer(GL_ARRAY_BUFFER, d->vbo);
  if (s[PLAT_RS_ZENABLE]) {
    glEnable(GL_DEPTH_TEST);
    // Depth runs backwards here: a larger z is nearer, so a pixel passes when its z is at least
    // the stored one.
    glDepthFunc(s[PLAT_RS_ZFUNC] == PLAT_CMP_ALWAYS ? GL_ALWAYS : GL_GEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  // GL writes no depth while the depth test is disabled, so this mask matters only when the test
  // is on.
  glDepthMask(s[PLAT_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  const bool blend = s[PLAT_RS_ALPHABLENDENABLE] != 0;
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(s[PLAT_RS_SRCBLEND] == PLAT_BLEND_SRCALPHA ? GL_SRC_ALPHA : GL_ONE,
                s[PLAT_RS_DESTBLEND] == PLAT_BLEND_INVSRCALPHA ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
  } else {
    glDisable(GL_BLEND);
  }
  glPolygonMode(GL_FRONT_AND_BACK, s[PLAT_RS_FILLMODE] == PLAT_FILL_WIREFRAME ? GL_LINE : GL_FILL);
  glUniform2f(d->uSize, static_cast<float>(d->width), static_cast<float>(d->height));
  // Every mode but Gouraud is drawn flat, with the colour of the triangle's first vertex.
  glUniform1i(d->uFlat, s[PLAT_RS_SHADEMODE] != PLAT_SHADE_GOURAUD);
  glUniform1i(d->uBlend, blend);
  glUniform1i(d->uSpecular, s[PLAT_RS_SPECULARENABLE] != 0);
  glUniform1i(d->uFog, s[PLAT_RS_FOGENABLE] != 0);
  float fog[3];
  Unit(fog, s[PLAT_RS_FOGCOLOR]);
  glUniform3fv(d->uFogColor, 1, fog);
  const Plat3DTexture* t = d->texture;
  glUniform1i(d->uTextured, t != nullptr);
  if (t) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->name);
    ++d->counts.textureBinds;
    glUniform1i(d->uTexBlend, static_cast<GLint>(s[PLAT_RS_TEXTUREMAPBLEND]));
    // Tells modulate whose alpha to keep. An opaque format reads alpha as 1, so taking the texel's
    // alpha there would lose the vertex's transparency.
    glUniform1i(d->uTexAlpha, !FormatOf(t->format).opaque);
    glSamplerParameteri(d->sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(s[PLAT_RS_TEXTUREADDRESSU])));
    glSamplerParameteri(d->sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(s[PLAT_RS_TEXTUREADDRESSV])));
    glSamplerParameteri(d->sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(Filter(s[PLAT_RS_TEXTUREMAG])));
    glSamplerParameteri(d->sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(Filter(s[PLAT_RS_TEXTUREMIN])));
    // The sampler object overrides the texture's own wrap and filter settings, so these belong to
    // the device and one texture can be used with different ones.
    glBindSampler(0, d->sampler);
  }
  d->dirty = false;
  s_applied = d;
}

// The colour buffer is a texture rather than a renderbuffer so that plat3DWriteTarget can upload
// into it. Its contents are undefined until plat3DCreateDevice clears it. On failure the objects
// made so far stay in the device for FreeDevice.
bool MakeTarget(Plat3DDevice* d) {
  glGenTextures(1, &d->color);
  glBindTexture(GL_TEXTURE_2D, d->color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d->width, d->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenRenderbuffers(1, &d->depth);
  glBindRenderbuffer(GL_RENDERBUFFER, d->depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, d->width, d->height);
  glGenFramebuffers(1, &d->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d->depth);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The offsets must follow the layout of Plat3DVertex: four position floats at bytes 0 to 15,
// colour at 16, specular at 20, texture coordinates from 24. The vertex array remembers these
// settings, so Apply only has to bind it.
void MakeVertexInput(Plat3DDevice* d) {
  glGenVertexArrays(1, &d->vao);
  glBindVertexArray(d->vao);
  glGenBuffers(1, &d->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, d->vbo);
  glBufferData(GL_ARRAY_BUFFER, 64 * sizeof(Plat3DVertex), nullptr, GL_STREAM_DRAW);
  const GLsizei stride = sizeof(Plat3DVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  // The BGRA order lets a 0xAARRGGBB integer, stored low byte first, reach the shader as red,
  // green, blue, alpha. The specular colour is read the same way, and its alpha becomes the
  // vertex's fog factor.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(16));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(20));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
}

// Needs the context current. Names still 0 are skipped, so a device whose creation stopped halfway
// can be passed too. Removing it from s_live is left to the caller.
void FreeDevice(Plat3DDevice* d) {
  if (d->fbo) glDeleteFramebuffers(1, &d->fbo);
  if (d->color) glDeleteTextures(1, &d->color);
  if (d->depth) glDeleteRenderbuffers(1, &d->depth);
  if (d->vbo) glDeleteBuffers(1, &d->vbo);
  if (d->vao) glDeleteVertexArrays(1, &d->vao);
  if (d->sampler) glDeleteSamplers(1, &d->sampler);
  if (d->program) glDeleteProgram(d->program);
  delete d;
}

// A texture bound for an upload replaces the one a device draws with.
void RebindAll() {
  for (Plat3DDevice* d : s_live) d->dirty = true;
}

// Right and bottom are exclusive, so 0, 0, 640, 480 is valid on a 640 by 480 target. Empty
// rectangles are refused: 10, 10, 10, 20 has no width.
bool ValidRect(const Plat3DDevice* d, const PlatRect& r) {
  return r.left >= 0 && r.top >= 0 && r.right <= d->width && r.bottom <= d->height && r.left < r.right &&
         r.top < r.bottom;
}

}  // namespace

bool plat3DRendererIsSoftware(const char* renderer) {
  if (!renderer) return false;
  std::string name(renderer);
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
  // be.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* software : {"llvmpipe", "softpipe", "swrast"})
    if (name.find(software) != std::string::npos) return true;
  return false;
}

namespace {

// What the open display's context, current on this thread, says of itself.
void DescribeDriver(PlatDisplay3DDriverDesc* d) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  d->name = "OpenGL";
  d->description = std::string(renderer ? renderer : "?") + ", OpenGL " + (version ? version : "?");
  d->hardwareFlags = 1;
  d->software = plat3DRendererIsSoftware(renderer);
  d->colorModel = PLAT_3D_COLOR_RGB;
  d->zBufferDepths = PLAT_3D_ZDEPTH_16 | PLAT_3D_ZDEPTH_24;
  // Clamped to 2048 even if the driver offers more: 16384 is reported as 2048. A failed query
  // leaves 0.
  d->maxTextureWidth = d->maxTextureHeight = std::clamp(maxSize, 0, 2048);
}

// The child's answer: "1", the software mark, the texture size and the
// description, one a line; or "0" and the reason.
std::string ChildAnswer() {
  std::string why;
  if (!InitDisplay(&why)) return "0\n" + why;
  // Not through Bind: the parent's thread held the device lock at the fork.
  if (!eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_context)) return "0\nthe OpenGL context cannot draw";
  PlatDisplay3DDriverDesc d;
  DescribeDriver(&d);
  // The description goes last because its text comes from the driver; ReadAnswer takes everything
  // after the third line break as one piece.
  return "1\n" + std::to_string(d.software ? 1 : 0) + "\n" + std::to_string(d.maxTextureWidth) + "\n" + d.description;
}

// Takes apart what ChildAnswer wrote and accepts nothing half finished: a child that died early
// sends an empty or cut text, which ends as "gave no answer".
bool ReadAnswer(const std::string& text, PlatDisplay3DDriverDesc* d, std::string* why) {
  std::vector<std::string> lines;
  size_t from = 0;
  // Splits at no more than three line breaks. "1\n0\n2048\nX" gives "1", "0", "2048" and "X",
  // while a refusal such as "0\nno EGL display" gives two pieces.
  for (size_t nl; lines.size() < 3 && (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  lines.push_back(text.substr(from));
  if (lines[0] == "0" && lines.size() == 2) {
    *why = lines[1];
    return false;
  }
  // Allowing only one to four digits keeps std::stoi below from throwing on a missing or oversized
  // number.
  if (lines[0] != "1" || lines.size() != 4 || (lines[1] != "0" && lines[1] != "1") || lines[2].empty() ||
      lines[2].size() > 4 || lines[2].find_first_not_of("0123456789") != std::string::npos) {
    *why = "the 3-D device check gave no answer";
    return false;
  }
  d->name = "OpenGL";
  d->description = lines[3];
  d->hardwareFlags = 1;
  d->software = lines[1] == "1";
  d->colorModel = PLAT_3D_COLOR_RGB;
  d->zBufferDepths = PLAT_3D_ZDEPTH_16 | PLAT_3D_ZDEPTH_24;
  d->maxTextureWidth = d->maxTextureHeight = std::min(std::stoi(lines[2]), 2048);
  return true;
}

// The check runs in a short-lived child process: a software OpenGL, once
// loaded, keeps its shader compiler (tens of megabytes) mapped for the life of
// the process even after its display is let go, and the software renderer,
// which such a machine flies on, never needs it. A device made later loads it
// for real. A child that hangs (a lock another thread held at the fork) is
// given up after a while and counts as no device.
bool ProbeInChild(PlatDisplay3DDriverDesc* d, std::string* why) {
  int fds[2];
  if (::pipe(fds) != 0) {
    *why = "the 3-D device check could not start";
    return false;
  }
  // Empties the stdio buffers before the fork, so the child holds no copy of unwritten output that
  // could appear a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(fds[0]);
    const std::string answer = ChildAnswer();
    // A write to a pipe may take only part of the data, so the rest is offered again. The child
    // then leaves through _exit, which skips the exit handlers it inherited from the parent.
    for (size_t done = 0; done < answer.size();) {
      const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    *why = "the 3-D device check could not start";
    return false;
  }
  constexpr int kAnswerLimit = 4096;
  // The limit for each wait, not for the whole exchange; every piece that arrives starts it anew.
  constexpr int kPatienceMs = 30000;
  std::string text;
  char buffer[512];
  bool answered = false;
  // The read end sees end of file only when all write ends are closed, which is why the parent has
  // closed its own. A timeout, a poll error or a text that reaches the limit leaves the loop with
  // answered still false.
  for (pollfd p{fds[0], POLLIN, 0}; ::poll(&p, 1, kPatienceMs) > 0 && text.size() < kAnswerLimit;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      // Only end of file counts as an answer, as it shows the child has finished writing; a read
      // error does not.
      answered = n == 0;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // Without this the wait below could block forever on a child that hangs.
  if (!answered) ::kill(child, SIGKILL);
  int status = 0;
  // Collects the child so that no zombie remains, and repeats when a signal interrupts the wait.
  // The exit status is not used; the text alone decides.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!answered) {
    *why = "the 3-D device check did not answer";
    return false;
  }
  return ReadAnswer(text, d, why);
}

}  // namespace

bool plat3DProbe(PlatDisplay3DDriverDesc* driver, std::string* why) {
  // The outcome is kept for the life of the process, failure included, so the environment variable
  // is looked at only once and later changes to it have no effect.
  static int s_probed = 0;  // 1 available, -1 not
  static PlatDisplay3DDriverDesc s_driver;
  static std::string s_why;
  std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (s_probed == 0) {
    const char* off = std::getenv("VXA_3D_DEVICE");
    if (off && std::strcmp(off, "off") == 0) {
      s_why = "switched off by VXA_3D_DEVICE=off";
      s_probed = -1;
    } else if (s_display != EGL_NO_DISPLAY) {
      Bind bind;
      DescribeDriver(&s_driver);
      s_probed = 1;
    } else {
      s_probed = ProbeInChild(&s_driver, &s_why) ? 1 : -1;
    }
  }
  // Either pointer may be null. The driver is filled in only on success and the reason only on
  // failure.
  if (s_probed > 0 && driver) *driver = s_driver;
  if (s_probed < 0 && why) *why = s_why;
  return s_probed > 0;
}

PlatResult plat3DCreateDevice(int width, int height, Plat3DDevice** out) {
  if (!out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return PLAT_DDERR_INVALIDPARAMS;
  std::string why;
  // The probe ran in a child, so this process may not have a display yet; InitDisplay opens it
  // here, before Bind needs the context.
  if (!plat3DProbe(nullptr, nullptr) || !InitDisplay(&why)) return PLAT_DDERR_UNSUPPORTED;
  Bind bind;
  auto* d = new Plat3DDevice;
  d->width = width;
  d->height = height;
  d->program = Link();
  bool ok = d->program && MakeTarget(d);
  if (ok) {
    MakeVertexInput(d);
    glGenSamplers(1, &d->sampler);
    glUseProgram(d->program);
    // Texture unit 0, the one Apply binds the texture and the sampler to.
    glUniform1i(glGetUniformLocation(d->program, "uTexture"), 0);
    d->uSize = glGetUniformLocation(d->program, "uSize");
    d->uFlat = glGetUniformLocation(d->program, "uFlat");
    d->uTextured = glGetUniformLocation(d->program, "uTextured");
    d->uTexBlend = glGetUniformLocation(d->program, "uTexBlend");
    d->uTexAlpha = glGetUniformLocation(d->program, "uTexAlpha");
    d->uFog = glGetUniformLocation(d->program, "uFog");
    d->uFogColor = glGetUniformLocation(d->program, "uFogColor");
    d->uBlend = glGetUniformLocation(d->program, "uBlend");
    d->uSpecular = glGetUniformLocation(d->program, "uSpecular");
    // Depth beyond the near plane (a pushed-forward priority, the tint at
    // 0.99) is clamped instead of clipped away.
    glEnable(GL_DEPTH_CLAMP);
    // Flat colours come from a triangle's first vertex. plat3DDraw starts each triangle of a fan
    // with the fan's first vertex, so the whole fan gets that one colour.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
    glClearColor(0, 0, 0, 1);
    // With the greater-or-equal test 0 is the farthest depth, so anything drawn passes against a
    // cleared buffer.
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ok = GlResult() == PLAT_DD_OK;
  }
  if (!ok) {
    FreeDevice(d);
    return PLAT_DDERR_GENERIC;
  }
  // The starting states; those not named here stay 0, so blending, fog and specular begin switched
  // off. dirty starts true, which makes the first draw send them.
  d->states[PLAT_RS_SHADEMODE] = PLAT_SHADE_GOURAUD;
  d->states[PLAT_RS_ZENABLE] = 1;
  d->states[PLAT_RS_ZWRITEENABLE] = 1;
  d->states[PLAT_RS_ZFUNC] = PLAT_CMP_GREATEREQUAL;
  d->states[PLAT_RS_FILLMODE] = PLAT_FILL_SOLID;
  d->states[PLAT_RS_TEXTUREMAPBLEND] = PLAT_TBLEND_MODULATE;
  d->states[PLAT_RS_TEXTUREADDRESSU] = d->states[PLAT_RS_TEXTUREADDRESSV] = PLAT_TADDRESS_WRAP;
  d->states[PLAT_RS_TEXTUREMAG] = d->states[PLAT_RS_TEXTUREMIN] = PLAT_FILTER_NEAREST;
  d->states[PLAT_RS_SRCBLEND] = 2;   // one
  d->states[PLAT_RS_DESTBLEND] = 1;  // zero
  // Listed only once complete, so the failure path above has nothing to take out.
  s_live.push_back(d);
  *out = d;
  return PLAT_DD_OK;
}

// Also accepts a device inside its scene, which must then be released on the scene's thread, since
// that thread owns the lock. The device's textures are not deleted.
void plat3DReleaseDevice(Plat3DDevice* d) {
  if (!d) return;
  Bind bind;
  // Must come before the device is freed, as s_pending may point to it and its batch needs its
  // buffers.
  FlushPending();
  if (s_applied == d) s_applied = nullptr;
  if (d->inScene) {
    d->inScene = false;
    --Bind::s_scene;
    // Gives back the level plat3DBeginScene locked; Bind still holds its own until the function
    // ends.
    s_lock.unlock();
  }
  std::erase(s_live, d);
  FreeDevice(d);
}

PlatResult plat3DSetRenderState(Plat3DDevice* d, Plat3DRenderState state, uint32_t value) {
  if (!d || state < 0 || state >= PLAT_RS_COUNT) return PLAT_DDERR_INVALIDPARAMS;
  // Traced before the comparison, so the hook also sees calls that change nothing.
  Trace(Plat3DCall::RENDER_STATE, state, value);
  // Setting a state to the value it has leaves dirty alone, so repeated calls do not split a
  // batch.
  if (d->states[state] == value) return PLAT_DD_OK;
  d->states[state] = value;
  d->dirty = true;
  return PLAT_DD_OK;
}

// Fog start and end belong to fog computed from untransformed vertices; with
// pre-transformed vertices the fog applied is each vertex's factor, so they
// are only kept.
PlatResult plat3DSetLightState(Plat3DDevice* d, Plat3DLightState state, float value) {
  if (!d || state < PLAT_LS_FOGMODE || state > PLAT_LS_FOGEND) return PLAT_DDERR_INVALIDPARAMS;
  Trace(Plat3DCall::LIGHT_STATE, state, 0, value);
  d->light[state] = value;
  return PLAT_DD_OK;
}

PlatResult plat3DBeginScene(Plat3DDevice* d) {
  if (!d) return PLAT_DDERR_INVALIDPARAMS;
  // On success the lock is kept past the return, until plat3DEndScene or plat3DReleaseDevice
  // unlocks it. Another thread's begin waits here until then. The context is not made current yet;
  // the first Bind inside the scene does that and leaves it so.
  s_lock.lock();
  if (d->inScene) {
    // Only the same thread can get here with the scene open, and this drops just the extra level
    // it took, not the scene's own.
    s_lock.unlock();
    return PLAT_DDERR_GENERIC;
  }
  Trace(Plat3DCall::BEGIN_SCENE, 0, 0);
  d->inScene = true;
  ++Bind::s_scene;
  return PLAT_DD_OK;
}

PlatResult plat3DEndScene(Plat3DDevice* d) {
  if (!d) return PLAT_DDERR_INVALIDPARAMS;
  // A thread that does not own the scene waits here until it is over, then finds inScene false and
  // gets an error.
  std::lock_guard<std::recursive_mutex> guard(s_lock);
  if (!d->inScene) return PLAT_DDERR_GENERIC;
  Trace(Plat3DCall::END_SCENE, 0, 0);
  // Needs no Bind: vertices wait only after a draw inside a scene, and that draw left the context
  // current on this thread.
  FlushPending();
  d->inScene = false;
  --Bind::s_scene;
  if (!Bind::s_scene) eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  // Undoes the lock of plat3DBeginScene; the guard gives back its own level separately.
  s_lock.unlock();
  return PLAT_DD_OK;
}

PlatResult plat3DSetTexture(Plat3DDevice* d, Plat3DTexture* t) {
  // Null is allowed and turns texturing off. System-memory textures are refused because they have
  // no GL name to bind.
  if (!d || (t && t->memory != PLAT_TEXMEM_DEVICE)) return PLAT_DDERR_INVALIDPARAMS;
  Trace(Plat3DCall::SET_TEXTURE, 0, 0, 0.0f, nullptr, t);
  if (d->texture == t) return PLAT_DD_OK;
  d->texture = t;
  d->dirty = true;
  return PLAT_DD_OK;
}

// Gathers polygons instead of drawing them at once. The vertices are copied, so the caller may
// reuse its array straight away. Success means only that they were queued; GL errors appear in a
// later call that asks for them.
PlatResult plat3DDraw(Plat3DDevice* d, Plat3DPrimitive primitive, const Plat3DVertex* v, int count) {
  if (!d || !v || count < 1 || count > 64) return PLAT_DDERR_INVALIDPARAMS;
  if (primitive != PLAT_3D_POINTLIST && primitive != PLAT_3D_TRIANGLEFAN) return PLAT_DDERR_INVALIDPARAMS;
  if (!d->inScene) return PLAT_DDERR_GENERIC;
  Trace(Plat3DCall::DRAW, primitive, static_cast<uint32_t>(count), 0.0f, v, d->texture);
  Bind bind;
  const GLenum mode = primitive == PLAT_3D_POINTLIST ? GL_POINTS : GL_TRIANGLES;
  // The batch goes on only for the same device, primitive and state. Three four-cornered fans in a
  // row under one state make 3 * 6 = 18 vertices and a single GL call.
  if (d->dirty || s_pending != d || d->batchMode != mode) {
    // Flushed before Apply: the waiting polygons were gathered under the state GL still holds,
    // while newer values exist only in d->states.
    FlushPending();
    if (d->dirty || s_applied != d) Apply(d);
    s_pending = d;
    d->batchMode = mode;
  }
  ++d->counts.polygons;
  if (mode == GL_POINTS) {
    d->batch.insert(d->batch.end(), v, v + count);
    return PLAT_DD_OK;
  }
  // A fan joins the batch as its triangles, in the fan's order.
  for (int i = 1; i + 1 < count; ++i) {
    d->batch.push_back(v[0]);
    d->batch.push_back(v[i]);
    d->batch.push_back(v[i + 1]);
  }
  return PLAT_DD_OK;
}

PlatResult plat3DClear(Plat3DDevice* d, const PlatRect* rect, bool color, uint32_t rgb, bool depth, float z) {
  if (!d) return PLAT_DDERR_INVALIDPARAMS;
  // Without a rectangle the whole target is cleared.
  PlatRect r = rect ? *rect : PlatRect{0, 0, d->width, d->height};
  if (!ValidRect(d, r)) return PLAT_DDERR_INVALIDRECT;
  Trace(Plat3DCall::CLEAR, (color ? 1 : 0) | (depth ? 2 : 0), rgb, z);
  Bind bind;
  // Polygons given before the clear must reach the target first, or they would be drawn over it.
  FlushPending();
  glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  glEnable(GL_SCISSOR_TEST);
  // The rectangle is used without flipping y, since the framebuffer keeps its top row first.
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  GLbitfield mask = 0;
  if (color) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    // glClear obeys the depth mask, so with depth writes switched off by the render state the
    // clear would otherwise do nothing.
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask) glClear(mask);
  // Left on, the scissor would cut later draws to this rectangle.
  glDisable(GL_SCISSOR_TEST);
  // The depth mask and the framebuffer binding may have changed here; the next draw sends the
  // device's own state again.
  d->dirty = true;
  return GlResult();
}

// Read as bytes and cut to the screen's bits, as a 16-bit target stores a
// colour: the top bits of each byte.
PlatResult plat3DReadTarget(Plat3DDevice* d, void* pixels, int pitch, uint32_t greenMask) {
  // A row must hold two bytes for each pixel, and an even pitch keeps each row aligned for 16-bit
  // access.
  if (!d || !pixels || pitch < d->width * 2 || pitch % 2) return PLAT_DDERR_INVALIDPARAMS;
  Bind bind;
  FlushPending();
  d->readBack.resize(static_cast<size_t>(d->width) * d->height);
  glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, d->width, d->height, GL_RGBA, GL_UNSIGNED_BYTE, d->readBack.data());
  const bool five = greenMask == 0x03E0;
  for (int y = 0; y < d->height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
    const uint8_t* from = reinterpret_cast<const uint8_t*>(d->readBack.data() + static_cast<size_t>(y) * d->width);
    for (int x = 0; x < d->width; ++x, from += 4) {
      const uint32_t r = from[0] >> 3, b = from[2] >> 3;
      // Red 255, green 128, blue 64 become 31, 32 and 8 in 565, packed as 0xFC08; in 555 green is
      // cut to 16 and the result is 0x7E08.
      row[x] = static_cast<uint16_t>(five ? r << 10 | (from[1] >> 3) << 5 | b : r << 11 | (from[1] >> 2) << 5 | b);
    }
  }
  return GlResult();
}

PlatResult plat3DWriteTarget(Plat3DDevice* d, const void* pixels, int pitch, uint32_t greenMask) {
  if (!d || !pixels || pitch < d->width * 2 || pitch % 2) return PLAT_DDERR_INVALIDPARAMS;
  Bind bind;
  FlushPending();
  const UploadFormat f = ScreenFormat(greenMask);
  glBindTexture(GL_TEXTURE_2D, d->color);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  // GL counts row length in pixels: a pitch of 1344 bytes is 672 pixels, so on a target 640 wide
  // the 32 at the end of each row are skipped.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d->width, d->height, f.format, f.type, pixels);
  // Reset because plat3DTextureLoad uploads tightly packed rows and relies on the row length being
  // 0.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The target's own texture is now bound where the drawing texture was, so the next draw has to
  // bind that again.
  d->dirty = true;
  return GlResult();
}

PlatResult plat3DTextureCreate(Plat3DDevice* d, int width, int height, Plat3DTextureFormat format,
                               Plat3DTextureMemory memory, Plat3DTexture** out) {
  if (!out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!d || width <= 0 || height <= 0 || width > 4096 || height > 4096) return PLAT_DDERR_INVALIDPARAMS;
  auto* t = new Plat3DTexture;
  t->device = d;
  t->width = width;
  t->height = height;
  t->format = format;
  t->memory = memory;
  if (memory == PLAT_TEXMEM_SYSTEM) {
    // System memory starts as zeros and needs no GL call; device memory has undefined contents
    // until plat3DTextureLoad fills it.
    t->pixels.assign(static_cast<size_t>(width) * height, 0);
  } else {
    Bind bind;
    FlushPending();
    const UploadFormat f = FormatOf(format);
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), width, height, 0, f.format, f.type, nullptr);
    // Says that there are no smaller levels, so GL regards the texture as complete with just this
    // one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Makes the shader read alpha as 1, whatever the unused bit of a 555 texel holds.
    if (f.opaque) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    RebindAll();
    // Any result other than zero is a failure; the name and the object are freed, and the caller's
    // pointer stays null.
    if (PlatResult r = GlResult()) {
      glDeleteTextures(1, &t->name);
      delete t;
      return r;
    }
  }
  *out = t;
  return PLAT_DD_OK;
}

// Hands out the texel memory itself, not a copy. The vector is not resized after creation, so the
// pointer holds until the texture is released. The pitch is in bytes, two for each texel.
PlatResult plat3DTextureLock(Plat3DTexture* t, PlatLockInfo* out) {
  if (!t || !out || t->memory != PLAT_TEXMEM_SYSTEM) return PLAT_DDERR_INVALIDPARAMS;
  if (t->locked) return PLAT_DDERR_SURFACEBUSY;
  t->locked = true;
  out->pixels = t->pixels.data();
  out->pitch = t->width * 2;
  out->width = t->width;
  out->height = t->height;
  return PLAT_DD_OK;
}

// Uploads nothing: changed texels reach a device texture only through plat3DTextureLoad.
PlatResult plat3DTextureUnlock(Plat3DTexture* t) {
  if (!t) return PLAT_DDERR_INVALIDPARAMS;
  if (!t->locked) return PLAT_DDERR_NOTLOCKED;
  t->locked = false;
  return PLAT_DD_OK;
}

PlatResult plat3DTextureLoad(Plat3DTexture* dst, Plat3DTexture* src) {
  // Size and format must match exactly, as texels are copied without scaling or conversion.
  if (!dst || !src || dst->memory != PLAT_TEXMEM_DEVICE || src->memory != PLAT_TEXMEM_SYSTEM ||
      dst->width != src->width || dst->height != src->height || dst->format != src->format)
    return PLAT_DDERR_INVALIDPARAMS;
  if (src->locked) return PLAT_DDERR_SURFACEBUSY;
  Bind bind;
  // Waiting polygons may use the destination, and they must still be drawn with its old texels.
  FlushPending();
  const UploadFormat f = FormatOf(src->format);
  glBindTexture(GL_TEXTURE_2D, dst->name);
  // Rows are packed at two bytes a texel, so a width of 3 gives rows of 6 bytes; GL's default
  // alignment of 4 would expect 8 and shear the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, src->width, src->height, f.format, f.type, src->pixels.data());
  RebindAll();
  return GlResult();
}

void plat3DTextureRelease(Plat3DTexture* t) {
  if (!t) return;
  if (t->name) {
    Bind bind;
    // The waiting batch may draw with this texture, so it goes out before the name is deleted.
    FlushPending();
    // Goes through the live devices instead of following t->device, which may already have been
    // freed.
    for (Plat3DDevice* d : s_live)
      if (d->texture == t) d->texture = nullptr;
    glDeleteTextures(1, &t->name);
  }
  delete t;
}

Plat3DTextureFormat plat3DTextureFormat(const Plat3DTexture* t) { return t ? t->format : PLAT_TEX_565; }

// drawCalls rises only when a batch is sent, so polygons still waiting are counted in polygons but
// not yet there.
Plat3DCounts plat3DDeviceCounts(const Plat3DDevice* d) {
  std::lock_guard<std::recursive_mutex> guard(s_lock);
  return d ? d->counts : Plat3DCounts{};
}

// One hook serves all devices, and a null function switches tracing off.
void plat3DSetTrace(Plat3DTraceFn fn, void* user) {
  std::lock_guard<std::recursive_mutex> guard(s_lock);
  s_trace = fn;
  s_traceUser = user;
}
