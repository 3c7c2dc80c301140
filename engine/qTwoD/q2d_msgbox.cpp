// The modal 2-D message box: a screen with a title, a message and seven
// buttons of which the box type shows the usual combinations; Run draws and
// dispatches it in a loop of its own until a button is clicked.
#include <cstdio>
#include <cstdlib>

#include "plat_window.h"
#include "qImage.h"
#include "qInput.h"
#include "qRender.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// A new 16-bit image of one display pixel that owns its pixels.
ImageRecord* SolidImage(int width, int height, uint32_t pixel) {
  ImageRecord* image = qImgNew();
  if (!image) return nullptr;
  qImgSetSize(image, width, height);
  auto* pixels = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(width) * height * 2));
  if (!pixels) {
    qImgFree(image);
    return nullptr;
  }
  for (int i = 0; i < width * height; ++i) pixels[i] = static_cast<uint16_t>(pixel);
  image->pixels = pixels;
  image->flags = Q_IMG_16BIT | Q_IMG_OWNS_PIXELS;
  return image;
}

const char* const kButtonKeys[CQ2DMessageBox::BUTTON_COUNT] = {"MB_OK", "MB_CANCEL", "MB_YES",  "MB_NO",
                                                               "MB_ABORT", "MB_RETRY", "MB_IGNORE"};

}  // namespace

CQ2DMessageBox::CQ2DMessageBox(const char* fileName, const char* sectionName)
    : m_message(std::make_unique<CQ2DText>()), m_title(std::make_unique<CQ2DText>()) {
  const QVidRect* back = qVidBackRect();
  m_box = RenderRect{back->left, back->top, back->right, back->bottom};
  const Button::Handler handlers[BUTTON_COUNT] = {
      &CQ2DMessageBox::SetResultOK, &CQ2DMessageBox::SetResultCancel, &CQ2DMessageBox::SetResultYes,
      &CQ2DMessageBox::SetResultNo, &CQ2DMessageBox::SetResultAbort,  &CQ2DMessageBox::SetResultRetry,
      &CQ2DMessageBox::SetResultIgnore};
  for (int i = 0; i < BUTTON_COUNT; ++i) m_buttons[i].SetHandler(this, handlers[i]);
  if (!fileName || !sectionName) {
    BuildPlain();
    return;
  }
  qRdrNode* tree = LoadDefinition(fileName, sectionName, 0);
  if (!tree || !m_section) {
    EndDefinition(tree);
    BuildPlain();
    return;
  }
  for (int i = 0; i < BUTTON_COUNT; ++i) BindControl(tree, &m_buttons[i], kButtonKeys[i]);
  BindPrimitive(tree, m_title.get(), "TITLE");
  BindPrimitive(tree, m_message.get(), "MESSAGE");
  EndDefinition(tree);
  m_message->SetVisible(1);
  m_title->SetVisible(1);
}

CQ2DMessageBox::~CQ2DMessageBox() {
  // The plain box's images belong to the box, not to its OK button.
  Button& ok = m_buttons[BTN_OK];
  if (ok.m_rolloverImage == m_plainRollover) ok.m_rolloverImage = nullptr;
  if (ok.m_image == m_plainButton || ok.m_image == m_plainRollover) ok.m_image = nullptr;
  m_backElement.SetImageSurface(nullptr);
  qImgFree(m_plainBack);
  qImgFree(m_plainButton);
  qImgFree(m_plainRollover);
}

void CQ2DMessageBox::BuildPlain() {
  m_plainBack = SolidImage(m_plainWidth, m_plainHeight, qVidPackRGB(128, 128, 128));
  m_plainButton = SolidImage(75, 50, qVidPackRGB(192, 192, 192));
  m_plainRollover = SolidImage(75, 50, qVidPackRGB(160, 192, 160));
  // The picture under the box comes back when the box ends.
  qVidLockBack();
  qImgFree(m_priorCapture);  // the unreadable definition's own capture
  m_priorCapture = qVidGrabBuffer(1);
  qVidUnlockBack();

  int cx = m_box.right / 2, cy = m_box.bottom / 2;
  m_backElement.SetImageSurface(m_plainBack);
  m_backElement.SetPosition(cx - m_plainWidth / 2, cy - m_plainHeight / 2);
  m_title->SetPosition(cx - 140, cy - 90);
  m_message->SetPosition(cx - 140, cy - 70);
  // Drawn back to front: the box, its texts, then the button.
  Add(&m_backElement);
  Add(m_message.get());
  Add(m_title.get());
  Button& ok = m_buttons[BTN_OK];
  ok.Load(nullptr, this);
  ok.SetImageSurface(m_plainButton);
  ok.m_normalImage = m_plainButton;
  ok.m_rolloverImage = m_plainRollover;
  ok.SetPosition(cx - 37, cy + 40);
  m_message->SetVisible(1);
  m_title->SetVisible(1);
  ok.HideAll();
  SetAllFlags(0);
}

void CQ2DMessageBox::SetResult(int result) {
  m_result = result;
  m_frames = 0;
}

void CQ2DMessageBox::SetResultOK() { SetResult(Q2D_MB_OK); }
void CQ2DMessageBox::SetResultCancel() { SetResult(Q2D_MB_CANCEL); }
void CQ2DMessageBox::SetResultYes() { SetResult(Q2D_MB_YES); }
void CQ2DMessageBox::SetResultNo() { SetResult(Q2D_MB_NO); }
void CQ2DMessageBox::SetResultAbort() { SetResult(Q2D_MB_ABORT); }
void CQ2DMessageBox::SetResultRetry() { SetResult(Q2D_MB_RETRY); }
void CQ2DMessageBox::SetResultIgnore() { SetResult(Q2D_MB_IGNORE); }

void CQ2DMessageBox::ShowButtonsOf(int type) {
  static const int kTypes[6][4] = {
      {BTN_OK, -1, -1, -1},           {BTN_OK, BTN_CANCEL, -1, -1},     {BTN_ABORT, BTN_RETRY, BTN_IGNORE, -1},
      {BTN_YES, BTN_NO, BTN_CANCEL, -1}, {BTN_YES, BTN_NO, -1, -1},     {BTN_RETRY, BTN_CANCEL, -1, -1}};
  for (Button& b : m_buttons) b.HideAll();
  if (type < 0 || type > 5) return;
  for (int index : kTypes[type])
    if (index >= 0) m_buttons[index].ShowFor(-1.0f);
}

int CQ2DMessageBox::Run(const char* message, const char* title, int type) {
  int hardware = g_videoDriver.hardware;
  if (hardware && g_videoDriver.blitRenderToBack) g_videoDriver.blitRenderToBack(nullptr, nullptr);
  int oldSwap = qVidSetBufferSwap(0);
  q2DSetPageFlipping(0);

  int width = 0, height = 0, bits = 0, pitch = 0;
  void* oldPixels = qRndrGetTarget(&width, &height, &bits, &pitch);
  if (hardware) qRndrSetTarget(qVidBackPixels(), &m_box, qVidBitsPerPixel(), qVidBackPitch());
  else qRndrSetTarget(qVidRenderPixels(), &m_box, qVidBitsPerPixel(), qVidRenderPitch());

  m_result = 0;
  m_frames = m_frameLimit;
  SetActive(1);
  // Messages may carry names typed by players: they are shown, never formatted.
  m_message->Printf("%s", message ? message : "");
  m_title->Printf("%s", title ? title : "");
  ShowButtonsOf(type);
  // Logged as it starts to wait, so that a scripted run answers the box itself.
  std::printf("message box: %s\n", message ? message : "");
  std::fflush(stdout);

  // A quit or close request ends the box unanswered; the main loop then
  // handles it.
  while (m_frames-- >= 1 && !platMsgQuitPending()) {
    qInPoll(0);
    qUtlClockTick();
    qVidLockBack();
    Update(qUtlGameDelta());
    qVidUnlockBack();
    qVidPresent(nullptr, nullptr, 1, 1);
  }

  qVidLockBack();
  DrawBackground();
  qVidUnlockBack();
  SetActive(0);
  qVidSetBufferSwap(oldSwap);
  q2DSetPageFlipping(oldSwap);
  RenderRect old{0, 0, width, height};
  qRndrSetTarget(oldPixels, &old, bits, pitch);
  return m_result;
}

int GameMessageBox(const char* text, const char* caption, int buttons) {
  CQ2DMessageBox box("dialog.qrd", "MESSAGEBOX");
  return box.Run(text, caption, buttons);
}
