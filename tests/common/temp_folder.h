// A new, private folder under the system's temporary folder, removed with
// everything in it when the test is done (kept when DRAXIL_KEEP_RUN is set,
// to look at what a failing test left). Tests running side by side each get
// their own.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class TempFolder {
public:
  explicit TempFolder(const std::string& prefix = "draxil-test") {
    const std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    m_path = name.data();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!std::getenv("DRAXIL_KEEP_RUN")) std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // The path of a file or folder inside.
  std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
  std::string m_path;
};
