// The chat line of a network game in flight: the chat commands open an
// entry over the view (to all players, or to one's own team); Enter sends
// what was typed and closes it.
#include <cstdio>
#include <memory>
#include <string>

#include "netgame.h"
#include "netgame_play.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qTwoDConsole.h"
#include "qUtil.h"

namespace {

enum : unsigned { TEXT_CHAT_ALL = 37247, TEXT_CHAT_TEAM = 37248 };
enum { CMD_CHAT_ALL = 82, CMD_CHAT_TEAM = 83 };

class CChatEntry : public CQ2DConsole {
 public:
  explicit CChatEntry(bool toAll) : m_toAll(toAll) {
    m_prompt = qUtlLocMessage(toAll ? TEXT_CHAT_ALL : TEXT_CHAT_TEAM);
    Printf("%s", m_prompt.c_str());
  }

  // The text is what follows the first '>' of the line, without the blanks
  // round it; the entry closes after it.
  void Submit() override {
    const std::string line = GetCurrentText() ? GetCurrentText() : "";
    const size_t mark = line.find('>');
    std::string text = mark == std::string::npos ? "" : line.substr(mark + 1);
    const size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    Prompt();
    if (!text.empty()) {
      NetGameSendChat(text, m_toAll);
      std::printf("chat: %s %s\n", m_prompt.c_str(), text.c_str());
      std::fflush(stdout);
    }
    m_done = true;
  }

  bool m_toAll;
  bool m_done = false;
  std::string m_prompt;
};

std::unique_ptr<CChatEntry> s_chat;

}  // namespace

void NetGameChatFrame() {
  if (s_chat) {
    if (s_chat->m_done) s_chat.reset();
    return;
  }
  // A new press, whether or not the key is up again since.
  const bool all = (qInCmdState(CMD_CHAT_ALL) & Q_IN_PRESSED) != 0;
  const bool team = (qInCmdState(CMD_CHAT_TEAM) & Q_IN_PRESSED) != 0;
  if (all || team) s_chat = std::make_unique<CChatEntry>(all);
}

void NetGameDrawChat() {
  if (s_chat && !s_chat->m_done) s_chat->Draw();
}

void NetGameCloseChat() { s_chat.reset(); }
