#include "server/core/WebFolder.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "server/auth/Crypto.h"

namespace quillo::server::web {

namespace {

Stamp stampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The regular file at path (symlinks followed), or a zero stamp.
Stamp statRegular(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return stampOf(st);
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Where path really is when that is inside realRoot, else "".
std::string inside(const std::string& realRoot, const std::string& path) {
    std::string real = realPath(path);
    if (realRoot.empty() || real.size() <= realRoot.size() + 1 ||
        real.compare(0, realRoot.size(), realRoot) != 0 || real[realRoot.size()] != '/')
        return {};
    return real;
}

// The whole regular file at a real path, or nullopt (missing, too large, or changed while read).
std::optional<std::string> readWhole(const std::string& real, Stamp& stamp) {
    // The path was resolved just before: a symlink put there since is refused.
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat before, after;
    if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) &&
        size_t(before.st_size) <= Folder::kMaxFileBytes) {
        std::string bytes(size_t(before.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
            if (n <= 0) break;
            got += size_t(n);
        }
        // A file being rewritten is not taken half-written: the next request reads it again.
        if (got == bytes.size() && ::fstat(fd, &after) == 0 && stampOf(before) == stampOf(after)) {
            stamp = stampOf(before);
            out = std::move(bytes);
        }
    }
    ::close(fd);
    return out;
}

}  // namespace

Folder::Folder(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool Folder::available() const {
    struct stat st;
    return !root_.empty() && ::stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Folder::namedByContent(std::string_view name, std::string_view sha256) {
    size_t ext = name.rfind('.');
    if (ext == std::string_view::npos || ext == 0) return false;
    size_t dot = name.rfind('.', ext - 1);
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view digits = name.substr(dot + 1, ext - dot - 1);
    if (digits.size() < 8 || digits.size() > sha256.size()) return false;
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return sha256.substr(0, digits.size()) == digits;
}

std::shared_ptr<const File> Folder::find(const std::vector<std::string>& segments) {
    if (segments.empty() || root_.empty()) return nullptr;
    std::string relative;
    for (auto& s : segments) relative += (relative.empty() ? "" : "/") + s;
    std::string path = root_ + "/" + relative;
    // Three stats tell whether what is held is still what the folder has.
    Stamp now = statRegular(path);
    Stamp br = statRegular(path + ".br"), gz = statRegular(path + ".gz");
    {
        std::lock_guard lock(mu_);
        auto it = files_.find(relative);
        if (it != files_.end()) {
            const File& f = *it->second;
            if (now.inode != 0 && f.stamp == now && f.brotliStamp == br && f.gzipStamp == gz)
                return it->second;
            files_.erase(it);
        }
    }
    if (now.inode == 0) return nullptr;
    auto file = load(relative);
    if (!file) return nullptr;
    std::lock_guard lock(mu_);
    // A new build leaves the old one's files behind: let go of those no longer there.
    for (auto it = files_.begin(); it != files_.end();)
        if (statRegular(root_ + "/" + it->first).inode == 0)
            it = files_.erase(it);
        else
            ++it;
    files_[relative] = file;
    return file;
}

std::shared_ptr<const File> Folder::load(const std::string& relative) {
    std::string realRoot = realPath(root_);
    std::string path = root_ + "/" + relative;
    std::string real = inside(realRoot, path);
    if (real.empty()) return nullptr;
    auto file = std::make_shared<File>();
    auto bytes = readWhole(real, file->stamp);
    if (!bytes) return nullptr;
    file->sha256 = crypto::sha256Hex(*bytes);
    file->bytes = Blob::of(std::move(*bytes));
    size_t slash = relative.rfind('/');
    file->contentNamed = namedByContent(
        std::string_view(relative).substr(slash == std::string::npos ? 0 : slash + 1),
        file->sha256);
    // A copy older than the file was made from an earlier version of it: never sent.
    auto variant = [&](const char* suffix, Stamp& stamp) -> std::shared_ptr<const Blob> {
        stamp = statRegular(path + suffix);
        std::string at = stamp.inode ? inside(realRoot, path + suffix) : std::string();
        if (at.empty()) return nullptr;
        Stamp read;
        auto copy = readWhole(at, read);
        if (!copy || read.modifiedNs < file->stamp.modifiedNs) return nullptr;
        return Blob::of(std::move(*copy));
    };
    file->brotli = variant(".br", file->brotliStamp);
    file->gzip = variant(".gz", file->gzipStamp);
    return file;
}

}  // namespace quillo::server::web
