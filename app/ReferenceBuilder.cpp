/*
 * A worker thread reads every file into one CalibrationReference and then prepares the flat-field
 * correction from it and the other reference. The window thread starts it with Start, watches the
 * atomic counters and collects with Take. The worker writes built_ and failure_ without a lock;
 * joining it in Take, and in Start before reuse, orders those writes before the window thread
 * reads or resets them. cancel_ is only a request, checked between files.
 */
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

bool ReferenceBuilder::Start(std::vector<std::string> files, bool dark, Reference other,
                             std::string& reason) {
    // A previous worker must be stopped and joined before the members are reset, or it would go on
    // writing into them.
    Cancel();
    if (worker_.joinable())
        worker_.join();
    files_ = std::move(files);
    dark_ = dark;
    built_ = Built();
    built_.preparedWith = std::move(other);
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
        CalibrationReference reference;
        DentalRAWReader reader;
        for (const std::string& file : files_) {
            if (cancel_.load(std::memory_order_relaxed))
                break;
            std::string reason;
            if (!reference.AddFile(file, reader, reason)) {
                failure_ = file + ": " + reason;
                break;
            }
            added_.fetch_add(1, std::memory_order_relaxed);
        }
        if (failure_.empty() && !cancel_.load(std::memory_order_relaxed)) {
            static const CalibrationReference kNone;
            const CalibrationReference& other = built_.preparedWith ? *built_.preparedWith : kNone;
            std::string reason;
            // Prepare takes the dark reference first and the flat one second, so the two swap with
            // dark_. A missing other reference is passed as a default-constructed one.
            if (built_.correction.Prepare(dark_ ? reference : other, dark_ ? other : reference,
                                          reason)) {
                // Zero-filling touches every page of the store here, on the worker, instead of
                // during the first correction.
                built_.store.assign(reference.Sums().size(), 0);
                built_.reference =
                    std::make_shared<const CalibrationReference>(std::move(reference));
            } else {
                failure_ = std::string(dark_ ? "the dark" : "the flat") +
                           " reference does not fit the " + (dark_ ? "flat" : "dark") +
                           " one: " + reason;
            }
        }
    } catch (const std::bad_alloc&) {
        failure_ = "out of memory";
    }
    done_.store(true, std::memory_order_release);
}

ReferenceBuilder::Result ReferenceBuilder::Take(Built& built, std::string& reason) {
    if (worker_.joinable())
        worker_.join();
    Result result = Result::kBuilt;
    if (cancel_.load()) {
        result = Result::kCancelled;
    } else if (!failure_.empty()) {
        reason = failure_;
        result = Result::kFailed;
    } else {
        built = std::move(built_);
    }
    built_ = Built();
    return result;
}
