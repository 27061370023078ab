#include "ReferenceBuilder.h"

#include <new>
#include <system_error>
#include <utility>

#include "DentalRAWReader.h"

ReferenceBuilder::~ReferenceBuilder() {
    Cancel();
    if (worker_.joinable())
        worker_.join();
}

bool ReferenceBuilder::Start(std::vector<std::string> files, std::string label,
                             std::string& reason) {
    Cancel();
    if (worker_.joinable())
        worker_.join();
    files_ = std::move(files);
    label_ = std::move(label);
    reference_.Clear();
    failure_.clear();
    added_.store(0);
    cancel_.store(false);
    done_.store(false);
    try {
        worker_ = std::thread(&ReferenceBuilder::Build, this);
    } catch (const std::system_error& e) {
        reason = std::string("cannot start the worker: ") + e.what();
        done_.store(true);
        return false;
    }
    return true;
}

void ReferenceBuilder::Cancel() {
    cancel_.store(true, std::memory_order_relaxed);
}

// One reader serves every frame, so the worker holds the sums and a single
// frame however many files there are.
void ReferenceBuilder::Build() {
    try {
        DentalRAWReader reader;
        for (const std::string& file : files_) {
            if (cancel_.load(std::memory_order_relaxed))
                break;
            std::string reason;
            if (!reference_.AddFile(file, reader, reason)) {
                failure_ = file + ": " + reason;
                break;
            }
            added_.fetch_add(1, std::memory_order_relaxed);
        }
    } catch (const std::bad_alloc&) {
        failure_ = "out of memory";
    }
    done_.store(true, std::memory_order_release);
}

ReferenceBuilder::Result ReferenceBuilder::Take(CalibrationReference& reference,
                                                std::string& reason) {
    if (worker_.joinable())
        worker_.join();
    const bool cancelled = cancel_.load();
    Result result = Result::kBuilt;
    if (cancelled) {
        result = Result::kCancelled;
    } else if (!failure_.empty()) {
        reason = failure_;
        result = Result::kFailed;
    } else {
        reference = std::move(reference_);
    }
    reference_.Clear();
    return result;
}
