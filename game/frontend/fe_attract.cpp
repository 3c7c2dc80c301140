// The two states that show a full-screen picture without a dialog: the
// attract state (the title, then instant action) and the marketing picture.
#include "Vexlan2App.h"
#include "config.h"
#include "frontend.h"
#include "plat_time.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "states.h"

namespace {

CAttractState s_attract;
CMarketingState s_marketing;

const char kSharedImages[] = "..\\data\\common\\images\\dialog\\shared";

void AddPicturePaths() {
  qUtlPathAdd(nullptr, "qbd");
  qImgAddTexturePath(kSharedImages);
}

// The picture at (0, 0) of the back buffer, presented.
void ShowPicture(ImageRecord* picture) {
  qVidLockBack();
  if (picture) qRndrBlit(picture, 0, 0, 0, nullptr);
  qVidUnlockBack();
  qVidPresent();
}

}  // namespace

// The title stays on screen until the instant-action page draws over it: the
// state never presents again.
int CAttractState::Enter() {
  AddPicturePaths();
  m_title = qImgGet("vexlan2");
  FrontEndSetRenderTarget();
  ShowPicture(m_title);
  if (m_title) qImgRelease(m_title);
  m_title = nullptr;
  m_reserved = 0;
  return 1;
}

int CAttractState::Update() {
  PushInstantActionScreen();
  return 0;
}

// ---------------------------------------------------------------------------

void CMarketingState::Setup(CQGameState* next, int mode, int displayMs) {
  m_next = next;
  m_mode = mode;
  m_endTime = displayMs;
}

int CMarketingState::Enter() {
  AddPicturePaths();
  m_picture = qImgGet("market1");
  m_savedBufferSwap = FrontEndTakeSwap();
  ShowPicture(m_picture);
  m_endTime += static_cast<int>(platTimeMs());
  return 1;
}

int CMarketingState::Update() {
  if (static_cast<int>(platTimeMs() - static_cast<uint32_t>(m_endTime)) <= 0 || !m_next) return 0;
  CQGameApp* app = qGameApp();
  if (m_mode) {
    app->RequestSwitch(m_next, 0);
  } else {
    app->RequestPop(0);
    app->RequestPush(m_next, 0);
  }
  m_next = nullptr;
  return 0;
}

void CMarketingState::Exit() {
  if (m_picture) qImgRelease(m_picture);
  m_picture = nullptr;
  q2DSetPageFlipping(m_savedBufferSwap);
  qVidSetBufferSwap(m_savedBufferSwap);
}

CAttractState& AttractState() { return s_attract; }
CMarketingState& MarketingState() { return s_marketing; }
