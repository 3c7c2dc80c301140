// The command-script interpreter: scripts of one command per line (".dw"),
// read as text or from the tokenised cache "interp.qbd", with a few directives
// of its own (conditionals, macros, nested scripts, mkdir, Quit) and three
// handlers for every other command: the first hook, the engine's command set
// (Dispatch) and the second hook. Main thread only.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "qModel.h"

struct dwNode;
struct qList;

enum : int {
  QINTERP_MAX_TOKENS = 16,
  QINTERP_LINE_SIZE = 1024,      // a line holds at most 1023 characters
  QINTERP_MAX_DEPTH = 32,        // scripts sourced inside scripts
  QINTERP_MAX_ARG = 1023,        // an argument after macro substitution
  QINTERP_POLY_VERTS = 10,
};

// The tokenised cache.
enum : uint32_t {
  QINTERP_CACHE_MAGIC = 0x08971119u,
  QINTERP_CACHE_VERSION = 7u,
  QINTERP_CACHE_PATH = 120,
  QINTERP_CACHE_ENTRY = 128,
  QINTERP_CACHE_HEADER = 12,
  QINTERP_CACHE_MAX_RECORD = QINTERP_LINE_SIZE,   // token bytes of one record
};

// Splits a line in place: drops everything from the first '#', skips leading
// white space, then cuts at ',', blank, tab, carriage return and newline (a
// newline ends the line; white space after any other delimiter is skipped, so
// "a ,b" and "a,,b" hold an empty token). At most max tokens are stored;
// returns the number the line holds, which may be larger.
int qInterpSplit(char* line, char** tokens, int max);

// The modification time of a script as the cache records it; 0 when it does not exist.
uint32_t qInterpScriptTime(const char* path);

class CQInterp {
public:
  using Output = void (*)(const char* format, va_list args);

  CQInterp(const char* cacheName = nullptr, const char* searchPath = nullptr);
  virtual ~CQInterp();
  CQInterp(const CQInterp&) = delete;
  CQInterp& operator=(const CQInterp&) = delete;

  // The handlers: nonzero passes the command on. The base hooks count it unrecognised.
  virtual int OnCommand(const char* command);
  virtual int OnCommand2(const char* command);
  virtual int OnError(const char* command);

  // 1 when the script ran, 0 when it cannot be opened or sources too deep.
  int RunFile(const char* path);
  int RunStream(FILE* file, int cached);
  // 0 when the line asked to stop, else 1.
  int Execute(const char* line);

  const char* NextArg();
  int NextArgBool(int def);
  float NextArgFloat(float def);
  int NextArgInt(int def);
  int SetMacro(const char* name, const char* value);
  int DefineTrue(const char* name);
  const char* Macro(const char* name) const;   // null when not defined
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Whether a file command may use the path: only relative paths that stay in
  // the program's folder; a refusal is reported with the line.
  bool MayUsePath(const char* path);
  // The first error a script file reported since the last ClearFault, as
  // "script(line): message"; empty when there was none. Typed lines are not
  // counted: their errors show where they were typed.
  const std::string& Fault() const { return m_fault; }
  void ClearFault() { m_fault.clear(); }
  int OpenCache();
  FILE* FindInCache(const char* path);
  void Reset();

  // The engine's command set; always 1.
  int Dispatch(const char* command);
  bool CheckArgs(int minArgs, int nodeClass, dwNode* node);

  void SetOutput(Output output) { m_output = output; }
  Output GetOutput() const { return m_output; }
  void SetConsoleFlag(int on) { m_consoleFlag = on; }
  int ConsoleFlag() const { return m_consoleFlag; }
  int TokenCount() const { return m_tokenCount; }
  const char* Token(int i) const { return i >= 0 && i < m_tokenCount ? m_tokens[i] : nullptr; }
  // The line as read (comment included), for messages.
  const char* Line() const { return m_lineText.c_str(); }
  dwNode* CurrentNode() const { return m_currentNode; }
  void SetCurrentNode(dwNode* node) { m_currentNode = node; }
  int TextScriptCount() const { return m_textScripts; }
  // Lines run since construction, directives and skipped lines included.
  int LinesRun() const { return m_linesRun; }
  int SkipDepth() const { return m_skipDepth; }
  int CacheOpen() const { return m_cache != nullptr; }
  int Depth() const { return static_cast<int>(m_fileStack.size()); }

  // The polygon being built by the model commands.
  struct ModelBuild {
    Material material;
    int vertexCount;
    qVec3 vertices[QINTERP_POLY_VERTS];
    int uvCount;
    float uvs[QINTERP_POLY_VERTS * 2];
    Material* polygonMaterial;
    Model3D* model;
  };
  ModelBuild& Build() { return m_build; }

protected:
  int m_consoleFlag = 0;
  int m_tokenCount = 0;
  int m_nextArg = 1;
  int m_errorFlag = 0;
  int m_unrecognised = 0;
  int m_stop = 0;

private:
  struct Saved {
    FILE* file;
    long position;
    int cached;
    std::string script;
    int line;
  };
  struct CacheEntry {
    char path[QINTERP_CACHE_PATH + 1];
    uint32_t time;
    uint32_t offset;
  };

  int ExecuteTokens();
  int Directive(const char* command);
  bool Condition();
  bool MacroTrue(const char* name) const;
  void RunSource(const char* path);
  void MakeDir(const char* path);
  void Who();
  int ReadTextLine(FILE* file, bool* ended);
  int ReadRecord(FILE* file, bool* ended);
  const char* Substitute(const char* token);
  void VPrint(const char* format, va_list args);
  // Keeps the first error of a script run with its script and line.
  void NoteFault(const char* text);
  void CloseCache();

  std::string m_script;            // the script file being run, and its line
  int m_scriptLine = 0;
  std::string m_fault;
  std::string m_line;              // the current line without its comment, split in place
  std::string m_lineText;          // the current line as read
  char* m_tokens[QINTERP_MAX_TOKENS] = {};
  std::deque<std::string> m_args;  // each handed-out argument, for this line
  std::vector<std::pair<std::string, std::string>> m_macros;
  Output m_output = nullptr;
  std::string m_searchText;
  qList* m_searchPath = nullptr;
  std::string m_cacheName;
  FILE* m_cache = nullptr;
  std::vector<CacheEntry> m_entries;
  int m_cached = 0;
  FILE* m_file = nullptr;
  std::vector<Saved> m_fileStack;
  ModelBuild m_build{};
  int m_textScripts = 0;
  int m_linesRun = 0;
  int m_skipDepth = 0;
  dwNode* m_currentNode = nullptr;
  char m_record[QINTERP_CACHE_MAX_RECORD + 1] = {};
  char m_text[QINTERP_LINE_SIZE + 1] = {};
};

// The model chosen by the last CycleTextureSetOn (or Object3DSetMorphVertex),
// shared by the cycle-texture commands of every interpreter.
Model3D* qInterpCycledModel();
