// A real HTTP server on an ephemeral 127.0.0.1 port standing in for the Kasro service in tests.
// It records every request and answers from a queue of canned answers, else from a handler.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_fwd.h"

namespace kasro::test {

struct FakeRequest {
    struct Part {
        std::string name;
        std::string fileName;  // empty for a text field
        std::string contentType;
        std::string content;
    };

    std::string method;
    std::string path;                                          // decoded, e.g. "/api/reports"
    std::string target;                                        // as sent, query included
    std::vector<std::pair<std::string, std::string>> query;    // decoded, sorted by name
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, sorted by name
    std::string body;
    std::vector<Part> parts;  // multipart/form-data parts
    std::chrono::steady_clock::time_point at;

    bool hasHeader(const std::string& name) const;  // case-insensitive
    std::string header(const std::string& name) const;
    std::optional<std::string> param(const std::string& name) const;
    const Part* part(const std::string& name) const;
    Json json() const;  // the body as JSON (discarded when it is not)
};

// Holds the answers given to it until the test releases them, so that a test decides when the service
// answers instead of racing a delay. Shared between the test and the service's threads.
class AnswerHold {
public:
    void release();
    bool released() const;
    int waiting() const;  // requests held right now
    // Service side: blocks until released or until stop() returns true (checked every few ms).
    void wait(const std::function<bool()>& stop);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    int m_waiting = 0;
};

struct FakeAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
    bool drop = false;                 // close the connection without answering
    std::shared_ptr<AnswerHold> hold;  // sent only once released

    static FakeAnswer json(const Json& body, int status = 200);
    static FakeAnswer raw(int status, std::string body, std::string contentType = "application/json");
    static FakeAnswer empty(int status);
    static FakeAnswer dropped();
    // The same answer, sent only after the given time (or when the service stops).
    FakeAnswer after(std::chrono::milliseconds wait) const;
    // The same answer, sent only once the hold is released (or when the service stops).
    FakeAnswer heldBy(std::shared_ptr<AnswerHold> h) const;
};

class FakeService {
public:
    using Handler = std::function<FakeAnswer(const FakeRequest&)>;

    // Starts listening at once; the destructor stops the server and joins its threads.
    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>/api"

    // Answers are taken first from the queue, then from the handler, else a 404.
    // The handler runs on a server thread.
    void enqueue(FakeAnswer answer);
    void setHandler(Handler handler);

    std::vector<FakeRequest> requests() const;
    size_t requestCount() const;
    FakeRequest lastRequest() const;  // an empty request when none came
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kasro::test
