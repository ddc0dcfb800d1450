#include "ui/lists/list_screens.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

QwWindow* ui_ListScreenCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner) {
  PLACEHOLDER("ui_ListScreenCreate");
  return ui_ScreenPlainCreate(parent, item, param, owner);
}

void ui_ListScreenOpenItem(QwWindow*, uint32_t) { PLACEHOLDER("ui_ListScreenOpenItem"); }

QwWindow* ui_OpenList2(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList2");
  return nullptr;
}

QwWindow* ui_OpenList3(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList3");
  return nullptr;
}

QwWindow* ui_OpenList4(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList4");
  return nullptr;
}

QwWindow* ui_OpenList7(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList7");
  return nullptr;
}

QwWindow* ui_OpenListWithTitle156(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenListWithTitle156");
  return nullptr;
}

QwWindow* ui_OpenList158(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList158");
  return nullptr;
}

QwWindow* ui_OpenList162(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList162");
  return nullptr;
}

QwWindow* ui_OpenList162Alt(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList162Alt");
  return nullptr;
}

QwWindow* ui_OpenListByKind(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenListByKind");
  return nullptr;
}

QwWindow* ui_OpenList173(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList173");
  return nullptr;
}

QwWindow* ui_OpenList175(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList175");
  return nullptr;
}

QwWindow* ui_OpenList179(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList179");
  return nullptr;
}

QwWindow* ui_OpenList180(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList180");
  return nullptr;
}

QwWindow* ui_OpenList210(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList210");
  return nullptr;
}

QwWindow* ui_OpenList294(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList294");
  return nullptr;
}

QwWindow* ui_OpenItem310(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenItem310");
  return nullptr;
}

QwWindow* ui_OpenList359(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList359");
  return nullptr;
}

QwWindow* ui_OpenList410(QwWindow*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("ui_OpenList410");
  return nullptr;
}
