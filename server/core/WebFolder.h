#pragma once
// The folder of the game's web build, as the service serves it: each file read once into memory
// with its precompressed copies (FILE.br, FILE.gz made at build time), then handed out shared,
// without a copy (a Blob), until the file changes on disk. Nothing outside the folder is ever read:
// a path that leads out of it (a symlink, say) finds nothing.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/util/Blob.h"

namespace quillo::server::web {

// What tells one version of a file on disk from another; all zero when there is none.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};

struct File {
    std::shared_ptr<const Blob> bytes;
    // Precompressed copies no older than the file, or null.
    std::shared_ptr<const Blob> brotli, gzip;
    std::string sha256;  // hex, of bytes
    // The name holds the start of the content's hash (name.0123abcd….js): what is served under
    // it never changes.
    bool contentNamed = false;
    Stamp stamp, brotliStamp, gzipStamp;
};

class Folder {
  public:
    // Files larger than this are not served (the build's largest is a few megabytes).
    static constexpr size_t kMaxFileBytes = 256u << 20;

    explicit Folder(std::string root);
    const std::string& root() const { return root_; }
    // Whether the folder is there to serve from.
    bool available() const;
    // The regular file at these path segments under the folder, or null. The segments must be
    // plain names (no empty, "." or ".." segment, no separator); the caller checks that.
    std::shared_ptr<const File> find(const std::vector<std::string>& segments);

    // "name.<at least 8 hex digits>.ext" whose digits start `sha256`.
    static bool namedByContent(std::string_view name, std::string_view sha256);

  private:
    std::shared_ptr<const File> load(const std::string& relative);

    std::string root_;
    std::mutex mu_;
    std::unordered_map<std::string, std::shared_ptr<const File>> files_;
};

}  // namespace quillo::server::web
