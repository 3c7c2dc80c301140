// Starting the game headless for end-to-end tests.
#include "run_program.h"

#include "plat_registry.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Gives a test its own copy of the build's folder and runs the game in it as a child process,
// followed through its log files and waitpid. A RunFolder comes first and supplies the paths and
// the environment; a GameProcess is then spawned on it and polled until a text appears or the
// process ends. The helpers at the end chain these steps: start, wait for a log line, send
// SIGTERM, wait for the exit.
extern char** environ;

namespace fs = std::filesystem;

// The build's folder as a player gets it. Its saved games are left out: tests of
// the game's own code write and remove pilots there while other tests copy it.
static void CopyShippedFolder(const fs::path& run, const fs::path& to) {
  const fs::path saved = run / "game" / "SavedGames";
  // The iterator yields a folder before its contents, so each target folder exists by the time a
  // file is copied into it.
  for (auto it = fs::recursive_directory_iterator(run); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = to / fs::relative(it->path(), run);
    // The copy gets an empty folder here, and ending the descent keeps the iterator off files that
    // may vanish while it runs.
    if (it->path() == saved) {
      fs::create_directories(target);
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      fs::create_directories(target);
    } else {
      fs::copy_file(it->path(), target);
    }
  }
}

RunFolder::RunFolder() : m_temp("draxil-run"), m_root(m_temp.Path()) {
  CopyShippedFolder(fs::path(DRAXIL_RUN_DIR).parent_path(), m_root);
  ClearLogs();  // logs of a run started by hand in the build's folder are not ours
  fs::create_directories(RuntimeDir());
  // The XDG rules want the runtime folder open to its owner alone (0700), whatever the umask gave
  // it.
  fs::permissions(RuntimeDir(), fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(RegistryDir());
}

RunFolder::~RunFolder() = default;

// A file that cannot be opened reads as an empty string, so callers can poll a log before the game
// has created it.
std::string RunFolder::Read(const std::string& rel) const {
  std::ifstream in(GameDir() + "/" + rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool RunFolder::Exists(const std::string& rel) const { return fs::exists(GameDir() + "/" + rel); }

void RunFolder::ClearLogs() const {
  for (const char* log : {"draxil.out", "draxil.err"}) Remove(log);
}

std::string RunFolder::Logs() const {
  return "draxil.out:\n" + Read("draxil.out") + "\ndraxil.err:\n" + Read("draxil.err");
}

// Takes the number after the first matching report: for text "go", the line part ': ON "go" came
// after frame 120' gives 120. Without a report the answer is 0.
uint64_t RunFolder::FrameOfOn(const std::string& text) const {
  const std::string err = Read("draxil.err");
  const std::string report = ": ON \"" + text + "\" came after frame ";
  const size_t at = err.find(report);
  return at == std::string::npos ? 0 : std::strtoull(err.c_str() + at + report.size(), nullptr, 10);
}

std::string InputScript(const RunFolder& folder, const std::string& script) {
  const std::string path = folder.Root() + "/input.txt";
  std::ofstream(path) << script;
  return "VXA_INPUT_SCRIPT=" + path;
}

void RunFolder::Remove(const std::string& rel) const {
  std::error_code ec;
  fs::remove_all(GameDir() + "/" + rel, ec);
}

std::vector<std::string> RunFolder::Environment(const std::vector<std::string>& extra) const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // Inherited values of these variables are dropped, so the developer's own session cannot
    // change how the game runs.
    if (kv.rfind("SDL_", 0) == 0 || kv.rfind("XDG_RUNTIME_DIR=", 0) == 0 || kv.rfind("DRAXIL_", 0) == 0 || kv.rfind("VXA_", 0) == 0 ||
        kv.rfind("DISPLAY=", 0) == 0)
      continue;
    env.push_back(kv);
  }
  env.push_back("SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("XDG_RUNTIME_DIR=" + RuntimeDir());
  env.push_back("VXA_REGISTRY_DIR=" + RegistryDir());
  env.push_back("DRAXIL_NO_MSGBOX=1");
  // The software renderer unless a test asks for the 3-D device ("VXA_3D_DEVICE=on").
  env.push_back("VXA_3D_DEVICE=off");
  for (const std::string& kv : extra) {
    // The name keeps its '=', so "VXA_3D_DEVICE=on" replaces the default "off" but leaves longer
    // names with the same beginning alone. Each extra entry must therefore contain a '='.
    std::string name = kv.substr(0, kv.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(kv);
  }
  return env;
}

GameProcess::GameProcess(const RunFolder& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv)
    : m_folder(folder) {
  std::string exe = folder.GameDir() + "/VexlanArdenvale";
  std::vector<std::string> argStore{exe};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argStore is complete, since a growing vector would move its
  // strings and leave them dangling.
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = folder.Environment(extraEnv);
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The program runs from its own folder: change there around the spawn.
  std::string oldDir = fs::current_path().string();
  // The child inherits the working folder. The change affects this whole process, so it is undone
  // before the result is checked and possibly thrown.
  fs::current_path(folder.GameDir());
  int rc = ::posix_spawn(&m_pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data());
  fs::current_path(oldDir);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
}

GameProcess::~GameProcess() {
  // A reaped pid may already belong to another process, hence the check; the blocking wait after
  // the kill leaves no zombie.
  if (!m_reaped && m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
}

// Polls at least once, even with a zero limit, which Running() relies on. Once reaped, later calls
// answer from the stored status; on a timeout exitCode is untouched.
bool GameProcess::Wait(std::chrono::milliseconds limit, int* exitCode) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!m_reaped) {
    pid_t r = ::waitpid(m_pid, &m_status, WNOHANG);
    if (r == m_pid) {
      m_reaped = true;
      break;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A death by signal is reported as shells do: SIGTERM, 15, gives 143.
  if (exitCode) *exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
  return true;
}

bool GameProcess::Running() { return !Wait(std::chrono::milliseconds(0), nullptr); }

void GameProcess::Signal(int sig) {
  if (!m_reaped) ::kill(m_pid, sig);
}

bool GameProcess::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    // The game may have written the awaited text between the check above and its exit, so the
    // condition gets one last look.
    if (!Running()) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool GameProcess::WaitForText(const std::string& file, const std::string& text, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return m_folder.Read(file).find(text) != std::string::npos; }, limit);
}

bool GameProcess::WaitForTextAfter(const std::string& file, const std::string& after, const std::string& text,
                                   std::chrono::milliseconds limit) {
  return WaitUntil(
      [&] {
        const std::string content = m_folder.Read(file);
        const size_t at = content.find(after);
        // The search starts behind the first occurrence of `after`, so an earlier `text` does not
        // count.
        return at != std::string::npos && content.find(text, at + after.size()) != std::string::npos;
      },
      limit);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool StartAndStop(const RunFolder& folder, int* exitCode, const std::vector<std::string>& extraEnv) {
  using namespace std::chrono_literals;
  GameProcess game(folder, {}, extraEnv);
  // On this early return the destructor of `game` kills the process.
  if (!game.WaitForText("draxil.out", "dshell(void): STARTING", kRunLimit)) return false;
  game.Signal(SIGTERM);
  return game.Wait(kRunLimit, exitCode);
}

bool RunScriptUntil(const RunFolder& folder, const std::string& script, const std::string& last, std::string* log) {
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  const bool seen = game.WaitForText("draxil.out", last, kRunLimit);
  // Sent even when the text never came, so the log read below is that of an ended game unless the
  // second wait also times out.
  game.Signal(SIGTERM);
  int code = -1;
  const bool ended = game.Wait(kRunLimit, &code);
  if (log) *log = folder.Read("draxil.out");
  return seen && ended;
}

bool StoreSettings(RunFolder& folder, const std::vector<std::pair<const char*, uint32_t>>& settings) {
  int code = -1;
  if (!StartAndStop(folder, &code)) return false;
  // Otherwise a later wait for a text could match a line left by this first run.
  folder.ClearLogs();
  // The registry calls below run in the test's own process, so the variable points them at the
  // folder's registry until they are done.
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  PlatRegKey* key = nullptr;
  bool ok = platRegCreateKey(PLAT_REG_USER, "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001", &key) == PLAT_REG_OK;
  for (const auto& [name, value] : settings)
    ok = ok && platRegSetValue(key, name, PLAT_REG_DWORD, &value, sizeof value) == PLAT_REG_OK;
  if (key) platRegCloseKey(key);
  unsetenv("VXA_REGISTRY_DIR");
  return ok;
}
