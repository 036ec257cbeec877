// One thread accepts and reads every request's head (http_request.h) from
// non-blocking sockets, checks it, and hands each checked request to a
// detached thread of its own that reads the body and answers it (the event
// stream's thread then stays until its client leaves). stop() ends the
// accept loop, shuts every open connection down and waits a short while
// for their threads; each thread holds the bridge's state, so one that
// still waits for an answer frees nothing under the others.
#include "app/shell/http_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/shell/embedded_files.h"
#include "app/shell/folder_listing.h"
#include "app/shell/http_request.h"
#include "base/random_bytes.h"

namespace ofd::app {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

struct Response {
  // 0 means that serve() sends nothing: the connection just closes, or it has become an event
  // stream.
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
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 422: return "Unprocessable Content";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    // An unlisted status still makes a well-formed status line; clients act on the number, not on
    // the phrase.
    default: return "Error";
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL a client that has gone would raise SIGPIPE, which ends the process by
    // default.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send timeout set on the socket also ends up here, as a negative result with EAGAIN, so a
    // client that stops reading counts as failed.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string head_of(int status, std::string_view type, std::size_t length, bool policy) {
  // Each connection carries one request, which "Connection: close" tells the client. The length
  // counts bytes, not characters.
  std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
      "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
      "Referrer-Policy: no-referrer\r\nConnection: close\r\n",
      status, reason_of(status), type, length);
  if (policy) head += fmt::format("Content-Security-Policy: {}\r\n", kContentSecurityPolicy);
  // The empty line ends the head, so it is added last, after the optional policy header.
  return head + "\r\n";
}

std::string response_bytes(const Response& r) { return head_of(r.status, r.type, r.body.size(), r.policy) + r.body; }

void send_response(int fd, const Response& r) { (void)send_all(fd, response_bytes(r)); }

// From the accepting thread, on a non-blocking socket: what fits goes, the
// rest is dropped with the connection (refusals are a few hundred bytes).
void send_refusal(int fd, const Response& r) {
  const std::string bytes = response_bytes(r);
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

Response plain(int status, std::string text) { return {status, "text/plain; charset=utf-8", std::move(text)}; }

// Appends the next bytes the client sends to `data`; false when it has
// closed, failed, or not sent them by `deadline`.
bool receive_more(int fd, std::string& data, Deadline deadline) {
  char buffer[8192];
  for (;;) {
    // Worked out anew on each round, so interrupted or empty wake-ups do not extend the deadline.
    // Rounding up keeps a last fraction of a millisecond from counting as zero.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

bool same_text(std::string_view a, std::string_view b) {
  // Constant in the position of the first difference, so the time of a
  // refusal tells nothing about how much of a guessed token was right.
  if (a.size() != b.size()) return false;
  // Differing bits collect in diff and stay set: 'a' ^ 'b' is 0x61 ^ 0x62 = 0x03, and no later
  // equal pair clears it.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Response from_answer(const Answer& answer) {
  // A rejected command is 422 with a JSON body, which the page can tell from the bridge's own
  // refusals in plain text.
  return {answer.ok ? 200 : 422, "application/json; charset=utf-8", answer.json};
}

Answer rejection(std::string_view text) {
  // The text may hold bytes taken straight from a request's path. With the default handler dump()
  // would throw on invalid UTF-8; "replace" puts U+FFFD there.
  return {false, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// Sends one call and waits for its answer. A back end that drops the reply
// without calling it (it was torn down) answers a rejection.
Answer wait_for(const std::function<void(Reply)>& send) {
  auto done = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = done->get_future();
  send([done](Answer a) {
    try {
      done->set_value(std::move(a));
    } catch (const std::future_error&) {
      // answered twice: the first answer stands
    }
  });
  try {
    // Blocks this connection's own thread without a time limit, since a dialog stays open as long
    // as the user leaves it. That is why stop() bounds its wait for connection threads.
    return answer.get();
  } catch (const std::future_error&) {
    return rejection("no answer");
  }
}

// A connection whose head is still arriving.
struct Pending {
  // A plain number that nothing closes by itself: whoever takes a Pending must close it or pass it
  // on.
  int fd = -1;
  Deadline head_deadline;
  // Counted from the accept like head_deadline, so it covers head and body together and a slow
  // head leaves less time for the body.
  Deadline read_deadline;
  HttpRequestReader reader;
};

}  // namespace

// State shared by the accepting thread, the connection threads and the callers of HttpBridge. Each
// connection thread holds a shared_ptr to it, so it can outlive the HttpBridge when stop() runs
// out of time.
struct HttpBridge::Impl : std::enable_shared_from_this<HttpBridge::Impl> {
  // Only a reference: the owner must keep it alive until stop() has returned. begin_call() lets no
  // call in after that.
  CommandPort& commands;
  std::shared_ptr<DialogPort> dialogs;
  std::string token;
  BridgeLimits limits;
  int listen_fd = -1;
  // A pipe: accept_loop() polls the read end [0], and stop() writes to [1] to wake it.
  int wake[2] = {-1, -1};
  // Set before the accepting thread starts and not changed afterwards, so it is read without the
  // lock.
  std::uint16_t port = 0;
  std::thread acceptor;

  // Guards open, streams, stopping and calling, and is held for writes to event streams so that
  // frames do not mix.
  std::mutex mutex;
  // Signalled when a call has been handed over and when a connection is gone; stop() waits for the
  // one and then for the other.
  std::condition_variable idle;
  std::set<int> open;     // every connection a thread serves
  std::set<int> streams;  // the event streams among them
  // Goes from false to true once and is never reset: a stopped bridge cannot be started again.
  bool stopping = false;

  Impl(CommandPort& c, std::shared_ptr<DialogPort> d, std::string t, BridgeLimits l)
      : commands(c), dialogs(std::move(d)), token(std::move(t)), limits(l) {}
  ~Impl() {
    // May run on a connection thread, if that one holds the last reference. No client socket is
    // left by then, because each serving thread closes its own before it lets go.
    if (listen_fd >= 0) ::close(listen_fd);
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }

  void accept_loop();
  // The head is in: check it, then refuse it or hand it to a thread.
  void dispatch(Pending pending);
  void serve(int fd, HttpRequestReader reader, Deadline deadline);
  // Expects a request that refusal() has passed. Sets `streaming` when the connection became an
  // event stream, which serve() must then keep open.
  Response route(int fd, const HttpRequest& request, bool& streaming);
  std::optional<Response> refusal(const HttpRequest& request) const;
  // A call is about to reach the back end: false once stopping, so nothing
  // new reaches it after stop(); end_call() once the call is handed over
  // (a CommandPort or DialogPort returns at once).
  bool begin_call();
  void end_call();
  // Calls between begin_call() and end_call(): those on their way into the back end, not those
  // waiting for an answer.
  std::size_t calling = 0;
};

std::optional<Response> HttpBridge::Impl::refusal(const HttpRequest& request) const {
  // The Host must match with its port. A browser sends the name it was given, so a foreign name
  // that resolves to the loopback address is turned away here although it reached the socket.
  const std::string ip_host = fmt::format("127.0.0.1:{}", port);
  const std::string name_host = fmt::format("localhost:{}", port);
  auto host = request.headers.find("host");
  if (host == request.headers.end() || (host->second != ip_host && host->second != name_host))
    return plain(403, "foreign host");
  // A missing Origin passes, since browsers leave it out of ordinary same-origin GET requests; one
  // that is present must be the bridge's own.
  if (auto origin = request.headers.find("origin"); origin != request.headers.end()) {
    if (origin->second != "http://" + ip_host && origin->second != "http://" + name_host)
      return plain(403, "foreign origin");
  }
  const std::string_view prefix = "/t/";
  std::string_view target = request.target;
  if (!target.starts_with(prefix)) return plain(403, "token required");
  target.remove_prefix(prefix.size());
  // For "/t/abc/events" what remains is "abc/events" and the token ends at 3. The slash is
  // required even with nothing behind it, because route() removes it without looking.
  const std::size_t slash = target.find('/');
  if (slash == std::string_view::npos || !same_text(target.substr(0, slash), token))
    return plain(403, "token required");
  return std::nullopt;
}

bool HttpBridge::Impl::begin_call() {
  std::lock_guard lock(mutex);
  // Checked under the same lock in which stop() sets the flag, so a call is either counted before
  // stop() looks or not made at all.
  if (stopping) return false;
  ++calling;
  return true;
}

void HttpBridge::Impl::end_call() {
  std::lock_guard lock(mutex);
  --calling;
  idle.notify_all();
}

Response HttpBridge::Impl::route(int fd, const HttpRequest& request, bool& streaming) {
  std::string_view path = request.target;
  // Stays within the target because refusal() has matched exactly this prefix: with token "abc" 7
  // characters go and "/t/abc/events?x=1" leaves "events?x=1".
  path.remove_prefix(3 + token.size() + 1);  // "/t/" token "/"
  if (const std::size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  if (path.empty()) path = kStartPage;

  if (request.method == "GET" && path == "events") {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\n\r\n: ready\n\n";
    // Held from the stream's head until the stream is listed, so emit() cannot put a frame before
    // the head and stop() cannot slip in between.
    std::lock_guard lock(mutex);
    if (stopping || !send_all(fd, head)) return Response{0};
    streams.insert(fd);
    streaming = true;
    return Response{0};
  }
  if (request.method == "GET") {
    // Names are compared whole with the embedded table and nothing is read from disk, so a path
    // with ".." in it is just an unknown name.
    const EmbeddedFile* file = lookup_embedded_file(path);
    if (!file) return plain(404, "not found");
    return {200, std::string(media_type_of(file->name)),
            std::string(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()), true};
  }
  if (request.method != "POST") return plain(405, "method not allowed");

  // Compared by its start, so parameters after the media type do no harm.
  const bool raw = request.headers.contains("content-type") &&
                   request.headers.at("content-type").starts_with("application/octet-stream");
  auto payload = [&]() -> std::optional<CallPayload> {
    if (raw) return CallPayload(RawBody(request.body.begin(), request.body.end()));
    // A command without arguments may come with an empty body, which the parser would reject; it
    // is taken as {}.
    if (request.body.empty()) return CallPayload(nlohmann::json::object());
    // With exceptions off, bad JSON gives a discarded value, which becomes the 400 of the callers
    // below.
    auto parsed = nlohmann::json::parse(request.body, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return CallPayload(std::move(parsed));
  };

  if (path.starts_with("invoke/")) {
    std::string command(path.substr(7));
    auto args = payload();
    if (!args) return plain(400, "body is not JSON");
    // Taken only after the body is parsed, so stop() never waits for parsing. Once stopping, the
    // client gets no answer, only a closed connection.
    if (!begin_call()) return Response{0};
    return from_answer(wait_for([&](Reply reply) {
      commands.invoke({std::move(command), std::move(*args)}, std::move(reply));
      // Ends the call as soon as it is handed over, not when it is answered; otherwise stop()
      // would wait for the longest running command.
      end_call();
    }));
  }
  if (path.starts_with("dialog/")) {
    std::string kind(path.substr(7));
    auto args = payload();
    // A body sent as application/octet-stream is refused too, since dialog options must be JSON.
    if (!args || !std::holds_alternative<nlohmann::json>(*args)) return plain(400, "body is not JSON");
    if (!is_dialog_kind(kind)) return from_answer(rejection(fmt::format(fmt::runtime(kDialogUnknown), kind)));
    if (!dialogs) return from_answer(rejection(kDialogUnavailable));
    if (!begin_call()) return Response{0};
    return from_answer(wait_for([&](Reply reply) {
      dialogs->show(std::move(kind), std::get<nlohmann::json>(std::move(*args)), std::move(reply));
      end_call();
    }));
  }
  if (path == "browse") {
    auto args = payload();
    if (!args || !std::holds_alternative<nlohmann::json>(*args)) return plain(400, "body is not JSON");
    const nlohmann::json& object = std::get<nlohmann::json>(*args);
    // A body that is no object, or whose "path" is missing or no string, gives an empty folder
    // name, for which list_folder() starts at the home folder.
    const auto where = object.is_object() ? object.find("path") : object.end();
    const std::string folder = where != object.end() && where->is_string() ? where->get<std::string>() : "";
    auto listing = list_folder(folder);
    if (!listing) return from_answer(rejection(listing.error()));
    // The entries are valid UTF-8, but the folder's own path need not be, so bad bytes are
    // replaced here as well.
    return from_answer({true, folder_listing_json(*listing).dump(-1, ' ', false,
                                                                  nlohmann::json::error_handler_t::replace)});
  }
  return plain(404, "not found");
}

// Runs on a thread of its own and owns fd until the end, where it is closed whatever happened to
// the request.
void HttpBridge::Impl::serve(int fd, HttpRequestReader reader, Deadline deadline) {
  std::string more;
  while (reader.stage() == HttpRequestReader::Stage::Body) {
    more.clear();
    // On a timeout or a closed client the stage is still Body, so neither branch below applies,
    // the status stays 0 and nothing is sent.
    if (!receive_more(fd, more, deadline)) break;
    reader.feed(more);
  }
  bool streaming = false;
  Response response{0};
  if (reader.stage() == HttpRequestReader::Stage::Refused) {
    response = plain(reader.refusal().status, reader.refusal().text);
  } else if (reader.stage() == HttpRequestReader::Stage::Done) {
    response = route(fd, reader.request(), streaming);
  }
  if (response.status != 0) send_response(fd, response);

  if (streaming) {
    // The stream stays until its client leaves or the bridge stops; what
    // the client sends meanwhile is ignored.
    char sink[256];
    for (;;) {
      const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
      if (n > 0) continue;
      // The receive timeout set in dispatch() brings a quiet stream here from time to time. That
      // is no error: the stream goes on unless the bridge is stopping.
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        std::lock_guard lock(mutex);
        if (stopping) break;
        continue;
      }
      break;
    }
  }
  // Leaving both sets and closing happen under one lock. Were the socket closed first, its number
  // could be given to a new connection while emit() or stop() still found it here.
  std::lock_guard lock(mutex);
  streams.erase(fd);
  open.erase(fd);
  ::close(fd);
  idle.notify_all();
}

void HttpBridge::Impl::dispatch(Pending pending) {
  const int fd = pending.fd;
  // Host, origin and token come first, so a foreign request is turned away before its body matters
  // and without costing a thread.
  if (auto refused = refusal(pending.reader.request())) {
    send_refusal(fd, *refused);
    ::close(fd);
    return;
  }
  if (pending.reader.accept_head() == HttpRequestReader::Stage::Refused) {
    send_refusal(fd, plain(pending.reader.refusal().status, pending.reader.refusal().text));
    ::close(fd);
    return;
  }
  std::unique_lock lock(mutex);
  // Checked and inserted under one lock. Event streams count as well: with 64 connections open the
  // next one gets 503.
  if (stopping || open.size() >= limits::kBridgeConnections) {
    lock.unlock();
    send_refusal(fd, plain(503, "busy"));
    ::close(fd);
    return;
  }
  // Entered before the thread exists, so that stop() finds the connection and serve() has an entry
  // to remove.
  open.insert(fd);
  lock.unlock();
  // The thread reads and writes with timeouts of its own.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.read_timeout);
  // Whole seconds, at least 1: a limit of 500 ms would be cut to 0, which the socket option reads
  // as no timeout at all.
  const timeval timeout{static_cast<time_t>(std::max<std::int64_t>(seconds.count(), 1)), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  try {
    std::thread([self = shared_from_this(), fd, reader = std::move(pending.reader),
                 deadline = pending.read_deadline]() mutable { self->serve(fd, std::move(reader), deadline); })
        .detach();
  } catch (const std::system_error&) {
    // No thread took over, so the entry made above is undone here; left in, it would use up a
    // place for good and make stop() wait in vain.
    lock.lock();
    open.erase(fd);
    lock.unlock();
    send_refusal(fd, plain(503, "busy"));
    ::close(fd);
  }
}

void HttpBridge::Impl::accept_loop() {
  // Touched by the accepting thread alone, so it needs no lock.
  std::deque<Pending> pending;  // oldest first
  std::vector<pollfd> fds;
  char buffer[8192];
  for (;;) {
    // Rebuilt each round in a fixed order: the listener, the wake pipe, then the pending
    // connections, so that fds[i + 2] belongs to pending[i].
    fds.assign({{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}});
    Deadline next = Deadline::max();
    for (const Pending& p : pending) {
      fds.push_back({p.fd, POLLIN, 0});
      next = std::min(next, p.head_deadline);
    }
    int wait = -1;
    if (next != Deadline::max()) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on zero timeouts until the
      // deadline; one already past gives 0. Without pending connections poll() waits without
      // limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      wait = static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
    }
    if (::poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;

    // Heads that arrived, in part or whole; connections that gave up or
    // took too long.
    const Deadline now = Clock::now();
    std::deque<Pending> kept;
    std::vector<Pending> ready;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      bool drop = false;
      // Hang-ups and errors set revents too; the recv() below tells them from data.
      if (fds[i + 2].revents) {
        const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          p.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
          drop = true;
        }
      }
      const auto stage = p.reader.stage();
      // Looked at before the deadline, so a head completed in this round is served even if its
      // time has just run out.
      if (!drop && stage == HttpRequestReader::Stage::HeadReady) {
        ready.push_back(std::move(p));
        continue;
      }
      if (!drop && stage == HttpRequestReader::Stage::Refused) {
        send_refusal(p.fd, plain(p.reader.refusal().status, p.reader.refusal().text));
        drop = true;
      } else if (!drop && now >= p.head_deadline) {
        send_refusal(p.fd, plain(408, "request timeout"));
        drop = true;
      }
      if (drop) {
        ::close(p.fd);
      } else {
        kept.push_back(std::move(p));
      }
    }
    // Replaced only after the loop, since its index must keep matching fds; the order stays oldest
    // first.
    pending = std::move(kept);
    for (Pending& p : ready) dispatch(std::move(p));

    if (fds[0].revents) {
      // Non-blocking, so that no single client can hold up the loop for all others; close-on-exec,
      // so that programs started by this one do not inherit the connection. One is accepted per
      // round, and poll() reports the next at once.
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      // At least 1, because with a limit of 0 the test would hold for an empty queue and front()
      // would have no element.
      if (pending.size() >= std::max<std::size_t>(limits.pending, 1)) {
        ::close(pending.front().fd);  // the slowest gives way
        pending.pop_front();
      }
      const Deadline at = Clock::now();
      pending.push_back({fd, at + limits.head_timeout, at + limits.read_timeout, HttpRequestReader()});
    }
  }
  // Connections whose head was still arriving have no thread and are not in `open`, so stop()
  // cannot reach them; they are closed here.
  for (const Pending& p : pending) ::close(p.fd);
}

HttpBridge::HttpBridge(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpBridge::~HttpBridge() { stop(); }

std::expected<std::shared_ptr<HttpBridge>, std::string> HttpBridge::start(
    CommandPort& commands, std::shared_ptr<DialogPort> dialogs, std::string token, BridgeLimits limits) {
  // A token passed in is used as it is; only an empty one is replaced by a random one.
  if (token.empty()) {
    auto fresh = new_bridge_token();
    if (!fresh) return std::unexpected(fresh.error());
    token = std::move(*fresh);
  }
  auto impl = std::make_shared<Impl>(commands, std::move(dialogs), std::move(token), limits);
  // Reads errno at once, so it must directly follow the failed call. Returning then drops impl,
  // whose destructor closes what was opened so far.
  auto failed = [&](std::string_view what) {
    return std::unexpected(
        fmt::format(fmt::runtime(kBridgeBindFailed), fmt::format("{}: {}", what, std::strerror(errno))));
  };
  impl->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl->listen_fd < 0) return failed("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  if (::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return failed("bind");
  if (::listen(impl->listen_fd, 64) != 0) return failed("listen");
  // The system chose the port at bind(), so it has to be asked for; refusal() and page_url() need
  // the number.
  socklen_t size = sizeof address;
  if (::getsockname(impl->listen_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return failed("getsockname");
  impl->port = ntohs(address.sin_port);
  if (::pipe2(impl->wake, O_CLOEXEC) != 0) return failed("pipe");
  Impl* raw = impl.get();
  // A raw pointer is enough: stop(), which the destructor also calls, joins this thread before the
  // bridge gives up its reference.
  raw->acceptor = std::thread([raw] { raw->accept_loop(); });
  return std::shared_ptr<HttpBridge>(new HttpBridge(std::move(impl)));
}

void HttpBridge::stop() {
  Impl& b = *impl_;
  {
    std::lock_guard lock(b.mutex);
    // Makes a second call, such as the destructor's after an explicit stop(), return at once;
    // joining the thread twice would throw.
    if (b.stopping) return;
    b.stopping = true;
  }
  const char byte = 1;
  (void)!::write(b.wake[1], &byte, 1);
  // From here on no connection is added to `open`, so the shutdown below reaches all that are
  // left.
  b.acceptor.join();
  std::unique_lock lock(b.mutex);
  // Calls being handed over take no time; after them nothing reaches the
  // back end any more.
  b.idle.wait(lock, [&] { return b.calling == 0; });
  // Only shut down, not closed: this wakes a thread blocked in recv(), which then closes the
  // socket itself. A thread still waiting for an answer does not notice, hence the time limit.
  for (int fd : b.open) ::shutdown(fd, SHUT_RDWR);
  (void)b.idle.wait_for(lock, b.limits.stop_wait, [&] { return b.open.empty(); });
}

std::uint16_t HttpBridge::port() const { return impl_->port; }
const std::string& HttpBridge::token() const { return impl_->token; }

std::string HttpBridge::page_url() const {
  // The token is part of the path, so addresses relative to the page carry it along.
  return fmt::format("http://127.0.0.1:{}/t/{}/{}", impl_->port, impl_->token, kStartPage);
}

void HttpBridge::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  // An event "tick" with payload 1 becomes data: {"event":"tick","payload":1} and an empty line
  // that ends the frame. JSON escapes line breaks within strings, so the message stays on one
  // line.
  const std::string frame =
      "data: " + message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n\n";
  std::lock_guard lock(impl_->mutex);
  // A client that fails may have received half a frame, so its stream cannot go on. It is not
  // erased here, as that would change the set under the loop.
  for (int fd : impl_->streams)
    if (!send_all(fd, frame)) ::shutdown(fd, SHUT_RDWR);  // its thread removes it
}

std::expected<std::string, std::string> new_bridge_token() {
  std::uint8_t bytes[32];
  if (auto filled = base::random_bytes(bytes); !filled)
    return std::unexpected(fmt::format("getrandom: {}", filled.error()));
  std::string token;
  // Two digits for each byte, so 0x0a gives "0a" and the 32 bytes always make 64 characters, all
  // of them usable in a URL path.
  for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

}  // namespace ofd::app
