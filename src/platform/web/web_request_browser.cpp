// The browser's web request: the browser's fetch, answered on the page's own loop, so no
// thread is needed. Same behaviour as the desktop's libcurl request.
#include <emscripten/fetch.h>
#include <fmt/format.h>

#include <cstring>

#include "platform/web/web_request.h"

namespace kostka::web {
namespace {

void finished(emscripten_fetch_t* fetch) {
  auto* request = static_cast<WebRequest*>(fetch->userData);
  if (request) request->fetchDone(fetch);
  emscripten_fetch_close(fetch);
}

}  // namespace

WebRequest::~WebRequest() {
  // A request still under way reports to nobody.
  if (fetch_) static_cast<emscripten_fetch_t*>(fetch_)->userData = nullptr;
}

bool WebRequest::start(const std::string& url, double timeoutSeconds) {
  if (fetch_) return false;
  done_ = false;
  error_.clear();
  body_.clear();
  status_ = 0;
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = unsigned(timeoutSeconds * 1000);
  attr.userData = this;
  attr.onsuccess = finished;
  attr.onerror = finished;
  fetch_ = emscripten_fetch(&attr, url.c_str());
  return fetch_ != nullptr;
}

void WebRequest::fetchDone(void* done) {
  auto* fetch = static_cast<emscripten_fetch_t*>(done);
  status_ = fetch->status;
  // A health page is small; a big answer is not kept past a limit.
  body_.assign(fetch->data, std::min<size_t>(size_t(fetch->numBytes), 64 * 1024));
  if (status_ == 0)
    error_ = "no answer";
  else if (status_ < 200 || status_ >= 300)
    error_ = fmt::format("HTTP status {}", status_);
  fetch_ = nullptr;
  done_.store(true, std::memory_order_release);
}

}  // namespace kostka::web
