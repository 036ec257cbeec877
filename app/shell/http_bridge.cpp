// One thread accepts; each connection gets a detached thread of its own that
// reads one request, checks it, and answers it (the event stream's thread
// then stays until its client leaves). stop() ends the accept loop, shuts
// every open connection down and waits until the last thread has left, so
// nothing outlives the bridge.
//
// The parser reads only what the page sends: a request line, headers, and
// a body of Content-Length bytes. Chunked bodies are refused (411), and so
// is anything past the header and body limits (limits.h).
#include "app/shell/http_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "app/limits.h"
#include "app/shell/embedded_files.h"
#include "base/ascii.h"

namespace ofd::app {
namespace {

struct Request {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Response {
  int status = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string body;
  bool policy = false;  // a page file: send the content security policy
};

std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 422: return "Unprocessable Content";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string head_of(int status, std::string_view type, std::size_t length, bool policy) {
  std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
      "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
      "Referrer-Policy: no-referrer\r\nConnection: close\r\n",
      status, reason_of(status), type, length);
  if (policy) head += fmt::format("Content-Security-Policy: {}\r\n", kContentSecurityPolicy);
  return head + "\r\n";
}

void send_response(int fd, const Response& r) {
  (void)send_all(fd, head_of(r.status, r.type, r.body.size(), r.policy) + r.body);
}

Response plain(int status, std::string text) { return {status, "text/plain; charset=utf-8", std::move(text)}; }

std::string_view trim_header_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

using Deadline = std::chrono::steady_clock::time_point;

// Appends the next bytes the client sends to `data`; false when it has
// closed, failed, or not sent them by `deadline`.
bool receive_more(int fd, std::string& data, Deadline deadline) {
  char buffer[8192];
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

// Reads one request; a refusal as the response to send instead. The whole
// request must arrive within the read timeout, so a client that sends a
// byte now and then cannot hold the connection's thread.
std::expected<Request, Response> read_request(int fd) {
  const Deadline deadline = std::chrono::steady_clock::now() + limits::kBridgeReadTimeout;
  std::string data;
  std::size_t head_end = std::string::npos;
  std::size_t searched = 0;  // no "\r\n\r\n" starts before this offset
  while ((head_end = data.find("\r\n\r\n", searched)) == std::string::npos) {
    if (data.size() > limits::kBridgeHeaderBytes) return std::unexpected(plain(431, "headers too large"));
    searched = data.size() < 3 ? 0 : data.size() - 3;
    if (!receive_more(fd, data, deadline)) return std::unexpected(Response{0});
  }
  if (head_end > limits::kBridgeHeaderBytes) return std::unexpected(plain(431, "headers too large"));

  Request request;
  std::string_view head(data.data(), head_end);
  const std::size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1 || !line.substr(sp2 + 1).starts_with("HTTP/1."))
    return std::unexpected(plain(400, "bad request line"));
  request.method = std::string(line.substr(0, sp1));
  request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));

  std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(plain(400, "bad header"));
    std::string name = base::ascii_lower(field.substr(0, colon));
    // A second Host or Origin could make two readers of the request see
    // different values; such a request is not ours.
    if (request.headers.contains(name) && (name == "host" || name == "origin" || name == "content-length"))
      return std::unexpected(plain(400, "repeated header"));
    request.headers[name] = std::string(trim_header_space(field.substr(colon + 1)));
  }

  if (request.headers.contains("transfer-encoding")) return std::unexpected(plain(411, "length required"));
  std::size_t length = 0;
  if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
    const std::string& text = it->second;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
      return std::unexpected(plain(400, "bad content length"));
    if (length > limits::kBridgeBodyBytes) return std::unexpected(plain(413, "body too large"));
  }
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    if (!receive_more(fd, request.body, deadline)) return std::unexpected(Response{0});
  }
  if (request.body.size() > length) return std::unexpected(plain(400, "body longer than its length"));
  return request;
}

bool same_text(std::string_view a, std::string_view b) {
  // Constant in the position of the first difference, so the time of a
  // refusal tells nothing about how much of a guessed token was right.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Response from_answer(const Answer& answer) {
  return {answer.ok ? 200 : 422, "application/json; charset=utf-8", answer.json};
}

Answer wait_for(const std::function<void(Reply)>& send) {
  auto done = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = done->get_future();
  send([done](Answer a) { done->set_value(std::move(a)); });
  return answer.get();
}

Answer rejection(std::string_view text) { return {false, nlohmann::json(std::string(text)).dump()}; }

}  // namespace

struct HttpBridge::Impl {
  CommandPort& commands;
  std::shared_ptr<DialogPort> dialogs;
  std::string token;
  int listen_fd = -1;
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;

  std::mutex mutex;
  std::condition_variable idle;
  std::set<int> open;     // every connection being served
  std::set<int> streams;  // the event streams among them
  bool stopping = false;

  Impl(CommandPort& c, std::shared_ptr<DialogPort> d, std::string t)
      : commands(c), dialogs(std::move(d)), token(std::move(t)) {}

  void accept_loop();
  void serve(int fd);
  Response route(int fd, const Request& request, bool& streaming);
  std::optional<Response> refusal(const Request& request) const;
};

std::optional<Response> HttpBridge::Impl::refusal(const Request& request) const {
  const std::string ip_host = fmt::format("127.0.0.1:{}", port);
  const std::string name_host = fmt::format("localhost:{}", port);
  auto host = request.headers.find("host");
  if (host == request.headers.end() || (host->second != ip_host && host->second != name_host))
    return plain(403, "foreign host");
  if (auto origin = request.headers.find("origin"); origin != request.headers.end()) {
    if (origin->second != "http://" + ip_host && origin->second != "http://" + name_host)
      return plain(403, "foreign origin");
  }
  const std::string_view prefix = "/t/";
  std::string_view target = request.target;
  if (!target.starts_with(prefix)) return plain(403, "token required");
  target.remove_prefix(prefix.size());
  const std::size_t slash = target.find('/');
  if (slash == std::string_view::npos || !same_text(target.substr(0, slash), token))
    return plain(403, "token required");
  return std::nullopt;
}

Response HttpBridge::Impl::route(int fd, const Request& request, bool& streaming) {
  std::string_view path = request.target;
  path.remove_prefix(3 + token.size() + 1);  // "/t/" token "/"
  if (const std::size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (path.empty()) path = kStartPage;

  if (request.method == "GET" && path == "events") {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\n\r\n: ready\n\n";
    std::lock_guard lock(mutex);
    if (!send_all(fd, head)) return Response{0};
    streams.insert(fd);
    streaming = true;
    return Response{0};
  }
  if (request.method == "GET") {
    const EmbeddedFile* file = lookup_embedded_file(path);
    if (!file) return plain(404, "not found");
    return {200, std::string(media_type_of(file->name)),
            std::string(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()), true};
  }
  if (request.method != "POST") return plain(405, "method not allowed");

  const bool raw = request.headers.contains("content-type") &&
                   request.headers.at("content-type").starts_with("application/octet-stream");
  auto payload = [&]() -> std::optional<CallPayload> {
    if (raw) return CallPayload(RawBody(request.body.begin(), request.body.end()));
    if (request.body.empty()) return CallPayload(nlohmann::json::object());
    auto parsed = nlohmann::json::parse(request.body, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return CallPayload(std::move(parsed));
  };

  if (path.starts_with("invoke/")) {
    std::string command(path.substr(7));
    auto args = payload();
    if (!args) return plain(400, "body is not JSON");
    return from_answer(wait_for([&](Reply reply) {
      commands.invoke({std::move(command), std::move(*args)}, std::move(reply));
    }));
  }
  if (path.starts_with("dialog/")) {
    std::string kind(path.substr(7));
    auto args = payload();
    if (!args || !std::holds_alternative<nlohmann::json>(*args)) return plain(400, "body is not JSON");
    if (!is_dialog_kind(kind)) return from_answer(rejection(fmt::format(fmt::runtime(kDialogUnknown), kind)));
    if (!dialogs) return from_answer(rejection(kDialogUnavailable));
    return from_answer(wait_for([&](Reply reply) {
      dialogs->show(std::move(kind), std::get<nlohmann::json>(std::move(*args)), std::move(reply));
    }));
  }
  return plain(404, "not found");
}

void HttpBridge::Impl::serve(int fd) {
  timeval timeout{limits::kBridgeReadTimeout.count(), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  bool streaming = false;
  auto request = read_request(fd);
  Response response;
  if (!request) {
    response = request.error();
  } else if (auto refused = refusal(*request)) {
    response = *refused;
  } else {
    response = route(fd, *request, streaming);
  }
  if (response.status != 0) send_response(fd, response);

  if (streaming) {
    // The stream stays until its client leaves or the bridge stops; what
    // the client sends meanwhile is ignored.
    char sink[256];
    for (;;) {
      const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
      if (n > 0) continue;
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        std::lock_guard lock(mutex);
        if (stopping) break;
        continue;
      }
      break;
    }
  }
  std::lock_guard lock(mutex);
  streams.erase(fd);
  open.erase(fd);
  ::close(fd);
  idle.notify_all();
}

void HttpBridge::Impl::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::unique_lock lock(mutex);
    if (stopping || open.size() >= limits::kBridgeConnections) {
      lock.unlock();
      send_response(fd, plain(503, "busy"));
      ::close(fd);
      continue;
    }
    open.insert(fd);
    lock.unlock();
    std::thread([this, fd] { serve(fd); }).detach();
  }
}

HttpBridge::HttpBridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpBridge::~HttpBridge() { stop(); }

std::expected<std::shared_ptr<HttpBridge>, std::string> HttpBridge::start(
    CommandPort& commands, std::shared_ptr<DialogPort> dialogs, std::string token) {
  if (token.empty()) {
    auto fresh = new_bridge_token();
    if (!fresh) return std::unexpected(fresh.error());
    token = std::move(*fresh);
  }
  auto impl = std::make_unique<Impl>(commands, std::move(dialogs), std::move(token));
  auto failed = [&](std::string_view what) {
    std::string text = fmt::format(fmt::runtime(kBridgeBindFailed), fmt::format("{}: {}", what, std::strerror(errno)));
    if (impl->listen_fd >= 0) ::close(impl->listen_fd);
    for (int fd : impl->wake)
      if (fd >= 0) ::close(fd);
    return std::unexpected(std::move(text));
  };
  impl->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl->listen_fd < 0) return failed("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  if (::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return failed("bind");
  if (::listen(impl->listen_fd, 16) != 0) return failed("listen");
  socklen_t size = sizeof address;
  if (::getsockname(impl->listen_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return failed("getsockname");
  impl->port = ntohs(address.sin_port);
  if (::pipe2(impl->wake, O_CLOEXEC) != 0) return failed("pipe");
  Impl* raw = impl.get();
  raw->acceptor = std::thread([raw] { raw->accept_loop(); });
  return std::shared_ptr<HttpBridge>(new HttpBridge(std::move(impl)));
}

void HttpBridge::stop() {
  Impl& b = *impl_;
  {
    std::lock_guard lock(b.mutex);
    if (b.stopping) return;
    b.stopping = true;
  }
  const char byte = 1;
  (void)!::write(b.wake[1], &byte, 1);
  b.acceptor.join();
  std::unique_lock lock(b.mutex);
  for (int fd : b.open) ::shutdown(fd, SHUT_RDWR);
  b.idle.wait(lock, [&] { return b.open.empty(); });
  ::close(b.listen_fd);
  ::close(b.wake[0]);
  ::close(b.wake[1]);
}

std::uint16_t HttpBridge::port() const { return impl_->port; }
const std::string& HttpBridge::token() const { return impl_->token; }

std::string HttpBridge::page_url() const {
  return fmt::format("http://127.0.0.1:{}/t/{}/{}", impl_->port, impl_->token, kStartPage);
}

void HttpBridge::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  const std::string frame = "data: " + message.dump() + "\n\n";
  std::lock_guard lock(impl_->mutex);
  for (int fd : impl_->streams)
    if (!send_all(fd, frame)) ::shutdown(fd, SHUT_RDWR);  // its thread removes it
}

std::expected<std::string, std::string> new_bridge_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fmt::format("getrandom: {}", std::strerror(errno)));
    got += static_cast<std::size_t>(n);
  }
  std::string token;
  for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

}  // namespace ofd::app
