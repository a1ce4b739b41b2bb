/*
 * Runs an HTTP server on a background thread, bound to a free loopback port. Each request is
 * copied into a FakeRequest and recorded under the service mutex, then answered from the front of
 * the queue, else from the handler, else with a 404. An answer may wait for an AnswerHold, wait
 * out a delay, or be dropped by shutting down its socket. The destructor raises stopping and wakes
 * those waits before stopping the server, so the thread can be joined.
 */
#include "support/fake_service.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/json.h"

namespace kasro::test {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    // Header names are compared case-insensitively, so "content-type" finds "Content-Type". The
    // cast keeps tolower away from negative chars.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// httplib adds the peer's address as pseudo headers; they were never sent.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Closes the connection of a request from under httplib: finds the socket by its two ports and
// shuts it down, so that the client sees the connection end without any answer. httplib still
// owns and closes the descriptor.
void shutDownConnection(int localPort, int remotePort) {
    // Descriptors 0 to 2 are skipped, and the scan is capped at 65536 however high the open limit
    // is.
    const int maxFd = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 65536));
    for (int fd = 3; fd < maxFd; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        // Descriptors that are not IPv4 sockets fail here and are skipped.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 || local.sin_family != AF_INET)
            continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
        // The server's port together with the client's own port names one connection. The
        // listening socket has no peer, so getpeername already skips it.
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace

bool FakeRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

std::string FakeRequest::header(const std::string& name) const {
    // Gives the first match, or an empty string when the header is absent; only hasHeader tells
    // that apart from an empty value.
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

std::optional<std::string> FakeRequest::param(const std::string& name) const {
    // Unlike headers, query names must match exactly in case.
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return std::nullopt;
}

const FakeRequest::Part* FakeRequest::part(const std::string& name) const {
    // The pointer refers into parts and lives only as long as this request.
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

// Parsing without exceptions: a body that is not JSON yields a discarded value instead of
// throwing.
Json FakeRequest::json() const { return Json::parse(body, nullptr, false); }

FakeAnswer FakeAnswer::json(const Json& body, int status) {
    FakeAnswer a;
    a.status = status;
    a.body = body.dump();
    return a;
}

FakeAnswer FakeAnswer::raw(int status, std::string body, std::string contentType) {
    FakeAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

// With both body and content type empty, serve sends the status alone.
FakeAnswer FakeAnswer::empty(int status) { return raw(status, {}, {}); }

FakeAnswer FakeAnswer::dropped() {
    FakeAnswer a;
    a.drop = true;
    return a;
}

FakeAnswer FakeAnswer::after(std::chrono::milliseconds wait) const {
    // Copies, so the original answer stays usable and calls can be chained.
    FakeAnswer a = *this;
    a.delay = wait;
    return a;
}

FakeAnswer FakeAnswer::heldBy(std::shared_ptr<AnswerHold> h) const {
    FakeAnswer a = *this;
    a.hold = std::move(h);
    return a;
}

void AnswerHold::release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    // Notifies after unlocking, so the woken waiters do not at once block on the mutex.
    m_cv.notify_all();
}

bool AnswerHold::released() const {
    std::lock_guard lock(m_mutex);
    return m_released;
}

int AnswerHold::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void AnswerHold::wait(const std::function<bool()>& stop) {
    std::unique_lock lock(m_mutex);
    // Counted while blocked, so a test can wait for waiting() to reach 1 before it releases.
    ++m_waiting;
    while (!m_released && !stop()) m_cv.wait_for(lock, std::chrono::milliseconds(5));
    --m_waiting;
}

struct FakeService::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<FakeRequest> requests;
    std::deque<FakeAnswer> queue;
    Handler handler;

    FakeAnswer answerFor(const FakeRequest& request) {
        Handler current;
        {
            std::lock_guard lock(mutex);
            // Queued answers are used once each, in the order enqueued, and are taken before the
            // handler.
            if (!queue.empty()) {
                FakeAnswer a = std::move(queue.front());
                queue.pop_front();
                return a;
            }
            current = handler;
        }
        // The handler is copied under the lock and called outside it, so a slow handler blocks
        // neither enqueue nor recording, and it may itself call the service.
        if (current) return current(request);
        // For example, GET /api/x with nothing set answers 404 with {"message":"No answer set for
        // GET /api/x"}.
        return FakeAnswer::json({{"message", "No answer set for " + request.method + " " + request.path}}, 404);
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        FakeRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.body = req.body;
        r.at = std::chrono::steady_clock::now();
        for (const auto& [k, v] : req.params) r.query.emplace_back(k, v);
        for (const auto& [k, v] : req.headers)
            if (!isPseudoHeader(k)) r.headers.emplace_back(k, v);
        for (const auto& [k, f] : req.files) r.parts.push_back({f.name, f.filename, f.content_type, f.content});
        {
            std::lock_guard lock(mutex);
            // Recorded before answering, so a test sees a request that is still held, delayed or
            // about to be dropped.
            requests.push_back(r);
        }

        const FakeAnswer a = answerFor(r);
        // A hold comes first and a delay after it, so an answer with both waits for the release
        // and then the delay.
        if (a.hold)
            a.hold->wait([this] {
                std::lock_guard lock(mutex);
                return stopping;
            });
        if (a.delay.count() > 0) {
            std::unique_lock lock(mutex);
            // The predicate ends the delay early once the destructor raises stopping.
            stopped.wait_for(lock, a.delay, [this] { return stopping; });
        }
        if (a.drop) {
            // No response is written; httplib later closes the descriptor itself.
            shutDownConnection(port, req.remote_port);
            return;
        }
        res.status = a.status;
        if (!a.body.empty() || !a.contentType.empty()) res.set_content(a.body, a.contentType.c_str());
    }
};

FakeService::FakeService() : d(std::make_unique<Impl>()) {
    // A client that goes away mid-answer must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);

    auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->serve(req, res); };
    // ".*" matches every path, so all five methods reach serve.
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    // One request per connection: no idle keep-alive connection holds up stopping.
    d->server.set_keep_alive_max_count(1);

    // Bound before the thread starts, so port() and baseUrl() are valid as soon as the constructor
    // returns.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0) throw std::runtime_error("fake service: no free port");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() only works once the accept loop runs; the socket is already listening, so this is quick.
    while (!d->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
    {
        std::lock_guard lock(d->mutex);
        // Set under the lock, so a delay wait cannot check the flag and then miss the wake-up.
        d->stopping = true;
    }
    d->stopped.notify_all();
    // Runs only after the waits have been told to end; a request still held would otherwise keep
    // the join waiting.
    d->server.stop();
    if (d->thread.joinable()) d->thread.join();
}

int FakeService::port() const { return d->port; }

QString FakeService::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(d->port); }

void FakeService::enqueue(FakeAnswer answer) {
    std::lock_guard lock(d->mutex);
    d->queue.push_back(std::move(answer));
}

void FakeService::setHandler(Handler handler) {
    std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
}

std::vector<FakeRequest> FakeService::requests() const {
    std::lock_guard lock(d->mutex);
    return d->requests;
}

size_t FakeService::requestCount() const {
    std::lock_guard lock(d->mutex);
    return d->requests.size();
}

FakeRequest FakeService::lastRequest() const {
    std::lock_guard lock(d->mutex);
    // Gives a default-constructed request when none came.
    return d->requests.empty() ? FakeRequest{} : d->requests.back();
}

void FakeService::clearRequests() {
    // Only the record is cleared; queued answers and the handler stay.
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

}  // namespace kasro::test
