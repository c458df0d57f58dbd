/*
 * Serves HTTP and WebSocket connections from one I/O context that a single thread runs. accept()
 * hands each new socket to a Request, which reads one request and either replies or passes the
 * socket to a Link for the service in the path. A Link turns what happens on its connection into
 * inbox events and writes the messages that a host's thread posts to it. Requests and links stay
 * alive through the shared pointer their pending handlers hold. Routes have to be in place before
 * start(), because the gate's thread reads them without a lock.
 */
#include "platform/net/web_gate.h"

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <charconv>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/log.h"

namespace kostka::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Applied to the header and to the body separately.
constexpr size_t kMaxRequestBytes = 8 * 1024;
constexpr auto kRequestTimeout = std::chrono::seconds(2);
constexpr size_t kMaxConnections = 4096;
// Limits incoming messages, the channel byte included.
constexpr size_t kMaxMessageBytes = 1024 * 1024;

// A service may have several routes that differ by port; their order counts, as find() takes the
// first match.
struct Route {
  std::string service;
  uint16_t port = 0;
  std::shared_ptr<WebSocketInbox> inbox;
};

// The comparison is case-sensitive, so ".HTML" is sent as plain bytes, as is any extension not
// listed.
std::string contentType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".png") return "image/png";
  if (ext == ".json") return "application/json";
  return "application/octet-stream";
}

// The value of `key` in a query ("a=1&b=2"); empty when it is not there.
std::string queryValue(std::string_view query, std::string_view key) {
  // For the key "v" in "port=7650&v=3", the first pair does not match, its nine characters and the
  // '&' are cut off, and "v=3" gives "3". The first match wins, and nothing is percent-decoded.
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) return std::string(eq == pair.npos ? "" : pair.substr(eq + 1));
    if (amp == query.npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// Reads the leading digits: "12ab" gives 12. Empty text, text without a leading digit and a number
// too large for 32 bits leave n at 0.
uint32_t number(const std::string& text) {
  uint32_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

// What the gate's connections share with it, and keep while a host still holds one of them:
// the I/O context their sockets belong to outlives them.
struct Shared {
  asio::io_context io{1};
  std::atomic<bool> stopped{false};
  std::atomic<size_t> open{0};
  // Starts at 1, so the 0 an Event has by default is no connection's id.
  std::atomic<uint64_t> nextLink{1};
};

class Link;

}  // namespace

struct WebGate::Impl {
  // Declared first because io and the acceptor are initialised from it, and so that the acceptor
  // is destroyed before the context can go.
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  asio::io_context& io = shared->io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  Pages pages;
  std::filesystem::path folder;
  std::vector<Route> routes;
  std::vector<std::weak_ptr<Link>> links;  // the gate's thread's, and stop()'s after it
  uint16_t port = 0;

  void accept();
  // With routes room:7650 and room:7660, a wanted port of 0 gives the first and 7660 the second;
  // 7000 gives null even though the service exists.
  std::shared_ptr<WebSocketInbox> find(std::string_view service, uint16_t wanted) const {
    for (const Route& r : routes)
      if (r.service == service && (wanted == 0 || r.port == wanted)) return r.inbox;
    return nullptr;
  }
  HttpReply file(const std::string& path) const;
};

namespace {

// One WebSocket connection. Everything but send(), close() and queued() runs on the gate's
// thread; those post their work there (nothing once the gate has stopped).
class Link : public WebSocketLink, public std::enable_shared_from_this<Link> {
 public:
  Link(std::shared_ptr<Shared> shared, tcp::socket socket, std::shared_ptr<WebSocketInbox> inbox,
       uint32_t data)
      : shared_(std::move(shared)),
        ws_(std::move(socket)),
        inbox_(std::move(inbox)),
        id_(shared_->nextLink++),
        data_(data) {
    // The address is taken once, here: a closed socket can no longer tell it, and the host's
    // thread can then read it without touching the socket.
    beast::error_code ec;
    const auto remote = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    address_ = ec ? "?" : fmt::format("{}:{}", remote.address().to_string(), remote.port());
  }

  void start(http::request<http::string_body> request) {
    // These timeouts include pings to an idle peer, so a read on a connection that died silently
    // ends in the end.
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kMaxMessageBytes);
    ws_.binary(true);
    // Counted before the handshake, so handshakes in progress fill the connection limit too. A
    // failed one is taken off again below and produces no event.
    ++shared_->open;
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        --self->shared_->open;
        return;
      }
      WebSocketInbox::Event e;
      e.kind = WebSocketInbox::Event::Kind::Opened;
      e.link = self->id_;
      e.opened = self;
      e.data = self->data_;
      // Pushed before the first read starts, so the host sees Opened ahead of any message from
      // this connection.
      self->inbox_->push(std::move(e));
      self->read();
    });
  }

  void send(std::vector<uint8_t> message) override {
    if (shared_->stopped) return;
    // Counted on the caller's thread, before the post, so queued() already includes a message the
    // gate's thread has not picked up.
    queued_ += message.size();
    asio::post(shared_->io, [self = shared_from_this(), m = std::move(message)]() mutable {
      self->outbox_.push_back(std::move(m));
      // The stream allows one write at a time; while one is under way, its completion handler
      // picks up what was added here.
      if (!self->writing_) self->write();
    });
  }

  // Runs after the sends posted before it. With A and B queued and then close(4002), A's handler
  // starts B, B's handler finds the outbox empty and calls finish(), and the peer gets both
  // messages and then 4002.
  void close(uint16_t code) override {
    if (shared_->stopped) return;
    asio::post(shared_->io, [self = shared_from_this(), code] {
      self->closeCode_ = code;
      self->closeWanted_ = true;
      if (!self->writing_) self->finish();
    });
  }

  std::string address() const override { return address_; }
  size_t queued() const override { return queued_; }

  // The gate stops: its pending work ends at once.
  void abort() {
    // Drops the TCP connection without a close frame. The pending read then completes with an
    // error, and that is what reports Closed.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  // One read is pending at a time, and its handler starts the next. After an error no further read
  // begins, so the link is freed once nobody else holds it.
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->closed();
      auto data = self->buffer_.data();
      const auto* bytes = static_cast<const uint8_t*>(data.data());
      // Packets are binary; a text message is not one of ours.
      if (self->ws_.got_binary()) {
        WebSocketInbox::Event e;
        e.kind = WebSocketInbox::Event::Kind::Message;
        e.link = self->id_;
        // Copied out, because consume() below gives these bytes back to the buffer.
        e.message.assign(bytes, bytes + data.size());
        self->inbox_->push(std::move(e));
      }
      // Needed for text messages too, or the next read would append to the ignored bytes.
      self->buffer_.consume(data.size());
      self->read();
    });
  }

  // Called from read() alone, whichever side ended the connection. reported_ keeps the count and
  // the event to one per link.
  void closed() {
    if (reported_) return;
    reported_ = true;
    --shared_->open;
    WebSocketInbox::Event e;
    e.kind = WebSocketInbox::Event::Kind::Closed;
    e.link = id_;
    // Without a close frame from the peer the reason's code is 0, which the host takes as a broken
    // connection.
    e.closeCode = uint16_t(ws_.reason().code);
    inbox_->push(std::move(e));
  }

  void write() {
    if (outbox_.empty() || closing_) return;
    writing_ = true;
    // The buffer only points at the front message, so that message has to stay in the outbox until
    // the handler runs. Adding to the back of a deque does not move it.
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      self->writing_ = false;
                      self->queued_ -= self->outbox_.front().size();
                      self->outbox_.pop_front();
                      // A failed write ends the chain and reports nothing itself.
                      if (ec) return;
                      if (!self->outbox_.empty())
                        self->write();
                      else if (self->closeWanted_)
                        self->finish();
                    });
  }

  void finish() {
    if (closing_) return;
    // Set before the close starts: it prevents a second close and makes write() ignore messages
    // that arrive later.
    closing_ = true;
    ws_.async_close(websocket::close_reason(closeCode_),
                    [self = shared_from_this()](beast::error_code) {});
  }

  std::shared_ptr<Shared> shared_;  // first: the socket goes before its context
  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<WebSocketInbox> inbox_;
  uint64_t id_;
  uint32_t data_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::deque<std::vector<uint8_t>> outbox_;
  std::atomic<size_t> queued_{0};
  // Plain bools, because they are touched only in handlers of the I/O context; queued_ is atomic
  // since the host's thread uses it as well.
  bool writing_ = false, closeWanted_ = false, closing_ = false, reported_ = false;
  uint16_t closeCode_ = websocket::close_code::normal;
};

// One plain HTTP request, or the start of a WebSocket.
class Request : public std::enable_shared_from_this<Request> {
 public:
  Request(tcp::socket socket, WebGate::Impl& gate) : stream_(std::move(socket)), gate_(gate) {}

  void start() {
    parser_.header_limit(kMaxRequestBytes);
    parser_.body_limit(kMaxRequestBytes);
    // One deadline for the whole request, so a client that sends a byte now and then is still cut
    // off.
    stream_.expires_after(kRequestTimeout);
    http::async_read(
        stream_, buffer_, parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->handle(ec); });
  }

 private:
  void handle(beast::error_code ec) {
    // Nobody is left to answer, or nothing was asked; returning lets go of the last reference and
    // the socket closes.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream) return;
    // The method may not have been read, so "GET" stands in to have the error text sent.
    if (ec) return reply("GET", {400, "text/plain; charset=utf-8", "bad request\n"});
    const auto& request = parser_.get();
    const std::string target(request.target());
    const size_t mark = target.find('?');
    const std::string path = target.substr(0, mark);
    const std::string query = mark == target.npos ? "" : target.substr(mark + 1);
    const std::string method(request.method_string());
    // From here on the path starts with '/', which upgrade() and file() rely on when they cut off
    // its first character.
    if (target.empty() || target[0] != '/')
      return reply(method, {400, "text/plain; charset=utf-8", "bad request\n"});
    if (websocket::is_upgrade(request)) return upgrade(path, query);
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return reply(method, {405, "text/plain; charset=utf-8", "only GET and HEAD\n"});
    // The handler comes before the folder. For "/kostka.wasm" it answers 404 and the file replaces
    // that; a 404 that carries a content type is kept when there is no such file.
    HttpReply answer = gate_.pages ? gate_.pages(path) : HttpReply{404, "", ""};
    if (answer.status == 404 && !gate_.folder.empty()) {
      HttpReply found = gate_.file(path);
      if (found.status == 200) answer = std::move(found);
    }
    // An empty content type marks a path that nobody answered, whatever the status says.
    if (answer.contentType.empty()) answer = {404, "text/plain; charset=utf-8", "not found\n"};
    reply(method, std::move(answer));
  }

  void upgrade(const std::string& path, const std::string& query) {
    // "/room?port=7650&v=3" looks for the service "room" on 7650 and connects with the data 3. A
    // missing port reads as 0, which means the first route.
    auto inbox = gate_.find(path.substr(1), uint16_t(number(queryValue(query, "port"))));
    if (!inbox) return reply("GET", {404, "text/plain; charset=utf-8", "no such service\n"});
    if (gate_.shared->open >= kMaxConnections)
      return reply("GET", {503, "text/plain; charset=utf-8", "too many connections\n"});
    // The plain request's deadline must not run on into the WebSocket, which sets its own timeouts
    // in start().
    stream_.expires_never();
    auto link = std::make_shared<Link>(gate_.shared, stream_.release_socket(), std::move(inbox),
                                       number(queryValue(query, "v")));
    // Ended links are swept out as a new one arrives, so the list does not grow with all past
    // connections.
    std::erase_if(gate_.links, [](const std::weak_ptr<Link>& l) { return l.expired(); });
    gate_.links.push_back(link);
    // The handshake needs the request that was already read from the socket, so it is handed over
    // rather than read again.
    link->start(parser_.release());
  }

  void reply(const std::string& method, HttpReply answer) {
    auto response =
        std::make_shared<http::response<http::string_body>>(http::status(answer.status), 11);
    response->set(http::field::content_type, answer.contentType);
    response->set(http::field::cache_control, "no-cache");
    response->keep_alive(false);
    // Set from the full body before HEAD leaves it out, so HEAD reports the length GET would have.
    response->content_length(answer.body.size());
    if (method != "HEAD") response->body() = std::move(answer.body);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code, size_t) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                      });
  }

  beast::tcp_stream stream_;
  WebGate::Impl& gate_;
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
};

}  // namespace

HttpReply WebGate::Impl::file(const std::string& path) const {
  HttpReply none{404, "", ""};
  // Only plain names below the folder: nothing outside it is ever read.
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
      path.find("//") != std::string::npos)
    return none;
  // Joining a folder with an absolute path would discard the folder, so the leading slash goes:
  // "/js/a.js" becomes js/a.js below it. This is also why "//" is refused above, as one slash
  // would remain.
  const std::filesystem::path file = folder / (path == "/" ? "index.html" : path.substr(1));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return none;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  // Tests whether the file opened. An empty file sets the fail bit on body, not on in, and is
  // still served as 200.
  if (!in) return none;
  return {200, contentType(file), body.str()};
}

void WebGate::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // Closing the acceptor in stop() ends the pending accept this way. Other errors concern one
    // connection attempt, and accepting goes on.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<Request>(std::move(socket), *this)->start();
    accept();
  });
}

WebGate::WebGate() : impl_(std::make_unique<Impl>()) {}

WebGate::~WebGate() {
  stop();
}

// The inbox is shared between the gate, which fills it, and the caller, who passes it to a host.
std::shared_ptr<WebSocketInbox> WebGate::route(const std::string& service, uint16_t port) {
  auto inbox = std::make_shared<WebSocketInbox>();
  impl_->routes.push_back({service, port, inbox});
  return inbox;
}

bool WebGate::start(const std::string& bindAddress, uint16_t port, Pages pages,
                    const std::string& webFolder, std::string* error) {
  Impl& g = *impl_;
  g.pages = std::move(pages);
  g.folder = webFolder;
  beast::error_code ec;
  tcp::resolver resolver(g.io);
  auto found = resolver.resolve(bindAddress, std::to_string(port), ec);
  if (ec || found.empty()) {
    if (error) *error = "cannot resolve the address '" + bindAddress + "'";
    return false;
  }
  // Only the first address the name resolves to is tried.
  const tcp::endpoint at = *found.begin();
  g.acceptor.open(at.protocol(), ec);
  // Each step runs only if those before it succeeded, so ec still holds the first failure when it
  // is reported.
  if (!ec) g.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) g.acceptor.bind(at, ec);
  if (!ec) g.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = fmt::format("cannot bind {}:{}: {}", bindAddress, port, ec.message());
    beast::error_code ignored;
    // Leaves the acceptor closed, so start() can be called again with another port.
    g.acceptor.close(ignored);
    return false;
  }
  // Read back from the socket, since port 0 lets the system choose.
  g.port = g.acceptor.local_endpoint().port();
  // Before the thread starts: run() returns at once when the context has no work, and the pending
  // accept is that work.
  g.accept();
  g.thread = std::thread([&io = g.io] { io.run(); });
  return true;
}

void WebGate::stop() {
  Impl& g = *impl_;
  // Covers a gate that never started and a second call, such as the destructor's after an explicit
  // stop().
  if (!g.thread.joinable()) return;
  // Set first, so hosts stop posting work. Once the thread is joined, this thread alone may use
  // the links and the context.
  g.shared->stopped = true;
  g.io.stop();
  g.thread.join();
  // Connections a host still holds end now: their pending work finishes as cancelled, and
  // their hosts see them closed.
  beast::error_code ignored;
  g.acceptor.close(ignored);
  for (auto& weak : g.links)
    if (auto link = weak.lock()) link->abort();
  // A stopped context runs nothing until it is restarted. poll() then runs the handlers that are
  // ready, on this thread and without waiting, and these push the Closed events.
  g.io.restart();
  g.io.poll();
}

uint16_t WebGate::port() const {
  return impl_->port;
}

size_t WebGate::connections() const {
  return impl_->shared->open;
}

}  // namespace kostka::net
