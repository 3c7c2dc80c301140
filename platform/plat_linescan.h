// Reads the words of one line of the platform's resource texts (menus and
// dialog templates): blanks and commas separate, '#' starts a comment, quoted
// texts take backslash escapes, numbers are bounded decimal integers.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>

class PlatLineScanner {
public:
  // Reads a whole text: each line that holds a statement goes to
  // statement(firstWord) with the scanner on the rest of that line. The first
  // line refused ends the reading and is named in *error, counted from 1 and
  // quoted as it stands, for the author to find it.
  template <typename Statement>
  bool EachStatement(const std::string& text, const char* what, std::string* error, Statement&& statement) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      Reset(line);
      const std::string word = Word();
      if (word.empty() || statement(word)) continue;
      if (error) *error = std::string(what) + " line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    return true;
  }

  void Reset(const std::string& line) {
    m_text = line;
    if (!m_text.empty() && m_text.back() == '\r') m_text.pop_back();
    m_pos = 0;
  }
  void Skip() {
    while (m_pos < m_text.size() && (std::isspace(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == ','))
      ++m_pos;
    if (m_pos < m_text.size() && m_text[m_pos] == '#') m_pos = m_text.size();
  }
  char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
  bool AtEnd() {
    Skip();
    return m_pos >= m_text.size();
  }
  std::string Word() {
    Skip();
    size_t start = m_pos;
    while (m_pos < m_text.size() &&
           (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_' || m_text[m_pos] == '-'))
      ++m_pos;
    return m_text.substr(start, m_pos - start);
  }
  // A quoted text of at most maxText characters.
  bool Quoted(std::string* out, size_t maxText) {
    Skip();
    if (Peek() != '"') return false;
    ++m_pos;
    out->clear();
    while (m_pos < m_text.size() && m_text[m_pos] != '"') {
      char c = m_text[m_pos++];
      if (c == '\\' && m_pos < m_text.size()) c = m_text[m_pos++];
      out->push_back(c);
      if (out->size() > maxText) return false;
    }
    if (m_pos >= m_text.size()) return false;
    ++m_pos;
    return true;
  }
  // A decimal integer of at most five digits within low..high.
  bool Number(int low, int high, int* out) {
    std::string w = Word();
    size_t sign = !w.empty() && w[0] == '-' ? 1 : 0;
    if (w.size() <= sign || w.size() > sign + 5 ||
        !std::all_of(w.begin() + static_cast<long>(sign), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
      return false;
    int v = std::stoi(w);
    if (v < low || v > high) return false;
    *out = v;
    return true;
  }

private:
  std::string m_text;
  size_t m_pos = 0;
};
