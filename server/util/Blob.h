#pragma once
// Bytes that never change, held once and shared by every reply that sends them (the web build's
// files). They live in a sealed in-memory file where the system has them, so that a reply can go
// out with sendfile() instead of being copied through the process; else in ordinary memory.
#include <memory>
#include <string>
#include <string_view>

namespace quillo::server {

class Blob {
  public:
    static std::shared_ptr<const Blob> of(std::string bytes);
    ~Blob();
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    size_t size() const { return size_; }
    // The sealed file holding the bytes (read-only, never blocks on a disk), or -1.
    int descriptor() const { return fd_; }

  private:
    Blob() = default;
    std::string heap_;
    const char* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;
    void* map_ = nullptr;
};

}  // namespace quillo::server
