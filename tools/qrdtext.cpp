// The text form of reader trees: a small hand-written lexer and parser that builds
// qRdrNode trees, and a printer whose output parses back to the same tree.
#include "qrdtext.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Spelled out instead of calling isspace, so the result does not depend on the locale and a
// negative char is harmless.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
// These characters end a bare word even without a space: Path"x" reads as a word and then a
// string.
bool IsDelimiter(char c) { return IsSpace(c) || c == '(' || c == ')' || c == '"' || c == '#'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A token that starts like a number must be one.
bool LooksNumeric(const std::string& t) {
  // An optional sign, then a digit or a '.' with a digit after it: "-5", ".5" and "3D" count as
  // numeric, while "-", "-x" and "..\data" stay strings.
  size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i < t.size() && IsDigit(t[i])) return true;
  return i + 1 < t.size() && t[i] == '.' && IsDigit(t[i + 1]);
}

// The match is exact and case-sensitive, so "inf" without a sign and "nano" are plain strings, but
// anything starting with "nan:" is claimed.
bool IsReservedFloat(const std::string& t) {
  return t == "+inf" || t == "-inf" || t == "nan" || t.rfind("nan:", 0) == 0;
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, with a '.' or an exponent.
bool IsFloatSyntax(const std::string& t) {
  // Digits on both sides of the '.' are counted together, so "5." and ".5" pass and "." does not.
  // "12" has neither dot nor exponent, and "1.2.3" stops at its second dot; both return false and
  // go on to ParseInt, which accepts the first and reports the second.
  size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  size_t digits = 0;
  bool dot = false, exponent = false;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    dot = true;
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size() && (dot || exponent);
}

// Recursive descent over one shared cursor. Each node parser starts on the first character of its
// node and on success leaves the cursor just past the last one. A failure records its message and
// returns false through all callers. The text and file name are held by reference and must outlive
// the parser.
class Parser {
 public:
  Parser(const std::string& text, const std::string& fileName) : m_text(text), m_file(fileName) {}

  qRdrNode* ParseRoot(std::string* error) {
    qRdrNode* root = qRdrNewRoot();
    if (!root) {
      *error = "no memory";
      return nullptr;
    }
    SkipSpace();
    bool ok = true;
    if (AtEnd())
      ok = Fail(m_line, m_col, "no root node");
    else
      ok = ParseNode(root, 1);
    // Trailing text is checked only after a good parse, so the first error is not overwritten.
    if (ok) {
      SkipSpace();
      if (!AtEnd() && Peek() == ')')
        ok = Fail(m_line, m_col, "')' without a matching '('");
      else if (!AtEnd())
        ok = Fail(m_line, m_col, "more than one root node (put them in a list)");
    }
    if (!ok) {
      // The root is freed here even when it was filled correctly and only the text after it was
      // wrong.
      qRdrFree(root);
      *error = m_error;
      return nullptr;
    }
    return root;
  }

 private:
  bool AtEnd() const { return m_pos >= m_text.size(); }
  // Valid only while AtEnd() is false; callers test that first.
  char Peek() const { return m_text[m_pos]; }

  // The only place that moves the cursor, which keeps line and column in step with it. Columns
  // count bytes, so a tab or each byte of a multi-byte character adds one.
  void Advance() {
    if (m_text[m_pos] == '\n') {
      ++m_line;
      m_col = 1;
    } else {
      ++m_col;
    }
    ++m_pos;
  }

  void SkipSpace() {
    while (!AtEnd()) {
      if (IsSpace(Peek())) {
        Advance();
      } else if (Peek() == '#') {
        while (!AtEnd() && Peek() != '\n') Advance();
      } else {
        break;
      }
    }
  }

  // Returns false so that callers can report and give up in one statement.
  bool Fail(int line, int col, const std::string& message) {
    m_error = m_file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + message;
    return false;
  }

  bool ParseNode(qRdrNode* node, int depth) {
    char c = Peek();
    if (c == '(') return ParseList(node, depth);
    if (c == ')') return Fail(m_line, m_col, "')' without a matching '('");
    if (c == '"') return ParseQuoted(node);
    return ParseWord(node);
  }

  bool ParseList(qRdrNode* node, int depth) {
    // The position of the '(' is kept because an unclosed list is noticed only at the end of the
    // text, far from its cause.
    int line = m_line, col = m_col;
    // The root list has depth 1, so exactly QRDR_MAX_DEPTH nested lists are accepted; the limit
    // also bounds the recursion.
    if (depth > QRDR_MAX_DEPTH)
      return Fail(line, col, "lists nested deeper than " + std::to_string(QRDR_MAX_DEPTH));
    Advance();
    std::vector<qRdrNode> children;
    auto freeChildren = [&children] {
      for (qRdrNode& child : children) qRdrFreeNode(&child);
    };
    for (;;) {
      SkipSpace();
      if (AtEnd()) {
        freeChildren();
        return Fail(line, col, "'(' is never closed");
      }
      if (Peek() == ')') break;
      qRdrNode child{};
      // A scalar type is set before parsing so that the child can be passed to qRdrFreeNode if
      // ParseNode fails before giving it a value.
      child.type = QRDR_INT;
      bool ok = ParseNode(&child, depth + 1);
      if (ok) children.push_back(child);
      if (!ok) {
        qRdrFreeNode(&child);
        freeChildren();
        return false;
      }
    }
    Advance();
    // The list is made only now because its length is not known earlier. Until the copy below, the
    // vector owns the children and each failure path must free them.
    if (!qRdrMakeList(node, static_cast<uint32_t>(children.size()))) {
      freeChildren();
      return Fail(line, col, "no memory for a list");
    }
    // Elements sit from slot 1 on. This shallow copy hands their contents to the node, so the
    // children must not be freed afterwards.
    for (size_t i = 0; i < children.size(); ++i) node->value.list[i + 1] = children[i];
    return true;
  }

  bool ParseQuoted(qRdrNode* node) {
    int line = m_line, col = m_col;
    Advance();
    std::string text;
    for (;;) {
      if (AtEnd()) return Fail(line, col, "string is never closed");
      char c = Peek();
      if (c == '\0') return Fail(m_line, m_col, "NUL byte in a string");
      Advance();
      if (c == '"') {
        // A quote followed directly by another is one quote character: "a""b" yields a"b. Any
        // other quote closes the string.
        if (AtEnd() || Peek() != '"') break;
        Advance();
      }
      text += c;
    }
    return MakeString(node, text, line, col);
  }

  bool MakeString(qRdrNode* node, const std::string& text, int line, int col) {
    // The size is tested before the cast, which would otherwise wrap a longer length to a small
    // one.
    if (text.size() > UINT32_MAX || !qRdrMakeString(node, text.data(), static_cast<uint32_t>(text.size())))
      return Fail(line, col, "string too long");
    return true;
  }

  // The word has at least one character, since ParseNode has already dealt with parentheses and
  // quotes and SkipSpace with blanks and comments. ParseInt and ParseFloat rely on that when they
  // read word[0].
  bool ParseWord(qRdrNode* node) {
    int line = m_line, col = m_col;
    std::string word;
    while (!AtEnd() && !IsDelimiter(Peek())) {
      if (Peek() == '\0') return Fail(m_line, m_col, "NUL byte in a word");
      word += Peek();
      Advance();
    }
    // The order matters: reserved spellings such as "+inf" do not look numeric and would otherwise
    // become strings.
    if (IsReservedFloat(word)) return ParseSpecialFloat(node, word, line, col);
    if (!LooksNumeric(word)) return MakeString(node, word, line, col);
    if (IsFloatSyntax(word)) return ParseFloat(node, word, line, col);
    return ParseInt(node, word, line, col);
  }

  bool ParseInt(qRdrNode* node, const std::string& word, int line, int col) {
    bool negative = word[0] == '-';
    // The sign and the 0x prefix are skipped by hand because from_chars accepts neither for an
    // unsigned value.
    size_t i = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    int base = 10;
    if (word.size() > i + 1 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
    uint64_t magnitude = 0;
    const char* first = word.data() + i;
    const char* last = word.data() + word.size();
    auto r = std::from_chars(first, last, magnitude, base);
    bool bad = first == last || r.ptr != last || r.ec != std::errc();
    if (bad) return Fail(line, col, "not a number: " + word + " (quote it to make it a string)");
    // Hex spells the 32 bits; decimal must fit a signed 32-bit int.
    uint64_t limit = negative ? 0x80000000ull : (base == 16 ? 0xFFFFFFFFull : 0x7FFFFFFFull);
    if (magnitude > limit) return Fail(line, col, "integer out of range: " + word);
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negation is done on unsigned bits, where wrapping is defined: -2147483648 has magnitude
    // 0x80000000, which negates to itself and is the smallest int. Without a sign, 0xFFFFFFFF
    // becomes -1.
    if (negative) bits = 0u - bits;
    node->type = QRDR_INT;
    node->value.i = static_cast<int32_t>(bits);
    return true;
  }

  bool ParseFloat(qRdrNode* node, const std::string& word, int line, int col) {
    // from_chars takes a leading '-' but not a '+', so only the '+' is skipped.
    const char* first = word.data() + (word[0] == '+' ? 1 : 0);
    const char* last = word.data() + word.size();
    float f = 0;
    auto r = std::from_chars(first, last, f);
    if (r.ec == std::errc::result_out_of_range) return Fail(line, col, "float out of range: " + word);
    if (r.ec != std::errc() || r.ptr != last) return Fail(line, col, "not a number: " + word);
    node->type = QRDR_FLOAT;
    node->value.f = f;
    return true;
  }

  bool ParseSpecialFloat(qRdrNode* node, const std::string& word, int line, int col) {
    uint32_t bits;
    if (word == "+inf") {
      bits = 0x7F800000u;
    } else if (word == "-inf") {
      bits = 0xFF800000u;
    } else if (word == "nan") {
      bits = 0x7FC00000u;
    } else {
      const char* first = word.data() + 4;
      const char* last = word.data() + word.size();
      auto r = std::from_chars(first, last, bits, 16);
      bool isNan = (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
      if (last - first != 8 || r.ptr != last || r.ec != std::errc() || !isNan)
        return Fail(line, col, "nan: needs the 8 hex digits of a NaN: " + word);
    }
    node->type = QRDR_FLOAT;
    // Copying the bits rather than converting a value keeps the NaN payload, so nan:7fc00001 comes
    // back as written.
    std::memcpy(&node->value.f, &bits, sizeof bits);
    return true;
  }

  const std::string& m_text;
  const std::string& m_file;
  size_t m_pos = 0;
  int m_line = 1;
  int m_col = 1;
  std::string m_error;
};

// ---------------------------------------------------------------------------
// Printing.

std::string FloatText(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  if (std::isinf(f)) return f > 0 ? "+inf" : "-inf";
  if (std::isnan(f)) {
    // Only this bit pattern has the short name; other NaNs, including those with the sign bit set,
    // print all their bits.
    if (bits == 0x7FC00000u) return "nan";
    char b[16];
    std::snprintf(b, sizeof b, "nan:%08" PRIx32, bits);
    return b;
  }
  char b[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float. 1.0f
  // gives "1", which would parse as an int, hence the ".0"; 1e+20 already has an exponent.
  auto r = std::to_chars(b, b + sizeof b, f);
  std::string s(b, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// True when ParseWord would read the text back as this same string. Empty text, number-like words
// and delimiters need quotes; control and non-ASCII bytes are quoted too.
bool CanBeBare(const std::string& s) {
  if (s.empty() || LooksNumeric(s) || IsReservedFloat(s)) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7F || IsDelimiter(static_cast<char>(c))) return false;
  return true;
}

std::string StringText(const char* text) {
  std::string s(text);
  if (CanBeBare(s)) return s;
  std::string out = "\"";
  for (char c : s) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string ScalarText(const qRdrNode& n) {
  switch (n.type) {
    case QRDR_INT: return std::to_string(n.value.i);
    case QRDR_FLOAT: return FloatText(n.value.f);
    case QRDR_STRING: return StringText(n.value.s);
    default: return "";
  }
}

// Counts the opening parenthesis and the elements, but not the closing one or the indentation.
constexpr size_t kInlineWidth = 72;

void Print(const qRdrNode& n, int indent, std::string* out);

// A list of scalars that fits on a line is printed on one line.
bool InlineText(const qRdrNode& list, std::string* out) {
  // The line is built apart and added to *out only on success, so after false Print can lay the
  // list out afresh. An empty list gives "()".
  const int count = qRdrListLen(&list);
  std::string line = "(";
  for (int i = 1; i <= count; ++i) {
    const qRdrNode& e = *qRdrListAt(&list, i);
    if (e.type == QRDR_LIST) return false;
    if (i > 1) line += ' ';
    line += ScalarText(e);
    if (line.size() > kInlineWidth || line.find('\n') != std::string::npos) return false;
  }
  *out += line + ")";
  return true;
}

// Other lists get one line per element, a string and the value after it sharing
// a line, so keys read next to their values.
void Print(const qRdrNode& n, int indent, std::string* out) {
  if (n.type != QRDR_LIST) {
    *out += ScalarText(n);
    return;
  }
  if (InlineText(n, out)) return;
  const int count = qRdrListLen(&n);
  std::string pad(static_cast<size_t>(indent) + 2, ' ');
  *out += "(\n";
  for (int i = 1; i <= count; ++i) {
    *out += pad;
    const qRdrNode* e = qRdrListAt(&n, i);
    // Pairing goes by position alone: any string takes the next element onto its line, be it a
    // scalar or a nested list. A string in last place has no partner and prints alone.
    if (e->type == QRDR_STRING && i < count) {
      *out += StringText(e->value.s) + " ";
      e = qRdrListAt(&n, ++i);
    }
    Print(*e, indent + 2, out);
    *out += "\n";
  }
  *out += std::string(static_cast<size_t>(indent), ' ') + ")";
}

}  // namespace

// On success the caller owns the tree and releases it with qRdrFree.
qRdrNode* qrdtParse(const std::string& text, const std::string& fileName, std::string* error) {
  Parser parser(text, fileName);
  return parser.ParseRoot(error);
}

// A null root yields just the newline.
std::string qrdtPrint(const qRdrNode* root) {
  std::string out;
  if (root) Print(*root, 0, &out);
  return out + "\n";
}
