#pragma once
// One web request (HTTP GET) that runs in the background: start it, look at done() once per
// frame, then read error() (empty when the request succeeded with a 2xx status) and body().
//
//   WebRequest www;
//   www.start("http://127.0.0.1:7652/health");
//   ... each frame: if (www.done()) show(www.error());
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace kostka::web {

class WebRequest {
 public:
  WebRequest() = default;
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Starts a GET of `url` that gives up after `timeoutSeconds`; false when one is running.
  bool start(const std::string& url, double timeoutSeconds = 5);
  bool started() const { return thread_.joinable() || fetch_ || done_; }
  bool done() const { return done_.load(std::memory_order_acquire); }
  // Valid once done().
  const std::string& error() const { return error_; }
  const std::string& body() const { return body_; }
  long status() const { return status_; }
  // The browser's fetch has ended (web_request_browser.cpp).
  void fetchDone(void* fetch);

 private:
  std::thread thread_;
  void* fetch_ = nullptr;  // the browser's fetch under way (web_request_browser.cpp)
  std::atomic<bool> done_{false};
  std::string error_, body_;
  long status_ = 0;
};

}  // namespace kostka::web
