// The text form of reader trees: what each spelling compiles to, the errors it
// reports, and that printing and parsing again repeats the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qReader.h"
#include "qrdtext.h"
#include "tool_util.h"

namespace {

// Lets a test return or fail at any point without leaking the tree. A failed parse gives a null
// pointer, for which unique_ptr does not call the deleter.
struct TreeDeleter {
  void operator()(qRdrNode* n) const { qRdrFree(n); }
};
using Tree = std::unique_ptr<qRdrNode, TreeDeleter>;

// The name in.txt is what the expected messages start with. The caller's error string is
// overwritten even when the parse succeeds, so no old message survives.
Tree ParseText(const std::string& text, std::string* error = nullptr) {
  std::string e;
  Tree t(qrdtParse(text, "in.txt", &e));
  if (error) *error = e;
  return t;
}

std::vector<uint8_t> Encode(const qRdrNode* t) {
  std::vector<uint8_t> out;
  EXPECT_EQ(qRdrEncode(t, &out), 1);
  return out;
}

// The bits are compared because float equality would hide two differences: 0.0 equals -0.0, and a
// NaN is unequal even to itself.
uint32_t FloatBits(const qRdrNode* n) {
  uint32_t b;
  std::memcpy(&b, &n->value.f, 4);
  return b;
}

TEST(QrdText, NumbersKeepIntsAndFloatsApart) {
  // A point or an exponent makes a float, so 1 and 1. differ in type. Hex digits may fill all 32
  // bits, so 0xFFFFFFFF is accepted as the pattern of -1, while decimal 2147483648 is refused as
  // out of range in the syntax test below.
  struct Case {
    const char* text;
    int type;
    uint32_t bits;   // the int's value or the float's bits
  } cases[] = {
      {"1", QRDR_INT, 1},
      {"-7", QRDR_INT, static_cast<uint32_t>(-7)},
      {"+3", QRDR_INT, 3},
      {"0x1F", QRDR_INT, 31},
      {"0xFFFFFFFF", QRDR_INT, 0xFFFFFFFFu},
      {"2147483647", QRDR_INT, 0x7FFFFFFFu},
      {"-2147483648", QRDR_INT, 0x80000000u},
      {"1.0", QRDR_FLOAT, 0x3F800000u},
      {"1.", QRDR_FLOAT, 0x3F800000u},
      {".5", QRDR_FLOAT, 0x3F000000u},
      {"2e3", QRDR_FLOAT, 0x44FA0000u},
      {"-0.0", QRDR_FLOAT, 0x80000000u},
      {"0.1", QRDR_FLOAT, 0x3DCCCCCDu},
      {"+inf", QRDR_FLOAT, 0x7F800000u},
      {"-inf", QRDR_FLOAT, 0xFF800000u},
      {"nan", QRDR_FLOAT, 0x7FC00000u},
      {"nan:ffc00001", QRDR_FLOAT, 0xFFC00001u},
  };
  for (const Case& c : cases) {
    Tree t = ParseText(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->type, c.type) << c.text;
    EXPECT_EQ(c.type == QRDR_INT ? static_cast<uint32_t>(t->value.i) : FloatBits(t.get()), c.bits) << c.text;
  }
}

TEST(QrdText, StringsListsAndComments) {
  Tree t = ParseText(
      "# header comment\n"
      "( key \"..\\data\\x\" \"say \"\"hi\"\"\" \"\" TRUE <= \"3D\" # trailing\n"
      "  () ((nested)) \"two\nlines\" )");
  ASSERT_TRUE(t);
  const qRdrNode* a = t->value.list;
  // Element 0 of a list holds the element count, itself included: ten items give 11, and the items
  // sit at 1 to 10. An empty list therefore has count 1.
  ASSERT_EQ(a[0].value.i, 11);
  const char* strings[] = {"key", "..\\data\\x", "say \"hi\"", "", "TRUE", "<=", "3D"};
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(a[i + 1].type, QRDR_STRING) << i;
    EXPECT_STREQ(a[i + 1].value.s, strings[i]);
  }
  EXPECT_EQ(a[8].type, QRDR_LIST);
  EXPECT_EQ(a[8].value.list[0].value.i, 1) << "() is the empty list";
  EXPECT_STREQ(a[9].value.list[1].value.list[1].value.s, "nested");
  EXPECT_STREQ(a[10].value.s, "two\nlines");
}

TEST(QrdText, SyntaxErrorsNameTheLineAndColumn) {
  // One level more than allowed. The expected column, 65, is that of the first parenthesis that
  // goes too deep.
  std::string deep(QRDR_MAX_DEPTH + 1, '(');
  deep += std::string(QRDR_MAX_DEPTH + 1, ')');
  struct Case {
    // A std::string and not a pointer, because one text contains a NUL byte and needs its explicit
    // length of 7.
    std::string text;
    const char* error;
  } cases[] = {
      {"", "in.txt:1:1: no root node"},
      {"# only a comment\n", "in.txt:2:1: no root node"},
      {"(a 1)\n(b 2)", "in.txt:2:1: more than one root node"},
      {"(\n  a (b 1\n", "in.txt:2:5: '(' is never closed"},
      {"(a))", "in.txt:1:4: ')' without a matching '('"},
      {")", "in.txt:1:1: ')' without a matching '('"},
      {"(a\n \"abc)", "in.txt:2:2: string is never closed"},
      {"(sound 3D)", "in.txt:1:8: not a number: 3D"},
      {"(1.2.3)", "in.txt:1:2: not a number: 1.2.3"},
      {"(0x)", "in.txt:1:2: not a number: 0x"},
      {"2147483648", "in.txt:1:1: integer out of range"},
      {"-0x80000001", "in.txt:1:1: integer out of range"},
      {"1e39", "in.txt:1:1: float out of range"},
      {"nan:7f800000", "in.txt:1:1: nan: needs the 8 hex digits of a NaN"},
      {std::string("(\"a\0b\")", 7), "in.txt:1:4: NUL byte in a string"},
      {deep, "in.txt:1:65: lists nested deeper than 64"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseText(c.text, &error)) << c.text;
    // Only the start of the message is compared, so it may go on with more detail.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "text: " << c.text << "\nerror: " << error;
  }
  std::string deepest(QRDR_MAX_DEPTH, '(');
  deepest += std::string(QRDR_MAX_DEPTH, ')');
  EXPECT_TRUE(ParseText(deepest)) << "the deepest nesting the reader loads";
}

// text -> tree -> text -> tree gives the same bytes, for every awkward value.
TEST(QrdText, PrintedTextCompilesToTheSameBytes) {
  // The values are picked where printing could lose something. 16777217.0 has no exact float and
  // becomes 16777216, which must still print as a float. Quoted texts such as "-5" or "nan" must
  // keep their quotes, or they would come back as numbers.
  const char* sources[] = {
      "( a 1 b -2147483648 c 2147483647 f 0.1 g 1e-45 h -0.0 i 3.4028235e38 j 16777217.0"
      "  k nan l nan:ffc00001 m +inf n -inf o 100000000.0 )",
      "( \"\" \"3D\" \"nan\" \"+inf\" \"nan:x\" \"-5\" \".5x\" \"#x\" \"(\" \")\" \"a b\" \"q\"\"\""
      "  \"tab\there\" \"line\nbreak\" \"..\\data\\c%d\\qrdr\" \"\xC3\xA9t\xC3\xA9\" plain_word <= ~= )",
      "( () (()) (1 (2 (3 (4)))) section ( key value other ( x 1 y 2.5 z \"s\" ) ) last )",
      "42",
      "\"only a string\"",
  };
  for (const char* source : sources) {
    Tree first = ParseText(source);
    ASSERT_TRUE(first) << source;
    std::string printed = qrdtPrint(first.get());
    std::string error;
    Tree second = ParseText(printed, &error);
    ASSERT_TRUE(second) << printed << "\n" << error;
    // The encoded trees are compared and not the source text, since the printer may choose another
    // spelling. Printing the second tree must then repeat the first print exactly.
    EXPECT_EQ(Encode(first.get()), Encode(second.get())) << printed;
    EXPECT_EQ(qrdtPrint(second.get()), printed);
  }
}

TEST(QrdText, DemoSettingsRulesRoundTrip) {
  std::string text, error;
  ASSERT_TRUE(toolReadFile(std::string(DRAXIL_TEST_SOURCE_DIR) + "/../../data/common/qrdr/detail.qrd.txt",
                           &text, &error)) << error;
  Tree t = ParseText(text, &error);
  ASSERT_TRUE(t) << error;
  const qRdrNode* rules = qRdrFind(t.get(), "VMode");
  ASSERT_NE(rules, nullptr);
  ASSERT_EQ(rules->type, QRDR_LIST);
  // The count includes element 0, so the last item is at count - 1: a count of 5 means items 1 to
  // 4.
  const qRdrNode& last = rules->value.list[rules->value.list[0].value.i - 1];
  ASSERT_EQ(last.type, QRDR_LIST);
  EXPECT_STREQ(last.value.list[1].value.s, "DEFAULT") << "the last VMode rule is the default";
  Tree again = ParseText(qrdtPrint(t.get()));
  ASSERT_TRUE(again);
  EXPECT_EQ(Encode(t.get()), Encode(again.get()));
}

}  // namespace
