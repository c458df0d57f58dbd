/*
 * Runs one HTTP GET with libcurl on a thread of its own, so the caller can poll instead of
 * waiting. start() clears the last result and launches the thread, which then writes error, body
 * and status and sets done_ as its last act. The results may be read only once done() is true.
 */
#include "platform/web/web_request.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>

namespace kostka::web {
namespace {

size_t collect(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  // A health page is small; a big answer is not read past a limit.
  if (body->size() < 64 * 1024) body->append(data, size * count);
  // libcurl aborts the transfer if fewer bytes are reported than it offered, so dropped data
  // counts as taken.
  return size * count;
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

WebRequest::~WebRequest() {
  // The thread writes to this object, so destruction waits for it, at worst until the timeout.
  if (thread_.joinable()) thread_.join();
}

bool WebRequest::start(const std::string& url, double timeoutSeconds) {
  if (thread_.joinable() && !done_) return false;
  // Assigning to a thread that is still joinable would end the program.
  if (thread_.joinable()) thread_.join();
  initialiseOnce();
  done_ = false;
  error_.clear();
  body_.clear();
  status_ = 0;
  thread_ = std::thread([this, url, timeoutSeconds] {
    CURL* curl = curl_easy_init();
    if (!curl) {
      error_ = "cannot start a web request";
      done_.store(true, std::memory_order_release);
      return;
    }
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_);
    CURLcode r = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status_);
    if (r != CURLE_OK)
      error_ = message[0] ? message : curl_easy_strerror(r);
    else if (status_ < 200 || status_ >= 300)
      error_ = fmt::format("HTTP status {}", status_);
    curl_easy_cleanup(curl);
    // Pairs with the acquire in done(), making the results visible to the reader.
    done_.store(true, std::memory_order_release);
  });
  return true;
}

}  // namespace kostka::web
