#pragma once
// The backend service inside the game: with no backend address configured, the game starts it
// on a loopback port with its store in the data folder and points every online setting at it.
// The one place under src/ that includes the service's own headers.
#include <memory>
#include <string>

namespace quillo::server {
class EmbeddedServer;
}

namespace quillo::app {

class EmbeddedBackend {
  public:
    // Starts the service in dataDir with the "Backend.*" settings and applies its online
    // defaults. Throws std::runtime_error when it cannot start.
    explicit EmbeddedBackend(const std::string& dataDir);
    ~EmbeddedBackend();
    EmbeddedBackend(const EmbeddedBackend&) = delete;
    EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

    std::string baseUrl() const;

  private:
    std::unique_ptr<server::EmbeddedServer> server_;
};

}  // namespace quillo::app
