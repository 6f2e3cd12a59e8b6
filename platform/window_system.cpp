// System values, resources, strings and message boxes.
#include "platform/window.h"

#include "platform/window_detail.h"

using namespace window_detail;

// ---- system values, resources, message boxes --------------------------------------

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return kScrollBarSize;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFRAME:
    case SM_CYFRAME: return 8;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

UINT GetDoubleClickTime() { return 500; }

COLORREF GetNearestColor(HDC dc, COLORREF colour) {
  if (GetDeviceCaps(dc, BITSPIXEL) == 0) return CLR_INVALID;
  return colour & 0x00FFFFFF;
}

HMODULE GetModuleHandle(const char* name) { return name == nullptr ? ProgramModule() : nullptr; }

void KVRRegisterStrings(const KVRStringResource* strings, size_t count) {
  std::lock_guard<std::mutex> lock(S().mutex);
  for (size_t i = 0; i < count; ++i)
    if (strings[i].text != nullptr) S().strings[strings[i].id] = strings[i].text;
}

int LoadString(HINSTANCE instance, UINT id, char* buffer, int max) {
  if (instance != nullptr && instance != ProgramModule()) {
    if (buffer != nullptr && max > 0) buffer[0] = 0;
    return 0;
  }
  std::lock_guard<std::mutex> lock(S().mutex);
  auto it = S().strings.find(id);
  if (it == S().strings.end()) {
    if (buffer != nullptr && max > 0) buffer[0] = 0;
    return 0;
  }
  if (max == 0) return int(it->second.size());
  if (buffer == nullptr || max < 0) return 0;
  const int n = std::min<int>(int(it->second.size()), max - 1);
  std::memcpy(buffer, it->second.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

LANGID GetUserDefaultLangID() {
  const char* lang = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != 0) {
      lang = v;
      break;
    }
  }
  if (lang != nullptr && lang[0] == 'd' && lang[1] == 'e') return LANG_GERMAN_GERMANY;
  return LANG_ENGLISH_US;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  std::lock_guard<std::mutex> lock(S().mutex);
  KVRMessageBoxCall call;
  call.owner = owner;
  call.text = text != nullptr ? text : "";
  call.caption = caption != nullptr ? caption : "";
  call.type = type;
  S().messageBoxes.push_back(std::move(call));
  return S().messageBoxReply;
}

void KVRSetMessageBoxReply(int reply) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().messageBoxReply = reply;
}

std::vector<KVRMessageBoxCall> KVRMessageBoxCalls() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().messageBoxes;
}

void KVRClearMessageBoxCalls() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().messageBoxes.clear();
}
