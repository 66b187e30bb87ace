#pragma once
// A bare TCP client for framing tests: sends exactly the bytes given and reads replies as they
// come, with a bound on every wait so a server that never answers fails the test, not hangs it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace quillo::server::test {

struct RawReply {
    int status = 0;  // 0: nothing (closed or timed out)
    std::string head;
    std::string body;
    bool chunked = false;
    std::string header(const std::string& name) const {
        std::string lower;
        for (char c : head) lower += char(std::tolower(static_cast<unsigned char>(c)));
        std::string key = "\r\n";
        for (char c : name) key += char(std::tolower(static_cast<unsigned char>(c)));
        key += ":";
        size_t at = lower.find(key);
        if (at == std::string::npos) return {};
        size_t start = head.find_first_not_of(' ', at + key.size());
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

class RawClient {
  public:
    // receiveBuffer > 0 shrinks the socket's receive window (set before connecting, so the
    // server sees a slow reader and its sends come back partial).
    explicit RawClient(int port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient(RawClient&& o) noexcept : fd_(o.fd_), in_(std::move(o.in_)) { o.fd_ = -1; }

    bool connected() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(size_t(n));
        }
        return true;
    }
    // Reads one reply (1xx replies included) within the bound; withoutBody for the reply to a
    // HEAD request, whose length describes a body that is not sent.
    RawReply read(int timeoutMs = 10000, bool withoutBody = false) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        RawReply r;
        size_t end;
        while ((end = in_.find("\r\n\r\n")) == std::string::npos)
            if (!fill(deadline)) return r;
        r.head = in_.substr(0, end + 2);
        in_.erase(0, end + 4);
        if (r.head.size() < 12) return r;
        r.status = std::atoi(r.head.c_str() + 9);
        if (withoutBody) return r;
        std::string length = r.header("Content-Length");
        r.chunked = r.header("Transfer-Encoding") == "chunked";
        if (r.chunked) {
            for (;;) {
                size_t eol;
                while ((eol = in_.find("\r\n")) == std::string::npos)
                    if (!fill(deadline)) return r;
                size_t size = std::stoul(in_.substr(0, eol), nullptr, 16);
                while (in_.size() < eol + 2 + size + 2)
                    if (!fill(deadline)) return r;
                r.body += in_.substr(eol + 2, size);
                in_.erase(0, eol + 2 + size + 2);
                if (size == 0) break;
            }
        } else if (!length.empty()) {
            size_t size = std::stoul(length);
            while (in_.size() < size)
                if (!fill(deadline)) return r;
            r.body = in_.substr(0, size);
            in_.erase(0, size);
        }
        return r;
    }
    // Reads what comes within the bound (for streamed bodies); "" on close or timeout.
    std::string readSome(int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (in_.empty() && !fill(deadline)) return {};
        return std::exchange(in_, {});
    }
    // True when the server closes the connection within the bound (anything sent is dropped).
    bool closedByPeer(int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (fill(deadline)) in_.clear();
        return eof_;
    }

  private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        if (fd_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) return false;
        char buf[16384];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        in_.append(buf, size_t(n));
        return true;
    }

    int fd_ = -1;
    std::string in_;
    bool eof_ = false;
};

}  // namespace quillo::server::test
