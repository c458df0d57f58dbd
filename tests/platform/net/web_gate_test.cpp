// The web gate: a server's one HTTP port with its pages, the browser build's files, and
// WebSocket connections that reach a Host as peers with the same events and packets as ENet's.
#include "platform/net/web_gate.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/net/http_get.h"
#include "platform/net/transport.h"

namespace kostka::net {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using kostka::testing::httpExchange;

// The gate hands over the path with the query already cut off: a request for "/health?x=1" still
// matches "/health" here.
HttpReply pages(const std::string& path) {
  if (path == "/health") return HttpReply{200, "text/plain", "ok\n"};
  return HttpReply{404, "text/plain", "not found\n"};
}

// Lives as long as the test: the constructor lays out the files the requests ask for, the
// destructor clears them away. Declare it before the gate that serves it, so that the gate is gone
// first.
struct Folder {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kostka-web-gate-" + std::to_string(::getpid()));
  Folder() {
    std::filesystem::create_directories(dir / "sub");
    // Each stream is a temporary, closed and so flushed at the end of its statement; the contents
    // are on disk before any request.
    std::ofstream(dir / "index.html") << "<p>page</p>";
    std::ofstream(dir / "kostka.js") << "var x;";
    // This lies beside the served folder, not in it. The rows with ".." therefore name a file that
    // exists, and their 404 cannot come from its absence.
    std::ofstream(dir.parent_path() / "kostka-secret.txt") << "secret";
  }
  ~Folder() {
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir.parent_path() / "kostka-secret.txt");
  }
};

// Without a line break, find gives npos and the whole answer comes back, so a malformed reply
// shows up in the failed comparison.
std::string statusLine(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}
// Skips the four bytes of the blank line that ends the headers. An answer without one gives ""
// just as an empty body does, so the status line has to be checked as well.
std::string body(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

TEST(WebGate, AnswersLikeThePlainResponderAndServesTheFolder) {
  Folder folder;
  WebGate gate;
  std::string error;
  // Port 0 lets the system choose a free port; the requests then ask gate.port() for it.
  ASSERT_TRUE(gate.start("127.0.0.1", 0, pages, folder.dir.string(), &error)) << error;
  const struct {
    const char* what;
    std::string request, statusLine, body;
  } cases[] = {
      {"a page", "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "ok\n"},
      {"a query is not the path", "GET /health?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "ok\n"},
      {"head: no body", "HEAD /health HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", ""},
      {"the folder's page", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "<p>page</p>"},
      {"a file", "GET /kostka.js HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "var x;"},
      {"not there", "GET /nowhere HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "not found\n"},
      {"a folder is no file", "GET /sub HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "not found\n"},
      {"nothing above the folder", "GET /../kostka-secret.txt HTTP/1.1\r\n\r\n",
       "HTTP/1.1 404 Not Found", "not found\n"},
      {"nor through a sub-folder", "GET /sub/../../kostka-secret.txt HTTP/1.1\r\n\r\n",
       "HTTP/1.1 404 Not Found", "not found\n"},
      {"other methods", "POST /health HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed", "only GET and HEAD\n"},
      {"not a request", "hello\r\n\r\n", "HTTP/1.1 400 Bad Request", "bad request\n"},
      {"headers past 8 KiB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "bad request\n"},
      {"a WebSocket to no service",
       "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\n"
       "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
       "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       "HTTP/1.1 404 Not Found", "no such service\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = httpExchange(gate.port(), c.request);
    EXPECT_EQ(statusLine(answer), c.statusLine) << answer;
    EXPECT_EQ(body(answer), c.body);
  }
  EXPECT_NE(httpExchange(gate.port(), "GET /kostka.js HTTP/1.1\r\n\r\n")
                .find("Content-Type: text/javascript"),
            std::string::npos);
}

// A browser's end of a connection: blocking Beast calls.
struct Browser {
  // Declared before the stream, which is built on it and must be destroyed first.
  boost::asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  // Connects over TCP, then upgrades with the target, whose query carries the connection's data.
  // Either step throws on failure, which ends the test there.
  void open(uint16_t port, const std::string& target) {
    tcp::resolver resolver(io);
    boost::asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    // Beast sends text messages by default, and those must be valid UTF-8; packets are arbitrary
    // bytes.
    ws.binary(true);
    ws.handshake("127.0.0.1", target);
  }
  void send(std::vector<uint8_t> message) { ws.write(boost::asio::buffer(message)); }
  // Waits for one whole message. When the other side closes, ec becomes error::closed, the result
  // is empty and the code is in ws.reason().
  std::vector<uint8_t> read(beast::error_code& ec) {
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    auto d = buffer.data();
    auto* p = static_cast<const uint8_t*>(d.data());
    return {p, p + d.size()};
  }
};

// Services the host until an event of `type` comes, for at most two seconds.
NetEvent waitFor(Host& host, NetEvent::Type type) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<NetEvent> events;
  while (std::chrono::steady_clock::now() < end) {
    host.service(events, 5);
    // Events of other types, and those after the match in the same batch, are thrown away. Tests
    // must therefore wait for events in the order they happen.
    for (NetEvent& e : events)
      if (e.type == type) return e;
    events.clear();
  }
  // Does not stop the test: the caller goes on with a default event, so its later checks may fail
  // too.
  ADD_FAILURE() << "no event of type " << int(type);
  return {};
}

std::unique_ptr<Host> serverHost() {
  HostConfig cfg;
  cfg.bindAddress = "127.0.0.1";
  cfg.maxPeers = 8;
  return Host::create(cfg);
}

TEST(WebGate, AWebSocketIsAPeerOfItsServicesHost) {
  auto first = serverHost(), second = serverHost();
  ASSERT_TRUE(first && second);
  WebGate gate;
  // Both hosts share the service name "room" and differ only by port, which is what the "?port="
  // choice below relies on.
  first->acceptWebSockets(gate.route("room", first->port()));
  second->acceptWebSockets(gate.route("room", second->port()));
  std::string error;
  ASSERT_TRUE(gate.start("127.0.0.1", 0, pages, "", &error)) << error;

  // The path names the service and the data comes along; no port: the first host.
  Browser a;
  a.open(gate.port(), "/room?v=7");
  NetEvent connected = waitFor(*first, NetEvent::Type::Connected);
  EXPECT_EQ(connected.data, 7u);
  const PeerId peer = connected.peer;
  EXPECT_TRUE(first->connected(peer));
  EXPECT_EQ(first->peerCount(), 1u);
  EXPECT_NE(first->address(peer).find("127.0.0.1:"), std::string::npos);

  // A message is the channel byte and the packet, both ways; a broadcast reaches it too.
  a.send({1, 'h', 'i'});
  NetEvent got = waitFor(*first, NetEvent::Type::Received);
  EXPECT_EQ(got.peer, peer);
  EXPECT_EQ(got.channel, Channel::Unreliable);
  EXPECT_EQ(std::string(got.payload.begin(), got.payload.end()), "hi");
  const uint8_t packet[] = {'y', 'o'};
  ASSERT_TRUE(first->send(peer, Channel::Reliable, packet, sizeof packet));
  const PeerId everyone[] = {peer};
  // The length 1 sends only 'y', so this message can be told from the one before; the result
  // counts the peers it went to.
  EXPECT_EQ(first->send(std::span<const PeerId>(everyone), Channel::Unreliable, packet, 1), 1u);
  std::vector<NetEvent> events;
  // Gives the host a turn first, because the reads below block this thread and nothing else here
  // services it.
  first->service(events, 0);
  beast::error_code ec;
  EXPECT_EQ(a.read(ec), (std::vector<uint8_t>{0, 'y', 'o'}));
  EXPECT_EQ(a.read(ec), (std::vector<uint8_t>{1, 'y'}));

  // This side's disconnect: the browser reads 4000 + the code, the host its own code.
  first->disconnect(peer, 5);
  // Beast answers a close from within a read, so this read also completes the closing handshake.
  // The code 5 arrives as 4000 + 5 = 4005.
  a.read(ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(a.ws.reason().code, 4005);
  NetEvent gone = waitFor(*first, NetEvent::Type::Disconnected);
  EXPECT_EQ(gone.peer, peer);
  EXPECT_EQ(gone.data, 5u);
  EXPECT_FALSE(gone.timedOut);
  EXPECT_EQ(first->peerCount(), 0u);

  // "?port=" picks the host of that port; the browser's close code comes through.
  Browser b;
  b.open(gate.port(), "/room?v=2&port=" + std::to_string(second->port()));
  const PeerId other = waitFor(*second, NetEvent::Type::Connected).peer;
  // Blocks until the closing handshake is over, with no host serviced meanwhile. The host is then
  // told 4003 - 4000 = 3.
  b.ws.close(websocket::close_reason(4003));
  NetEvent left = waitFor(*second, NetEvent::Type::Disconnected);
  EXPECT_EQ(left.peer, other);
  EXPECT_EQ(left.data, 3u);

  // A connection that just breaks is one that stopped answering.
  Browser c;
  c.open(gate.port(), "/room");
  waitFor(*first, NetEvent::Type::Connected);
  // Closes the TCP socket beneath the WebSocket, so no close message and no code are sent.
  c.ws.next_layer().close();
  EXPECT_TRUE(waitFor(*first, NetEvent::Type::Disconnected).timedOut);
}

TEST(WebGate, AWebSocketKeepsToTheHostsLimits) {
  HostConfig cfg;
  cfg.bindAddress = "127.0.0.1";
  cfg.maxPeers = 8;
  // With room for 8 peers in all, only this limit can turn the second connection away.
  cfg.peersPerAddress = 1;
  auto host = Host::create(cfg);
  ASSERT_TRUE(host);
  WebGate gate;
  host->acceptWebSockets(gate.route("chat", host->port()));
  ASSERT_TRUE(gate.start("127.0.0.1", 0, pages, ""));
  Browser first, second;
  first.open(gate.port(), "/chat");
  // The first connection must hold its place before the second one comes, or it would be unclear
  // which is refused.
  waitFor(*host, NetEvent::Type::Connected);
  // One address, one connection: the second is closed and the host hears nothing of it.
  second.open(gate.port(), "/chat");
  std::vector<NetEvent> events;
  // Services the host for ten rounds without clearing the list, leaving time for an unwanted event
  // to appear.
  for (int i = 0; i < 10; ++i) host->service(events, 10);
  EXPECT_TRUE(events.empty());
  beast::error_code ec;
  // The handshake in open() succeeded, so the refusal reaches the browser as a close after the
  // upgrade, not as an HTTP error.
  second.read(ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(host->peerCount(), 1u);
}

}  // namespace
}  // namespace kostka::net
