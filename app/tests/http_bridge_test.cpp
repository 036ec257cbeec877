// The loopback bridge over real sockets: what it refuses (token, Host,
// Origin, malformed requests), commands through the real command thread,
// the event stream, dialogs from a scripted queue, and the page files.
#include "app/shell/http_bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/limits.h"
#include "app/tests/app_fixtures.h"
#include "app/tests/test_shell.h"
#include "fonts/index/font_scan.h"

namespace http_bridge_test {
namespace {

using namespace ofd::app;
using app_test_shell::TestShell;

// Dialogs answered from a queue the test fills; an empty queue rejects.
class ScriptedDialogs : public DialogPort {
 public:
  // The reply is called before show() returns and while mutex_ is held, so a reply that came back
  // into show() would deadlock. Every call answers exactly once.
  void show(std::string kind, nlohmann::json options, Reply reply) override {
    std::lock_guard lock(mutex_);
    // Recorded before the queue is looked at, so a dialog that gets the scripted rejection is in
    // the list too. An entry reads like "folder {}": the kind, a space, then the options as
    // compact JSON.
    seen.push_back(kind + " " + options.dump());
    if (answers.empty()) return reply({false, "\"no scripted answer\""});
    Answer next = answers.front();
    answers.pop_front();
    reply(next);
  }
  // Neither list is locked when a test touches it: tests fill answers before they send a request
  // and read seen only after the response is in.
  std::deque<Answer> answers;
  std::vector<std::string> seen;

 private:
  // Held for the whole of show(), so calls from several threads take their answers one after
  // another.
  std::mutex mutex_;
};

// The caller owns the returned descriptor and has to close it. A failed connect is recorded as a
// test failure, but the descriptor is still returned.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Thirty seconds without a byte makes recv fail, so a bridge that never answers ends in a failed
  // expectation and not in a hung test run.
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

// Reads until `until` appears or the connection ends.
std::string read_from(int fd, std::string_view until = {}) {
  std::string data;
  char buffer[4096];
  // With an empty marker this reads until the peer closes. The whole of data is searched each
  // time, so a marker split across two reads is still found. Bytes that arrive behind the marker
  // in the same read are returned as well and are gone for the next call.
  while (until.empty() || data.find(until) == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative value an error or the receive timeout. Both end the
    // read in the same way, and the caller gets whatever came before.
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// One request per connection. The response counts as complete when the bridge closes the socket,
// so this does not suit the event stream, which stays open; those tests use connect_to() and
// read_from() with a marker.
std::string exchange(std::uint16_t port, std::string_view request) {
  const int fd = connect_to(port);
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the whole test process.
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string response = read_from(fd);
  ::close(fd);
  return response;
}

// The prefix "HTTP/1.1 " is 9 characters and the code takes the next 3, hence the minimum of 12:
// "HTTP/1.1 403 ..." gives 403. An empty or foreign response gives 0, which no test expects, so it
// shows up as a plain mismatch.
int status_of(std::string_view response) {
  if (!response.starts_with("HTTP/1.1 ") || response.size() < 12) return 0;
  return std::stoi(std::string(response.substr(9, 3)));
}

// Splits at the first blank line and skips its 4 bytes. A response without one has no body here,
// and later blank lines stay part of the body.
std::string body_of(std::string_view response) {
  const std::size_t end = response.find("\r\n\r\n");
  return end == std::string_view::npos ? "" : std::string(response.substr(end + 4));
}

class BridgeTest : public ::testing::Test {
 protected:
  // The token is fixed so that the tests can spell it out in their raw requests. If the start
  // fails, the fatal assertion keeps the test body from running, so tests can use bridge_ without
  // a null check.
  void SetUp() override {
    auto started = HttpBridge::start(shell_.port(), dialogs_, "t0ken");
    ASSERT_TRUE(started.has_value()) << started.error();
    bridge_ = *started;
  }

  // The port is known only once the bridge has started, so the value is built on each call.
  std::string host() const { return fmt::format("127.0.0.1:{}", bridge_->port()); }

  // The extra text lands between Content-Length and the blank line, so it must consist of whole
  // header lines, each ending in \r\n. The length is counted in bytes, which matters for UTF-8
  // bodies.
  std::string post(std::string_view path, std::string_view body, std::string_view extra = "") {
    return exchange(bridge_->port(),
                    fmt::format("POST /t/t0ken/{} HTTP/1.1\r\nHost: {}\r\nContent-Type: application/json\r\n"
                                "Content-Length: {}\r\n{}\r\n{}",
                                path, host(), body.size(), extra, body));
  }

  // Members are destroyed in reverse order, so the fixture lets go of the bridge before the
  // dialogs and the shell it was started with. Keep bridge_ last.
  TestShell shell_;
  std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
  std::shared_ptr<HttpBridge> bridge_;
};

TEST_F(BridgeTest, RefusesWhatIsNotThePage) {
  struct Case {
    const char* what;
    const char* request;  // {host} and {port} are filled in
    int status;
  };
  // A failed token, Host or Origin check gives 403, while a request that cannot be read gives 400.
  // That is why a second Host line is a 400 although the first one is right.
  const Case cases[] = {
      {"no token", "GET /index.html HTTP/1.1\r\nHost: {host}\r\n\r\n", 403},
      {"wrong token", "GET /t/t0kex/index.html HTTP/1.1\r\nHost: {host}\r\n\r\n", 403},
      {"token prefix only", "GET /t/t0k/index.html HTTP/1.1\r\nHost: {host}\r\n\r\n", 403},
      {"token without slash", "GET /t/t0ken HTTP/1.1\r\nHost: {host}\r\n\r\n", 403},
      {"no token on the event stream", "GET /t//events HTTP/1.1\r\nHost: {host}\r\n\r\n", 403},
      {"no token on a command",
       "POST /invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nContent-Length: 2\r\n\r\n{}", 403},
      {"no Host", "GET /t/t0ken/index.html HTTP/1.1\r\n\r\n", 403},
      {"foreign Host (DNS rebinding)", "GET /t/t0ken/index.html HTTP/1.1\r\nHost: evil.example:{port}\r\n\r\n", 403},
      {"Host with another port", "GET /t/t0ken/index.html HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", 403},
      {"two Hosts", "GET /t/t0ken/index.html HTTP/1.1\r\nHost: {host}\r\nHost: evil.example\r\n\r\n", 400},
      {"foreign Origin on a command",
       "POST /t/t0ken/invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nOrigin: http://evil.example\r\n"
       "Content-Length: 2\r\n\r\n{}", 403},
      {"Origin of another port",
       "GET /t/t0ken/index.html HTTP/1.1\r\nHost: {host}\r\nOrigin: http://127.0.0.1:1\r\n\r\n", 403},
      {"Origin null", "GET /t/t0ken/events HTTP/1.1\r\nHost: {host}\r\nOrigin: null\r\n\r\n", 403},
      {"chunked body",
       "POST /t/t0ken/invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"bad request line", "GARBAGE\r\nHost: {host}\r\n\r\n", 400},
      {"bad Content-Length",
       "POST /t/t0ken/invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nContent-Length: 2x\r\n\r\n{}", 400},
      {"body over the limit",
       "POST /t/t0ken/invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nContent-Length: 999999999999\r\n\r\n", 413},
      {"other method", "DELETE /t/t0ken/index.html HTTP/1.1\r\nHost: {host}\r\n\r\n", 405},
      {"unknown file", "GET /t/t0ken/secret.txt HTTP/1.1\r\nHost: {host}\r\n\r\n", 404},
      {"path out of the page folder", "GET /t/t0ken/../../etc/passwd HTTP/1.1\r\nHost: {host}\r\n\r\n", 404},
      {"command body not JSON",
       "POST /t/t0ken/invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nContent-Length: 1\r\n\r\n{", 400},
  };
  for (const Case& c : cases) {
    std::string request = c.request;
    // Each pass replaces one 6-character placeholder, and the loop ends because the inserted text
    // never contains it. The "{}" bodies are not placeholders and go out unchanged.
    for (std::size_t at; (at = request.find("{host}")) != std::string::npos;) request.replace(at, 6, host());
    for (std::size_t at; (at = request.find("{port}")) != std::string::npos;)
      request.replace(at, 6, std::to_string(bridge_->port()));
    const std::string response = exchange(bridge_->port(), request);
    EXPECT_EQ(status_of(response), c.status) << c.what << "\n" << response;
    // Without these headers a browser does not let a page of another origin read the answer, so
    // refusals must not carry them either.
    EXPECT_EQ(response.find("Access-Control-"), std::string::npos) << c.what;
  }
  EXPECT_TRUE(dialogs_->seen.empty());
}

TEST_F(BridgeTest, AcceptsTheBridgeUnderEitherOfItsNames) {
  for (const std::string& name : {fmt::format("127.0.0.1:{}", bridge_->port()),
                                  fmt::format("localhost:{}", bridge_->port())}) {
    const std::string response = exchange(
        bridge_->port(),
        fmt::format("GET /t/t0ken/index.html HTTP/1.1\r\nHost: {0}\r\nOrigin: http://{0}\r\n\r\n", name));
    EXPECT_EQ(status_of(response), 200) << name;
  }
}

TEST_F(BridgeTest, ReadsARequestSentInPiecesAndRefusesOversizedHeaders) {
  // One byte per send, so the blank line that ends the headers arrives
  // split across reads.
  const std::string request =
      fmt::format("POST /t/t0ken/invoke/font_status HTTP/1.1\r\nHost: {}\r\nContent-Length: 2\r\n\r\n{{}}", host());
  // The connection is opened by hand because exchange() would send everything in one call.
  const int fd = connect_to(bridge_->port());
  for (const char byte : request) ASSERT_EQ(::send(fd, &byte, 1, MSG_NOSIGNAL), 1);
  const std::string response = read_from(fd);
  ::close(fd);
  EXPECT_EQ(status_of(response), 200) << response;

  // This request is complete and well formed; only the 20000 bytes of padding can be the reason
  // for its refusal.
  const std::string padded =
      fmt::format("GET /t/t0ken/index.html HTTP/1.1\r\nHost: {}\r\nX-Pad: {}\r\n\r\n", host(), std::string(20000, 'p'));
  EXPECT_EQ(status_of(exchange(bridge_->port(), padded)), 431);
}

TEST_F(BridgeTest, ServesThePageFilesWithTheirPolicy) {
  struct Case {
    const char* path;
    const char* type;
    const char* holds;
  };
  // The empty path gives the same page as index.html, and a query such as "?v=1" must not take
  // part in finding the file. The last column is text from the file itself, so a right type with
  // the wrong content still fails.
  const Case cases[] = {
      {"", "text/html; charset=utf-8", "<script src=\"bridge.js\">"},
      {"index.html", "text/html; charset=utf-8", "OrvaneOFD 批量转换工具"},
      {"bridge.js?v=1", "text/javascript; charset=utf-8", "window.ofd"},
      {"style.css", "text/css; charset=utf-8", "--blue: #0078d4"},
  };
  for (const Case& c : cases) {
    const std::string response =
        exchange(bridge_->port(), fmt::format("GET /t/t0ken/{} HTTP/1.1\r\nHost: {}\r\n\r\n", c.path, host()));
    EXPECT_EQ(status_of(response), 200) << c.path;
    EXPECT_NE(response.find(fmt::format("Content-Type: {}\r\n", c.type)), std::string::npos) << c.path;
    EXPECT_NE(response.find("Content-Security-Policy: default-src 'self';"), std::string::npos) << c.path;
    EXPECT_NE(body_of(response).find(c.holds), std::string::npos) << c.path;
  }
}

TEST_F(BridgeTest, CommandsAnswerTheirResultOrTheirErrorText) {
  struct Case {
    const char* what;
    const char* path;
    const char* body;
    int status;
    const char* holds;
  };
  // A command that fails answers 422 with its error text as the body. An unknown command takes the
  // same way as a known one that lacks an argument, so neither is a 404.
  const Case cases[] = {
      {"result", "invoke/get_startup", "{}", 200, "\"appVersion\":\"0.4.0\""},
      {"empty body reads as no arguments", "invoke/font_status", "", 200, "\"ready\":false"},
      {"unknown command", "invoke/no_such", "{}", 422, "\"Command no_such not found\""},
      {"missing argument", "invoke/setting_set", "{}", 422, "missing required key key"},
  };
  for (const Case& c : cases) {
    const std::string response = post(c.path, c.body);
    EXPECT_EQ(status_of(response), c.status) << c.what << "\n" << response;
    EXPECT_NE(body_of(response).find(c.holds), std::string::npos) << c.what << "\n" << response;
  }
  // post() has already written application/json, so this request has two Content-Type lines, and
  // the expected text about a bytes payload shows that the octet-stream one must take effect. "ab"
  // is not valid JSON, so reading it as JSON would give another error.
  const std::string raw = post("invoke/setting_set", "ab", "X-Unused: 1\r\nContent-Type: application/octet-stream\r\n");
  EXPECT_NE(raw.find("bytes payload"), std::string::npos) << raw;
}

TEST_F(BridgeTest, DialogsComeFromTheShellsDialogs) {
  // Each answer is a success flag and a text that is already JSON. The text comes back unchanged
  // as the response body, so a "null" answer arrives as the body null with status 200.
  dialogs_->answers = {{true, "[\"/a/b.ofd\"]"}, {true, "null"}};
  const std::string chosen = post("dialog/open", R"({"multiple":true})");
  EXPECT_EQ(status_of(chosen), 200);
  EXPECT_EQ(body_of(chosen), "[\"/a/b.ofd\"]");
  EXPECT_EQ(body_of(post("dialog/folder", "{}")), "null");
  EXPECT_EQ(status_of(post("dialog/save", "{}")), 422);  // the queue is empty
  // The bridge itself refuses a kind it does not know. The list checked below has three entries
  // for four requests, which shows that this one never got to show().
  const std::string unknown = post("dialog/format_disk", "{}");
  EXPECT_EQ(status_of(unknown), 422);
  EXPECT_EQ(body_of(unknown), "\"未知的对话框类型：format_disk\"");
  EXPECT_EQ(dialogs_->seen, (std::vector<std::string>{"open {\"multiple\":true}", "folder {}", "save {}"}));
}

TEST_F(BridgeTest, EventStreamDeliversEventsInOrder) {
  const int fd = connect_to(bridge_->port());
  const std::string request = fmt::format("GET /t/t0ken/events HTTP/1.1\r\nHost: {}\r\n\r\n", host());
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Waiting for the ready line makes sure the stream is open before the first emit. Nothing has
  // been emitted yet, so this read cannot swallow an event.
  const std::string head = read_from(fd, ": ready\n\n");
  EXPECT_NE(head.find("Content-Type: text/event-stream\r\n"), std::string::npos) << head;

  // The ordered type keeps "b" ahead of "a", where plain nlohmann::json would sort the keys. The
  // expected text also wants the Chinese character as raw UTF-8, not as an escape.
  bridge_->emit("batch-file", nlohmann::ordered_json{{"b", 1}, {"a", "文"}});
  bridge_->emit("batch-done", nullptr);
  // The marker is the end of the second event, so the exact comparison covers the order, the
  // framing and the absence of anything in between.
  EXPECT_EQ(read_from(fd, "batch-done\",\"payload\":null}\n\n"),
            "data: {\"event\":\"batch-file\",\"payload\":{\"b\":1,\"a\":\"文\"}}\n\n"
            "data: {\"event\":\"batch-done\",\"payload\":null}\n\n");
  ::close(fd);
  bridge_->emit("after-close", nullptr);  // a stream gone away is dropped, not fatal
}

TEST_F(BridgeTest, ClientCallsGetStartupAndHearsFontsReady) {
  // The stream is opened before the scan starts, so the event has a listener when it is sent.
  const int fd = connect_to(bridge_->port());
  const std::string request = fmt::format("GET /t/t0ken/events HTTP/1.1\r\nHost: {}\r\n\r\n", host());
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  read_from(fd, ": ready\n\n");

  EXPECT_NE(body_of(post("invoke/get_startup", "{}")).find("\"ready\":false"), std::string::npos);
  // The bridge is handed over as the receiver of the scan's event. The scan shows up as one entry
  // in scans() and is run by the test below, which fixes the moment at which the fonts become
  // ready.
  ASSERT_TRUE(ofd::fonts::spawn_font_scan(shell_.state().fonts, bridge_));
  ASSERT_EQ(shell_.scans().count(), 1u);
  shell_.scans().run(0);
  EXPECT_NE(read_from(fd, "\n\n").find("data: {\"event\":\"fonts-ready\",\"payload\":{"), std::string::npos);
  ::close(fd);
  // The same command that answered false before the scan now answers true, so a page that missed
  // the event can still learn the state by asking.
  EXPECT_NE(body_of(post("invoke/get_startup", "{}")).find("\"ready\":true"), std::string::npos);
}

// The checks come first: a request that fails one is refused as soon as
// its head is in, although the body it announces never comes.
TEST_F(BridgeTest, RefusesOnTheHeadWithoutWaitingForTheBody) {
  // None of these bodies is ever sent. The last head is also chunked, which gives 411 when the
  // Origin is right; 403 here shows that the Origin check comes before the body rules.
  const char* heads[] = {
      "POST /t/wrong/invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nContent-Length: 30000000\r\n\r\n",
      "POST /t/t0ken/invoke/get_startup HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 100\r\n\r\n",
      "POST /t/t0ken/invoke/get_startup HTTP/1.1\r\nHost: {host}\r\nOrigin: http://evil.example\r\n"
      "Transfer-Encoding: chunked\r\n\r\n",
  };
  for (const char* head : heads) {
    std::string request = head;
    for (std::size_t at; (at = request.find("{host}")) != std::string::npos;) request.replace(at, 6, host());
    // A bridge that waited for the body would leave this read without a 403.
    EXPECT_EQ(status_of(exchange(bridge_->port(), request)), 403) << head;
  }
}

// Heads that never finish are dropped after the head timeout, and however
// many of them wait, the page's own requests still get through.
TEST(BridgeSlowClients, CannotHoldTheBridge) {
  TestShell shell;
  // No dialog is asked for here, so null stands in for the dialogs. The short head timeout keeps
  // the test quick.
  auto started = HttpBridge::start(shell.port(), nullptr, "t0ken",
                                   BridgeLimits{.head_timeout = std::chrono::milliseconds(300)});
  ASSERT_TRUE(started.has_value()) << started.error();
  std::shared_ptr<HttpBridge> bridge = *started;
  const std::string host = fmt::format("127.0.0.1:{}", bridge->port());

  const int slow = connect_to(bridge->port());
  // The text stops after the Host line. Without the blank line the head is never complete, however
  // correct the rest is.
  const std::string partial = fmt::format("GET /t/t0ken/index.html HTTP/1.1\r\nHost: {}\r\n", host);
  ::send(slow, partial.data(), partial.size(), MSG_NOSIGNAL);
  // This read has no marker and ends when the bridge closes the connection, so the 408 is checked
  // together with the close.
  EXPECT_EQ(status_of(read_from(slow)), 408) << "the connection is answered and closed";
  ::close(slow);

  std::vector<int> idle;
  // Enough connections to take up both limits at once, so the page's request below arrives when
  // the bridge is as full as these clients can make it.
  for (std::size_t i = 0; i < limits::kBridgeConnections + limits::kBridgePendingConnections; ++i) {
    idle.push_back(connect_to(bridge->port()));
    ::send(idle.back(), partial.data(), partial.size(), MSG_NOSIGNAL);
  }
  const std::string page =
      exchange(bridge->port(), fmt::format("GET /t/t0ken/index.html HTTP/1.1\r\nHost: {}\r\n\r\n", host));
  EXPECT_EQ(status_of(page), 200);
  for (int fd : idle) ::close(fd);
}

// A dialog the shell never answers (its main loop has ended) does not keep
// stop() waiting; the connection is closed, nothing is left behind.
TEST(BridgeStop, DoesNotWaitForADialogThatNeverAnswers) {
  // Keeps each reply without calling it, so the request behind it stays open for as long as the
  // test wants.
  class SilentDialogs : public DialogPort {
   public:
    void show(std::string, nlohmann::json, Reply reply) override {
      std::lock_guard lock(mutex);
      kept.push_back(std::move(reply));
      shown.notify_all();
    }
    std::mutex mutex;
    std::condition_variable shown;
    std::vector<Reply> kept;
  };
  auto dialogs = std::make_shared<SilentDialogs>();
  TestShell shell;
  auto started = HttpBridge::start(shell.port(), dialogs, "t0ken");
  ASSERT_TRUE(started.has_value()) << started.error();
  std::shared_ptr<HttpBridge> bridge = *started;
  const int fd = connect_to(bridge->port());
  const std::string request = fmt::format(
      "POST /t/t0ken/dialog/open HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Length: 2\r\n\r\n{{}}", bridge->port());
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  {
    // stop() must meet a request that is already waiting for its dialog. The predicate also covers
    // a show() that ran before this wait began.
    std::unique_lock lock(dialogs->mutex);
    dialogs->shown.wait(lock, [&] { return !dialogs->kept.empty(); });
  }
  bridge->stop();
  // An empty string means the connection ended without a single byte, not even a status line.
  EXPECT_EQ(read_from(fd), "") << "closed without an answer";
  ::close(fd);
  bridge.reset();
  // The replies are dropped only after stop() has returned and the test has released its bridge,
  // so stop() cannot have been helped by an answer or by a dropped reply.
  std::lock_guard lock(dialogs->mutex);
  dialogs->kept.clear();  // the waiting thread now ends on its own
}

// The page's chooser: names of folders and files, sorted, never contents;
// a name that is not UTF-8 is counted, not sent; a folder that cannot be
// read is an error text.
TEST_F(BridgeTest, BrowseListsNamesOnly) {
  app_fixtures::TempDir dir;
  // Created in reverse, so the order of creation cannot pass for the sorted order expected below.
  std::filesystem::create_directories(dir / "b-folder");
  std::filesystem::create_directories(dir / "a-folder");
  app_fixtures::write_file(dir / "z.ofd", "secret contents");
  app_fixtures::write_file(dir / "文档.pdf", "x");
  // 0xB0 cannot begin a UTF-8 character, so this name cannot be put into JSON text. It is the 1
  // under "unlisted".
  app_fixtures::write_file(dir / "gbk-\xB0\xA1.ofd", "x");
  // The path goes into a-folder and back out, and the answer must name the folder itself, without
  // the "..".
  const std::string listed = post("browse", nlohmann::json{{"path", (dir / "a-folder/..").string()}}.dump());
  EXPECT_EQ(status_of(listed), 200) << listed;
  EXPECT_EQ(nlohmann::json::parse(body_of(listed)),
            nlohmann::json({{"path", dir.path().string()},
                            {"parent", dir.path().parent_path().string()},
                            {"folders", {"a-folder", "b-folder"}},
                            {"files", {"z.ofd", "文档.pdf"}},
                            {"unlisted", 1}}));
  EXPECT_EQ(body_of(listed).find("secret"), std::string::npos);
  // The root has no parent and says so with an empty string, so going up ends there.
  EXPECT_EQ(nlohmann::json::parse(body_of(post("browse", R"({"path":"/"})")))["parent"], "");

  const std::string missing = post("browse", nlohmann::json{{"path", (dir / "none").string()}}.dump());
  EXPECT_EQ(status_of(missing), 422);
  EXPECT_TRUE(nlohmann::json::parse(body_of(missing)).get<std::string>().starts_with("无法打开文件夹："))
      << body_of(missing);
  // Browsing needs the token like any other request; the wrong one gives 403 before any folder is
  // read.
  EXPECT_EQ(status_of(exchange(bridge_->port(),
                               fmt::format("POST /t/other/browse HTTP/1.1\r\nHost: {}\r\nContent-Length: 2\r\n\r\n{{}}",
                                           host()))),
            403);
}

// 64 hex digits stand for 32 bytes. Lower-case hex also needs no escaping in the URL path that
// carries the token.
TEST(BridgeToken, IsFreshAndHex) {
  auto a = new_bridge_token();
  auto b = new_bridge_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace http_bridge_test
