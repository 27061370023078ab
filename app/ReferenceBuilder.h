#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "CalibrationReference.h"

// Builds a dark or flat reference from a series of files on a worker thread,
// so that the window goes on answering while the frames are read; the
// window polls Progress() and takes the result once Finished(). One build at
// a time; the worker touches nothing but its own reference and reader.
class ReferenceBuilder {
public:
    ReferenceBuilder() = default;
    // Cancels a build that is still running and waits for its worker.
    ~ReferenceBuilder();

    ReferenceBuilder(const ReferenceBuilder&) = delete;
    ReferenceBuilder& operator=(const ReferenceBuilder&) = delete;

    // Starts averaging `files`, cancelling (and waiting for) a build still
    // running. `label` names the result for the window ("dark", "flat").
    // False, with `reason` set, when no worker thread can be started; the
    // frames are then not read.
    bool Start(std::vector<std::string> files, std::string label, std::string& reason);
    // Asks a running build to stop after the frame it is reading; Finished()
    // then turns true and Take() gives nothing.
    void Cancel();

    // A build was started and not yet taken.
    bool Running() const { return worker_.joinable(); }
    // The worker is done with every frame, failed, or was cancelled.
    bool Finished() const { return done_.load(std::memory_order_acquire); }
    // Frames added so far, of Total().
    uint32_t Progress() const { return added_.load(std::memory_order_relaxed); }
    uint32_t Total() const { return static_cast<uint32_t>(files_.size()); }
    const std::string& Label() const { return label_; }

    enum class Result { kBuilt, kFailed, kCancelled };
    // Once Finished(): waits for the worker and hands over the reference
    // (kBuilt) or says why there is none (kFailed, with `reason` naming the
    // file). Running() is false afterwards.
    Result Take(CalibrationReference& reference, std::string& reason);

private:
    void Build();

    std::vector<std::string> files_;
    std::string label_;
    CalibrationReference reference_;
    std::string failure_;
    std::atomic<uint32_t> added_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::thread worker_;
};
