#pragma once
// A wait on something outside the process (a disk sync, the database server, another service)
// marked by the code that waits, so that the thread pool it runs on can let another task run
// meanwhile. On a thread no pool has claimed it does nothing.
namespace quillo::server {

class MarkedWait {
  public:
    // What a pool does when one of its threads starts and ends a marked wait.
    class Pool {
      public:
        virtual void waitBegins() = 0;
        virtual void waitEnds() = 0;

      protected:
        ~Pool() = default;
    };
    // Called by a pool on each of its threads, before it runs tasks there.
    static void claimThread(Pool* pool);

    MarkedWait();
    ~MarkedWait();
    MarkedWait(const MarkedWait&) = delete;
    MarkedWait& operator=(const MarkedWait&) = delete;

  private:
    Pool* pool_;
};

}  // namespace quillo::server
