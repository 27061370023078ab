#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CalibrationReference.h"
#include "FlatFieldCorrection.h"

// Builds a dark or flat reference from a series of files on a worker thread,
// and prepares the correction it makes with the other reference held, so
// that the window goes on answering while the frames are read and the
// correction's per-pixel tables are made; the window polls Progress() and
// takes the result once Finished(). One build at a time; the worker touches
// nothing but its own reference, reader and correction, and reads the other
// reference, which nobody changes while it is shared.
class ReferenceBuilder {
public:
    using Reference = std::shared_ptr<const CalibrationReference>;

    ReferenceBuilder() = default;
    // Cancels a build that is still running and waits for its worker.
    ~ReferenceBuilder();

    ReferenceBuilder(const ReferenceBuilder&) = delete;
    ReferenceBuilder& operator=(const ReferenceBuilder&) = delete;

    // Starts averaging `files` into the dark (`dark` true) or the flat
    // reference, to be prepared with `other`, the reference of the other
    // kind (empty for none), cancelling and waiting for a build still
    // running. False, with `reason` set, when no worker thread can be
    // started; the frames are then not read.
    bool Start(std::vector<std::string> files, bool dark, Reference other, std::string& reason);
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
    // Building the dark reference, not the flat one.
    bool Dark() const { return dark_; }

    struct Built {
        Reference reference;
        Reference preparedWith; // the other reference, as given to Start
        FlatFieldCorrection correction;
        // A pixel store of the corrected frame's size, its pages already
        // touched: the first correction would spend as long again faulting
        // them in as it spends correcting.
        std::vector<uint16_t> store;
    };
    enum class Result { kBuilt, kFailed, kCancelled };
    // Once Finished(): waits for the worker and hands over the reference and
    // its correction (kBuilt) or says why there is none (kFailed, `reason`
    // naming the file, or saying that the two references do not fit).
    // Running() is false afterwards.
    Result Take(Built& built, std::string& reason);

private:
    void Build();

    std::vector<std::string> files_;
    bool dark_ = true;
    Built built_;
    std::string failure_;
    std::atomic<uint32_t> added_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::thread worker_;
};
