#pragma once
// Waiting work of many callers ("flows": a player's token, an address), taken so that each flow
// gets an equal share of the time its work costs, whatever one piece of it costs: a flow whose
// requests are expensive waits its turn while the others' cheap ones go first.
//
// Fair queueing by virtual time: a flow's waiting piece is tagged with the virtual time its work
// so far has used (charged once it ran, since its cost is known only then; the waiting piece is
// tagged again), and no earlier than now, so that a flow gains nothing by having been idle; the
// smallest tag goes first. Virtual time runs at what the work costs divided among the flows with
// work in hand (queued, running, or held elsewhere, as a write waiting for its commit): with n
// of them each gets 1/n. Each flow's pieces keep their order. Work-conserving: nothing waits
// while the workers have room. Not thread-safe (the pool locks).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillo::server::http {

template <class T>
class FairQueue {
  public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

    // Queues a piece; the flow has work in hand until done() for it.
    void push(uint64_t flow, T item) {
        Flow& f = flowOf(flow);
        f.waiting.push_back(std::move(item));
        ++size_;
        hold(f);
        if (f.waiting.size() == 1) schedule(flow, f);
        if (flows_.size() > forgetAbove_) forget();
    }

    // The next piece and its flow; the queue must not be empty.
    std::pair<uint64_t, T> pop() {
        for (;;) {
            std::pop_heap(heap_.begin(), heap_.end(), later);
            Head h = heap_.back();
            heap_.pop_back();
            auto it = flows_.find(h.flow);
            // Tagged again since, or its flow forgotten.
            if (it == flows_.end() || it->second.version != h.seq || it->second.waiting.empty())
                continue;
            Flow& f = it->second;
            f.used = std::max(f.used, h.tag);
            T item = std::move(f.waiting.front());
            f.waiting.pop_front();
            --size_;
            if (!f.waiting.empty()) schedule(h.flow, f);
            return {h.flow, std::move(item)};
        }
    }

    // What work of the flow cost (in any unit, the same for all), once it is known.
    void charge(uint64_t flow, int64_t cost) {
        cost = std::max<int64_t>(cost, 0);
        Flow& f = flowOf(flow);
        f.used += cost;
        int64_t share = cost + carry_, among = std::max<int64_t>(1, busy_);
        now_ += share / among;
        carry_ = share % among;
        if (!f.waiting.empty()) schedule(flow, f);
        if (flows_.size() > forgetAbove_) forget();
    }

    // Work of the flow held elsewhere (a reply another thread finishes), and the end of a
    // piece's or such work's time in hand.
    void hold(uint64_t flow) { hold(flowOf(flow)); }
    void done(uint64_t flow) {
        auto it = flows_.find(flow);
        if (it == flows_.end() || it->second.inHand == 0) return;
        if (--it->second.inHand == 0) --busy_;
    }

    size_t flowsRemembered() const { return flows_.size(); }

  private:
    struct Flow {
        std::deque<T> waiting;
        int64_t used = 0;      // virtual time its work has used up to
        uint64_t version = 0;  // the seq of its waiting piece's place in the heap
        int64_t inHand = 0;    // pieces queued or running, and work held elsewhere
    };
    struct Head {
        int64_t tag;
        uint64_t seq;
        uint64_t flow;
    };
    // The heap's top is the smallest tag, the earliest among equal ones.
    static bool later(const Head& a, const Head& b) {
        return a.tag != b.tag ? a.tag > b.tag : a.seq > b.seq;
    }
    Flow& flowOf(uint64_t flow) {
        auto [it, fresh] = flows_.try_emplace(flow);
        if (fresh) it->second.used = now_;
        return it->second;
    }
    void hold(Flow& f) {
        if (f.inHand++ == 0) ++busy_;
    }
    // Places the flow's first waiting piece by what the flow has used; an earlier place of it
    // goes stale.
    void schedule(uint64_t flow, Flow& f) {
        f.version = seq_++;
        heap_.push_back({std::max(now_, f.used), f.version, flow});
        std::push_heap(heap_.begin(), heap_.end(), later);
        // Stale places are dropped once they outnumber the live ones.
        if (heap_.size() > 2 * size_ + 64) {
            std::erase_if(heap_, [&](const Head& h) {
                auto it = flows_.find(h.flow);
                return it == flows_.end() || it->second.version != h.seq;
            });
            std::make_heap(heap_.begin(), heap_.end(), later);
        }
    }
    // Flows with no work in hand whose use lies behind now would start from now anyway.
    void forget() {
        std::erase_if(flows_, [&](const auto& kv) {
            return kv.second.inHand == 0 && kv.second.used <= now_;
        });
        forgetAbove_ = std::max<size_t>(kForgetAbove, 2 * flows_.size());
    }
    static constexpr size_t kForgetAbove = 4096;

    std::unordered_map<uint64_t, Flow> flows_;
    std::vector<Head> heap_;
    size_t size_ = 0;
    int64_t busy_ = 0;  // flows with work in hand
    int64_t now_ = 0, carry_ = 0;
    uint64_t seq_ = 0;
    size_t forgetAbove_ = kForgetAbove;
};

}  // namespace quillo::server::http
