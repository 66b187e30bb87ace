#include "server/util/Blob.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillo::server {

namespace {

// A sealed memory file with these bytes, mapped read-only; -1 when the system offers none.
int sealedFile(const std::string& bytes, void*& map) {
    int fd = ::memfd_create("quillo-blob", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // Sealed, the pages a send still references can never change under it.
    if (done == bytes.size() &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
        map = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) return fd;
    }
    map = nullptr;
    ::close(fd);
    return -1;
}

}  // namespace

std::shared_ptr<const Blob> Blob::of(std::string bytes) {
    std::shared_ptr<Blob> b(new Blob);
    b->size_ = bytes.size();
    if (!bytes.empty()) b->fd_ = sealedFile(bytes, b->map_);
    if (b->fd_ >= 0) {
        b->data_ = static_cast<const char*>(b->map_);
    } else {
        b->heap_ = std::move(bytes);
        b->data_ = b->heap_.data();
    }
    return b;
}

Blob::~Blob() {
    if (map_) ::munmap(map_, size_);
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quillo::server
